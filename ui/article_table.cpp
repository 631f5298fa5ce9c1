#include "ui/article_table.h"

#include "store/catalogo.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QHeaderView>
#include <algorithm>
#include <climits>
#include <string>
#include <unordered_map>

namespace {

const std::vector<estilo::Columna> COLUMNAS_TABLA = {
    {"id", 60},   {"FAMILIA", 200}, {"NOMBRE", 370}, {"CANTIDAD", 100},
    {"Uds", 100}, {"PVP/uds", 100}, {"ALTA", 100},   {"BAJA", 100},
};
constexpr int FILAS_VISIBLES = 20;
// Three screens a page; the 16 pages used last (about a thousand rows) stay in memory.
constexpr int FILAS_PAGINA = 64;
constexpr std::size_t PAGINAS_GUARDADAS = 16;
// How often a sort tells its progress, in rows read.
constexpr std::size_t AVISO_CADA = 4096;

store::Sentido contrario(store::Sentido s) {
    return s == store::Sentido::Ascendente ? store::Sentido::Descendente : store::Sentido::Ascendente;
}

// A stored value as shown: number text, texts as stored, NULL as empty
// text. A number is written into `numero`; a text is not copied.
std::string_view texto_mostrado(const store::Statement& st, int columna, std::string& numero) {
    return st.visitar(columna, [&](auto x) -> std::string_view {
        using T = decltype(x);
        if constexpr (std::is_same_v<T, std::string_view>) return x;
        if constexpr (std::is_same_v<T, std::int64_t>) numero = std::to_string(x);
        if constexpr (std::is_same_v<T, double>) numero = store::texto_real(x);
        if constexpr (std::is_same_v<T, store::Nulo>) numero.clear();
        return numero;
    });
}

// Looks texts up by view, so that a row's text is copied only when new.
struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view texto) const { return std::hash<std::string_view>{}(texto); }
};

}  // namespace

ModeloArticulos::ModeloArticulos(QObject* parent)
    : QAbstractTableModel(parent), sentido_(store::Sentido::Descendente) {}

ModeloArticulos::~ModeloArticulos() = default;

void ModeloArticulos::limpiar() {
    bd_.reset();
    ordenados_.clear();
    paginas_.clear();
    filas_ = 0;
    contadas_ = true;
}

store::Resultado<void> ModeloArticulos::recargar(Orden orden) {
    const store::Sentido sentido =
        orden == Orden::NuevosPrimero ? store::Sentido::Descendente : store::Sentido::Ascendente;
    // The first page on the database thread, where it may wait for a lock;
    // the rows shown meanwhile are those of the last refresh.
    store::Resultado<std::vector<Fila>> primera = trabajo::esperar([sentido]() -> store::Resultado<std::vector<Fila>> {
        try {
            store::Database bd;
            std::vector<Fila> filas;
            store::leer_articulos(bd, sentido, std::nullopt, 0, FILAS_PAGINA,
                                  [&](const store::Statement& st) { filas.push_back(fila_de(st)); });
            return filas;
        } catch (const store::Error& e) {
            return store::fallo_numerado("Error 4: ", e);
        }
    });
    beginResetModel();
    limpiar();
    sentido_ = sentido;
    store::Resultado<void> leida;
    try {
        // A new connection each refresh: the file may have been replaced since.
        if (primera) bd_ = abrir_paginas();
    } catch (const store::Error& e) {
        primera = store::fallo_numerado("Error 4: ", e);
    }
    if (primera) {
        filas_ = static_cast<int>(primera->size());
        contadas_ = filas_ < FILAS_PAGINA;
        paginas_[0].filas = std::move(*primera);
    } else {
        leida = primera.fallo();
    }
    endResetModel();
    return leida;
}

std::unique_ptr<store::Database> ModeloArticulos::abrir_paginas() {
    // Pages are read as the view paints them, on the window's thread: a lock
    // fails at once, and the page stays empty until the next refresh.
    return std::make_unique<store::Database>(store::ARCHIVO_BD, store::Database::Apertura::Crear,
                                             store::Database::Espera::Ninguna);
}

void ModeloArticulos::vaciar() {
    beginResetModel();
    limpiar();
    endResetModel();
}

bool ModeloArticulos::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !contadas_; }

void ModeloArticulos::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    contadas_ = true;
    std::int64_t total = 0;
    try {
        total = trabajo::esperar([] {
            store::Database bd;
            return std::min<std::int64_t>(store::contar_articulos(bd), INT_MAX);
        });
    } catch (const store::Error& e) {
        (void)store::fallo_numerado("Error 4: ", e);
        return;
    }
    if (total <= filas_) return;
    beginInsertRows({}, filas_, static_cast<int>(total) - 1);
    filas_ = static_cast<int>(total);
    endInsertRows();
}

ModeloArticulos::Fila ModeloArticulos::fila_de(const store::Statement& st) {
    Fila f;
    f.id = st.integer(0);
    std::string numero;
    for (int c = 0; c < COLUMNAS; ++c) {
        std::string_view texto = texto_mostrado(st, c, numero);
        f.celdas[c] = QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
    }
    return f;
}

std::vector<ModeloArticulos::Fila> ModeloArticulos::leer_en_orden_de_id(int pagina) const {
    const std::int64_t inicio = std::int64_t{pagina} * FILAS_PAGINA;
    const std::int64_t cuantas = std::min<std::int64_t>(FILAS_PAGINA, filas_ - inicio);
    // The shortest way to the page: from the first row, from the last one
    // once counted, or from a page in memory; OFFSET steps over every row.
    struct Camino {
        store::Sentido sentido;
        std::optional<std::int64_t> tras;
        std::int64_t saltar;
    };
    Camino mejor{sentido_, std::nullopt, inicio};
    auto probar = [&](Camino c) {
        if (c.saltar < mejor.saltar) mejor = c;
    };
    if (contadas_) probar({contrario(sentido_), std::nullopt, filas_ - (inicio + cuantas)});
    for (const auto& [p, leida] : paginas_) {
        if (leida.filas.empty()) continue;
        const std::int64_t desde = std::int64_t{p} * FILAS_PAGINA;
        if (p < pagina)
            probar({sentido_, leida.filas.back().id, inicio - (desde + std::int64_t(leida.filas.size()))});
        else if (p > pagina)
            probar({contrario(sentido_), leida.filas.front().id, desde - (inicio + cuantas)});
    }
    std::vector<Fila> filas;
    store::leer_articulos(*bd_, mejor.sentido, mejor.tras, mejor.saltar, std::max<std::int64_t>(cuantas, 0),
                          [&](const store::Statement& st) { filas.push_back(fila_de(st)); });
    // Read the other way, towards the top of the table.
    if (mejor.sentido != sentido_) std::reverse(filas.begin(), filas.end());
    return filas;
}

std::vector<ModeloArticulos::Fila> ModeloArticulos::leer_pagina(int pagina) const {
    if (ordenados_.empty()) return leer_en_orden_de_id(pagina);
    std::vector<Fila> filas;
    for (int r = pagina * FILAS_PAGINA; r < std::min(filas_, (pagina + 1) * FILAS_PAGINA); ++r) {
        std::int64_t id = ordenados_[descendente_ ? ordenados_.size() - 1 - r : r];
        Fila f;
        f.id = id;  // an article deleted since the sort shows as an empty row
        store::leer_articulo(*bd_, id, [&](const store::Statement& st) { f = fila_de(st); });
        filas.push_back(std::move(f));
    }
    return filas;
}

const ModeloArticulos::Fila* ModeloArticulos::fila(int fila) const {
    if (fila < 0 || fila >= filas_ || !bd_) return nullptr;
    const int p = fila / FILAS_PAGINA;
    auto it = paginas_.find(p);
    if (it == paginas_.end()) {
        if (paginas_.size() >= PAGINAS_GUARDADAS) {
            auto vieja = std::min_element(paginas_.begin(), paginas_.end(),
                                          [](const auto& a, const auto& b) { return a.second.uso < b.second.uso; });
            paginas_.erase(vieja);
        }
        Pagina nueva;
        try {
            nueva.filas = leer_pagina(p);
        } catch (const store::Error& e) {
            // Kept empty, so that painting does not ask again until the next refresh.
            (void)store::fallo_numerado("Error 4: ", e);
        }
        it = paginas_.emplace(p, std::move(nueva)).first;
    }
    it->second.uso = ++usos_;
    std::size_t en_pagina = fila - p * FILAS_PAGINA;
    return en_pagina < it->second.filas.size() ? &it->second.filas[en_pagina] : nullptr;
}

void ModeloArticulos::ordenar(Columna columna, bool descendente,
                              const std::function<void(std::size_t leidas)>& leidas) {
    if (filas_ == 0) return;
    std::vector<std::int64_t> ordenados;
    try {
        ordenados = trabajo::esperar([&] { return ids_ordenados(columna, leidas); });
    } catch (const store::Error& e) {
        (void)store::fallo_numerado("Error 4: ", e);
        return;
    }
    beginResetModel();
    ordenados_ = std::move(ordenados);
    descendente_ = descendente;  // the whole pair reversed, equal texts too
    filas_ = static_cast<int>(std::min<std::size_t>(ordenados_.size(), INT_MAX));
    contadas_ = true;
    paginas_.clear();
    endResetModel();
}

std::vector<std::int64_t> ModeloArticulos::ids_ordenados(Columna columna,
                                                         const std::function<void(std::size_t leidas)>& leidas) {
    // Each row's id and the rank of its text among the texts of the column.
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> rangos;
    std::unordered_map<std::string, std::uint32_t, HashTexto, std::equal_to<>> distintos;
    std::string numero;
    store::Database bd;
    store::recorrer_campo(bd, static_cast<std::size_t>(columna), [&](const store::Statement& st) {
        std::string_view texto = texto_mostrado(st, 1, numero);
        auto it = distintos.find(texto);
        if (it == distintos.end())
            it = distintos.emplace(std::string(texto), static_cast<std::uint32_t>(distintos.size())).first;
        ids.push_back(st.integer(0));
        rangos.push_back(it->second);
        if (ids.size() % AVISO_CADA == 0) leidas(ids.size());
    });
    // Texts in order of character code (UTF-8 bytes compare so), then the
    // rows by rank: a stable counting sort keeps ascending id within a rank.
    std::vector<const std::string*> textos(distintos.size());
    for (const auto& [texto, rango] : distintos) textos[rango] = &texto;
    std::vector<std::uint32_t> por_texto(textos.size());
    for (std::uint32_t r = 0; r < por_texto.size(); ++r) por_texto[r] = r;
    std::sort(por_texto.begin(), por_texto.end(), [&](auto a, auto b) { return *textos[a] < *textos[b]; });
    std::vector<std::size_t> inicio(textos.size() + 1, 0);
    std::vector<std::uint32_t> posicion(textos.size());
    for (std::uint32_t i = 0; i < por_texto.size(); ++i) posicion[por_texto[i]] = i;
    for (std::uint32_t r : rangos) ++inicio[posicion[r] + 1];
    for (std::size_t i = 1; i < inicio.size(); ++i) inicio[i] += inicio[i - 1];
    std::vector<std::int64_t> ordenados(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ordenados[inicio[posicion[rangos[i]]]++] = ids[i];
    return ordenados;
}

QString ModeloArticulos::texto(int fila, int columna) const {
    const Fila* f = this->fila(fila);
    return f && columna >= 0 && columna < COLUMNAS ? f->celdas[columna] : QString();
}

int ModeloArticulos::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : filas_; }

int ModeloArticulos::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNAS; }

QVariant ModeloArticulos::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return texto(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            const Fila* f = fila(index.row());
            return estilo::estilo_fila(role, f && f->id % 2 == 0);
        }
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
        if (seccion == static_cast<int>(ModeloArticulos::Columna::Familia))
            sortby(ModeloArticulos::Columna::Familia, familia_descendente_);
    });
}

store::Resultado<void> TablaArticulos::insertar_datos_tabla(ModeloArticulos::Orden valor_check) {
    return modelo_.recargar(valor_check);
}

void TablaArticulos::sortby(ModeloArticulos::Columna columna, bool descendente) {
    if (modelo_.rowCount() > 0) {
        DialogoProgreso dialogo(this, "Ordenando artículos…");
        modelo_.ordenar(columna, descendente, dialogo.progreso());
    }
    if (columna == ModeloArticulos::Columna::Familia) familia_descendente_ = !descendente;
}

QModelIndex TablaArticulos::moveCursor(CursorAction accion, Qt::KeyboardModifiers teclas) {
    // Ctrl+End goes to the last article: the rows past the first page must be counted first.
    if (accion == MoveEnd && (teclas & Qt::ControlModifier) && modelo_.canFetchMore({})) modelo_.fetchMore({});
    return QTableView::moveCursor(accion, teclas);
}
