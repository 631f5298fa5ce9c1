// The program speaks Spanish whatever the environment says: the right-button
// menus of every kind of field, the standard dialogs' buttons, and the locale.
#include "tests/ui/search_fixture.h"

#include "ui/long_text_box.h"

#include <QAction>
#include <QComboBox>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <memory>

namespace {

using test_support::BusquedaTest;

// What a menu says, without the marks of its access keys and its key names.
QStringList textos(QMenu* menu) {
    QStringList dichos;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        // Cuts off the key name after the tab and drops the access-key mark: "&Copiar\tCtrl+C"
        // becomes "Copiar". Disabled entries are kept, so what can be done in the field at the
        // moment does not change the result.
        dichos << a->text().section(u'\t', 0, 0).remove(u'&');
    }
    return dichos;
}

struct CasoMenu {
    const char* caso;
    QWidget* (*abrir)(AppStore&);
    const char* campo;
    friend void PrintTo(const CasoMenu& c, std::ostream* os) { *os << c.caso; }
};

class MenuDeCampo : public BusquedaTest, public ::testing::WithParamInterface<CasoMenu> {};

TEST_P(MenuDeCampo, SpeaksSpanishWithTheWordsOfEveryOtherMenu) {
    QWidget* v = GetParam().abrir(*app);
    QWidget* w = hijo<QWidget>(v, GetParam().campo);
    ASSERT_NE(w, nullptr);
    // createStandardContextMenu() leaves the menu to its caller, hence the unique_ptr, which frees
    // it before the fixture is torn down.
    std::unique_ptr<QMenu> menu;
    // The program's own long text box is tried first, so that its menu_contextual() is used even
    // if it also passes as a QTextEdit. A widget of none of the first three kinds must be a
    // QLineEdit, as the last cast is not checked.
    if (auto* larga = qobject_cast<CajaTextoLargo*>(w))
        menu.reset(larga->menu_contextual());
    else if (auto* caja = qobject_cast<QTextEdit*>(w))
        menu.reset(caja->createStandardContextMenu());
    else if (auto* desplegable = qobject_cast<QComboBox*>(w))
        menu.reset(desplegable->lineEdit()->createStandardContextMenu());
    else
        menu.reset(qobject_cast<QLineEdit*>(w)->createStandardContextMenu());
    EXPECT_EQ(textos(menu.get()),
              QStringList({"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar", "Borrar", "Seleccionar todo"}));
}

// Lambdas without captures convert to the function pointer in abrir. The one for the main window
// states its return type, because &a alone would give AppStore* and no longer match.
INSTANTIATE_TEST_SUITE_P(
    Campos, MenuDeCampo,
    ::testing::Values(CasoMenu{"Linea", [](AppStore& a) { return a.articulo(); }, "campo_nombre"},
                      CasoMenu{"Desplegable", [](AppStore& a) { return a.articulo(); }, "desplegable_familia"},
                      CasoMenu{"Caja", [](AppStore& a) { return a.buscar(); }, "box_nombre"},
                      CasoMenu{"PanelInformacion", [](AppStore& a) -> QWidget* { return &a; }, "lblinfodown"},
                      CasoMenu{"CajaLarga", [](AppStore& a) { return a.buscar(); }, "lblmostrar_buscado"}),
    [](const auto& info) { return std::string(info.param.caso); });

// Another type has this name in keyboard_test.cpp; the unnamed namespaces keep the two apart when
// the tests are linked together.
struct CasoBoton {
    const char* caso;
    QMessageBox::StandardButton boton;
    const char* texto;
};

class BotonEstandar : public BusquedaTest, public ::testing::WithParamInterface<CasoBoton> {};

TEST_P(BotonEstandar, IsInSpanish) {
    // The dialog is never shown: its button exists, with its text, once the constructor has run.
    QMessageBox dialogo(QMessageBox::Question, TITULO, "¿Seguro?", GetParam().boton, app.get());
    ASSERT_NE(dialogo.button(GetParam().boton), nullptr);
    EXPECT_EQ(dialogo.button(GetParam().boton)->text(), GetParam().texto);
}

// "&Sí" keeps its access-key mark because the raw text is compared here, unlike in textos(), which
// strips it.
INSTANTIATE_TEST_SUITE_P(Dialogos, BotonEstandar,
                         ::testing::Values(CasoBoton{"Ok", QMessageBox::Ok, "Aceptar"},
                                           CasoBoton{"Cancel", QMessageBox::Cancel, "Cancelar"},
                                           CasoBoton{"Yes", QMessageBox::Yes, "&Sí"},
                                           CasoBoton{"Close", QMessageBox::Close, "Cerrar"},
                                           CasoBoton{"Save", QMessageBox::Save, "Guardar"}),
                         [](const auto& info) { return std::string(info.param.caso); });

class Idioma : public BusquedaTest {};

TEST_F(Idioma, TheLocaleIsSpainsWhateverTheEnvironmentSays) {
    const QLocale local;
    EXPECT_EQ(local.language(), QLocale::Spanish);
    EXPECT_EQ(local.territory(), QLocale::Spain);
    // A comma for the decimals and no point for the thousands: 1234.5 gives "1234,5", not
    // "1.234,5".
    EXPECT_EQ(local.toString(1234.5, 'f', 1), "1234,5");
    EXPECT_EQ(app->locale(), local);
}

}  // namespace
