/*
 * Drives the new-article window with simulated keys and clicks, then checks what a save leaves in
 * the window's fields, in the texts the app retains, in the database and in the article table. The
 * fixture pins the date before the base set-up runs, and its helpers open a window, type a set of
 * texts, save and read the results back as strings. The retained texts belong to the app and not
 * to a window, so two open windows show the same ones and a reopened window shows them again.
 * Typing adds to what a field holds, so the state one save leaves matters to the next.
 */
#include "tests/support/gui_fixture.h"

#include "store/stock_db.h"
#include "ui/families.h"
#include "ui/new_article.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <ctime>

namespace {

using test_support::GuiTest;

const QString TITULO_ARTICULO = "Alta nuevo artículo";
// Follows the specific cause with no separator, so the expected messages below join the two
// directly.
const QString SUFIJO_ERROR_2 = "Posible articulo ya existe o los datos introducidos no son correctos.";

// The texts of the window's five fields, in the order the article stores them.
struct Campos {
    QString familia, nombre, cantidad, uds, precio;
    // Compares the five texts exactly, blanks and case included; EXPECT_EQ on whole windows
    // depends on it.
    bool operator==(const Campos&) const = default;
};

// GoogleTest finds this by its name and argument type, and a failed comparison then shows readable
// texts instead of raw bytes.
void PrintTo(const Campos& c, std::ostream* os) {
    *os << '{' << c.familia.toStdString() << '|' << c.nombre.toStdString() << '|' << c.cantidad.toStdString() << '|'
        << c.uds.toStdString() << '|' << c.precio.toStdString() << '}';
}

class NewArticleTest : public GuiTest {
protected:
    // The clock is fixed before the base set-up so that whatever starts there already sees 14
    // December 2024, which the tests expect as "14-12-24" in Alta.
    void SetUp() override {
        store::fijar_reloj([] { return test_support::hora_local(2024, 12, 14); });
        GuiTest::SetUp();
    }
    // Reverse order of SetUp: the base is torn down while the date is still fixed. The clock is
    // not a member of the fixture, so without the reset the fixed date would outlive this test.
    void TearDown() override {
        GuiTest::TearDown();
        store::fijar_reloj({});
    }

    // Uses EXPECT because ASSERT macros return without a value, which a function returning a
    // pointer does not allow.
    static QWidget* abrir(AppStore& app) {
        QWidget* v = app.articulo();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }
    QWidget* abrir() { return abrir(*app); }

    static QComboBox* desplegable_familia(QWidget* v) { return hijo<QComboBox>(v, "desplegable_familia"); }
    static QComboBox* desplegable_uds(QWidget* v) { return hijo<QComboBox>(v, "desplegable_uds"); }
    static QLineEdit* campo(QWidget* v, const char* nombre) { return hijo<QLineEdit>(v, nombre); }

    // The two combo boxes are read by their current text and not by index, so a family typed by
    // hand counts even when it is not among the choices.
    static Campos campos(QWidget* v) {
        return {desplegable_familia(v)->currentText(), campo(v, "campo_nombre")->text(),
                campo(v, "campo_cantidad")->text(), desplegable_uds(v)->currentText(),
                campo(v, "campo_precio")->text()};
    }
    // The same five texts as the app holds them, in the same order as campos(), so both can be
    // compared with one expected value.
    Campos retenidos() const {
        return {app->retenidos().sfamilia.valor(), app->retenidos().nombre.valor(), app->retenidos().cantidad.valor(),
                app->retenidos().suds.valor(), app->retenidos().precio.valor()};
    }

    // Types each text at the end of what its field already shows.
    static void escribir(QWidget* v, const Campos& c) {
        // Keys go to the combo box's inner line edit, which exists only while the box is editable.
        // An empty text leaves the field as it was.
        teclear(desplegable_familia(v)->lineEdit(), c.familia);
        teclear(campo(v, "campo_nombre"), c.nombre);
        teclear(campo(v, "campo_cantidad"), c.cantidad);
        teclear(desplegable_uds(v)->lineEdit(), c.uds);
        teclear(campo(v, "campo_precio"), c.precio);
    }
    static void guardar(QWidget* v) { QTest::mouseClick(boton(v, "GUARDAR"), Qt::LeftButton); }

    // One stored article: its values with the type SQLite keeps for each.
    static QStringList guardado(const QString& nombre) {
        // Opens its own connection, so the answer comes from the database and not from anything
        // the window remembers.
        store::Database db;
        store::Statement st(db,
                            "SELECT id_familia, typeof(id_familia), Nombre, Stock, typeof(Stock), Unidades, PVP, "
                            "typeof(PVP), Alta, Baja, typeof(Baja) FROM Articulos WHERE Nombre = ?");
        st.bind(1, nombre.toStdString());
        QStringList valores;
        // No match gives an empty list, and value(0) on that is an empty string, so a missing
        // article fails a comparison instead of crashing.
        if (st.step())
            for (int c = 0; c < st.columns(); ++c) valores << QString::fromStdString(store::texto_valor(st.value(c)));
        return valores;
    }
    static std::int64_t articulos() {
        store::Database db;
        store::Statement st(db, "SELECT count(*) FROM Articulos");
        // A count without grouping gives exactly one row, even for an empty table.
        st.step();
        return st.integer(0);
    }
    // The cells in order: id, family, name, stock, unit, price, Alta and Baja.
    QStringList fila_tabla(int fila) const {
        QStringList textos;
        for (int c = 0; c < 8; ++c) textos << app->tabla().modelo().texto(fila, c);
        return textos;
    }
};

TEST_F(NewArticleTest, ToolbarOpensWindowWithFocusOnFamilyAndUnitChoices) {
    QTest::mouseClick(hijo<QToolButton>(app.get(), "boton_ARTÍCULO"), Qt::LeftButton);
    QWidget* v = ventana_titulada(TITULO_ARTICULO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->focusWidget(), desplegable_familia(v));
    QStringList unidades;
    for (int i = 0; i < desplegable_uds(v)->count(); ++i) unidades << desplegable_uds(v)->itemText(i);
    EXPECT_EQ(unidades, QStringList({"Ud", "Kg", "L", "m"}));
    // The unit box has four choices but starts with none selected, so its text is empty like the
    // others.
    EXPECT_EQ(campos(v), Campos{});
}

// Typed texts, and what the database keeps: values with their SQLite types,
// and the cells the article table shows.
struct CasoGuardar {
    // Becomes the last part of the test's name, so it must be unique in the suite and free of
    // blanks and punctuation.
    const char* caso;
    Campos tecleado;
    QStringList
        guardado;       // id_familia, its type, Nombre, Stock, its type, Unidades, PVP, its type, Alta, Baja, its type
    QStringList tabla;  // the eight cells of the top row
};
void PrintTo(const CasoGuardar& c, std::ostream* os) { *os << c.caso; }

class GuardarArticulo : public NewArticleTest, public ::testing::WithParamInterface<CasoGuardar> {};

TEST_P(GuardarArticulo, StoresTextsAsTypedAndClearsAllButTheUnit) {
    QWidget* v = abrir();
    escribir(v, GetParam().tecleado);
    // Checked before the save: typing alone already reaches the retained texts, still unconverted,
    // so "3,5" is held as "3,5" and only the stored value becomes 3.5.
    EXPECT_EQ(retenidos(), GetParam().tecleado);
    guardar(v);
    EXPECT_EQ(info(), "Artículo Datos guardados correctamente");
    EXPECT_EQ(guardado(GetParam().tecleado.nombre), GetParam().guardado);
    EXPECT_EQ(fila_tabla(0), GetParam().tabla);
    Campos quedan{"", "", "", GetParam().tecleado.uds, ""};
    EXPECT_EQ(campos(v), quedan);
    EXPECT_EQ(retenidos(), quedan);
}

// The cases fix how a text becomes a number. In "1.234,5" the point separates thousands and the
// comma decimals, giving 1234.5; "2.5" has one digit after its point, so it stays 2.5; "2,50 €"
// loses its euro sign. "12,5%" and "dos" are no numbers and are kept as text in the same columns.
// The id is 1 each time because the article is the first one stored.
INSTANTIATE_TEST_SUITE_P(
    Casos, GuardarArticulo,
    ::testing::Values(
        CasoGuardar{"NumerosComoReales",
                    {"Bebidas", "Agua", "5", "Kg", "2.5"},
                    {"Bebidas", "text", "Agua", "5.0", "real", "Kg", "2.5", "real", "14-12-24", "", "text"},
                    {"1", "Bebidas", "Agua", "5.0", "Kg", "2.5", "14-12-24", ""}},
        CasoGuardar{"ComaDecimal",
                    {"Frutas", "Pera", "3,5", "Ud", "2,5"},
                    {"Frutas", "text", "Pera", "3.5", "real", "Ud", "2.5", "real", "14-12-24", "", "text"},
                    {"1", "Frutas", "Pera", "3.5", "Ud", "2.5", "14-12-24", ""}},
        CasoGuardar{"MilesYEuros",
                    {"Frutas", "Pera", "1.234,5", "Ud", "2,50 €"},
                    {"Frutas", "text", "Pera", "1234.5", "real", "Ud", "2.5", "real", "14-12-24", "", "text"},
                    {"1", "Frutas", "Pera", "1234.5", "Ud", "2.5", "14-12-24", ""}},
        // A point before three digits separates thousands in Spain.
        CasoGuardar{"PuntoDeMiles",
                    {"Frutas", "Pera", "1.234", "Ud", "1.5"},
                    {"Frutas", "text", "Pera", "1234.0", "real", "Ud", "1.5", "real", "14-12-24", "", "text"},
                    {"1", "Frutas", "Pera", "1234.0", "Ud", "1.5", "14-12-24", ""}},
        CasoGuardar{"LoQueNoEsNumeroQuedaTexto",
                    {"Frutas", "Pera", "dos", "Ud", "12,5%"},
                    {"Frutas", "text", "Pera", "dos", "text", "Ud", "12,5%", "text", "14-12-24", "", "text"},
                    {"1", "Frutas", "Pera", "dos", "Ud", "12,5%", "14-12-24", ""}},
        CasoGuardar{"TodoVacio",
                    {"", "", "", "", ""},
                    {"", "text", "", "", "text", "", "", "text", "14-12-24", "", "text"},
                    {"1", "", "", "", "", "", "14-12-24", ""}},
        CasoGuardar{"SinRecortarNiConvertir",
                    {" Limpieza ", " Lejía ", "12", "L", "1.1"},
                    {" Limpieza ", "text", " Lejía ", "12.0", "real", "L", "1.1", "real", "14-12-24", "", "text"},
                    {"1", " Limpieza ", " Lejía ", "12.0", "L", "1.1", "14-12-24", ""}}),
    [](const auto& info) { return std::string(info.param.caso); });

class ArticuloDuplicado : public NewArticleTest, public ::testing::WithParamInterface<const char*> {};

// An empty name is a value like any other here: SQLite's UNIQUE lets several NULLs through but not
// two empty strings, so the second unnamed article is refused as well.
TEST_P(ArticuloDuplicado, IsRefusedAndTheFieldsAreClearedAllTheSame) {
    QString nombre = GetParam();
    QWidget* v = abrir();
    escribir(v, {"Bebidas", nombre, "1", "Ud", "1"});
    guardar(v);
    ASSERT_EQ(info(), "Artículo Datos guardados correctamente");
    // The unit is left out because the first save kept "Ud" in its field; typing it again would
    // give "UdUd".
    escribir(v, {"Otra", nombre, "7", "", "3"});
    guardar(v);
    EXPECT_EQ(info(), "Artículo Error 2: ya hay un valor igual en Articulos.Nombre" + SUFIJO_ERROR_2);
    // The outer parentheses keep the macro from splitting the argument at the commas inside the
    // braces.
    EXPECT_EQ(campos(v), (Campos{"", "", "", "Ud", ""}));
    EXPECT_EQ(articulos(), 1);
    EXPECT_EQ(app->tabla().modelo().rowCount(), 1);
    // The family is still that of the first article, so the refused one did not overwrite it.
    EXPECT_EQ(guardado(nombre).value(0), "Bebidas");
}

// The empty string cannot serve as a test name, so its first character decides: the terminating
// zero means "Vacio".
INSTANTIATE_TEST_SUITE_P(Nombres, ArticuloDuplicado, ::testing::Values("Agua", ""),
                         [](const auto& info) { return std::string(*info.param ? "Agua" : "Vacio"); });

// A number the database would keep as an infinity is refused, not stored.
TEST_F(NewArticleTest, AQuantityTooLargeToStoreIsRefusedAndNothingIsStored) {
    QWidget* v = abrir();
    // The largest double is about 1.8e308, so 1e999 can only become an infinity. The message
    // quotes the text as it was typed.
    escribir(v, {"Bebidas", "Agua", "1e999", "Ud", "1"});
    guardar(v);
    EXPECT_EQ(info(), "Artículo Error 2: la cantidad «1e999» es demasiado grande" + SUFIJO_ERROR_2);
    EXPECT_EQ(articulos(), 0);
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
}

TEST_F(NewArticleTest, NewestArticleOnTop) {
    QWidget* v = abrir();
    // Each save empties the name and the numbers, so the next name is typed into a clean field.
    // The ids run 1, 2, 3 in this order.
    for (const char* nombre : {"Agua", "Pan", "Sal"}) {
        escribir(v, {"", nombre, "1", "", "1"});
        guardar(v);
    }
    // With three rows, the top one has id 3 and the last one id 1.
    EXPECT_EQ(fila_tabla(0).mid(0, 3), QStringList({"3", "", "Sal"}));
    EXPECT_EQ(fila_tabla(2).mid(0, 3), QStringList({"1", "", "Agua"}));
}

TEST_F(NewArticleTest, TwoWindowsShareTheirFields) {
    QWidget* a = abrir();
    QWidget* b = abrir();
    escribir(a, {"", "Pan", "4", "", ""});
    // Each window types only what the other leaves empty. The fields are shared and typing
    // appends, so a text typed in both would end up doubled.
    escribir(b, {"Panadería", "", "", "Ud", "1.5"});
    Campos tecleado{"Panadería", "Pan", "4", "Ud", "1.5"};
    EXPECT_EQ(campos(a), tecleado);
    EXPECT_EQ(campos(b), tecleado);
    // Saving from b stores the name and quantity that were typed in a.
    guardar(b);
    Campos quedan{"", "", "", "Ud", ""};
    EXPECT_EQ(campos(a), quedan);
    EXPECT_EQ(campos(b), quedan);
    EXPECT_EQ(guardado("Pan").mid(0, 4), QStringList({"Panadería", "text", "Pan", "4.0"}));
}

TEST_F(NewArticleTest, FamilyTypedByHandIsStoredAsTyped) {
    // Stored before the window opens, because the choices are read at opening.
    for (const char* f : {"Frutas", "Frutas secas"}) ASSERT_TRUE(store::insertar_datos_fam({std::string(f)}));
    QWidget* v = abrir();
    // Neither a family that matches none nor the start of a known one is completed.
    for (const char* familia : {"Congelados", "Frut", "frutas"}) {
        // Names are unique, so each round needs its own, such as "de Frut".
        QString nombre = QString("de ") + familia;
        escribir(v, {familia, nombre, "1", "Ud", "1"});
        // By default Qt's editable combo box completes without regard to case and adds an unknown
        // text to its choices on Enter. "Frut" and "frutas" would turn into "Frutas", and
        // "Congelados" would become a third choice.
        QTest::keyClick(desplegable_familia(v)->lineEdit(), Qt::Key_Return);
        guardar(v);
        EXPECT_EQ(guardado(nombre).value(0), familia);
    }
    EXPECT_EQ(desplegable_familia(v)->count(), 2);  // neither typing nor Enter adds a choice
}

TEST_F(NewArticleTest, FamiliesOfferedAsStoredInTheirOrderReadAtOpening) {
    for (const char* f : {"Zeta", "Frutas secas", "Agua"}) ASSERT_TRUE(store::insertar_datos_fam({std::string(f)}));
    QWidget* v = abrir();
    QComboBox* familias = desplegable_familia(v);
    QStringList ofrecidas;
    for (int i = 0; i < familias->count(); ++i) ofrecidas << familias->itemText(i);
    // The order of insertion, not the alphabet: "Zeta" stays first.
    EXPECT_EQ(ofrecidas, QStringList({"Zeta", "Frutas secas", "Agua"}));
    EXPECT_EQ(familias->currentText(), "");

    familias->showPopup();
    QAbstractItemView* vista = familias->view();
    // The popup is a window of its own; the row's rectangle is used for the click only once it is
    // on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(vista->window()));
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                      vista->visualRect(familias->model()->index(1, 0)).center());
    // Waits for the choice to show in the box instead of expecting it as soon as the click
    // returns.
    EXPECT_TRUE(test_support::llega_a([&] { return familias->currentText(); }, QString("Frutas secas")));
    EXPECT_EQ(app->retenidos().sfamilia.valor(), "Frutas secas");
    // The family is left empty here so that the chosen "Frutas secas" stays as it is.
    escribir(v, {"", "Nueces", "2", "Kg", "9.9"});
    guardar(v);
    EXPECT_EQ(guardado("Nueces").value(0), "Frutas secas");

    // A family created now is offered only by windows opened later.
    QWidget* ventana_familias = app->familia();
    teclear(hijo<QLineEdit>(ventana_familias, "campo_nombre_fam"), "Lácteos");
    QTest::mouseClick(boton(ventana_familias, "GUARDAR"), Qt::LeftButton);
    EXPECT_EQ(familias->count(), 3);
    // The open box keeps its three choices, while a new window reads four, with the new family
    // last at index 3.
    EXPECT_EQ(desplegable_familia(abrir())->itemText(3), "Lácteos");
}

TEST_F(NewArticleTest, ReopenedWindowShowsTheTextsLastTyped) {
    Campos tecleado{"Bebidas", "Zumo", "6", "L", "1.25"};
    QWidget* v = abrir();
    escribir(v, tecleado);
    // Closing neither saves nor clears: the texts come back from what the app retains.
    v->close();
    EXPECT_EQ(campos(abrir()), tecleado);
}

// The article is stored, and the message says so even though the table
// cannot show it; the fields keep what was typed.
TEST_F(NewArticleTest, FailedTableRefreshStillSaysTheArticleWasStored) {
    // Opened while Articulos is still a table, so only the save meets the view put in its place.
    QWidget* v = abrir();
    // Inserts reach the stored rows; reading them back overflows.
    store::Database db;
    db.exec("DROP TABLE Articulos");
    db.exec(
        "CREATE TABLE Guardados (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia INTEGER, Nombre TEXT UNIQUE, "
        "Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT)");
    // The smallest 64-bit integer has no positive counterpart, so abs() on it raises an overflow
    // error in SQLite. It is written as a subtraction because 9223372036854775808 does not fit an
    // integer and would be read as a real, which abs() accepts.
    db.exec("CREATE VIEW Articulos AS SELECT * FROM Guardados WHERE abs(-9223372036854775807 - 1)");
    // SQLite cannot insert into a view without such a trigger. Where NEW.id is NULL, the primary
    // key of Guardados assigns the next id.
    db.exec(
        "CREATE TRIGGER alta INSTEAD OF INSERT ON Articulos BEGIN INSERT INTO Guardados VALUES (NEW.id, "
        "NEW.id_familia, NEW.Nombre, NEW.Stock, NEW.Unidades, NEW.PVP, NEW.Alta, NEW.Baja); END");
    Campos tecleado{"Bebidas", "Agua", "5", "Ud", "2.5"};
    escribir(v, tecleado);
    // Capture surrounds only the save, since the whole output is compared with one exact line.
    testing::internal::CaptureStdout();
    guardar(v);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 4:  un número entero es demasiado grande\n");
    EXPECT_EQ(info(),
              "Artículo Datos guardados correctamente\nNo se ha podido leer la tabla de artículos: un número entero es "
              "demasiado grande");
    EXPECT_EQ(campos(v), tecleado);
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
    // Reads the table behind the view, because reading through Articulos would raise the same
    // overflow.
    store::Statement st(db, "SELECT Nombre FROM Guardados");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(std::get<std::string>(st.value(0)), "Agua");
}

}  // namespace
