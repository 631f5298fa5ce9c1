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
// The most rows handed to the view at once: it keeps a record of each row,
// and making a million of them in one go holds the window's thread.
constexpr int FILAS_POR_TANDA = 1 << 17;
// How often a sort tells its progress, in rows read.
constexpr std::size_t AVISO_CADA = 4096;

store::Sentido contrario(store::Sentido s) {
    return s == store::Sentido::Ascendente ? store::Sentido::Descendente : store::Sentido::Ascendente;
}

// A stored value as shown: number text, texts as stored, NULL as empty
// text. A number is written into `numero`; a text is not copied.
std::string_view texto_mostrado(const store::Statement& st, int columna, std::string& numero) {
    // The view returned points into the statement's text or into `numero`, so it must be used
    // before the statement moves on or `numero` is written again.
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

ModeloArticulos::ModeloArticulos(QObject* parent) : QAbstractTableModel(parent), sentido_(store::Sentido::Descendente) {
    tanda_.setSingleShot(true);
    connect(&tanda_, &QTimer::timeout, this, &ModeloArticulos::crecer);
}

// Defined here because the header only declares store::Database, and unique_ptr needs the complete
// type to delete it.
ModeloArticulos::~ModeloArticulos() = default;

void ModeloArticulos::limpiar() {
    // What was asked for before belongs to the rows as they were.
    lecturas_.olvidar();
    pedidas_.clear();
    contando_ = false;
    ordenados_.clear();
    paginas_.clear();
    tanda_.stop();
    filas_ = 0;
    total_ = 0;
    contadas_ = true;
}

void ModeloArticulos::crecer() {
    const int hasta = total_ - filas_ > FILAS_POR_TANDA ? filas_ + FILAS_POR_TANDA : total_;
    if (hasta > filas_) {
        beginInsertRows({}, filas_, hasta - 1);
        filas_ = hasta;
        endInsertRows();
    }
    if (filas_ < total_) return tanda_.start(0);
    emit contadas();
}

store::Resultado<void> ModeloArticulos::recargar(Orden orden) {
    const store::Sentido sentido =
        orden == Orden::NuevosPrimero ? store::Sentido::Descendente : store::Sentido::Ascendente;
    // The first page as part of the action that refreshes; the rows shown
    // meanwhile are those of the last refresh.
    std::vector<Fila> filas;
    const store::Resultado<std::size_t> leidas = trabajo::esperar([&] {
        return store::leer_articulos(sentido, std::nullopt, 0, FILAS_PAGINA,
                                     [&](const store::Statement& st) { filas.push_back(fila_de(st)); });
    });
    beginResetModel();
    limpiar();
    sentido_ = sentido;
    if (leidas) {
        filas_ = total_ = static_cast<int>(filas.size());
        contadas_ = filas_ < FILAS_PAGINA;
        paginas_[0].filas = std::move(filas);
    }
    endResetModel();
    if (!leidas) return leidas.fallo();
    return {};
}

void ModeloArticulos::vaciar() {
    beginResetModel();
    limpiar();
    endResetModel();
}

bool ModeloArticulos::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !contadas_ && !contando_;
}

struct ModeloArticulos::Cuenta {
    store::Resultado<std::int64_t> total;
    // The rows of the last two pages, in the table's order.
    std::vector<Fila> final = {};
    std::optional<store::Fallo> fallo_final = {};
};

void ModeloArticulos::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    contando_ = true;
    // The rows at the end come with the count, so that a view moved there
    // (Ctrl+End) paints them at once instead of waiting for another read.
    lecturas_.pedir(
        [lejos = contrario(sentido_)]() -> Cuenta {
            Cuenta c{store::contar_articulos()};
            if (!c.total || *c.total <= FILAS_PAGINA) return c;
            const std::int64_t ultima = (*c.total - 1) / FILAS_PAGINA;
            const std::int64_t filas = *c.total - ultima * FILAS_PAGINA + (ultima > 1 ? FILAS_PAGINA : 0);
            const store::Resultado<std::size_t> leidas = store::leer_articulos(
                lejos, std::nullopt, 0, filas, [&](const store::Statement& st) { c.final.push_back(fila_de(st)); });
            if (!leidas) c.fallo_final = leidas.fallo();
            std::reverse(c.final.begin(), c.final.end());
            return c;
        },
        [this](Cuenta c) {
            contando_ = false;
            if (!c.total && c.total.fallo().causa == store::Causa::Interrumpida) return fetchMore({});
            // A failure is not asked again until the next refresh.
            contadas_ = true;
            if (!c.total) {
                emit no_leidos(c.total.fallo());
                return;
            }
            total_ = std::max(total_, static_cast<int>(std::min<std::int64_t>(*c.total, INT_MAX)));
            // Pages of 64 from the end: the last one, and the one before unless it is the first.
            const int ultima = (total_ - 1) / FILAS_PAGINA;
            const int primera = ultima - static_cast<int>(c.final.size() > std::size_t(total_ - ultima * FILAS_PAGINA));
            if (c.fallo_final && c.fallo_final->causa != store::Causa::Interrumpida) {
                for (int p = primera; p <= ultima; ++p) llegada(p, *c.fallo_final);
            } else if (!c.final.empty() && c.final.size() == std::size_t(total_ - primera * FILAS_PAGINA)) {
                for (int p = primera; p <= ultima; ++p) {
                    const auto desde = c.final.begin() + (p - primera) * FILAS_PAGINA;
                    llegada(p, std::vector<Fila>(desde, p == ultima ? c.final.end() : desde + FILAS_PAGINA));
                }
            }
            // The last rows are in memory already: they paint as soon as the view has them.
            crecer();
        });
}

ModeloArticulos::Fila ModeloArticulos::fila_de(const store::Statement& st) {
    Fila f;
    f.id = st.integer(0);
    std::string numero;
    for (int c = 0; c < COLUMNAS; ++c) {
        std::string_view texto = texto_mostrado(st, c, numero);
        // fromUtf8 copies the text, so one `numero` can serve all the cells.
        f.celdas[c] = QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
    }
    return f;
}

std::function<store::Resultado<std::vector<ModeloArticulos::Fila>>()> ModeloArticulos::lector_en_orden_de_id(
    int pagina) const {
    const std::int64_t inicio = std::int64_t{pagina} * FILAS_PAGINA;
    const std::int64_t cuantas = std::min<std::int64_t>(FILAS_PAGINA, total_ - inicio);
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
    if (contadas_) probar({contrario(sentido_), std::nullopt, total_ - (inicio + cuantas)});
    for (const auto& [p, leida] : paginas_) {
        if (leida.filas.empty()) continue;
        const std::int64_t desde = std::int64_t{p} * FILAS_PAGINA;
        if (p < pagina)
            probar({sentido_, leida.filas.back().id, inicio - (desde + std::int64_t(leida.filas.size()))});
        else if (p > pagina)
            probar({contrario(sentido_), leida.filas.front().id, desde - (inicio + cuantas)});
    }
    // Read the other way, towards the top of the table.
    const bool al_reves = mejor.sentido != sentido_;
    return [mejor, cuantas, al_reves]() -> store::Resultado<std::vector<Fila>> {
        std::vector<Fila> filas;
        const store::Resultado<std::size_t> leidas =
            store::leer_articulos(mejor.sentido, mejor.tras, mejor.saltar, std::max<std::int64_t>(cuantas, 0),
                                  [&](const store::Statement& st) { filas.push_back(fila_de(st)); });
        if (!leidas) return leidas.fallo();
        if (al_reves) std::reverse(filas.begin(), filas.end());
        return filas;
    };
}

std::vector<std::int64_t> ModeloArticulos::ids_de_pagina(const std::vector<std::int64_t>& ordenados, bool descendente,
                                                         int pagina) {
    const std::size_t filas = std::min<std::size_t>(ordenados.size(), INT_MAX);
    std::vector<std::int64_t> ids;
    for (std::size_t r = std::size_t(pagina) * FILAS_PAGINA;
         r < std::min(filas, std::size_t(pagina + 1) * FILAS_PAGINA); ++r)
        ids.push_back(ordenados[descendente ? ordenados.size() - 1 - r : r]);
    return ids;
}

store::Resultado<std::vector<ModeloArticulos::Fila>> ModeloArticulos::leer_con_id(
    const std::vector<std::int64_t>& ids) {
    std::vector<Fila> filas;
    std::size_t siguiente = 0;
    const store::Resultado<std::size_t> leidas = store::leer_articulos_con_id(ids, [&](const store::Statement& st) {
        Fila f = fila_de(st);
        // An article deleted since the sort shows as an empty row.
        for (; siguiente < ids.size() && ids[siguiente] != f.id; ++siguiente) filas.push_back(Fila{ids[siguiente], {}});
        filas.push_back(std::move(f));
        ++siguiente;
    });
    if (!leidas) return leidas.fallo();
    for (; siguiente < ids.size(); ++siguiente) filas.push_back(Fila{ids[siguiente], {}});
    return filas;
}

void ModeloArticulos::pedir_pagina(int pagina) const {
    if (!pedidas_.insert(pagina).second) return;
    std::function<store::Resultado<std::vector<Fila>>()> leer;
    if (ordenados_.empty())
        leer = lector_en_orden_de_id(pagina);
    else
        leer = [ids = ids_de_pagina(ordenados_, descendente_, pagina)] { return leer_con_id(ids); };
    // What arrives fills the cache that data() reads.
    auto* modelo = const_cast<ModeloArticulos*>(this);
    lecturas_.pedir(std::move(leer), [modelo, pagina](store::Resultado<std::vector<Fila>> leida) {
        modelo->llegada(pagina, std::move(leida));
    });
}

void ModeloArticulos::llegada(int pagina, store::Resultado<std::vector<Fila>> leida) {
    pedidas_.erase(pagina);
    // Stopped for an action: asked again, to be read after it.
    if (!leida && leida.fallo().causa == store::Causa::Interrumpida) return pedir_pagina(pagina);
    if (paginas_.size() >= PAGINAS_GUARDADAS) {
        auto vieja = std::min_element(paginas_.begin(), paginas_.end(),
                                      [](const auto& a, const auto& b) { return a.second.uso < b.second.uso; });
        paginas_.erase(vieja);
    }
    // A page that failed is kept empty, so that painting does not ask again until the next refresh.
    Pagina& nueva = paginas_[pagina];
    nueva.uso = ++usos_;
    if (leida) nueva.filas = std::move(*leida);
    // Rows the view does not have yet are painted when it gets them.
    const int primera = pagina * FILAS_PAGINA;
    const int ultima = std::min(filas_, primera + FILAS_PAGINA) - 1;
    if (ultima >= primera) emit dataChanged(index(primera, 0), index(ultima, COLUMNAS - 1));
    if (!leida) emit no_leidos(leida.fallo());
}

const ModeloArticulos::Fila* ModeloArticulos::fila(int fila) const {
    if (fila < 0 || fila >= filas_) return nullptr;
    const int p = fila / FILAS_PAGINA;
    auto it = paginas_.find(p);
    if (it == paginas_.end()) {
        pedir_pagina(p);
        return nullptr;
    }
    it->second.uso = ++usos_;
    std::size_t en_pagina = fila - p * FILAS_PAGINA;
    return en_pagina < it->second.filas.size() ? &it->second.filas[en_pagina] : nullptr;
}

void ModeloArticulos::ordenar(Columna columna, bool descendente,
                              const std::function<void(std::size_t leidas)>& leidas) {
    if (filas_ == 0) return;
    // The first page as part of the sort, as a refresh reads it.
    std::vector<std::int64_t> ordenados;
    std::vector<Fila> primera;
    const store::Resultado<void> hecho = trabajo::esperar([&]() -> store::Resultado<void> {
        if (store::Resultado<void> r = ids_ordenados(columna, leidas, ordenados); !r) return r;
        store::Resultado<std::vector<Fila>> filas = leer_con_id(ids_de_pagina(ordenados, descendente, 0));
        if (!filas) return filas.fallo();
        primera = std::move(*filas);
        return {};
    });
    if (!hecho) return;
    // The view keeps the records of the rows it had: only those past them cost.
    const int antes = filas_;
    beginResetModel();
    limpiar();
    ordenados_ = std::move(ordenados);
    descendente_ = descendente;  // the whole pair reversed, equal texts too
    total_ = static_cast<int>(std::min<std::size_t>(ordenados_.size(), INT_MAX));
    filas_ = std::min(antes, total_);
    paginas_[0].filas = std::move(primera);
    endResetModel();
    crecer();
}

store::Resultado<void> ModeloArticulos::ids_ordenados(Columna columna,
                                                      const std::function<void(std::size_t leidas)>& leidas,
                                                      std::vector<std::int64_t>& ordenados) {
    // Each row's id and the rank of its text among the texts of the column.
    std::vector<std::int64_t> ids;
    std::vector<std::uint32_t> rangos;
    std::unordered_map<std::string, std::uint32_t, HashTexto, std::equal_to<>> distintos;
    std::string numero;
    const store::Resultado<std::size_t> leido =
        store::recorrer_campo(static_cast<std::size_t>(columna), [&](const store::Statement& st) {
            std::string_view texto = texto_mostrado(st, 1, numero);
            auto it = distintos.find(texto);
            if (it == distintos.end())
                it = distintos.emplace(std::string(texto), static_cast<std::uint32_t>(distintos.size())).first;
            ids.push_back(st.integer(0));
            rangos.push_back(it->second);
            if (ids.size() % AVISO_CADA == 0) leidas(ids.size());
        });
    if (!leido) return leido.fallo();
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
    ordenados.assign(ids.size(), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) ordenados[inicio[posicion[rangos[i]]]++] = ids[i];
    return {};
}

QString ModeloArticulos::texto(int fila, int columna) const {
    const Fila* f = this->fila(fila);
    // this-> is needed because the parameter hides the method of the same name.
    return f && columna >= 0 && columna < COLUMNAS ? f->celdas[columna] : QString();
}

// A valid parent is a cell, and cells of a table have no children.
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
            // The style goes by whether the id is even, not the row number, so an article keeps
            // its colours when the table is sorted.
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
    connect(&modelo_, &QAbstractItemModel::modelReset, this, [this] { al_final_ = false; });
    connect(&modelo_, &ModeloArticulos::contadas, this, [this] {
        if (!std::exchange(al_final_, false) || modelo_.rowCount() == 0) return;
        const QModelIndex ultima = modelo_.index(modelo_.rowCount() - 1, std::max(currentIndex().column(), 0));
        setCurrentIndex(ultima);
        scrollTo(ultima);
    });
}

store::Resultado<void> TablaArticulos::insertar_datos_tabla(ModeloArticulos::Orden valor_check) {
    return modelo_.recargar(valor_check);
}

void TablaArticulos::sortby(ModeloArticulos::Columna columna, bool descendente) {
    // An empty table gets no progress dialog, but the direction of the next click is still set
    // below.
    if (modelo_.rowCount() > 0) {
        DialogoProgreso dialogo(this, "Ordenando artículos…");
        modelo_.ordenar(columna, descendente, dialogo.progreso());
    }
    if (columna == ModeloArticulos::Columna::Familia) familia_descendente_ = !descendente;
}

QModelIndex TablaArticulos::moveCursor(CursorAction accion, Qt::KeyboardModifiers teclas) {
    // Ctrl+End goes to the last article: the rows past the first page must
    // be counted first, and the cursor goes there once they are. Any other
    // move meanwhile is the user's last word.
    al_final_ = accion == MoveEnd && (teclas & Qt::ControlModifier) && modelo_.por_contar();
    if (!al_final_) return QTableView::moveCursor(accion, teclas);
    modelo_.fetchMore({});
    return currentIndex();
}
