// BORRAR, BORRAR BD and IMPORTAR keep a safety copy of the database as it
// was before them, and do nothing when the copy cannot be made.
#include "tests/support/gui_fixture.h"

#include "store/csv_exchange.h"
#include "tests/support/real_faults.h"

#include <unistd.h>

#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::contenido;
using test_support::GuiTest;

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
    // What it begins with when the action fails.
    QString fracaso;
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

// Ten older copies, named oldest first, each `veces` times the database's size.
std::vector<std::string> copias_viejas(double veces) {
    const auto tamanio = static_cast<double>(fs::file_size(store::ARCHIVO_BD));
    std::vector<std::string> viejas;
    fs::create_directories("copias");
    for (int i = 10; i < 20; ++i) {
        viejas.push_back("copias/stockdb-20240101-0000" + std::to_string(i) + ".db");
        test_support::write_file(viejas.back(), std::string(static_cast<std::size_t>(veces * tamanio), 'v'));
    }
    return viejas;
}

// The copy went fine and then the action failed: another program took the
// database in the moment between the copy and the action, and kept it
// longer than the wait. Nothing changed, so the copy goes, and no older copy
// with it, however many times it is tried.
TEST_P(SafetyCopyTest, AnActionThatFailsAfterItsCopyLeavesNoCopyAndPushesNoOlderOneOut) {
    store::fijar_limite_espera(std::chrono::milliseconds(200));
    const std::vector<std::string> viejas = copias_viejas(0.5);
    const std::string antes = contenido(store::ARCHIVO_BD);
    std::shared_ptr<test_support::BloqueoAjeno> otro;
    test_support::Sincronizar sincronizar([&](int fd) {
        if (!otro) otro = std::make_shared<test_support::BloqueoAjeno>();
        return ::fsync(fd);
    });
    for (int intento = 0; intento < 3; ++intento) {
        pulsar();
        EXPECT_TRUE(info().startsWith(GetParam().fracaso)) << info().toStdString();
        EXPECT_TRUE(info().contains(store::TEXTO_BLOQUEADA)) << info().toStdString();
        EXPECT_FALSE(info().contains("Copia de seguridad")) << info().toStdString();
        otro.reset();
    }
    std::vector<fs::path> quedan = copias();
    std::sort(quedan.begin(), quedan.end());
    EXPECT_EQ(quedan, std::vector<fs::path>(viejas.begin(), viejas.end()));
    EXPECT_EQ(contenido(store::ARCHIVO_BD), antes);
}

// Copies that do not fit in five times the database's size go once the
// action went ahead, and the info panel says so; the two newest stay. Of the
// ten older ones, the oldest goes as the eleventh copy, seven for want of room.
TEST_P(SafetyCopyTest, OlderCopiesThatDoNotFitGoAndThePanelSaysSo) {
    const std::vector<std::string> viejas = copias_viejas(2.0);
    pulsar();
    std::vector<fs::path> quedan = copias();
    std::sort(quedan.begin(), quedan.end());
    ASSERT_EQ(quedan.size(), 3u);
    EXPECT_EQ(std::vector<fs::path>(quedan.begin(), quedan.begin() + 2),
              std::vector<fs::path>(viejas.end() - 2, viejas.end()));
    EXPECT_EQ(info(), GetParam().texto + "\nCopia de seguridad: " + QString::fromStdString(quedan[2].string()) +
                          "\nSe han borrado 7 copias antiguas: las copias no pueden ocupar más de 5 veces lo que "
                          "ocupa la base de datos");
}

INSTANTIATE_TEST_SUITE_P(Acciones, SafetyCopyTest,
                         ::testing::Values(Accion{"Borrar", "BORRAR", "Articulos borrados con éxito",
                                                  "No se han podido borrar los artículos: "},
                                           Accion{"BorrarBD", "BORRAR BD",
                                                  "Base de datos stockdb.db borrada con exito. \n"
                                                  "Reinicie la aplicacion para que se apliquen los cambios.",
                                                  "No se ha podido borrar la base de datos: "},
                                           Accion{"Importar", "IMPORTAR", "Datos importados correctamente",
                                                  "Error 13: "}),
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
