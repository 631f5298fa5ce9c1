// What a child window knows of the main window, and the base every child
// window derives from. Child windows include this header only, never the
// main window's, so the main window depends on them and not the reverse.
#pragma once

#include "store/result.h"
#include "store/stock_db.h"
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
    // Works on `destino` from the next action on, as at start-up: its tables
    // made where they are missing, its indexes, the article table refilled
    // from it; the info panel says which database is in use.
    virtual void usar_base_datos(const store::Destino& destino) = 0;
    virtual ValoresRetenidos& retenidos() = 0;
    // The window every child window belongs to.
    virtual QWidget* ventana() = 0;

protected:
    ~Principal() = default;
};

// What every window of the program shares: a screen reader announces it as
// a window, and its keys are those a shop's keyboard expects. Enter presses
// the focused button, moves on from a one-line box to the next field, and
// else presses the window's default button when it shows one; Escape closes
// the window when `escape_cierra`.
void preparar_ventana(QWidget* ventana, bool escape_cierra);

// A non-modal, fixed-size window that belongs to the main window and is
// deleted when closed. Each toolbar button opens a new one at every press.
// A screen reader announces it as a window.
class VentanaHija : public QWidget {
public:
    VentanaHija(Principal& principal, const QString& titulo, int ancho, int alto, int x, int y);

protected:
    // For a window whose every button acts at once, some deleting: the window
    // itself holds the focus when it opens, and Tab leads to the buttons.
    void foco_en_la_ventana();

    Principal& principal_;
};
