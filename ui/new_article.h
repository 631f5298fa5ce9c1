// The New-article window: registers an article with today's date.
#pragma once

#include <QObject>

class AppStore;
class QComboBox;
class QLineEdit;
class QWidget;

// Builds one window and lives as long as it does.
class VentanaNuevoArticulo : public QObject {
    Q_OBJECT
public:
    explicit VentanaNuevoArticulo(AppStore& app);
    QWidget* ventana() const { return ventana_; }

    // GUARDAR: stores the article, refreshes the article table, shows the
    // result and clears every field but the unit.
    void guardar_art();

private:
    AppStore& app_;
    QWidget* ventana_ = nullptr;
    QComboBox* desplegable_familia_ = nullptr;
    QLineEdit* campo_nombre_ = nullptr;
    QLineEdit* campo_cantidad_ = nullptr;
    QComboBox* desplegable_uds_ = nullptr;
    QLineEdit* campo_precio_ = nullptr;
};

// Opens a new window of this kind and returns it.
QWidget* articulo(AppStore& app);
