#pragma once

#include <QObject>

class AppStore;
class QWidget;

// Opens a new window of this kind and returns it.
QWidget* ajustes(AppStore& app);

// Maintenance of the database: deleting all articles or the whole file, and
// the CSV import and article export. Lives as long as its window.
class VentanaAjustes : public QObject {
    Q_OBJECT
public:
    explicit VentanaAjustes(AppStore& app);
    QWidget* ventana() const { return ventana_; }

    void borrar_todos_art();
    void borrar_BData();
    void importacion_csv();
    void exportacion_csv();

private:
    AppStore& app_;
    QWidget* ventana_;
};
