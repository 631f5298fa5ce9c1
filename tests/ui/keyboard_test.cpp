// The keys of a shop's habits in every window: Enter presses the focused
// button and moves on from a one-line box, Escape closes a child window, the
// windows that delete open on no button, and the suggestion list, the
// read-only boxes and the main window's links as the keyboard expects them.
#include "tests/ui/search_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QListView>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <functional>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;
using test_support::llega_a;

// Sends keys to active windows and swaps the store's browser call for a recorder, so that a link
// opened by a key ends up in abiertas. A test takes its window through activa() first and then
// sends keys with tecla().
class Teclado : public BusquedaTest {
protected:
    void SetUp() override {
        BusquedaTest::SetUp();
        store::fijar_navegador([this](const std::string& url) { abiertas.push_back(url); });
    }
    void TearDown() override {
        // The recorder captured this fixture, so it is taken out before the fixture goes; left in
        // place, a later link would call into a destroyed object.
        store::fijar_navegador({});
        BusquedaTest::TearDown();
    }

    // Shown and active, so that keys and focus go as they do for the user.
    static QWidget* activa(QWidget* v) {
        v->show();
        v->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
        return v;
    }
    // A key where the user's keys go: to the window's focus widget.
    static void tecla(QWidget* v, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Sent to the native window, not to a widget, so Qt itself picks the receiver by focus and
        // the window's shortcuts get their turn. windowHandle() is null until a top-level widget
        // has been created natively, so v has to be a window that was shown.
        QTest::keyClick(v->windowHandle(), k, m);
    }
    static QAbstractButton* boton_de(QWidget* v, const QString& texto) {
        // Compares the full text, including any access-key ampersand, and takes the first match.
        // After the recorded failure the caller still gets null and must stop by itself.
        for (auto* b : v->findChildren<QAbstractButton*>())
            if (b->text() == texto) return b;
        ADD_FAILURE() << "no button " << texto.toStdString();
        return nullptr;
    }
    // The names of the widgets Tab visits from the focus widget, in order.
    static QStringList recorrido(QWidget* v, int pasos) {
        QStringList vistos;
        for (int i = 0; i < pasos; ++i) {
            // Moves the focus for real: the widget focused at the start is not listed unless the
            // walk comes round to it, and after the call the focus stays on the last one visited.
            tecla(v, Qt::Key_Tab);
            QWidget* f = v->focusWidget();
            auto* b = qobject_cast<QAbstractButton*>(f);
            vistos << (b && f->objectName().isEmpty() ? b->text() : f->objectName());
        }
        return vistos;
    }
    static QString valor(QWidget* w) {
        // w must be a line edit, a combo box or a text edit: the last cast is used without a
        // check.
        if (auto* linea = qobject_cast<QLineEdit*>(w)) return linea->text();
        if (auto* desplegable = qobject_cast<QComboBox*>(w)) return desplegable->currentText();
        return qobject_cast<QTextEdit*>(w)->toPlainText();
    }

    // Addresses in the order they were opened; comparing the whole vector also catches a link
    // opened twice.
    std::vector<std::string> abiertas;
};

using Abrir = QWidget* (*)(AppStore&);
QWidget* principal(AppStore& a) { return &a; }
QWidget* familias(AppStore& a) { return a.familia(); }
QWidget* articulo(AppStore& a) { return a.articulo(); }
QWidget* busqueda(AppStore& a) { return a.buscar(); }
QWidget* informes(AppStore& a) { return a.informes(); }
QWidget* ajustes(AppStore& a) { return a.ajustes(); }
QWidget* soporte(AppStore& a) { return a.soporte(); }
// SELECCIONAR's dialog, over the settings window.
QWidget* seleccionar(AppStore& a) {
    // click() returns after the button's slots have run, so the dialog can be looked up right
    // away; this relies on SELECCIONAR opening it without blocking. The result is null if there is
    // no dialog of that name.
    QWidget* v = a.ajustes();
    for (auto* b : v->findChildren<QPushButton*>())
        if (b->text() == "SELECCIONAR") b->click();
    return v->findChild<QDialog*>("dialogo_base_datos");
}
// The same with a server's fields to fill in.
QWidget* seleccionar_servidor(AppStore& a) {
    QWidget* d = seleccionar(a);
    d->findChild<QRadioButton*>("opcion_servidor")->click();
    return d;
}

struct CasoBoton {
    const char* caso;
    Abrir abrir;
    const char* boton;
    // Qt tells the main Return key from the keypad's Enter, so the cases are spread over both.
    Qt::Key tecla;
    friend void PrintTo(const CasoBoton& c, std::ostream* os) { *os << c.caso; }
};

class EnterEnBoton : public Teclado, public ::testing::WithParamInterface<CasoBoton> {};

TEST_P(EnterEnBoton, PressesTheFocusedButton) {
    QWidget* v = activa(GetParam().abrir(*app));
    QAbstractButton* b = boton_de(v, GetParam().boton);
    ASSERT_NE(b, nullptr);
    QSignalSpy pulsado(b, &QAbstractButton::clicked);
    b->setFocus();
    tecla(v, GetParam().tecla);
    // Exactly one click: none means the key was ignored, two that it was answered twice, say by
    // the button and by a handler of the window.
    EXPECT_EQ(pulsado.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ventanas, EnterEnBoton,
                         ::testing::Values(CasoBoton{"BarraPrincipal", principal, "FAMILIA", Qt::Key_Return},
                                           CasoBoton{"Familias", familias, "GUARDAR", Qt::Key_Return},
                                           CasoBoton{"NuevoArticulo", articulo, "GUARDAR", Qt::Key_Enter},
                                           CasoBoton{"Busqueda", busqueda, "BUSCAR", Qt::Key_Return},
                                           CasoBoton{"Informes", informes, "BUSCAR", Qt::Key_Enter},
                                           CasoBoton{"Ajustes", ajustes, "EXPORTAR", Qt::Key_Return},
                                           CasoBoton{"Soporte", soporte, "AYUDA", Qt::Key_Return},
                                           CasoBoton{"Seleccionar", seleccionar, "EXAMINAR", Qt::Key_Enter}),
                         [](const auto& info) { return std::string(info.param.caso); });

TEST_F(Teclado, TheReportsDefaultButtonAnswersEnterWhereNothingElseTakesIt) {
    QWidget* v = activa(app->informes());
    QSignalSpy exportado(boton_de(v, "EXPORTAR (Excel)"), &QAbstractButton::clicked);
    auto* enero = hijo<QCheckBox>(v, "enero");
    enero->setFocus();
    // The check box does not take Return, so the key travels up to the window, whose default
    // button answers; the box itself must stay unticked.
    tecla(v, Qt::Key_Return);
    EXPECT_EQ(exportado.count(), 1);
    EXPECT_FALSE(enero->isChecked());
}

class EscapeEnVentana : public Teclado, public ::testing::WithParamInterface<Abrir> {};

TEST_P(EscapeEnVentana, ClosesAChildWindow) {
    // QPointer turns null when the widget is destroyed, so the test asks for deletion and not just
    // for a hidden window. The check waits because the deletion can come with a later event.
    QPointer<QWidget> v = activa(GetParam()(*app));
    tecla(v, Qt::Key_Escape);
    EXPECT_TRUE(llega_a([&] { return v.isNull(); }, true));
}

// Without a naming function the cases are numbered, from 0 for familias to 6 for seleccionar.
// principal is not listed, since Escape must leave the main window open, as the next test checks.
INSTANTIATE_TEST_SUITE_P(Ventanas, EscapeEnVentana,
                         ::testing::Values(familias, articulo, busqueda, informes, ajustes, soporte, seleccionar));

TEST_F(Teclado, EscapeLeavesTheMainWindowOpen) {
    activa(app.get());
    tecla(app.get(), Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_TRUE(app->isVisible());
}

struct CasoCampo {
    const char* caso;
    Abrir abrir;
    const char* campo;
    friend void PrintTo(const CasoCampo& c, std::ostream* os) { *os << c.caso; }
};

class EnterEnCampo : public Teclado, public ::testing::WithParamInterface<CasoCampo> {};

TEST_P(EnterEnCampo, MovesOnToTheNextFieldWithoutALineBreak) {
    QWidget* v = activa(GetParam().abrir(*app));
    auto* w = hijo<QWidget>(v, GetParam().campo);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    QTest::keyClicks(w, "Agua del grifo");
    // In a Qt text edit plain Return starts a new paragraph and Shift with it a line separator, so
    // both forms are tried; toPlainText() turns either into a newline, which valor() would then
    // show. The focus is set anew in each round because the first key has moved it on.
    for (const auto& [k, mas] : {std::pair{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::ShiftModifier}}) {
        w->setFocus();
        tecla(v, k, mas);
        EXPECT_EQ(valor(w), "Agua del grifo");
        // On the next field, not on the box nor on a part of it (a drop-down's text field).
        EXPECT_FALSE(v->focusWidget() == w || w->isAncestorOf(v->focusWidget()))
            << v->focusWidget()->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Campos, EnterEnCampo,
                         ::testing::Values(CasoCampo{"BusquedaNombre", busqueda, "box_nombre"},
                                           CasoCampo{"BusquedaPrecio", busqueda, "box_precio"},
                                           CasoCampo{"BusquedaUds", busqueda, "box_uds"},
                                           CasoCampo{"BusquedaBuscar", busqueda, "box_buscar"},
                                           CasoCampo{"Familias", familias, "campo_nombre_fam"},
                                           CasoCampo{"NuevoArticulo", articulo, "campo_nombre"},
                                           CasoCampo{"NuevoArticuloFamilia", articulo, "desplegable_familia"},
                                           CasoCampo{"InformeTotal", informes, "box_cantidad_total"},
                                           CasoCampo{"SeleccionarBase", seleccionar_servidor, "campo_base"}),
                         [](const auto& info) { return std::string(info.param.caso); });

TEST_F(Teclado, ALineBreakPastedIntoAOneLineTextBoxBecomesABlank) {
    QWidget* v = activa(abrir());
    QTextEdit* nombre = caja(v, "box_nombre");
    nombre->setFocus();
    QTest::keyClicks(nombre, "Agua");
    // Three breaks: CR LF counts as one, then LF, then the Unicode line separator. Each becomes a
    // single blank, so "Agua" plus the pasted text reads "Agua de la fuente fresca".
    QGuiApplication::clipboard()->setText(" de\r\nla\nfuente\u2028fresca");
    tecla(v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(nombre->toPlainText(), "Agua de la fuente fresca");
}

TEST_F(Teclado, ModificarStoresANameTypedWithEnterAsOneLine) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    // Set before the window opens, so that BUSCAR has a name to look for without typing.
    app->retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* v = activa(abrir());
    pulsar(v, "BUSCAR");
    QTextEdit* nombre = caja(v, "box_nombre");
    nombre->setFocus();
    reescribir(nombre, "Agua del grifo");
    tecla(v, Qt::Key_Return);
    pulsar(v, "MODIFICAR");
    EXPECT_EQ(consulta_texto("SELECT Nombre FROM Articulos"), "Agua del grifo");
}

class VentanaQueBorra : public Teclado, public ::testing::WithParamInterface<Abrir> {};

TEST_P(VentanaQueBorra, OpensWithTheFocusOnNoButtonSoSpaceAndEnterDoNothing) {
    // An article to lose: had Space or Enter pressed a button that deletes, its name would be gone
    // from the table.
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = activa(GetParam()(*app));
    EXPECT_EQ(qobject_cast<QAbstractButton*>(v->focusWidget()), nullptr);
    tecla(v, Qt::Key_Space);
    tecla(v, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_EQ(consulta_texto("SELECT Nombre FROM Articulos"), "Agua");
    EXPECT_TRUE(abiertas.empty());
    EXPECT_TRUE(v->isVisible());
    // Tab leads to the buttons.
    tecla(v, Qt::Key_Tab);
    EXPECT_NE(qobject_cast<QAbstractButton*>(v->focusWidget()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ventanas, VentanaQueBorra, ::testing::Values(ajustes, soporte));

class ListaDeSugerencias : public Teclado {
protected:
    void SetUp() override {
        Teclado::SetUp();
        // "Agua mineral" has to be the first suggestion for "Ag", since the test of the Down key
        // expects it in row 0.
        alta("Bebidas", "Agua mineral", "10", "Ud", "0.5");
        alta("Bebidas", "Agua", "4", "L", "1.2");
        v = activa(abrir());
        lista = hijo<QListView>(v, "lista_opciones");
        buscar = campo(v, "box_buscar");
        QTest::keyClicks(buscar, "Ag");
        // The list's visibility means nothing until the reads behind the suggestions have ended. A
        // fatal failure in SetUp() makes Google Test skip the test body, so the tests can count on
        // an open list.
        ASSERT_TRUE(test_support::lecturas_hechas());
        ASSERT_TRUE(lista->isVisible());
    }
    QWidget* v = nullptr;
    QListView* lista = nullptr;
    QLineEdit* buscar = nullptr;
};

TEST_F(ListaDeSugerencias, DownChoosesTheFirstLineSoEnterTakesIt) {
    tecla(v, Qt::Key_Down);
    EXPECT_EQ(v->focusWidget(), lista);
    EXPECT_EQ(lista->selectionModel()->selectedIndexes(), QModelIndexList({lista->model()->index(0, 0)}));
    tecla(v, Qt::Key_Return);
    EXPECT_EQ(buscar->text(), "Agua mineral");
    EXPECT_FALSE(lista->isVisible());
}

// Escape closes this window when nothing else takes it, so the open list has to use up the first
// press.
TEST_F(ListaDeSugerencias, EscapeInTheFieldClosesTheListAndLeavesTheWindowOpen) {
    tecla(v, Qt::Key_Escape);
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(v->focusWidget(), buscar);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(buscar->text(), "Ag");
}

TEST_F(ListaDeSugerencias, TabFromTheFieldGoesToBuscar) {
    tecla(v, Qt::Key_Tab);
    EXPECT_EQ(v->focusWidget(), boton(v, "BUSCAR"));
}

TEST_F(Teclado, TheSearchWindowsReadOnlyBoxesAreNoTabStops) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    app->retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* v = activa(abrir());
    pulsar(v, "BUSCAR");
    campo(v, "box_buscar")->setFocus();
    // Sixteen steps have to reach the boxes named in the second loop, which shows that the walk
    // got that far; without it, the absence of the read-only boxes would say little. More Tab
    // stops in the window may call for a larger number.
    const QStringList vistos = recorrido(v, 16);
    for (const char* solo_lectura : {"box_familia", "box_uds", "box_nombre_es", "box_cantidad_es"})
        EXPECT_FALSE(vistos.contains(solo_lectura)) << solo_lectura;
    for (const char* editable : {"box_nombre", "box_precio", "box_entrada_es", "lblmostrar_buscado"})
        EXPECT_TRUE(vistos.contains(editable)) << editable << ": " << vistos.join(' ').toStdString();
}

struct CasoEnlace {
    const char* caso;
    const char* nombre;
    std::string url;
    Qt::Key tecla;
    friend void PrintTo(const CasoEnlace& c, std::ostream* os) { *os << c.caso; }
};

class EnlacePrincipal : public Teclado, public ::testing::WithParamInterface<CasoEnlace> {};

TEST_P(EnlacePrincipal, IsReachedWithTabAndOpenedWithTheKey) {
    activa(app.get());
    // Starting point of the walk: the link must come within four Tabs of it. The focus is then set
    // on the link directly, so the key press does not depend on where the walk ended.
    app->findChild<QWidget*>("lblinfodown")->setFocus();
    EXPECT_TRUE(recorrido(app.get(), 4).contains(GetParam().nombre));
    app->findChild<QWidget*>(GetParam().nombre)->setFocus();
    tecla(app.get(), GetParam().tecla);
    EXPECT_EQ(abiertas, std::vector<std::string>({GetParam().url}));
}

// "aviso" is listed twice to cover both Enter and Space. Its expected address puts the scheme in
// front of the store's constant.
INSTANTIATE_TEST_SUITE_P(
    Enlaces, EnlacePrincipal,
    ::testing::Values(CasoEnlace{"Licencia", "insignia_licencia", URL_LICENCIA.toStdString(), Qt::Key_Return},
                      CasoEnlace{"Aviso", "aviso", "https://" + std::string(store::WEB_FABRICANTE), Qt::Key_Enter},
                      CasoEnlace{"AvisoEspacio", "aviso", "https://" + std::string(store::WEB_FABRICANTE),
                                 Qt::Key_Space}),
    [](const auto& info) { return std::string(info.param.caso); });

}  // namespace
