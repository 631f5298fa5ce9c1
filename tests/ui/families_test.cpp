/*
 * Drives the families window with simulated typing and clicks, and compares the outcome in up to
 * three places: the message from info(), the rows of the window's list, and the names read
 * straight from the store. Static helpers in the fixture find the widgets and act on them; the
 * tests supply the order of actions and the expectations. alta() writes to the store behind the
 * window's back, and a window reads its list at opening and after its own GUARDAR or BORRAR, so
 * alta() goes before abrir() unless a stale list is wanted.
 */
#include "tests/support/gui_fixture.h"
#include "tests/support/query.h"

#include "store/stock_db.h"
#include "ui/families.h"

#include <QLineEdit>
#include <QListView>
#include <QToolButton>

namespace {

using test_support::ejecutar;
using test_support::GuiTest;

// Compared with the window's message and also with what the store's insert functions return, so
// both must keep exactly this wording.
const QString GUARDADA = "Datos guardados correctamente";
const QString DUPLICADA =
    "Error 3: ya hay un valor igual en Familia.Nombre. No se ha creado la familia. Contactar con soporte.";
const QString TITULO_FAMILIAS = "Alta nuevo familia";

class FamiliesTest : public GuiTest {
protected:
    static QWidget* abierta(QWidget* ventana) {
        // EXPECT and not ASSERT, because Google Test's ASSERT macros only work in functions that
        // return void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ventana));
        return ventana;
    }
    QWidget* abrir() { return abierta(app->familia()); }

    static QLineEdit* campo(QWidget* v) { return hijo<QLineEdit>(v, "campo_nombre_fam"); }
    static QListView* lista(QWidget* v) { return hijo<QListView>(v, "lblfam_muestra"); }

    static QStringList entradas(QWidget* v) {
        QStringList nombres;
        QAbstractItemModel* m = lista(v)->model();
        for (int r = 0; r < m->rowCount(); ++r) nombres << m->index(r, 0).data().toString();
        return nombres;
    }
    static QStringList guardadas() {
        QStringList nombres;
        // Held in a local so that the rows outlive the returned temporary while the loop runs over
        // them.
        store::Rows filas = *store::seleccionar_familia_nombre();
        for (const store::Row& f : filas) nombres << QString::fromStdString(std::get<std::string>(f.at(0)));
        return nombres;
    }
    static int seleccionadas(QWidget* v) { return lista(v)->selectionModel()->selectedRows().size(); }

    static void guardar(QWidget* v, const QString& nombre) {
        teclear(campo(v), nombre);
        QTest::mouseClick(boton(v, "GUARDAR"), Qt::LeftButton);
    }
    static void borrar(QWidget* v) { QTest::mouseClick(boton(v, "BORRAR"), Qt::LeftButton); }
    static void pulsar_fila(QWidget* v, int fila, Qt::KeyboardModifiers teclas = {}) {
        QListView* l = lista(v);
        // visualRect() gives viewport coordinates, hence the click on the viewport and not on the
        // list itself. Without a modifier the click replaces the selection, Ctrl toggles the row,
        // and Shift selects from the last anchor to it.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, teclas, l->visualRect(l->model()->index(fila, 0)).center());
    }

    // A failed insertion ends this function, not the calling test, which runs on with the names
    // inserted so far.
    static void alta(std::initializer_list<const char*> nombres) {
        for (const char* n : nombres) ASSERT_EQ(store::insertar_datos_fam({std::string(n)}), GUARDADA.toStdString());
    }
};

TEST_F(FamiliesTest, ToolbarOpensWindowWithFamiliesInStoredOrderAndFocusOnName) {
    // Neither in alphabetical nor in reverse order, so a list that sorts its rows would not match.
    alta({"Zeta", "Agua", "Beta"});
    QTest::mouseClick(hijo<QToolButton>(app.get(), "boton_FAMILIA"), Qt::LeftButton);
    QWidget* v = ventana_titulada(TITULO_FAMILIAS);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->focusWidget(), campo(v));
    EXPECT_EQ(entradas(v), QStringList({"Zeta", "Agua", "Beta"}));
    EXPECT_EQ(lista(v)->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// A run of GUARDAR presses: each name typed, the message expected after it.
struct Alta {
    QString nombre;
    QString mensaje;
};
struct CasoGuardar {
    const char* caso;
    std::vector<Alta> altas;
    QStringList lista;
};
void PrintTo(const CasoGuardar& c, std::ostream* os) { *os << c.caso; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the fixture's own.
class GuardarFamilias : public FamiliesTest, public ::testing::WithParamInterface<CasoGuardar> {};

TEST_P(GuardarFamilias, ShowsResultClearsFieldAndRefreshesList) {
    QWidget* v = abrir();
    for (const Alta& a : GetParam().altas) {
        if (!entradas(v).isEmpty()) pulsar_fila(v, 0);  // a stale selection must not survive the refresh
        guardar(v, a.nombre);
        EXPECT_EQ(info(), a.mensaje) << a.nombre.toStdString();
        EXPECT_EQ(campo(v)->text(), "");
        // The field and the value held by the app are checked apart, because a name still held
        // would turn up again in the next window opened.
        EXPECT_EQ(app->retenidos().nombre_fam.valor(), "");
        EXPECT_EQ(seleccionadas(v), 0);
    }
    EXPECT_EQ(entradas(v), GetParam().lista);
    EXPECT_EQ(guardadas(), GetParam().lista);
}

// "bebidas" and "Bebidas" differ in case only and are both stored; the second "Bebidas" is
// refused, which leaves two rows for three presses. Blanks count too: "Sal", " Sal" and "Sal "
// make three families. The closing lambda turns caso into the test's name, so it must be unique in
// the suite and hold just letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Casos, GuardarFamilias,
    ::testing::Values(CasoGuardar{"EnOrdenDeAlta",
                                  {{"Zeta", GUARDADA}, {"Agua", GUARDADA}, {"Beta", GUARDADA}},
                                  {"Zeta", "Agua", "Beta"}},
                      CasoGuardar{"DuplicadoExacto",
                                  {{"bebidas", GUARDADA}, {"Bebidas", GUARDADA}, {"Bebidas", DUPLICADA}},
                                  {"bebidas", "Bebidas"}},
                      CasoGuardar{"NombreVacio", {{"", GUARDADA}, {"", DUPLICADA}}, {""}},
                      CasoGuardar{"BlancosCuentan",
                                  {{"Sal", GUARDADA}, {" Sal", GUARDADA}, {"Sal ", GUARDADA}},
                                  {"Sal", " Sal", "Sal "}},
                      CasoGuardar{"NombreConBlanco", {{"Frutas secas", GUARDADA}}, {"Frutas secas"}}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(FamiliesTest, BorrarWithNothingSelectedDeletesNothing) {
    alta({"Zeta", "Agua"});
    QWidget* v = abrir();
    borrar(v);
    EXPECT_EQ(info(), "Error al borrar familia: no hay ninguna familia seleccionada");
    EXPECT_EQ(guardadas(), QStringList({"Zeta", "Agua"}));
    EXPECT_EQ(entradas(v), QStringList({"Zeta", "Agua"}));
}

// Rows clicked in order (with their modifier keys), and the family BORRAR deletes.
struct Pulsacion {
    int fila;
    Qt::KeyboardModifiers teclas;
};
struct CasoBorrar {
    const char* caso;
    std::vector<Pulsacion> pulsaciones;
    QString borrada;
    QStringList quedan;
};
void PrintTo(const CasoBorrar& c, std::ostream* os) { *os << c.caso; }

class BorrarFamilias : public FamiliesTest, public ::testing::WithParamInterface<CasoBorrar> {};

// Of several selected rows one is deleted: the one highest in the list, whatever the order of the
// clicks. Clicking rows 3, 2 and 1 with Ctrl removes row 1, "Frutas secas"; clicking row 3 and
// then row 0 with Shift selects 0 to 3 and removes "Agua".
TEST_P(BorrarFamilias, DeletesOnlyTheTopmostSelected) {
    alta({"Agua", "Frutas secas", "Zeta", "Beta"});
    QWidget* v = abrir();
    for (const Pulsacion& p : GetParam().pulsaciones) pulsar_fila(v, p.fila, p.teclas);
    borrar(v);
    EXPECT_EQ(info(), "Familia " + GetParam().borrada + " borrada con éxito");
    EXPECT_EQ(entradas(v), GetParam().quedan);
    EXPECT_EQ(guardadas(), GetParam().quedan);
    EXPECT_EQ(seleccionadas(v), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, BorrarFamilias,
    ::testing::Values(
        CasoBorrar{"UnaPulsacion", {{2, {}}}, "Zeta", {"Agua", "Frutas secas", "Beta"}},
        CasoBorrar{"TresConCtrlDeAbajoArriba",
                   {{3, {}}, {2, Qt::ControlModifier}, {1, Qt::ControlModifier}},
                   "Frutas secas",
                   {"Agua", "Zeta", "Beta"}},
        CasoBorrar{"RangoConMayusculas", {{3, {}}, {0, Qt::ShiftModifier}}, "Agua", {"Frutas secas", "Zeta", "Beta"}}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(FamiliesTest, TwoDeletionsInARowEachTakeTheSelectionOfTheirTime) {
    QWidget* v = abrir();
    for (const char* n : {"Agua", "Beta", "Zeta"}) guardar(v, n);
    pulsar_fila(v, 1);
    borrar(v);
    EXPECT_EQ(info(), "Familia Beta borrada con éxito");
    // The refresh has moved Zeta up into row 1, so the same click now means another family; BORRAR
    // must read the selection afresh and not reuse the earlier one.
    pulsar_fila(v, 1);
    borrar(v);
    EXPECT_EQ(info(), "Familia Zeta borrada con éxito");
    EXPECT_EQ(guardadas(), QStringList({"Agua"}));
}

TEST_F(FamiliesTest, DeletingAFamilyInUseLeavesItsArticlesAndTheNameCanReturn) {
    // The article goes in before the family exists: the store accepts an article whose family name
    // has no row in Familia.
    ASSERT_EQ(store::insertar_datos_art({std::string("Agua"), std::string("Botella"), std::string("1"),
                                         std::string("Ud"), std::string("1"), store::fecha(), std::string()}),
              GUARDADA.toStdString());
    alta({"Agua"});
    QWidget* v = abrir();
    pulsar_fila(v, 0);
    borrar(v);
    EXPECT_EQ(info(), "Familia Agua borrada con éxito");
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    EXPECT_EQ(app->tabla().modelo().texto(0, 1), "Agua");
    guardar(v, "Agua");
    EXPECT_EQ(info(), GUARDADA);
    EXPECT_EQ(entradas(v), QStringList({"Agua"}));
}

TEST_F(FamiliesTest, EachWindowRefreshesOnlyItsOwnListButTheyShareTheNameField) {
    alta({"Agua"});
    QWidget* a = abrir();
    QWidget* b = abrir();
    teclear(campo(a), "Sal");
    EXPECT_EQ(campo(b)->text(), "Sal");
    QTest::mouseClick(boton(a, "GUARDAR"), Qt::LeftButton);
    EXPECT_EQ(campo(b)->text(), "");
    EXPECT_EQ(entradas(a), QStringList({"Agua", "Sal"}));
    // GUARDAR in a refreshes a alone, so b still shows what it read when it opened.
    EXPECT_EQ(entradas(b), QStringList({"Agua"}));

    pulsar_fila(a, 0);
    borrar(a);
    EXPECT_EQ(entradas(a), QStringList({"Sal"}));
    EXPECT_EQ(entradas(b), QStringList({"Agua"}));

    // Already gone: deleting no row is no failure.
    pulsar_fila(b, 0);
    // The row in b is stale, as "Agua" left the store through a. The deletion still reports
    // success, and the refresh after it brings b's list up to "Sal".
    borrar(b);
    EXPECT_EQ(info(), "Familia Agua borrada con éxito");
    EXPECT_EQ(entradas(b), QStringList({"Sal"}));
    EXPECT_EQ(entradas(a), QStringList({"Sal"}));
}

TEST_F(FamiliesTest, UnsavedNameSurvivesClosingAndFamilyListIsReadAtOpening) {
    QWidget* v = abrir();
    teclear(campo(v), "Lácteos");
    v->close();
    // Inserted between the two windows: the second shows "Pan" because it reads the store when it
    // opens. v is not touched again, since closing deletes a child window.
    alta({"Pan"});
    QWidget* otra = abrir();
    EXPECT_EQ(campo(otra)->text(), "Lácteos");
    EXPECT_EQ(entradas(otra), QStringList({"Pan"}));
}

TEST_F(FamiliesTest, FailedDeletionIsReportedAndListStillRefreshed) {
    alta({"Agua", "Beta"});
    QWidget* v = abrir();
    ejecutar("CREATE TRIGGER bloqueo BEFORE DELETE ON Familia BEGIN SELECT RAISE(ABORT, 'bloqueada'); END");
    // Added behind the open window, so "Zeta" appears in the list only if BORRAR rereads the store
    // even after the trigger has stopped the deletion.
    alta({"Zeta"});
    pulsar_fila(v, 0);
    testing::internal::CaptureStdout();
    borrar(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 6:  bloqueada\n");
    EXPECT_EQ(info(), "Error al borrar familia: no se ha podido borrar la familia Agua: bloqueada");
    EXPECT_EQ(entradas(v), QStringList({"Agua", "Beta", "Zeta"}));
    EXPECT_EQ(seleccionadas(v), 0);
}

TEST_F(FamiliesTest, FailingStepOfGuardarShowsPrefixAndSkipsTheRest) {
    // The window has to be open before the table is replaced, since opening reads the names too.
    QWidget* v = abrir();
    // Inserts still work, but the name list cannot be read back.
    ejecutar("DROP TABLE Familia");
    ejecutar("CREATE TABLE Familia (id INTEGER PRIMARY KEY AUTOINCREMENT, Otro TEXT)");
    testing::internal::CaptureStdout();
    guardar(v, "Sal");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 5:  no existe la columna Nombre\n");
    EXPECT_EQ(info(),
              "Error al guardar la familia:  no se ha podido leer la lista de familias: no existe la columna Nombre");
    EXPECT_EQ(campo(v)->text(), "");
}

}  // namespace
