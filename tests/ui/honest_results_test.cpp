// What the windows say when the data or the machine misbehaves: nothing is
// changed silently, and every failure is shown.
#include "tests/ui/search_fixture.h"

#include "store/csv_exchange.h"

#include <QTimer>
#include <string>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;
using test_support::ejecutar;

class HonestResultsTest : public BusquedaTest {};

// A text box turns a CR into a line break: a name the user did not touch is
// written back as it is stored, byte for byte.
TEST_F(HonestResultsTest, ModificarOfThePriceKeepsAStoredNameThatABoxCannotShow) {
    ejecutar(
        "INSERT INTO Articulos VALUES (1, 'Bebidas', 'Agua' || char(13) || 'con gas' || char(13, 10) || 'fría' || "
        "char(8232) || 'x' || cast(x'ff' AS TEXT), 4.0, 'L', 1.2, '02-12-24', '')");
    const std::string nombre = consulta_texto("SELECT hex(Nombre) FROM Articulos");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    reescribir(caja(v, "box_precio"), "1.5");
    pulsar(v, "MODIFICAR");
    EXPECT_EQ(info(), "El artículo ha sido actualizado con éxito");
    EXPECT_EQ(consulta_texto("SELECT hex(Nombre), PVP, Unidades FROM Articulos"), nombre + " 1.5 L");

    // A name the user changed is stored as typed.
    reescribir(caja(v, "box_nombre"), "Agua fresca");
    pulsar(v, "MODIFICAR");
    EXPECT_EQ(consulta_texto("SELECT Nombre FROM Articulos"), "Agua fresca");
}

TEST_F(HonestResultsTest, AFileThatIsNoDatabaseIsNamedAtStartUpAndLeftUntouched) {
    app.reset();
    const std::string bytes = "esto no es una base de datos, sino un texto cualquiera\n" + std::string(5000, 'x');
    test_support::write_file(store::ARCHIVO_BD, bytes);
    app = std::make_unique<AppStore>();
    EXPECT_TRUE(info().endsWith("\nNo se han podido leer los artículos de la base de datos: el archivo no es una base de datos"))
        << info().toStdString();
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_BD), bytes);
}

// A press on IMPORTAR while an import runs would, queued, import the same
// file again once the first is done and report its ids as repeated.
TEST_F(HonestResultsTest, ASecondImportarPressDuringTheImportRunsNothing) {
    std::string contenido;
    for (int id = 1; id <= 30000; ++id)
        contenido += std::to_string(id) + ",Bebidas,Articulo " + std::to_string(id) + ",5,Ud,0.5,01-01-24\r\n";
    test_support::write_file(store::ARCHIVO_IMPORTACION, contenido);
    QWidget* ajustes = app->ajustes();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ajustes));
    bool pulsado = false;
    QTimer::singleShot(0, ajustes, [&] {
        QTest::mouseClick(boton(ajustes, "IMPORTAR"), Qt::LeftButton);
        pulsado = true;
    });
    testing::internal::CaptureStdout();
    QTest::mouseClick(boton(ajustes, "IMPORTAR"), Qt::LeftButton);
    QTest::qWait(100);
    // A second import, run inside the first or after it, would have failed
    // with its diagnostic.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(pulsado);
    EXPECT_EQ(info(), "Datos importados correctamente");
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM Articulos"), "30000");
}

}  // namespace
