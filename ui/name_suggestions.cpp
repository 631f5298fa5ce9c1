/*
 * Reads matching names in short slices on the thread of the event loop. A new search sets a goal
 * of 40 names and scrolling raises it; leer works towards the goal and rearms a timer while it
 * falls short. Names lie end to end in one string, with their end offsets beside it.
 */
#include "ui/name_suggestions.h"

#include "store/catalogo.h"

#include <QElapsedTimer>

namespace {

// Four screens of the list at a time.
constexpr std::size_t NOMBRES_PAGINA = 40;
// Rows of the table looked at per call, and calls until a slice has lasted this long.
constexpr std::size_t FILAS_POR_LLAMADA = 16384;
constexpr qint64 TRAMO_MS = 20;

}  // namespace

ModeloNombres::ModeloNombres(QObject* parent) : QAbstractListModel(parent) {
    // Fires once per start, as soon as the event loop is free; leer starts it again if another
    // slice is needed.
    seguir_.setSingleShot(true);
    seguir_.setInterval(0);
    connect(&seguir_, &QTimer::timeout, this, &ModeloNombres::leer);
}

ModeloNombres::~ModeloNombres() = default;

bool ModeloNombres::recargar(const QString& busqueda) {
    // Keeps a slice still pending from the previous search from running on the new one.
    seguir_.stop();
    beginResetModel();
    textos_.clear();
    fines_.clear();
    busqueda_.reset();
    bool abierta = true;
    try {
        busqueda_ = std::make_unique<store::BusquedaNombres>(busqueda.toStdString());
    } catch (const store::Error& e) {
        (void)store::fallo_numerado("Error 10: ", e);
        abierta = false;
    }
    // The reset must be closed before leer, which announces its own row insertions.
    endResetModel();
    objetivo_ = NOMBRES_PAGINA;
    return abierta && leer();
}

bool ModeloNombres::leer() {
    if (!busqueda_) return false;
    QElapsedTimer reloj;
    reloj.start();
    std::string textos;
    std::vector<std::size_t> largos;
    bool leido = true;
    try {
        // Time is checked between calls, so a slice can overrun by one call; the row limit per
        // call keeps that short.
        while (!busqueda_->terminada() && fines_.size() + largos.size() < objetivo_ && reloj.elapsed() < TRAMO_MS)
            busqueda_->siguientes(objetivo_ - fines_.size() - largos.size(), FILAS_POR_LLAMADA,
                                  [&](std::string_view nombre) {
                                      textos.append(nombre);
                                      largos.push_back(nombre.size());
                                  });
    } catch (const store::Error& e) {
        (void)store::fallo_numerado("Error 10: ", e);
        busqueda_.reset();
        leido = false;
    }
    // Also reached after a failure, so names read before it are still added.
    if (!largos.empty()) {
        const int primera = static_cast<int>(fines_.size());
        // The last row is inclusive: with 40 names held and 10 new ones, rows 40 to 49 are
        // announced.
        beginInsertRows({}, primera, primera + static_cast<int>(largos.size()) - 1);
        textos_ += textos;
        // Turns lengths into running ends: lengths 3 and 5 in an empty list give 3 and 8, so the
        // second name occupies bytes 3 to 7.
        for (std::size_t largo : largos) fines_.push_back((fines_.empty() ? 0 : fines_.back()) + largo);
        endInsertRows();
    }
    if (busqueda_ && !busqueda_->terminada() && fines_.size() < objetivo_) seguir_.start();
    return leido;
}

int ModeloNombres::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fines_.size());
}

QVariant ModeloNombres::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    std::size_t inicio = index.row() == 0 ? 0 : fines_[index.row() - 1];
    return QString::fromUtf8(textos_.data() + inicio, static_cast<qsizetype>(fines_[index.row()] - inicio));
}

bool ModeloNombres::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && busqueda_ && !busqueda_->terminada();
}

void ModeloNombres::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    // Counts from what is held, not from the old goal: 40 names make the new goal 80.
    objetivo_ = fines_.size() + NOMBRES_PAGINA;
    leer();
}
