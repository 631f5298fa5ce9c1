// A small read-only table of stored values, for the movement tables: values
// shown as number text, centred, rows of even id (first value) in "gray".
#pragma once

#include "store/stock_db.h"

#include <QAbstractTableModel>
#include <QStringList>

class ModeloFilas : public QAbstractTableModel {
    Q_OBJECT
public:
    ModeloFilas(QStringList encabezados, QObject* parent = nullptr);

    void vaciar();
    void anadir(const store::Row& fila);
    const store::Rows& filas() const { return filas_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList encabezados_;
    store::Rows filas_;
};
