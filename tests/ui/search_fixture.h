// A fixture for the search-and-edit window and the windows it opens: articles
// registered straight into the store, the window's widgets by name, and raw
// queries to check what was stored.
#pragma once

#include "tests/support/gui_fixture.h"
#include "tests/support/query.h"

#include "store/stock_db.h"
#include "ui/long_text_box.h"
#include "ui/search_edit.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <string>

namespace test_support {

class BusquedaTest : public GuiTest {
protected:
    // Registers an article as the new-article window does: every value a text.
    static void alta(const char* familia, const char* nombre, const char* stock, const char* uds, const char* pvp,
                     const char* fecha_alta = "02-12-24") {
        ASSERT_EQ(
            store::insertar_datos_art({std::string(familia), std::string(nombre), std::string(stock), std::string(uds),
                                       std::string(pvp), std::string(fecha_alta), std::string()}),
            "Datos guardados correctamente");
    }

    QWidget* abrir() {
        QWidget* v = app->buscar();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }

    static QLineEdit* campo(QWidget* v, const char* nombre) { return hijo<QLineEdit>(v, nombre); }
    static QTextEdit* caja(QWidget* v, const char* nombre) { return hijo<QTextEdit>(v, nombre); }
    // The whole text of a box, the search message box included.
    static QString texto(QWidget* v, const char* nombre) {
        if (auto* larga = v->findChild<CajaTextoLargo*>(nombre)) return larga->texto();
        return caja(v, nombre)->toPlainText();
    }
    static bool centrado(QWidget* v, const char* nombre) {
        return caja(v, nombre)->document()->firstBlock().blockFormat().alignment() == Qt::AlignCenter;
    }

    // Types the search text into an emptied search field.
    static void buscar_texto(QWidget* v, const QString& texto) {
        campo(v, "box_buscar")->clear();
        QTest::keyClicks(campo(v, "box_buscar"), texto);
    }
    static void pulsar(QWidget* v, const QString& texto) { QTest::mouseClick(boton(v, texto), Qt::LeftButton); }
    // Replaces what a box shows by typing, as the user would.
    static void reescribir(QTextEdit* c, const QString& texto) {
        c->clear();
        QTest::keyClicks(c, texto);
    }
};

}  // namespace test_support
