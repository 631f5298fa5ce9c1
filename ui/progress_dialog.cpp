#include "ui/progress_dialog.h"

#include "store/stock_db.h"
#include "ui/busy_input.h"

namespace {

// Painting the dialog more often than this would slow the work down.
constexpr int INTERVALO_EVENTOS_MS = 50;

}  // namespace

DialogoProgreso::DialogoProgreso(QWidget* padre, const QString& texto) : texto_(texto), dialogo_(padre) {
    dialogo_.setWindowTitle(texto);
    dialogo_.setLabelText(texto);
    dialogo_.setCancelButton(nullptr);
    // The total is not known beforehand: a busy bar and a running count.
    dialogo_.setRange(0, 0);
    dialogo_.setAutoReset(false);
    dialogo_.setAutoClose(false);
    dialogo_.setWindowModality(Qt::ApplicationModal);
    dialogo_.setMinimumDuration(500);
    dialogo_.setValue(0);  // starts the clock of minimumDuration
    desde_eventos_.start();
    aviso_anterior_ = store::fijar_aviso_espera([this](bool esperando) {
        if (esperando) avanzar("Esperando a la base de datos: la está usando otro programa…");
    });
    trabajo_anterior_ = store::fijar_aviso_trabajo([this] { atender(); });
}

DialogoProgreso::~DialogoProgreso() {
    store::fijar_aviso_trabajo(std::move(trabajo_anterior_));
    // Clicks made while the work ran go now, before they could start anything.
    atender_sin_entrada();
    store::fijar_aviso_espera(std::move(aviso_anterior_));
}

store::Progreso DialogoProgreso::progreso() {
    return [this](std::size_t registros) { avanzar(QString::number(registros) + " registros"); };
}

void DialogoProgreso::atender() {
    if (desde_eventos_.elapsed() < INTERVALO_EVENTOS_MS) return;
    desde_eventos_.restart();
    atender_sin_entrada();
}

void DialogoProgreso::avanzar(const QString& detalle) {
    if (desde_eventos_.elapsed() < INTERVALO_EVENTOS_MS) return;
    dialogo_.setLabelText(texto_ + "\n" + detalle);
    atender();
}
