// What a child window knows of the main window, and the base every child
// window derives from. Child windows include this header only, never the
// main window's, so the main window depends on them and not the reverse.
#pragma once

#include "store/result.h"
#include "ui/held_values.h"

#include <QString>
#include <QWidget>

class Principal {
public:
    // Deletes everything in the info panel and writes the message at its start.
    virtual void mostrar_info(const QString& mensaje) = 0;
    // Refills the article table, newest first, as after every change.
    virtual store::Resultado<void> refrescar_tabla() = 0;
    // Empties the article table until its next refresh.
    virtual void vaciar_tabla() = 0;
    virtual ValoresRetenidos& retenidos() = 0;
    // The window every child window belongs to.
    virtual QWidget* ventana() = 0;

protected:
    ~Principal() = default;
};

// A non-modal, fixed-size window that belongs to the main window and is
// deleted when closed. Each toolbar button opens a new one at every press.
class VentanaHija : public QWidget {
public:
    VentanaHija(Principal& principal, const QString& titulo, int ancho, int alto, int x, int y);

protected:
    Principal& principal_;
};
