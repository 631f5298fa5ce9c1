// The table of movements that the history and the report windows show: ten
// columns (movement, article, family, name, stock before, unit, entry, exit,
// price, date), values as number text, centred, rows of even movement id in
// "gray".
#pragma once

#include "store/packed_rows.h"
#include "store/stock_db.h"

#include <QAbstractTableModel>

class QWidget;

class ModeloMovimientos : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void vaciar();
    // Shows these movements of the article, in this order: each row is
    // store::fila_movimiento of the two, made when it is painted.
    void mostrar(store::Row articulo, store::PackedRows movimientos);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    store::Row articulo_;
    store::PackedRows movimientos_;
};

// The sunken panel at (50, y) of a window, 900 × 340, with the table of
// movements in it, 13 rows visible; its model.
ModeloMovimientos* tabla_movimientos(QWidget* ventana, int y, const char* nombre, const QString& descripcion);
