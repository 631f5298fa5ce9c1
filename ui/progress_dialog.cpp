/*
 * Shows a long action in a QProgressDialog and brings it the record counts and the notice of a
 * wait. The constructor puts its own wait notice and input permission in place of the former ones
 * and the destructor puts those back, so nested objects must end in the reverse order of their
 * creation. Counts cross from the working thread to the dialog's thread as queued calls, and
 * mostrar rebuilds the label from the stored state.
 */
#include "ui/progress_dialog.h"

#include "ui/busy_input.h"
#include "ui/messages.h"
#include "ui/worker.h"

#include <QPushButton>
#include <chrono>
#include <memory>

namespace {

// Counts more often than this would only queue paints nobody sees.
constexpr auto INTERVALO_CUENTAS = std::chrono::milliseconds(50);

std::chrono::milliseconds demora_dialogo{500};

}  // namespace

DialogoProgreso::DialogoProgreso(QWidget* padre, const QString& texto, Cancelar cancelar)
    : texto_(texto), dialogo_(padre) {
    dialogo_.setWindowTitle(texto);
    dialogo_.setLabelText(texto);
    if (cancelar == Cancelar::Si) {
        auto* boton = new QPushButton("Cancelar", &dialogo_);
        boton->setObjectName("boton_cancelar");
        dialogo_.setCancelButton(boton);
        QObject::connect(&dialogo_, &QProgressDialog::canceled, [] { trabajo::cancelar(); });
    } else {
        dialogo_.setCancelButton(nullptr);
    }
    // The total is not known beforehand: a busy bar and a running count.
    dialogo_.setRange(0, 0);
    // With a range of 0 to 0, the value 0 set below is also the maximum, which auto reset would
    // take for the end of the work.
    dialogo_.setAutoReset(false);
    dialogo_.setAutoClose(false);
    dialogo_.setWindowModality(Qt::ApplicationModal);
    dialogo_.setMinimumDuration(static_cast<int>(demora_dialogo.count()));
    dialogo_.setValue(0);  // starts the clock of minimumDuration
    // The info panel tells the wait too: the dialog may not be up yet.
    aviso_anterior_ = trabajo::fijar_aviso_espera([this](bool esperando) {
        esperando_ = esperando;
        mostrar();
        if (aviso_anterior_) aviso_anterior_(esperando);
    });
    entrada_anterior_ = permitir_entrada(cancelar == Cancelar::Si ? &dialogo_ : nullptr);
}

DialogoProgreso::~DialogoProgreso() {
    permitir_entrada(entrada_anterior_);
    trabajo::fijar_aviso_espera(std::move(aviso_anterior_));
}

store::Progreso DialogoProgreso::progreso() {
    // The zero time lets the first count through, and the shared pointer gives copies of the
    // callback one common limit. With counts at 0, 30 and 60 ms, the first and third are sent and
    // the second is dropped.
    auto proximo = std::make_shared<std::chrono::steady_clock::time_point>();
    return [this, proximo](std::size_t registros) {
        const auto ahora = std::chrono::steady_clock::now();
        if (ahora < *proximo) return;
        *proximo = ahora + INTERVALO_CUENTAS;
        // With dialogo_ as context object, calls still queued when it is destroyed are dropped
        // instead of running on a dead `this`.
        QMetaObject::invokeMethod(
            &dialogo_,
            [this, registros] {
                registros_ = QString::number(registros) + " registros";
                mostrar();
            },
            Qt::QueuedConnection);
    };
}

void DialogoProgreso::fijar_demora(std::chrono::milliseconds demora) { demora_dialogo = demora; }

void DialogoProgreso::mostrar() {
    QString texto = texto_;
    // A wait hides the count without erasing it: the last one shows again when the wait ends.
    if (esperando_)
        texto += "\n" + mensajes::ESPERANDO;
    else if (!registros_.isEmpty())
        texto += "\n" + registros_;
    dialogo_.setLabelText(texto);
}
