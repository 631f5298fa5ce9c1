#include "ui/name_suggestions.h"

#include "store/catalogo.h"

#include <chrono>

namespace {

// Four screens of the list at a time.
constexpr std::size_t NOMBRES_PAGINA = 40;
// Rows of the table looked at a piece at a time, and pieces until a slice has lasted this long.
constexpr std::size_t FILAS_POR_LLAMADA = 16384;
constexpr std::chrono::milliseconds TRAMO{20};

}  // namespace

struct ModeloNombres::Tramo {
    store::Resultado<void> leido;
    std::string textos;
    std::vector<std::size_t> largos;
    bool terminada = false;
};

namespace {

// Up to `faltan` names, for one slice of time: a long scan shows what it
// has found so far, and the next slice is asked for after.
ModeloNombres::Tramo leer_tramo(store::BusquedaNombres& busqueda, std::size_t faltan) {
    ModeloNombres::Tramo tramo;
    tramo.leido = busqueda.siguientes(
        faltan, FILAS_POR_LLAMADA,
        [&](std::string_view n) {
            tramo.textos.append(n);
            tramo.largos.push_back(n.size());
        },
        std::chrono::steady_clock::now() + TRAMO);
    tramo.terminada = busqueda.terminada();
    return tramo;
}

}  // namespace

ModeloNombres::ModeloNombres(QObject* parent) : QAbstractListModel(parent) {}

ModeloNombres::~ModeloNombres() = default;

void ModeloNombres::recargar(const QString& busqueda) {
    lecturas_.olvidar();
    busqueda_ = std::make_shared<store::BusquedaNombres>(busqueda.toStdString());
    primera_ = true;
    leyendo_ = false;
    terminada_ = false;
    objetivo_ = NOMBRES_PAGINA;
    leer();
}

void ModeloNombres::detener() {
    lecturas_.olvidar();
    leyendo_ = false;
    terminada_ = true;
}

void ModeloNombres::leer() {
    if (leyendo_ || terminada_) return;
    leyendo_ = true;
    const std::size_t faltan = objetivo_ - (primera_ ? 0 : fines_.size());
    lecturas_.pedir([busqueda = busqueda_, faltan] { return leer_tramo(*busqueda, faltan); },
                    [this](Tramo tramo) { llegada(std::move(tramo)); });
}

void ModeloNombres::llegada(Tramo tramo) {
    leyendo_ = false;
    // Stopped for an action: the names it found are shown, and it goes on after the action.
    const bool fallida = !tramo.leido && tramo.leido.fallo().causa != store::Causa::Interrumpida;
    terminada_ = tramo.terminada || fallida;
    const auto anadir = [&] {
        textos_ += tramo.textos;
        for (std::size_t largo : tramo.largos) fines_.push_back((fines_.empty() ? 0 : fines_.back()) + largo);
    };
    if (primera_ && (!tramo.largos.empty() || tramo.leido || fallida)) {
        primera_ = false;
        beginResetModel();
        textos_.clear();
        fines_.clear();
        anadir();
        endResetModel();
    } else if (!tramo.largos.empty()) {
        const int primera = static_cast<int>(fines_.size());
        beginInsertRows({}, primera, primera + static_cast<int>(tramo.largos.size()) - 1);
        anadir();
        endInsertRows();
    }
    if (fallida) emit no_leidos(tramo.leido.fallo());
    if (fines_.size() < objetivo_) leer();
}

int ModeloNombres::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fines_.size());
}

QVariant ModeloNombres::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    std::size_t inicio = index.row() == 0 ? 0 : fines_[index.row() - 1];
    return QString::fromUtf8(textos_.data() + inicio, static_cast<qsizetype>(fines_[index.row()] - inicio));
}

bool ModeloNombres::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !terminada_; }

void ModeloNombres::fetchMore(const QModelIndex& parent) {
    // The rows are still the text before's until the first slice comes, and it asks for a page.
    if (!canFetchMore(parent) || primera_) return;
    objetivo_ = fines_.size() + NOMBRES_PAGINA;
    leer();
}
