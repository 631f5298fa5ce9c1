/*
 * Drops the user's mouse, wheel, key, touch and window-close events across the application while
 * at least one EntradaDescartada exists. A counter installs one shared filter with the first and
 * removes it with the last, and permitir_entrada names the widget that the filter lets through.
 */
#include "ui/busy_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// A QPointer turns null when its widget is destroyed, after which no input is let through.
QPointer<QWidget> permitida;

bool permitido(QObject* destino) {
    if (!permitida) return false;
    // The window system's input and closes reach the window first, then its widgets.
    if (auto* ventana = qobject_cast<QWindow*>(destino)) return ventana == permitida->window()->windowHandle();
    auto* w = qobject_cast<QWidget*>(destino);
    return w && (w == permitida || permitida->isAncestorOf(w));
}

class FiltroEntrada : public QObject {
protected:
    bool eventFilter(QObject* destino, QEvent* evento) override {
        switch (evento->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return !permitido(destino);
            // Only closes from the window system are dropped; the program's own close() still gets
            // through.
            case QEvent::Close:
                return evento->spontaneous() && !permitido(destino);
            default:
                return false;
        }
    }
};

FiltroEntrada filtro;
// Waits run inside waits (a timer's action while another runs): the filter
// goes with the outermost.
int abiertas = 0;

}  // namespace

EntradaDescartada::EntradaDescartada() {
    if (abiertas++ == 0) QCoreApplication::instance()->installEventFilter(&filtro);
}

EntradaDescartada::~EntradaDescartada() {
    if (--abiertas == 0) QCoreApplication::instance()->removeEventFilter(&filtro);
}

// Passing the returned widget back later restores the earlier exemption, which nested waits need.
QWidget* permitir_entrada(QWidget* ventana) {
    QWidget* anterior = permitida;
    permitida = ventana;
    return anterior;
}
