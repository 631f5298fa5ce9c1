// BORRAR, BORRAR BD and IMPORTAR keep a safety copy of the database as it
// was before them, and do nothing when the copy cannot be made.
#include "tests/support/gui_fixture.h"

#include "store/csv_exchange.h"

#include <QToolButton>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::GuiTest;

// Every row of the three tables and the counters, as text, read from a file.
std::string contenido(const fs::path& archivo) {
    store::Database db(archivo, store::Database::Apertura::Existente);
    std::string texto;
    // sqlite_sequence holds the AUTOINCREMENT counters, so a copy with equal rows but other next
    // ids counts as different. The ORDER BY clauses make the text independent of the order in
    // which rows are stored.
    for (const char* sql : {"SELECT * FROM Familia ORDER BY id", "SELECT * FROM Articulos ORDER BY id",
                            "SELECT * FROM EntSal ORDER BY id", "SELECT * FROM sqlite_sequence ORDER BY name"}) {
        store::Statement st(db, sql);
        while (st.step()) {
            // The bar after each value keeps neighbouring cells apart: 1 and 23 give "1|23|",
            // while 12 and 3 give "12|3|".
            for (int c = 0; c < st.columns(); ++c) texto += store::texto_valor(st.value(c)) + "|";
            texto += "\n";
        }
    }
    return texto;
}

std::vector<fs::path> copias() {
    std::vector<fs::path> archivos;
    // directory_iterator throws on a missing folder, and there is none until a first copy is made;
    // that case gives an empty list.
    if (fs::exists("copias"))
        for (const auto& e : fs::directory_iterator("copias"))
            archivos.push_back(fs::path("copias") / e.path().filename());
    return archivos;
}

struct Accion {
    const char* nombre;
    const char* boton;
    // What the info panel says before the copy's line.
    QString texto;
};
void PrintTo(const Accion& a, std::ostream* os) { *os << a.nombre; }

class SafetyCopyTest : public GuiTest, public ::testing::WithParamInterface<Accion> {
protected:
    // Fills all three tables and leaves a file to import, so that the same start serves the three
    // actions, although only IMPORTAR needs the file.
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(store::insertar_datos_fam({std::string("Bebidas")}));
        for (const char* nombre : {"Agua", "Zumo"})
            ASSERT_TRUE(store::insertar_datos_art({std::string("Bebidas"), std::string(nombre), std::string("5"),
                                                   std::string("Ud"), std::string("0.5"), std::string("01-01-24"),
                                                   std::string()}));
        guardar_movimiento(
            {std::int64_t{1}, 5.0, std::string("3"), std::int64_t{0}, std::int64_t{0}, std::string("02-01-24")});
        test_support::write_file(store::ARCHIVO_IMPORTACION, "9,Frutas,Pera,2,Kg,1.5,02-01-24\r\n");
        ajustes = app->ajustes();
    }
    void pulsar() { QTest::mouseClick(boton(ajustes, GetParam().boton), Qt::LeftButton); }

    QWidget* ajustes = nullptr;
};

TEST_P(SafetyCopyTest, TheCopyHoldsTheDatabaseAsItWasBefore) {
    // Has to be read before the click, since the action changes or deletes this very file.
    const std::string antes = contenido(store::ARCHIVO_BD);
    pulsar();
    const std::vector<fs::path> hechas = copias();
    // Fatal on purpose: the lines below use hechas[0], which does not exist if no copy was made.
    ASSERT_EQ(hechas.size(), 1u);
    // The digits depend on the moment of the copy, so only their number is checked: eight, a
    // hyphen and six.
    EXPECT_TRUE(QRegularExpression("^copias/stockdb-\\d{8}-\\d{6}\\.db$")
                    .match(QString::fromStdString(hechas[0].string()))
                    .hasMatch())
        << hechas[0];
    // Compares rows and counters instead of bytes, because two SQLite files can hold the same data
    // in different page layouts.
    EXPECT_EQ(contenido(hechas[0]), antes);
    EXPECT_EQ(info(), GetParam().texto + "\nCopia de seguridad: " + QString::fromStdString(hechas[0].string()));
}

// A folder that cannot be made: the action does not run at all.
TEST_P(SafetyCopyTest, WithoutTheCopyNothingIsDone) {
    // A plain file takes the folder's name, so the folder cannot be created.
    test_support::write_file("copias", "un archivo donde iría la carpeta");
    // Loads the two articles into the visible table first; the row count at the end can then show
    // that the action did not clear it.
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // Raw bytes this time: with nothing done, the file must not differ at all.
    const std::string antes = test_support::read_file(store::ARCHIVO_BD);
    pulsar();
    EXPECT_EQ(info(),
              "No se ha hecho nada: no se ha podido guardar la copia de seguridad: no se puede crear la carpeta "
              "copias: no es una carpeta");
    // BORRAR BD deletes this file when it does run, so its existence is established before it is
    // read again.
    ASSERT_TRUE(fs::exists(store::ARCHIVO_BD));
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_BD), antes);
    EXPECT_EQ(app->tabla().modelo().rowCount(), 2);
}

// Each text is only the action's own message; the test for a successful copy appends the line with
// the path.
INSTANTIATE_TEST_SUITE_P(Acciones, SafetyCopyTest,
                         ::testing::Values(Accion{"Borrar", "BORRAR", "Articulos borrados con éxito"},
                                           Accion{"BorrarBD", "BORRAR BD",
                                                  "Base de datos stockdb.db borrada con exito. \n"
                                                  "Reinicie la aplicacion para que se apliquen los cambios."},
                                           Accion{"Importar", "IMPORTAR", "Datos importados correctamente"}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// Nothing to lose, no copy: a file with the empty tables only.
TEST_F(GuiTest, AnEmptyDatabaseIsNotCopied) {
    // Uses GuiTest directly, because the SetUp of SafetyCopyTest would insert rows and the
    // database would no longer be empty.
    QWidget* ajustes = app->ajustes();
    QTest::mouseClick(boton(ajustes, "BORRAR"), Qt::LeftButton);
    EXPECT_EQ(info(), "Articulos borrados con éxito");
    EXPECT_TRUE(copias().empty());
}

}  // namespace
