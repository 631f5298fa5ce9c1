// Progress of a long action: a dialog that appears only when the work lasts
// more than half a second. The work runs on the database thread (see
// ui/worker.h); its counts and a wait for another program's lock reach the
// dialog as queued events, and a read that can be stopped safely gets a
// Cancelar button.
#pragma once

#include "store/csv_exchange.h"

#include <QProgressDialog>
#include <chrono>
#include <functional>

// What the info panel shows, followed by the reason, when an export fails.
inline const QString NO_EXPORTADO = "No se ha podido exportar: ";

class DialogoProgreso {
public:
    enum class Cancelar { No, Si };
    DialogoProgreso(QWidget* padre, const QString& texto, Cancelar cancelar = Cancelar::No);
    ~DialogoProgreso();
    DialogoProgreso(const DialogoProgreso&) = delete;
    DialogoProgreso& operator=(const DialogoProgreso&) = delete;

    // The callback to hand to the store, called on the database thread;
    // valid while this object lives.
    store::Progreso progreso();

    // How long work runs before its dialog shows: half a second; tests that
    // must see the dialog of work this machine may do sooner shorten it.
    static void fijar_demora(std::chrono::milliseconds demora);

private:
    void mostrar();

    QString texto_;
    QString registros_;
    bool esperando_ = false;
    QProgressDialog dialogo_;
    std::function<void(bool)> aviso_anterior_;
    QWidget* entrada_anterior_;
};
