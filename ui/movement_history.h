// The movement history window: every movement of one article with its stock
// totals and values, computed once when the window opens.
#pragma once

#include "store/stock_db.h"

#include <QObject>

class AppStore;
class ModeloFilas;
class QString;
class QWidget;

// VER E/S: opens a new history window for the article the search text finds.
QWidget* verES(AppStore& app, const QString& busqueda);

class VentanaES : public QObject {
    Q_OBJECT
public:
    // Builds the window for the article; the window owns this object.
    VentanaES(QWidget* ventana, const QString& busqueda);

    // Appends the history rows to the table, oldest at the top.
    void insertar_datos_tabla_es(const store::Rows& filas);

private:
    ModeloFilas* modelo_ = nullptr;
};
