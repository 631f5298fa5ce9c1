/*
 * Feeds a table view from one article and its packed movements. Display texts are not stored: each
 * cell request joins the article with its movement and picks one column. Replacing the contents is
 * a full model reset, and emptying the table is the same reset with nothing in it.
 */
#include "ui/movement_table.h"

#include "store/movements.h"
#include "ui/messages.h"
#include "ui/styles.h"

#include <QFrame>
#include <QHeaderView>
#include <QTableView>

namespace {

// The order must match the fields of store::fila_movimiento, because data() uses the column number
// as index into that row.
const std::vector<estilo::Columna> COLUMNAS = {
    {"Nº", 50},  {"id_art", 50},   {"FAMILIA", 110}, {"NOMBRE", 250}, {"CANTIDAD", 75},
    {"UDs", 35}, {"ENTRADAS", 75}, {"SALIDAS", 75},  {"PRECIO", 55},  {"FECHA", 75},
};
constexpr int FILAS_VISIBLES = 13;

}  // namespace

void ModeloMovimientos::vaciar() { mostrar({}, {}); }

void ModeloMovimientos::mostrar(store::Row articulo, store::PackedRows movimientos) {
    // Article and movements change together inside the reset, so a view never paints new movements
    // with the previous article.
    beginResetModel();
    articulo_ = std::move(articulo);
    movimientos_ = std::move(movimientos);
    movimientos_.shrink_to_fit();
    endResetModel();
}

int ModeloMovimientos::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(movimientos_.size());
}

int ModeloMovimientos::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(COLUMNAS.size());
}

QVariant ModeloMovimientos::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return mensajes::texto(store::fila_movimiento(articulo_, movimientos_[index.row()])[index.column()]);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            const store::Value id = movimientos_[index.row()][store::mov::ID];
            // Id 4 gets the even style and id 3 the other; an id that is not stored as an integer
            // is styled like an odd one.
            auto* entero = std::get_if<std::int64_t>(&id);
            return estilo::estilo_fila(role, entero && *entero % 2 == 0);
        }
        default:
            return {};
    }
}

QVariant ModeloMovimientos::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return COLUMNAS[section].encabezado;
    return {};
}

ModeloMovimientos* tabla_movimientos(QWidget* ventana, int y, const char* nombre, const QString& descripcion) {
    QFrame* panel = estilo::panel(ventana, 50, y, 900, 340, 1, estilo::GRIS_CLARO);
    auto* tabla = new QTableView(panel);
    tabla->setObjectName(nombre);
    tabla->setAccessibleName(descripcion);
    // Owned by the table view, so the returned pointer is valid only as long as the view exists.
    auto* modelo = new ModeloMovimientos(tabla);
    tabla->setModel(modelo);
    estilo::configurar_tabla(tabla, COLUMNAS, FILAS_VISIBLES);
    tabla->horizontalHeader()->setSectionsClickable(false);
    tabla->move(23, 23);
    return modelo;
}
