/*
 * Gives windows their shared handling of Enter and Escape and their screen-reader role, and builds
 * the base of the child windows on that. A key press that the focused widget ignores travels up
 * its parents to the window, where the TeclasVentana filter gets it before the window does. The
 * filter is a child of the window and is deleted with it. The accessibility factory serves the
 * whole program, so it answers for the two window classes it tests and leaves other objects to Qt.
 */
#include "ui/principal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Keys that reach the window: those its focused widget left unused.
class TeclasVentana : public QObject {
public:
    TeclasVentana(QWidget* ventana, bool escape_cierra) : QObject(ventana), escape_cierra_(escape_cierra) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) return false;
        auto* ventana = static_cast<QWidget*>(objeto);
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Escape && escape_cierra_) return ventana->close(), true;
        if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter) return false;
        QWidget* foco = ventana->focusWidget();
        if (qobject_cast<QPushButton*>(foco) || qobject_cast<QToolButton*>(foco)) {
            static_cast<QAbstractButton*>(foco)->click();
            return true;
        }
        // A text box that leaves Enter unused holds one line: the value ends
        // there, and Enter goes on as Tab does.
        if (qobject_cast<QLineEdit*>(foco) || qobject_cast<QTextEdit*>(foco) || qobject_cast<QComboBox*>(foco)) {
            // The Tab goes to the focused widget, so the focus moves on from there. Should it come
            // back up to this filter, it is none of the keys handled and passes through.
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(foco, &tab);
            return true;
        }
        // The search also goes down into child windows, whose parent is the main window; the
        // window() test keeps Enter from pressing a button in another window.
        for (QPushButton* b : ventana->findChildren<QPushButton*>())
            if (b->isDefault() && b->window() == ventana && b->isVisible() && b->isEnabled()) {
                b->click();
                return true;
            }
        return false;
    }

private:
    bool escape_cierra_;
};

// Qt announces a plain widget as a filler, even when it is a window.
QAccessibleInterface* interfaz_ventana(const QString&, QObject* objeto) {
    auto* w = qobject_cast<QWidget*>(objeto);
    if (w && w->isWindow() && (dynamic_cast<VentanaHija*>(w) || dynamic_cast<Principal*>(w)))
        return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
}

}  // namespace

void preparar_ventana(QWidget* ventana, bool escape_cierra) {
    // A static local is initialised once, so the factory is installed with the first window and
    // not again with later ones.
    [[maybe_unused]] static const bool instalada = (QAccessible::installFactory(interfaz_ventana), true);
    ventana->installEventFilter(new TeclasVentana(ventana, escape_cierra));
}

VentanaHija::VentanaHija(Principal& principal, const QString& titulo, int ancho, int alto, int x, int y)
    : QWidget(principal.ventana(), Qt::Window), principal_(principal) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    setFixedSize(ancho, alto);
    move(x, y);
    preparar_ventana(this, true);
}

void VentanaHija::foco_en_la_ventana() {
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
}
