/*
 * Holds rows in memory and serves them to Qt views. vaciar and anadir change the rows between the
 * begin and end calls that keep attached views in step, and data turns one cell into text,
 * alignment or colour on request.
 */
#include "ui/rows_model.h"

#include "ui/styles.h"

ModeloFilas::ModeloFilas(QStringList encabezados, QObject* parent)
    : QAbstractTableModel(parent), encabezados_(std::move(encabezados)) {}

void ModeloFilas::vaciar() {
    beginResetModel();
    filas_.clear();
    endResetModel();
}

void ModeloFilas::anadir(const store::Row& fila) {
    int n = static_cast<int>(filas_.size());
    // The new row goes last: with 3 rows held, n is 3 and the insert covers row 3 alone.
    beginInsertRows({}, n, n);
    filas_.push_back(fila);
    endInsertRows();
}

int ModeloFilas::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(filas_.size());
}

int ModeloFilas::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(encabezados_.size());
}

QVariant ModeloFilas::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const store::Row& fila = filas_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(store::texto_valor(fila[index.column()]));
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            // Id 4 passes true and id 5 false; a first value that is not a 64-bit integer also
            // passes false.
            auto* id = std::get_if<std::int64_t>(&fila.front());
            return estilo::estilo_fila(role, id && *id % 2 == 0);
        }
        default:
            return {};
    }
}

QVariant ModeloFilas::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return encabezados_[section];
    return {};
}
