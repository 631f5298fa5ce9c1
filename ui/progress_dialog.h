// Progress of a long action: a dialog that appears only when the work lasts
// more than half a second. While it lives, the windows keep painting through
// every long statement, input is dropped, and a wait for the database shows
// in it.
#pragma once

#include "store/csv_exchange.h"

#include <QElapsedTimer>
#include <QProgressDialog>

// What the info panel shows, followed by the reason, when an export fails.
inline const QString NO_EXPORTADO = "No se ha podido exportar: ";

class DialogoProgreso {
public:
    DialogoProgreso(QWidget* padre, const QString& texto);
    ~DialogoProgreso();
    DialogoProgreso(const DialogoProgreso&) = delete;
    DialogoProgreso& operator=(const DialogoProgreso&) = delete;

    // The callback to hand to the store; valid while this object lives.
    store::Progreso progreso();

private:
    // Paints and drops input, unless it was done less than a moment ago.
    void atender();
    void avanzar(const QString& detalle);

    QString texto_;
    QProgressDialog dialogo_;
    QElapsedTimer desde_eventos_;
    std::function<void(bool)> aviso_anterior_;
    std::function<void()> trabajo_anterior_;
};
