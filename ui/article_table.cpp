#include "ui/article_table.h"

#include "store/stock_db.h"
#include "ui/styles.h"

#include <QHeaderView>
#include <algorithm>
#include <numeric>

namespace {

const std::vector<estilo::Columna> COLUMNAS_TABLA = {
    {"id", 60},   {"FAMILIA", 200}, {"NOMBRE", 370}, {"CANTIDAD", 100},
    {"Uds", 100}, {"PVP/uds", 100}, {"ALTA", 100},   {"BAJA", 100},
};
constexpr int FILAS_VISIBLES = 20;

}  // namespace

store::Resultado<void> ModeloArticulos::recargar(Orden orden) {
    beginResetModel();
    celdas_.clear();
    textos_.clear();
    store::Resultado<std::size_t> resultado =
        store::seleccionar_datos([this](const store::Statement& st) { anadir_fila(st); });
    if (!resultado) {
        celdas_.clear();
        textos_.clear();
    }
    std::size_t filas = celdas_.size() / COLUMNAS;
    orden_.resize(filas);
    // Rows arrive in ascending id; newest first shows them the other way up.
    if (orden == Orden::NuevosPrimero)
        std::iota(orden_.rbegin(), orden_.rend(), 0u);
    else
        std::iota(orden_.begin(), orden_.end(), 0u);
    endResetModel();
    if (!resultado) return resultado.fallo();
    return {};
}

void ModeloArticulos::vaciar() {
    beginResetModel();
    celdas_.clear();
    textos_.clear();
    orden_.clear();
    endResetModel();
}

void ModeloArticulos::anadir_fila(const store::Statement& st) {
    for (int c = 0; c < COLUMNAS; ++c) {
        Celda celda;
        st.visitar(c, [&](auto x) {
            using T = decltype(x);
            if constexpr (std::is_same_v<T, std::int64_t>) {
                celda.tipo = Celda::Entero;
                celda.entero = x;
            } else if constexpr (std::is_same_v<T, double>) {
                celda.tipo = Celda::Real;
                celda.real = x;
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                celda.tipo = Celda::Texto;
                celda.texto = {static_cast<std::uint32_t>(textos_.size()), static_cast<std::uint32_t>(x.size())};
                textos_.append(x);
            }
        });
        celdas_.push_back(celda);
    }
}

std::string ModeloArticulos::texto_celda(const Celda& c) const {
    switch (c.tipo) {
        case Celda::Entero:
            return std::to_string(c.entero);
        case Celda::Real:
            return store::texto_real(c.real);
        case Celda::Texto:
            return textos_.substr(c.texto.inicio, c.texto.largo);
        case Celda::Nulo:
            break;
    }
    return {};
}

bool ModeloArticulos::id_par(std::size_t fila_datos) const {
    const Celda& id = celda(fila_datos, 0);
    return id.tipo == Celda::Entero && id.entero % 2 == 0;
}

void ModeloArticulos::ordenar(int columna, bool descendente) {
    // Texts of the column once, so the sort compares without building them again.
    std::vector<std::string> claves(orden_.size());
    for (std::size_t i = 0; i < claves.size(); ++i) claves[i] = texto_celda(celda(i, columna));
    beginResetModel();
    std::iota(orden_.begin(), orden_.end(), 0u);
    // UTF-8 bytes compare in the order of their character codes.
    auto menor = [&](std::uint32_t a, std::uint32_t b) {
        int cmp = claves[a].compare(claves[b]);
        return cmp != 0 ? cmp < 0 : a < b;
    };
    if (descendente)
        std::sort(orden_.begin(), orden_.end(), [&](std::uint32_t a, std::uint32_t b) { return menor(b, a); });
    else
        std::sort(orden_.begin(), orden_.end(), menor);
    endResetModel();
}

QString ModeloArticulos::texto(int fila, int columna) const {
    return QString::fromStdString(texto_celda(celda(orden_[fila], columna)));
}

int ModeloArticulos::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(orden_.size());
}

int ModeloArticulos::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNAS; }

QVariant ModeloArticulos::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return texto(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole:
            return estilo::estilo_fila(role, id_par(orden_[index.row()]));
        default:
            return {};
    }
}

QVariant ModeloArticulos::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return COLUMNAS_TABLA[section].encabezado;
    return {};
}

TablaArticulos::TablaArticulos(QWidget* panel) : QTableView(panel) {
    setObjectName("tabla");
    setAccessibleName("Tabla de artículos");
    setModel(&modelo_);
    estilo::configurar_tabla(this, COLUMNAS_TABLA, FILAS_VISIBLES);
    move(23, 23);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int seccion) {
        if (seccion == static_cast<int>(Columna::Familia)) sortby(Columna::Familia, familia_descendente_);
    });
}

store::Resultado<void> TablaArticulos::insertar_datos_tabla(ModeloArticulos::Orden valor_check) {
    return modelo_.recargar(valor_check);
}

void TablaArticulos::sortby(Columna columna, bool descendente) {
    modelo_.ordenar(static_cast<int>(columna), descendente);
    if (columna == Columna::Familia) familia_descendente_ = !descendente;
}
