// Using the windows without a mouse, and what a screen reader is told of
// their fields.
#include "tests/ui/search_fixture.h"

#include "ui/password_dialog.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QTableView>
#include <QToolButton>

namespace {

using test_support::BusquedaTest;

// Base of the suites below. They open windows through the fixture's app object, drive them with
// key events or clicks, and read the outcome from the focus widget, the models or Qt's accessible
// interfaces. Tests that press keys on focus first pass the window through activa(); those that
// only read names and roles leave it out.
class AccessibilityTest : public BusquedaTest {
protected:
    // Shown and active, so that focus moves as it does for the user.
    static QWidget* activa(QWidget* v) {
        v->show();
        v->activateWindow();
        // A check with EXPECT, because gtest's ASSERT needs a function returning void. A window
        // that never becomes active is reported and still handed back.
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
        return v;
    }
    // The window's own focus child, so a field inside another window is not mistaken for it. It is
    // null when no child has taken the focus yet.
    static QWidget* foco(QWidget* v) { return v->focusWidget(); }
    static QString nombre_accesible(QObject* o) {
        // Qt keeps the interface in its cache and owns it, so it is not deleted here. The object
        // has to be one Qt can make an interface for.
        return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
    }
};

// A table of each kind: the main window's articles and the report's movements.
struct CasoTabla {
    const char* caso;
    // Gives the window under test from the running app, so one test body serves windows reached in
    // different ways.
    QWidget* (*abrir)(AppStore&);
    const char* tabla;
    const char* siguiente;  // the widget after the table in the focus chain
    const char* anterior;   // the widget before it
    // gtest finds this by argument-dependent lookup and prints the case's name in failures instead
    // of the struct's bytes.
    friend void PrintTo(const CasoTabla& c, std::ostream* os) { *os << c.caso; }
};

class TeclasTabla : public AccessibilityTest, public ::testing::WithParamInterface<CasoTabla> {};

// Home and End are tried from the middle row, so both have to move. Tab and Shift+Tab are then
// tried from the table, each against the neighbour that the case names.
TEST_P(TeclasTabla, TabLeavesTheTableAndHomeEndGoToTheFirstAndLastRow) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    alta("Bebidas", "Zumo", "7", "L", "2");
    alta("Frutas", "Manzana", "25", "Kg", "2.3");
    // The three articles fill one table and three equal movements the other, so a single expected
    // count of 3 serves both cases.
    for (int m = 0; m < 3; ++m) guardar_movimiento({std::int64_t{1}, 4.0, 1.0, 0.0, 1.0, std::string("02-12-24")});
    ASSERT_TRUE(app->refrescar_tabla());
    app->retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* v = activa(GetParam().abrir(*app));
    // The movements are dated in December, so that month has to be ticked. A window without this
    // box skips the step.
    if (auto* mes = v->findChild<QCheckBox*>("diciembre")) mes->setChecked(true);
    for (auto* b : v->findChildren<QPushButton*>())
        if (b->text() == "BUSCAR") b->click();
    auto* tabla = hijo<QTableView>(v, GetParam().tabla);
    ASSERT_EQ(tabla->model()->rowCount(), 3);

    tabla->setFocus();
    tabla->setCurrentIndex(tabla->model()->index(1, 2));
    QTest::keyClick(tabla, Qt::Key_Home);
    EXPECT_EQ(tabla->currentIndex(), tabla->model()->index(0, 2));
    // selectedRows() gives each selected row by its column 0, hence (0, 0) here, while the current
    // cell above keeps column 2. The one-element list also proves that the old row is no longer
    // selected.
    EXPECT_EQ(tabla->selectionModel()->selectedRows(), QModelIndexList({tabla->model()->index(0, 0)}));
    QTest::keyClick(tabla, Qt::Key_End);
    EXPECT_EQ(tabla->currentIndex(), tabla->model()->index(2, 2));

    // A QTableView by default spends Tab on moving from cell to cell, which would trap a keyboard
    // user inside it.
    QTest::keyClick(tabla, Qt::Key_Tab);
    EXPECT_EQ(foco(v)->objectName(), GetParam().siguiente);
    // The Tab before moved the focus away, so it is put back for the other direction to start from
    // the table too.
    tabla->setFocus();
    QTest::keyClick(tabla, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(foco(v)->objectName(), GetParam().anterior);
}

// The first lambda spells out its return type because &a is an AppStore*, and a lambda converts
// only to a function pointer with exactly its own return type.
INSTANTIATE_TEST_SUITE_P(Tablas, TeclasTabla,
                         ::testing::Values(CasoTabla{"Articulos", [](AppStore& a) -> QWidget* { return &a; }, "tabla",
                                                     "lblinfodown", "check_ordenar"},
                                           CasoTabla{"Informe", [](AppStore& a) { return a.informes(); }, "tablain",
                                                     "box_buscar", "diciembre"}),
                         [](const auto& info) { return std::string(info.param.caso); });

TEST_F(AccessibilityTest, SuggestionListByKeyboard) {
    alta("Bebidas", "Agua mineral", "10", "Ud", "0.5");
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = activa(abrir());
    auto* lista = hijo<QListView>(v, "lista_opciones");
    QLineEdit* buscar = campo(v, "box_buscar");
    // Keys go where the user's keys go: to the window's focus widget.
    const auto tecla = [v](Qt::Key k) { QTest::keyClick(v->windowHandle(), k); };

    QTest::keyClicks(buscar, "Ag");
    // The suggestions depend on reads that finish later, so the list is looked at only once they
    // are done.
    ASSERT_TRUE(test_support::lecturas_hechas());
    ASSERT_TRUE(lista->isVisible());
    // The first Down takes the focus from the field into the list at row 0, and the next one moves
    // on to row 1.
    tecla(Qt::Key_Down);
    EXPECT_EQ(foco(v), lista);
    EXPECT_EQ(lista->currentIndex().row(), 0);
    EXPECT_TRUE(lista->isVisible());
    tecla(Qt::Key_Down);
    EXPECT_EQ(lista->selectionModel()->selectedIndexes().value(0).data().toString(), "Agua");
    // Up returns to row 0 and Down to row 1, so Return should take "Agua" and not "Agua mineral".
    tecla(Qt::Key_Up);
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Return);
    EXPECT_EQ(buscar->text(), "Agua");
    // Choosing has to reach the app's retained search name as well as the visible field.
    EXPECT_EQ(app->retenidos().nombre_art_buscar.valor(), "Agua");
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(foco(v), buscar);

    // A key in the field lists again; Escape closes the list and changes nothing.
    tecla(Qt::Key_Left);
    ASSERT_TRUE(test_support::lecturas_hechas());
    ASSERT_TRUE(lista->isVisible());
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Escape);
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(foco(v), buscar);
    EXPECT_EQ(buscar->text(), "Agua");
    // Down does nothing while no list is shown.
    tecla(Qt::Key_Down);
    EXPECT_EQ(foco(v), buscar);
}

struct CasoGuardar {
    const char* caso;
    QWidget* (*abrir)(AppStore&);
    const char* primero;
    friend void PrintTo(const CasoGuardar& c, std::ostream* os) { *os << c.caso; }
};

class FocoTrasGuardar : public AccessibilityTest, public ::testing::WithParamInterface<CasoGuardar> {};

TEST_P(FocoTrasGuardar, ReturnsToTheFirstField) {
    QWidget* v = activa(GetParam().abrir(*app));
    QPushButton* guardar = boton(v, "GUARDAR");
    for (int vez = 0; vez < 2; ++vez) {  // the second GUARDAR fails: a duplicate
        // Focusing the button again in each round keeps the second check from passing on the focus
        // left by the first.
        guardar->setFocus();
        // A push button fires on the release of Space, and keyClick sends both press and release.
        QTest::keyClick(guardar, Qt::Key_Space);
        EXPECT_EQ(foco(v)->objectName(), GetParam().primero) << vez;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ventanas, FocoTrasGuardar,
    ::testing::Values(CasoGuardar{"Familias", [](AppStore& a) { return a.familia(); }, "campo_nombre_fam"},
                      CasoGuardar{"NuevoArticulo", [](AppStore& a) { return a.articulo(); }, "desplegable_familia"}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(AccessibilityTest, FieldsAreNamedByTheirLabelsAndUnlabeledOnesDescribed) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    ASSERT_EQ(store::insertar_datos_fam({std::string(" Bebidas ")}), "Datos guardados correctamente");
    guardar_movimiento({std::int64_t{1}, 4.0, 1.0, 0.0, 1.0, std::string("02-12-24")});
    app->retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* busqueda = abrir();
    pulsar(busqueda, "VER E/S");
    QWidget* ajustes = app->ajustes();
    pulsar(ajustes, "SELECCIONAR");
    DialogoContrasena contrasena(app.get(), "postgresql://caja@servidor.tienda/tienda");
    // The history window and the database dialog exist only after the two button presses above.
    // One that did not open is null here and stops the test at the check in the loop.
    const QList<QWidget*> ventanas = {app.get(),
                                      app->familia(),
                                      app->articulo(),
                                      busqueda,
                                      ventana_titulada("Entradas y Salidas de stock por artículo"),
                                      app->informes(),
                                      ajustes->findChild<QDialog*>("dialogo_base_datos"),
                                      &contrasena};
    // Object names of the widgets that no label points at. They still need an accessible name of
    // their own, and a new unlabelled field fails the test until it is listed here.
    const QStringList sin_etiqueta = {"lblinfodown", "tabla",   "lista_opciones", "lblmostrar_buscado",
                                      "tablaes",     "tablain", "caja_estado"};
    // Counts the labelled fields, since the loop silently skips a widget without an object name. A
    // field that lost its name would leave the total below 10 + 9 + 4 + 2 + 5 + 5 + 1 = 36.
    int rotulados = 0;
    for (QWidget* v : ventanas) {
        ASSERT_NE(v, nullptr);
        SCOPED_TRACE(v->windowTitle().toStdString());
        QStringList nombres;
        // Turns the labels' buddy links around, from field to label. If two labels point at one
        // field, the later one found replaces the earlier.
        QHash<QWidget*, QLabel*> etiquetas;
        for (auto* l : v->findChildren<QLabel*>())
            if (l->buddy()) etiquetas[l->buddy()] = l;
        for (QWidget* w : v->findChildren<QWidget*>()) {
            if (w->window() != v) continue;  // a child window's own
            const bool campo = qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                               qobject_cast<CajaTextoLargo*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QAbstractItemView*>(w);
            // Every field has an object name; the parts that Qt builds into a
            // widget (a drop-down's text field and list, a table's headings) have none.
            if (!campo || w->objectName().isEmpty()) continue;
            SCOPED_TRACE(w->objectName().toStdString());
            if (sin_etiqueta.contains(w->objectName())) {
                EXPECT_FALSE(etiquetas.contains(w));
                EXPECT_FALSE(nombre_accesible(w).isEmpty());
                continue;
            }
            // Fatal, because the next line reads the label through etiquetas[w], which yields a
            // null pointer for a missing key.
            ASSERT_TRUE(etiquetas.contains(w)) << "no label points at it";
            // The label's text, and the section after it where two labels say the same.
            const QString nombre = nombre_accesible(w), rotulo = etiquetas[w]->text().trimmed();
            // The blank and bracket matter: "Nombre (stock)" passes for the label "Nombre", but a
            // name that merely begins with the same letters does not.
            EXPECT_TRUE(nombre == rotulo || nombre.startsWith(rotulo + " (")) << nombre.toStdString();
            // A screen reader tells every field of a window from the others.
            EXPECT_FALSE(nombres.contains(nombre)) << nombre.toStdString();
            nombres << nombre;
            ++rotulados;
        }
    }
    // Search 10, history 9, report 4, families 2, new article 5, the database's choice 5, the password 1.
    EXPECT_EQ(rotulados, 36);
}

TEST_F(AccessibilityTest, DropDownIsNamedByItsLabelWhateverItHoldsAndTellsItsTextAsValue) {
    ASSERT_EQ(store::insertar_datos_fam({std::string(" Bebidas ")}), "Datos guardados correctamente");
    QWidget* v = app->articulo();
    for (const auto& [nombre, etiqueta] :
         {std::pair{"desplegable_familia", "Familia"}, {"desplegable_uds", "Unidades"}}) {
        auto* d = hijo<QComboBox>(v, nombre);
        // A text with blanks at both ends, a single letter and nothing at all: the name must stay
        // the label's in each case, and the value must come back untrimmed.
        for (const QString& valor : {QString(" Bebidas "), QString("K"), QString()}) {
            d->setEditText(valor);
            QAccessibleInterface* interfaz = QAccessible::queryAccessibleInterface(d);
            EXPECT_EQ(interfaz->role(), QAccessible::ComboBox);
            EXPECT_EQ(interfaz->text(QAccessible::Name), etiqueta) << valor.toStdString();
            EXPECT_EQ(interfaz->text(QAccessible::Value), valor);
            // The text field the focus goes to is named alike and holds the value.
            QAccessibleInterface* texto = QAccessible::queryAccessibleInterface(d->lineEdit());
            EXPECT_EQ(texto->text(QAccessible::Name), etiqueta);
            EXPECT_EQ(texto->text(QAccessible::Value), valor);
        }
    }
}

struct CasoNombre {
    const char* campo;
    const char* nombre;
};

class NombreEnBusqueda : public AccessibilityTest, public ::testing::WithParamInterface<CasoNombre> {};

// Checks the exact section in the name, where the test of all windows accepts any text in the
// brackets.
TEST_P(NombreEnBusqueda, TellsTheSectionOfEachFieldLabelledNombre) {
    QWidget* v = abrir();
    EXPECT_EQ(nombre_accesible(hijo<QWidget>(v, GetParam().campo)), GetParam().nombre);
}

// The cases are called after the object names, which keep to the letters and underscores gtest
// takes in test names; the accessible names have blanks and brackets.
INSTANTIATE_TEST_SUITE_P(Secciones, NombreEnBusqueda,
                         ::testing::Values(CasoNombre{"box_buscar", "Nombre (búsqueda)"},
                                           CasoNombre{"box_nombre", "Nombre (edición)"},
                                           CasoNombre{"box_nombre_es", "Nombre (stock)"}),
                         [](const auto& info) { return std::string(info.param.campo); });

class RolDeVentana : public AccessibilityTest, public ::testing::WithParamInterface<QWidget* (*)(AppStore&)> {};

TEST_P(RolDeVentana, IsAnnouncedAsAWindow) {
    QWidget* v = GetParam()(*app);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(v)->role(), QAccessible::Window);
}

// There is no naming function, so gtest numbers the cases from 0 in this order, and a window
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Ventanas, RolDeVentana,
    ::testing::Values([](AppStore& a) -> QWidget* { return &a; }, [](AppStore& a) { return a.familia(); },
                      [](AppStore& a) { return a.articulo(); }, [](AppStore& a) { return a.buscar(); },
                      [](AppStore& a) { return a.informes(); }, [](AppStore& a) { return a.ajustes(); },
                      [](AppStore& a) { return a.soporte(); }));

// What a screen reader listening to the search message box is told, as it
// is told by the toolkit's own text boxes.
class AvisosCaja : public AccessibilityTest {
protected:
    // One event flattened into plain values, so that a whole sequence can be compared with == and
    // printed when it differs.
    struct Aviso {
        QAccessible::Event tipo;
        // -1 marks what a kind of event does not carry. The events also give -1 for both ends when
        // nothing is selected.
        int posicion = -1, desde = -1, hasta = -1;
        QString quitado{}, puesto{};
        bool operator==(const Aviso&) const = default;
        friend void PrintTo(const Aviso& a, std::ostream* os) {
            *os << "{" << a.tipo << " " << a.posicion << " " << a.desde << ".." << a.hasta << " -" << a.quitado.size()
                << " +" << a.puesto.toStdString() << "}";
        }
    };
    // Qt's update handler is a plain function pointer with no user data, so oir() finds the
    // running test's vector through this static pointer.
    static inline std::vector<Aviso>* avisos = nullptr;
    // Keeps only the message box's events. The type decides which event class the cast may name,
    // and a type without a branch is recorded with its defaults.
    static void oir(QAccessibleEvent* e) {
        if (e->object() == nullptr || e->object()->objectName() != "lblmostrar_buscado") return;
        Aviso a{e->type()};
        if (e->type() == QAccessible::TextCaretMoved)
            a.posicion = static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition();
        if (e->type() == QAccessible::TextSelectionChanged) {
            const auto* s = static_cast<QAccessibleTextSelectionEvent*>(e);
            a = {e->type(), s->cursorPosition(), s->selectionStart(), s->selectionEnd()};
        }
        if (e->type() == QAccessible::TextInserted) {
            const auto* t = static_cast<QAccessibleTextInsertEvent*>(e);
            a.posicion = t->changePosition();
            a.puesto = t->textInserted();
        }
        if (e->type() == QAccessible::TextRemoved) {
            const auto* t = static_cast<QAccessibleTextRemoveEvent*>(e);
            a.posicion = t->changePosition();
            a.quitado = t->textRemoved();
        }
        if (e->type() == QAccessible::TextUpdated) {
            const auto* t = static_cast<QAccessibleTextUpdateEvent*>(e);
            a.posicion = t->changePosition();
            a.quitado = t->textRemoved();
            a.puesto = t->textInserted();
        }
        avisos->push_back(a);
    }
    void SetUp() override {
        AccessibilityTest::SetUp();
        // Set before the handler goes in, because oir() writes through the pointer without
        // checking it.
        avisos = &oidos;
        // Qt drops accessibility events while accessibility is inactive, and a test run has no
        // screen reader to switch it on.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QAccessible::installUpdateHandler(&AvisosCaja::oir);
        v = abrir();
        caja = hijo<CajaTextoLargo>(v, "lblmostrar_buscado");
        caja->setFocus();
        // Opening the window and focusing the box may send events of their own; each test starts
        // from an empty record.
        oidos.clear();
    }
    void TearDown() override {
        // The handler goes before the pointer is cleared, and both before the base teardown, so no
        // late event reaches oir() with a null pointer.
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        avisos = nullptr;
        AccessibilityTest::TearDown();
    }
    // The events heard since the last look, and none kept.
    std::vector<Aviso> oidos_ya() { return std::exchange(oidos, {}); }

    std::vector<Aviso> oidos;
    QWidget* v = nullptr;
    CajaTextoLargo* caja = nullptr;
};

using E = QAccessible::Event;

TEST_F(AvisosCaja, BuscarReplacingTheTextIsToldAsItsRemovalAndTheNewText) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    app->retenidos().nombre_art_buscar.fijar("Agua");
    // Read before the click, as the old text is gone afterwards and the removal is checked by its
    // length alone.
    const qsizetype antes = caja->longitud();
    pulsar(v, "BUSCAR");
    const std::vector<Aviso> oido = oidos_ya();
    ASSERT_GE(oido.size(), 2u);
    // The old text's length told in blanks, as the toolkit's boxes tell a removal.
    qsizetype quitados = 0;
    // Pieces are joined in the order they were told, so the check holds whether the text came in
    // one event or several.
    QString puesto;
    for (const Aviso& a : oido) {
        if (a.tipo == E::TextRemoved) quitados += a.quitado.size();
        if (a.tipo == E::TextInserted) puesto += a.puesto;
    }
    EXPECT_EQ(quitados, antes);
    EXPECT_EQ(puesto, caja->texto());
    // Without this, two empty texts would satisfy the comparison above.
    EXPECT_FALSE(puesto.isEmpty());
}

TEST_F(AvisosCaja, ALongTextIsToldInSlicesThatMakeTheWholeText) {
    // Characters of two UTF-16 units each, the first at an odd place: a slice
    // of a whole number of units would end inside one of them.
    const QString largo = "x" + QString::fromUtf8("\xF0\x9F\x8D\x85").repeated(80000);
    caja->escribir(largo);
    QString puesto;
    int trozos = 0;
    for (const Aviso& a : oidos_ya())
        if (a.tipo == E::TextInserted) {
            // Each slice has to start where the previous ones ended, so that a listener inserting
            // them in order builds the same text.
            EXPECT_EQ(a.posicion, puesto.size());
            EXPECT_LE(a.puesto.size(), 1 << 16);
            EXPECT_TRUE(QStringView(a.puesto).isValidUtf16()) << a.posicion;
            puesto += a.puesto;
            ++trozos;
        }
    EXPECT_EQ(puesto, largo);
    EXPECT_GT(trozos, 1);
}

TEST_F(AvisosCaja, TheCaretTheSelectionAndTypingAreTold) {
    caja->escribir("uno dos tres");
    // An empty selection puts the caret at 4, before the "d" of "dos". The events of this
    // preparation are then thrown away.
    caja->seleccionar(4, 4);
    oidos_ya();
    QTest::keyClick(caja, Qt::Key_Right);
    EXPECT_EQ(oidos_ya(), std::vector<Aviso>({{E::TextCaretMoved, 5}}));
    QTest::keyClick(caja, Qt::Key_Right, Qt::ShiftModifier);
    // The selection runs from 5 to 6 and covers the "o". It is told before the caret, and the
    // comparison fixes that order and allows no further event.
    EXPECT_EQ(oidos_ya(), std::vector<Aviso>({{E::TextSelectionChanged, 6, 5, 6}, {E::TextCaretMoved, 6}}));
    QTest::keyClick(caja, Qt::Key_Left);
    // Left with a selection drops it and puts the caret at its start, 5.
    EXPECT_EQ(oidos_ya(), std::vector<Aviso>({{E::TextSelectionChanged, 5, -1, -1}, {E::TextCaretMoved, 5}}));
    QTest::keyClick(caja, Qt::Key_X);
    // Typing is told as one update at 5, where the letter went in, and the caret follows at 6.
    EXPECT_EQ(oidos_ya(), std::vector<Aviso>({{E::TextUpdated, 5, -1, -1, "", "x"}, {E::TextCaretMoved, 6}}));
    QTest::keyClick(caja, Qt::Key_Backspace);
    // Backspace tells the removed letter itself, not a blank, at the position where it stood.
    EXPECT_EQ(oidos_ya(), std::vector<Aviso>({{E::TextUpdated, 5, -1, -1, "x", ""}, {E::TextCaretMoved, 5}}));
    EXPECT_EQ(caja->texto(), "uno dos tres");
}

}  // namespace
