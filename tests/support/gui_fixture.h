// A fixture that builds the real main window in a fresh working directory.
#pragma once

#include "store/stock_db.h"
#include "tests/support/query.h"
#include "tests/support/temp_dir.h"
#include "ui/language.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <ostream>

// Failure messages show texts, not their bytes.
inline void PrintTo(const QString& texto, std::ostream* os) { *os << '"' << texto.toStdString() << '"'; }

namespace test_support {

// Waits, painting and running timers, until `valor()` equals `esperado`; the
// failure names the last value seen. Qt Test's own QTRY_ macros must not be
// used here: they report to Qt Test and return, so GoogleTest never sees them fail.
template <class F, class T>
::testing::AssertionResult llega_a(F valor, const T& esperado, int ms = 5000) {
    if (QTest::qWaitFor([&] { return valor() == esperado; }, ms)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "after " << ms << " ms the value is " << ::testing::PrintToString(valor())
                                         << ", not " << ::testing::PrintToString(esperado);
}

// Runs the pending events and waits, painting and running timers, until
// every read the windows asked for (the table's pages and count, the
// suggestion list's names) has been shown, and what showing it set off has run.
inline ::testing::AssertionResult lecturas_hechas(int ms = 5000) {
    QCoreApplication::processEvents();
    ::testing::AssertionResult hechas = llega_a([] { return trabajo::lecturas_pendientes(); }, 0, ms);
    QCoreApplication::processEvents();
    return hechas;
}

// Ticks of a timer on the window's thread while it lives: they come only
// while that thread is free.
class Latido {
public:
    Latido() {
        QObject::connect(&reloj_, &QTimer::timeout, [this] { ++veces; });
        reloj_.start(20);
    }
    int veces = 0;

private:
    QTimer reloj_;
};

inline QApplication& qt_app() {
    static int argc = 1;
    static char nombre[] = "tarvello-tests";
    static char* argv[] = {nombre, nullptr};
    // Never destroyed: Qt's own globals are gone by the time static objects die.
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        idioma::poner_espanol();
        estilo::registrar_fuentes();
        return a;
    }();
    return *app;
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        // What SELECCIONAR remembers goes to the test's folder, never to the user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path().string()));
        // Tests that meet a lock need not wait the program's 5 s for it.
        store::fijar_limite_espera(std::chrono::milliseconds(500));
        copy_images(dir.path());
        app = std::make_unique<AppStore>();
    }
    void TearDown() override {
        app.reset();
        store::fijar_limite_espera(std::chrono::milliseconds(5000));
        DialogoProgreso::fijar_demora(std::chrono::milliseconds(500));
    }

    // Rebuilds the main window, as a fresh start of the program would.
    void reiniciar() {
        app.reset();
        app = std::make_unique<AppStore>();
    }

    // Stores a movement as it is, whatever the article's stock: article id,
    // stock before, entry, exit, price, date.
    static void guardar_movimiento(const store::Row& valores) {
        ejecutar("INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)", valores);
    }

    QString info() const { return hijo<QTextEdit>(app.get(), "lblinfodown")->toPlainText(); }

    template <class T>
    static T* hijo(QWidget* ventana, const char* nombre) {
        T* w = ventana->findChild<T*>(nombre);
        EXPECT_NE(w, nullptr) << "no widget named " << nombre;
        return w;
    }

    // Types text key by key, as QTest::keyClicks does; QTest has no key for a
    // letter outside ASCII (it aborts on á), so such letters go as text alone.
    static void teclear(QWidget* w, const QString& texto) {
        for (QChar c : texto) {
            if (c.unicode() < 0x80)
                QTest::keyClick(w, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    static QPushButton* boton(QWidget* ventana, const QString& texto) {
        for (auto* b : ventana->findChildren<QPushButton*>())
            if (b->text() == texto) return b;
        ADD_FAILURE() << "no button " << texto.toStdString();
        return nullptr;
    }

    // The newest open window of the main window with this title: its
    // children are kept in the order they were made.
    QWidget* ventana_titulada(const QString& titulo) const {
        QWidget* encontrada = nullptr;
        for (QWidget* w : app->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isWindow() && w->isVisible() && w->windowTitle() == titulo) encontrada = w;
        return encontrada;
    }

    TempWorkDir dir;
    std::unique_ptr<AppStore> app;
};

}  // namespace test_support
