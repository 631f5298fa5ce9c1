/*
 * Types movements into the search window, presses CONFIRMAR and compares the result with the rows
 * in EntSal, the stock in Articulos, the message and the widgets. A test first stores and finds
 * one article through agua_buscada, then calls confirmar, which needs the window that search
 * returns. One parameterised suite covers accepted input and another covers refused input. Single
 * tests cover a repeated press, an empty stored stock and a failing update.
 */
#include "tests/ui/search_fixture.h"

#include <ctime>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;
using test_support::ejecutar;

// The same success is reported in two places with different wording: this text is expected from
// info(), the next one in the label lblmostrar_buscado.
const QString ACTUALIZADO_INFO = "El artículo ha sido actualizado con éxito";
const QString ACTUALIZADO = "Artículo actualizado con éxito";
// Each typeof shows how SQLite stored the value, so a number saved as text fails even if its
// digits match. Cantidad is the stock before the movement. The order by id keeps the rows in a
// known sequence for the test that records two.
const char* const MOVIMIENTOS =
    "SELECT id_articulo, Cantidad, typeof(Cantidad), Entrada, typeof(Entrada), Salida, typeof(Salida), Precio, "
    "typeof(Precio), Fecha FROM EntSal ORDER BY id";
const char* const STOCK = "SELECT Stock, typeof(Stock) FROM Articulos WHERE Nombre = 'Agua mineral'";

class StockMovementsTest : public BusquedaTest {
protected:
    void SetUp() override {
        BusquedaTest::SetUp();
        // The date is pinned to 14 December 2024, so Fecha reads 14-12-24 whatever day the tests
        // run.
        store::fijar_reloj([] { return test_support::hora_local(2024, 12, 14); });
    }
    void TearDown() override {
        // The empty function replaces the lambda from SetUp, so the fixed date does not carry over
        // into later tests.
        store::fijar_reloj({});
        BusquedaTest::TearDown();
    }

    // Agua mineral with 10 Ud in stock, found by BUSCAR in a new window.
    QWidget* agua_buscada(const char* stock = "10") {
        // The stock is passed as text, which lets callers store values that are not numbers, such
        // as "" or "diez".
        alta("Bebidas", "Agua mineral", stock, "Ud", "0.5");
        QWidget* v = abrir();
        buscar_texto(v, "Agua");
        pulsar(v, "BUSCAR");
        return v;
    }
    static void confirmar(QWidget* v, const QString& entrada, const QString& salida, const QString& precio) {
        // Only the first element names std::pair. The list's element type is deduced from it, and
        // the bare braces after it convert to that type.
        for (auto [nombre, texto] :
             {std::pair{"box_entrada_es", entrada}, {"box_salida_es", salida}, {"box_precio_es", precio}}) {
            // keyClicks adds to what a box already holds, so without clearing, a second call would
            // join the old and new texts.
            campo(v, nombre)->clear();
            QTest::keyClicks(campo(v, nombre), texto);
        }
        pulsar(v, "CONFIRMAR");
    }
};

// An accepted movement. The stock before it is 10 in every case, so the expected stock is 10 +
// entrada - salida.
struct CasoMovimiento {
    const char* caso;
    QString entrada, salida, precio;
    std::string movimiento;  // as MOVIMIENTOS reads it
    std::string stock;       // as STOCK reads it
    QString cantidad_actual;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const CasoMovimiento& c, std::ostream* os) { *os << c.caso; }
};

class Confirmar : public StockMovementsTest, public ::testing::WithParamInterface<CasoMovimiento> {};

TEST_P(Confirmar, StoresMovementAndNewStockAndShowsTheNewStock) {
    const CasoMovimiento& c = GetParam();
    QWidget* v = agua_buscada();
    confirmar(v, c.entrada, c.salida, c.precio);
    EXPECT_EQ(consulta_texto(MOVIMIENTOS), c.movimiento);
    EXPECT_EQ(consulta_texto(STOCK), c.stock);
    EXPECT_EQ(info(), ACTUALIZADO_INFO);
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), ACTUALIZADO);
    EXPECT_EQ(texto(v, "box_cantidad_es"), c.cantidad_actual);
    EXPECT_TRUE(centrado(v, "box_cantidad_es"));
    // The results table has to follow too: row 0, column 3 holds the new stock although BUSCAR is
    // not pressed again.
    EXPECT_EQ(app->tabla().modelo().texto(0, 3), c.cantidad_actual);
    // The fields keep their texts for another press.
    EXPECT_EQ(campo(v, "box_entrada_es")->text(), c.entrada);
}

// An empty box counts as 0, and a stock below zero is accepted: 10 + 0 - 25 gives -15.0. Blanks
// around a number, a sign and an exponent are read, so " 7 " and "1e1" give 10 + 7 - 10 = 7.0. A
// comma is the decimal mark and a dot before it groups thousands: "1.234,5" is 1234.5 and the
// stock becomes 1244.5. Without a comma the dot is decimal, as in "0.4".
INSTANTIATE_TEST_SUITE_P(
    Casos, Confirmar,
    ::testing::Values(CasoMovimiento{"Entrada", "5", "", "0.4", "1 10.0 real 5.0 real 0.0 real 0.4 real 14-12-24",
                                     "15.0 real", "15.0"},
                      CasoMovimiento{"EntradaYSalida", "2", "1", "0.5",
                                     "1 10.0 real 2.0 real 1.0 real 0.5 real 14-12-24", "11.0 real", "11.0"},
                      CasoMovimiento{"SinPrecio", "3", "", "", "1 10.0 real 3.0 real 0.0 real 0.0 real 14-12-24",
                                     "13.0 real", "13.0"},
                      CasoMovimiento{"TodoVacio", "", "", "", "1 10.0 real 0.0 real 0.0 real 0.0 real 14-12-24",
                                     "10.0 real", "10.0"},
                      CasoMovimiento{"SalidaMayorQueElStock", "", "25", "0.5",
                                     "1 10.0 real 0.0 real 25.0 real 0.5 real 14-12-24", "-15.0 real", "-15.0"},
                      CasoMovimiento{"BlancosYExponente", " 7 ", "1e1", "+0.25",
                                     "1 10.0 real 7.0 real 10.0 real 0.25 real 14-12-24", "7.0 real", "7.0"},
                      CasoMovimiento{"EntradaNegativa", "-2.5", "", "1",
                                     "1 10.0 real -2.5 real 0.0 real 1.0 real 14-12-24", "7.5 real", "7.5"},
                      CasoMovimiento{"ComaDecimal", "2,5", "0,5", "2,50",
                                     "1 10.0 real 2.5 real 0.5 real 2.5 real 14-12-24", "12.0 real", "12.0"},
                      CasoMovimiento{"MilesYComa", "1.234,5", "", "1,25",
                                     "1 10.0 real 1234.5 real 0.0 real 1.25 real 14-12-24", "1244.5 real", "1244.5"}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(StockMovementsTest, PressedTwiceRecordsTwoMovementsEachWithTheStockBeforeIt) {
    QWidget* v = agua_buscada();
    confirmar(v, "5", "", "0.4");
    // Nothing is retyped, so the boxes still hold 5 and 0.4. The second movement starts from the
    // 15.0 left by the first and ends at 20.0.
    pulsar(v, "CONFIRMAR");
    EXPECT_EQ(consulta_texto(MOVIMIENTOS),
              "1 10.0 real 5.0 real 0.0 real 0.4 real 14-12-24|"
              "1 15.0 real 5.0 real 0.0 real 0.4 real 14-12-24");
    EXPECT_EQ(consulta_texto(STOCK), "20.0 real");
    EXPECT_EQ(texto(v, "box_cantidad_es"), "20.0");
}

TEST_F(StockMovementsTest, EmptyStoredStockCountsAsZeroAndIsStoredAsTheStockBefore) {
    QWidget* v = agua_buscada("");
    confirmar(v, "5", "", "");
    // The two spaces after the 1 enclose an empty Cantidad of type text: the old stock is copied
    // as it was, while the sum treats it as 0 and gives 5.0.
    EXPECT_EQ(consulta_texto(MOVIMIENTOS), "1  text 5.0 real 0.0 real 0.0 real 14-12-24");
    EXPECT_EQ(consulta_texto(STOCK), "5.0 real");
}

struct CasoRechazo {
    const char* caso;
    const char* stock;  // stored stock of Agua mineral
    // busqueda replaces the search text after the article has been found, just before CONFIRMAR.
    QString busqueda, entrada, salida, precio;
    QString mensaje;
    friend void PrintTo(const CasoRechazo& c, std::ostream* os) { *os << c.caso; }
};

class ConfirmarRechaza : public StockMovementsTest, public ::testing::WithParamInterface<CasoRechazo> {};

TEST_P(ConfirmarRechaza, StoresNothingAndSaysWhy) {
    const CasoRechazo& c = GetParam();
    QWidget* v = agua_buscada(c.stock);
    // Taken after the article is stored and before the refused press, so comparing whole rows
    // later reveals a change in any column, not just in the stock.
    const std::string articulos = consulta_texto("SELECT * FROM Articulos");
    // BUSCAR is not pressed again, so in the case "Vino" the table was filled for "Agua" and the
    // press must still be refused for the text now in the field.
    buscar_texto(v, c.busqueda);
    confirmar(v, c.entrada, c.salida, c.precio);
    EXPECT_EQ(info(), c.mensaje);
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM EntSal"), "0");
    EXPECT_EQ(consulta_texto("SELECT * FROM Articulos"), articulos);
    EXPECT_NE(texto(v, "lblmostrar_buscado"), ACTUALIZADO);
}

// A box holding one blank is refused, whereas an empty box counts as 0. "inf" is refused as well,
// so only finite numbers reach the stock. Each message quotes the offending text unchanged between
// « and », blanks included.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConfirmarRechaza,
    ::testing::Values(CasoRechazo{"EntradaConDosComas", "10", "Agua", "1,2,3", "", "",
                                  "No se ha registrado el movimiento: la entrada «1,2,3» no es un número"},
                      CasoRechazo{"SalidaConLetras", "10", "Agua", "1", "dos", "",
                                  "No se ha registrado el movimiento: la salida «dos» no es un número"},
                      CasoRechazo{"SalidaSoloBlancos", "10", "Agua", "", " ", "",
                                  "No se ha registrado el movimiento: la salida « » no es un número"},
                      CasoRechazo{"PrecioEnPorcentaje", "10", "Agua", "1", "", "2,5%",
                                  "No se ha registrado el movimiento: el precio «2,5%» no es un número"},
                      CasoRechazo{"Infinito", "10", "Agua", "inf", "", "",
                                  "No se ha registrado el movimiento: la entrada «inf» no es un número"},
                      CasoRechazo{"StockDeTexto", "diez", "Agua", "1", "", "",
                                  "No se ha registrado el movimiento: el stock del artículo «diez» no es un número"},
                      CasoRechazo{"SinArticulo", "10", "Vino", "1", "", "",
                                  "No se ha registrado el movimiento: ningún artículo empieza por «Vino»"}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(StockMovementsTest, MovementAndNewStockAreStoredTogetherOrNotAtAll) {
    QWidget* v = agua_buscada();
    // The trigger makes every UPDATE of Articulos fail, while inserts into EntSal remain possible.
    // A movement row left behind would therefore show that the two writes are not one unit. It is
    // created after agua_buscada, so the article is already in place.
    ejecutar("CREATE TRIGGER t BEFORE UPDATE ON Articulos BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");
    ::testing::internal::CaptureStdout();
    confirmar(v, "5", "", "0.4");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error 11:  bloqueado\n");
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM EntSal"), "0");
    EXPECT_EQ(consulta_texto(STOCK), "10.0 real");
    EXPECT_EQ(info(), "No se ha registrado el movimiento: bloqueado");
    // The box must keep the stock from before the press, in line with the database.
    EXPECT_EQ(texto(v, "box_cantidad_es"), "10.0");
}

}  // namespace
