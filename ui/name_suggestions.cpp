#include "ui/name_suggestions.h"

#include "store/catalogo.h"
#include "ui/worker.h"

#include <QElapsedTimer>

namespace {

// Four screens of the list at a time.
constexpr std::size_t NOMBRES_PAGINA = 40;
// Rows of the table looked at per call, and calls until a slice has lasted this long.
constexpr std::size_t FILAS_POR_LLAMADA = 16384;
constexpr qint64 TRAMO_MS = 20;
// How often a read that met another program's lock tries again.
constexpr int REINTENTO_MS = 50;

}  // namespace

ModeloNombres::ModeloNombres(QObject* parent) : QAbstractListModel(parent) {
    seguir_.setSingleShot(true);
    seguir_.setInterval(0);
    connect(&seguir_, &QTimer::timeout, this, &ModeloNombres::leer);
    reintento_.setSingleShot(true);
    reintento_.setInterval(REINTENTO_MS);
    connect(&reintento_, &QTimer::timeout, this, [this] {
        if (busqueda_)
            leer();
        else
            recargar(texto_);
    });
}

ModeloNombres::~ModeloNombres() { fin_de_espera(); }

bool ModeloNombres::recargar(const QString& busqueda) {
    seguir_.stop();
    reintento_.stop();
    beginResetModel();
    texto_ = busqueda;
    textos_.clear();
    fines_.clear();
    busqueda_.reset();
    bool abierta = true;
    try {
        busqueda_ = std::make_unique<store::BusquedaNombres>(busqueda.toStdString());
    } catch (const store::Error& e) {
        abierta = esperar_o_fallar(e);
    }
    endResetModel();
    objetivo_ = NOMBRES_PAGINA;
    return abierta && (!busqueda_ || leer());
}

bool ModeloNombres::esperar_o_fallar(const store::Error& e) {
    if (e.causa() == store::Causa::Bloqueada) {
        const auto ahora = std::chrono::steady_clock::now();
        if (!fin_espera_) fin_espera_ = ahora + store::limite_de_espera();
        if (ahora < *fin_espera_) {
            trabajo::avisar_espera(true);
            reintento_.start();
            return true;
        }
    }
    fin_de_espera();
    (void)store::fallo_numerado("Error 10: ", e);
    return false;
}

void ModeloNombres::fin_de_espera() {
    if (!fin_espera_) return;
    fin_espera_.reset();
    trabajo::avisar_espera(false);
}

bool ModeloNombres::leer() {
    if (!busqueda_) return false;
    QElapsedTimer reloj;
    reloj.start();
    std::string textos;
    std::vector<std::size_t> largos;
    bool leido = true;
    try {
        while (!busqueda_->terminada() && fines_.size() + largos.size() < objetivo_ && reloj.elapsed() < TRAMO_MS)
            busqueda_->siguientes(objetivo_ - fines_.size() - largos.size(), FILAS_POR_LLAMADA,
                                  [&](std::string_view nombre) {
                                      textos.append(nombre);
                                      largos.push_back(nombre.size());
                                  });
        fin_de_espera();
    } catch (const store::Error& e) {
        leido = esperar_o_fallar(e);
        if (!leido) busqueda_.reset();
    }
    if (!largos.empty()) {
        const int primera = static_cast<int>(fines_.size());
        beginInsertRows({}, primera, primera + static_cast<int>(largos.size()) - 1);
        textos_ += textos;
        for (std::size_t largo : largos) fines_.push_back((fines_.empty() ? 0 : fines_.back()) + largo);
        endInsertRows();
    }
    if (busqueda_ && !reintento_.isActive() && !busqueda_->terminada() && fines_.size() < objetivo_) seguir_.start();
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
    objetivo_ = fines_.size() + NOMBRES_PAGINA;
    leer();
}
