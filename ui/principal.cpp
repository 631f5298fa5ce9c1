/*
 * Sets up a child window: Qt::Window keeps it a separate window although it has a parent.
 */
#include "ui/principal.h"

VentanaHija::VentanaHija(Principal& principal, const QString& titulo, int ancho, int alto, int x, int y)
    : QWidget(principal.ventana(), Qt::Window), principal_(principal) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    setFixedSize(ancho, alto);
    move(x, y);
}
