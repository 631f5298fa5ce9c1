// Using the windows without a mouse, and what a screen reader is told of
// their fields.
#include "tests/ui/search_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QTableView>
#include <QToolButton>

namespace {

using test_support::BusquedaTest;

// Base for the tests below. They send real key events and then ask which widget has the focus, so
// a window must go through activa first.
class AccessibilityTest : public BusquedaTest {
protected:
    // Shown and active, so that focus moves as it does for the user.
    static QWidget* activa(QWidget* v) {
        // Activation is requested from the window system and arrives later, hence the wait; until
        // then keys sent to the window may not reach its focus widget.
        v->show();
        v->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
        return v;
    }
    // Answers with the window's own focus widget, whichever field inside it that is.
    static QWidget* foco(QWidget* v) { return v->focusWidget(); }
    // Asks through the interface that assistive tools use, so the answer includes names taken from
    // a label and not only those set on the widget.
    static QString nombre_accesible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
    }
};

// A table of each kind: the main window's articles and the report's movements.
struct CasoTabla {
    const char* caso;
    // A plain function pointer, filled by lambdas without captures; the window can only be opened
    // inside the test, once the fixture has built the AppStore.
    QWidget* (*abrir)(AppStore&);
    const char* tabla;
    const char* siguiente;  // the widget after the table in the focus chain
    const char* anterior;   // the widget before it
    friend void PrintTo(const CasoTabla& c, std::ostream* os) { *os << c.caso; }
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class TeclasTabla : public AccessibilityTest, public ::testing::WithParamInterface<CasoTabla> {};

// Both tables must end up with three rows, so that the middle row can move either way: three
// articles fill the main window's table, and three movements of article 1 fill the report's.
TEST_P(TeclasTabla, TabLeavesTheTableAndHomeEndGoToTheFirstAndLastRow) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    alta("Bebidas", "Zumo", "7", "L", "2");
    alta("Frutas", "Manzana", "25", "Kg", "2.3");
    for (int m = 0; m < 3; ++m) guardar_movimiento({std::int64_t{1}, 4.0, 1.0, 0.0, 1.0, std::string("02-12-24")});
    ASSERT_TRUE(app->refrescar_tabla());
    // Set before the window is opened, so that the report's search already has its article.
    app->retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* v = activa(GetParam().abrir(*app));
    // Only the report has this check box and the BUSCAR button needed to fill its table; in the
    // main window both steps find nothing. December matches the movements' date, 02-12-24.
    if (auto* mes = v->findChild<QCheckBox*>("diciembre")) mes->setChecked(true);
    for (auto* b : v->findChildren<QPushButton*>())
        if (b->text() == "BUSCAR") b->click();
    auto* tabla = hijo<QTableView>(v, GetParam().tabla);
    ASSERT_EQ(tabla->model()->rowCount(), 3);

    tabla->setFocus();
    // Starts in row 1, column 2, so a correct Home lands on (0, 2). Qt's own handling would stay
    // in row 1 and go to its first column.
    tabla->setCurrentIndex(tabla->model()->index(1, 2));
    QTest::keyClick(tabla, Qt::Key_Home);
    EXPECT_EQ(tabla->currentIndex(), tabla->model()->index(0, 2));
    // selectedRows reports a row by its cell in column 0, and only when the whole row is selected,
    // so this also shows that the selection followed the current cell.
    EXPECT_EQ(tabla->selectionModel()->selectedRows(), QModelIndexList({tabla->model()->index(0, 0)}));
    QTest::keyClick(tabla, Qt::Key_End);
    EXPECT_EQ(tabla->currentIndex(), tabla->model()->index(2, 2));

    // By default a Qt table keeps Tab for moving between cells, which would trap a keyboard user
    // inside it.
    QTest::keyClick(tabla, Qt::Key_Tab);
    EXPECT_EQ(foco(v)->objectName(), GetParam().siguiente);
    // The Tab before this moved the focus away, so it is put back to try the other direction from
    // the same place.
    tabla->setFocus();
    QTest::keyClick(tabla, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(foco(v)->objectName(), GetParam().anterior);
}

// The first lambda states its return type because &a is an AppStore*, and a lambda converts to the
// abrir pointer only when the return types are the same.
INSTANTIATE_TEST_SUITE_P(Tablas, TeclasTabla,
                         ::testing::Values(CasoTabla{"Articulos", [](AppStore& a) -> QWidget* { return &a; }, "tabla",
                                                     "lblinfodown", "check_ordenar"},
                                           CasoTabla{"Informe", [](AppStore& a) { return a.informes(); }, "tablain",
                                                     "box_buscar", "diciembre"}),
                         [](const auto& info) { return std::string(info.param.caso); });

// Follows one search by keyboard: typing lists the names, Down enters the list, Return takes the
// choice and Escape drops it. The articles are stored so that "Agua" is the second suggestion and
// must be reached by moving.
TEST_F(AccessibilityTest, SuggestionListByKeyboard) {
    alta("Bebidas", "Agua mineral", "10", "Ud", "0.5");
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = activa(abrir());
    auto* lista = hijo<QListView>(v, "lista_opciones");
    QLineEdit* buscar = campo(v, "box_buscar");
    // Keys go where the user's keys go: to the window's focus widget.
    const auto tecla = [v](Qt::Key k) { QTest::keyClick(v->windowHandle(), k); };

    QTest::keyClicks(buscar, "Ag");
    ASSERT_TRUE(lista->isVisible());
    // The first Down only moves the focus into the list and makes row 0 current; the second goes
    // on to row 1, "Agua".
    tecla(Qt::Key_Down);
    EXPECT_EQ(foco(v), lista);
    EXPECT_EQ(lista->currentIndex().row(), 0);
    EXPECT_TRUE(lista->isVisible());
    tecla(Qt::Key_Down);
    EXPECT_EQ(lista->selectionModel()->selectedIndexes().value(0).data().toString(), "Agua");
    // Up and Down go from row 1 to row 0 and back, so Return still picks "Agua".
    tecla(Qt::Key_Up);
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Return);
    EXPECT_EQ(buscar->text(), "Agua");
    // The choice must reach the retained search name as well as the field.
    EXPECT_EQ(app->retenidos().nombre_art_buscar.valor(), "Agua");
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(foco(v), buscar);

    // A key in the field lists again; Escape closes the list and changes nothing.
    tecla(Qt::Key_Left);
    ASSERT_TRUE(lista->isVisible());
    // Makes a suggestion current before Escape, so that an Escape which took it over would be
    // noticed.
    tecla(Qt::Key_Down);
    tecla(Qt::Key_Escape);
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(foco(v), buscar);
    EXPECT_EQ(buscar->text(), "Agua");
    // Down does nothing while no list is shown.
    tecla(Qt::Key_Down);
    EXPECT_EQ(foco(v), buscar);
}

// A window with a GUARDAR button and the object name of the field that must have the focus after
// saving.
struct CasoGuardar {
    const char* caso;
    QWidget* (*abrir)(AppStore&);
    const char* primero;
    friend void PrintTo(const CasoGuardar& c, std::ostream* os) { *os << c.caso; }
};

class FocoTrasGuardar : public AccessibilityTest, public ::testing::WithParamInterface<CasoGuardar> {};

// Nothing is typed, so both presses save the same empty form. The focus must return to the first
// field whether the save succeeds or fails.
TEST_P(FocoTrasGuardar, ReturnsToTheFirstField) {
    QWidget* v = activa(GetParam().abrir(*app));
    QPushButton* guardar = boton(v, "GUARDAR");
    for (int vez = 0; vez < 2; ++vez) {  // the second GUARDAR fails: a duplicate
        // Puts the focus on the button each time; otherwise the second round could pass merely
        // because the focus had never left the field.
        guardar->setFocus();
        QTest::keyClick(guardar, Qt::Key_Space);
        EXPECT_EQ(foco(v)->objectName(), GetParam().primero) << vez;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ventanas, FocoTrasGuardar,
    ::testing::Values(CasoGuardar{"Familias", [](AppStore& a) { return a.familia(); }, "campo_nombre_fam"},
                      CasoGuardar{"NuevoArticulo", [](AppStore& a) { return a.articulo(); }, "desplegable_familia"}),
    [](const auto& info) { return std::string(info.param.caso); });

// Goes through all six windows and sorts their fields in two: those listed in sin_etiqueta need an
// accessible name of their own, and the others need a label that points at them and gives them its
// text.
TEST_F(AccessibilityTest, FieldsAreNamedByTheirLabelsAndUnlabeledOnesDescribed) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    ASSERT_EQ(store::insertar_datos_fam({std::string(" Bebidas ")}), "Datos guardados correctamente");
    guardar_movimiento({std::int64_t{1}, 4.0, 1.0, 0.0, 1.0, std::string("02-12-24")});
    app->retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* busqueda = abrir();
    // Opens the history window, which has no accessor here and is found by its title; the press
    // must therefore come before the list of windows is built.
    pulsar(busqueda, "VER E/S");
    const QList<QWidget*> ventanas = {app.get(),
                                      app->familia(),
                                      app->articulo(),
                                      busqueda,
                                      ventana_titulada("Entradas y Salidas de stock por artículo"),
                                      app->informes()};
    // Object names of the fields without a label. A new field of that kind has to be added here,
    // or the test demands a label for it.
    const QStringList sin_etiqueta = {"lblinfodown",        "tabla",   "lista_opciones",
                                      "lblmostrar_buscado", "tablaes", "tablain"};
    int rotulados = 0;
    for (QWidget* v : ventanas) {
        ASSERT_NE(v, nullptr);
        // Turned round from label to field: the buddy is the key, so a field can be looked up
        // directly.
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
            // Must stop the test, because the next line reads through the label and operator[]
            // would give a null pointer for a missing one.
            ASSERT_TRUE(etiquetas.contains(w)) << "no label points at it";
            EXPECT_EQ(nombre_accesible(w), etiquetas[w]->text().trimmed());
            ++rotulados;
        }
    }
    // Search 10, history 9, report 4, families 2, new article 5.
    EXPECT_EQ(rotulados, 30);
}

TEST_F(AccessibilityTest, DropDownIsNamedByItsLabelWhateverItHoldsAndTellsItsTextAsValue) {
    ASSERT_EQ(store::insertar_datos_fam({std::string(" Bebidas ")}), "Datos guardados correctamente");
    QWidget* v = app->articulo();
    for (const auto& [nombre, etiqueta] :
         {std::pair{"desplegable_familia", "Familia"}, {"desplegable_uds", "Unidades"}}) {
        auto* d = hijo<QComboBox>(v, nombre);
        // Blanks around a name, a single letter and an empty text: the value must be told exactly
        // as it stands, and none of them may take the place of the label's name.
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

}  // namespace
