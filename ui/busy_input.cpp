/*
 * Runs one pass of the event loop with a filter on the application object, which sees the events
 * of the main thread's objects before they do; input stopped there is taken off the queue, not
 * postponed.
 */
#include "ui/busy_input.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

class FiltroEntrada : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* evento) override {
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
                return true;
            case QEvent::Close:
                // A close is spontaneous when the window system sent it; one from a close() call
                // in the program gets through.
                return evento->spontaneous();
            default:
                return false;
        }
    }
};

}  // namespace

void atender_sin_entrada() {
    static FiltroEntrada filtro;
    QCoreApplication::instance()->installEventFilter(&filtro);
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(&filtro);
}
