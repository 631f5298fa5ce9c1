#include "ui/progress_dialog.h"

#include <QCoreApplication>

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
}

store::Progreso DialogoProgreso::progreso() {
    return [this](std::size_t registros) { avanzar(registros); };
}

void DialogoProgreso::avanzar(std::size_t registros) {
    if (desde_eventos_.elapsed() < INTERVALO_EVENTOS_MS) return;
    desde_eventos_.restart();
    dialogo_.setLabelText(texto_ + "\n" + QString::number(registros) + " registros");
    // Only painting and timers (the dialog's own timer shows it): a click
    // must not start a second import or export inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
