/*
 * Stores movements for two articles, opens the stock history window through a search, and compares
 * its table, total boxes or one-line notice with the expected text. Movement ids follow the order
 * given to registrar, starting at 1, and article ids the order of the two alta calls, so tests can
 * name rows by number. The path runs from search text to the first matching article, its movements
 * and the totals. One suite covers how totals are computed and rounded, another the inputs for
 * which a reason replaces the table and boxes.
 */
#include "tests/ui/search_fixture.h"

#include "ui/styles.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace {

using store::Nulo;
using store::Row;
using test_support::BusquedaTest;

const QString TITULO = "Entradas y Salidas de stock por artículo";
// This order fixes the order of the texts in totales, and so of each expected list: five
// quantities with the unit, then four amounts in euros.
const char* const CAJAS[] = {"box_stock_inicial",    "box_entradas_totales",     "box_salidas_totales",
                             "box_stock_actual",     "box_stock_total_entradas", "box_importe_stock_inicial",
                             "box_importe_entradas", "box_importe_salidas",      "box_importe_total_entradas"};

// A movement as CONFIRMAR stores it: article id, stock before, entry, exit, price, date.
Row mov(std::int64_t articulo, store::Value antes, store::Value entrada, store::Value salida, store::Value precio,
        const char* fecha = "02-12-24") {
    return {articulo, std::move(antes), std::move(entrada), std::move(salida), std::move(precio), std::string(fecha)};
}

class MovementHistoryTest : public BusquedaTest {
protected:
    // Agua mineral is article 1, Zumo article 2.
    void SetUp() override {
        BusquedaTest::SetUp();
        alta("Bebidas", "Agua mineral", "10", "Ud", "0.5");
        alta("Bebidas", "Zumo", "7", "L", "2");
    }
    static void registrar(const std::vector<Row>& movimientos) {
        for (const Row& m : movimientos) guardar_movimiento(m);
    }
    // Presses VER E/S with the search text and returns the history window.
    QWidget* ver(const QString& busqueda) {
        QWidget* v = abrir();
        buscar_texto(v, busqueda);
        pulsar(v, "VER E/S");
        QWidget* h = ventana_titulada(TITULO);
        EXPECT_NE(h, nullptr);
        return h;
    }
    static QStringList totales(QWidget* h) {
        QStringList textos;
        for (const char* nombre : CAJAS) textos << texto(h, nombre);
        return textos;
    }
    static QAbstractItemModel* tabla(QWidget* h) { return hijo<QTableView>(h, "tablaes")->model(); }
    static QStringList fila(QWidget* h, int r) {
        QStringList textos;
        for (int c = 0; c < tabla(h)->columnCount(); ++c) textos << tabla(h)->index(r, c).data().toString();
        return textos;
    }
    // Both colours must match. A cell without them yields invalid colours, which differ from the
    // two styles, so the row counts as plain.
    static bool rayada(QWidget* h, int r) {
        return tabla(h)->index(r, 0).data(Qt::BackgroundRole).value<QColor>() == estilo::GRIS &&
               tabla(h)->index(r, 0).data(Qt::ForegroundRole).value<QColor>() == estilo::BLANCO;
    }
};

TEST_F(MovementHistoryTest, ListsEveryMovementOfTheFirstMatchOldestFirstStripedByMovementId) {
    // Movements 3 and 5 belong to Zumo.
    registrar({mov(1, 10.0, 5.0, 0.0, 0.4, "02-12-24"), mov(1, 15.0, 0.0, 3.0, 0.5, "05-12-24"),
               mov(2, 7.0, 1.0, 0.0, 2.0), mov(1, 12.0, 10.0, 0.0, 0.45, "09-12-24"), mov(2, 8.0, 1.0, 0.0, 2.0),
               mov(1, 22.0, 2.0, 1.0, 0.5, "14-12-24")});
    QWidget* h = ver("Agua");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(hijo<QTableView>(h, "tablaes")->pos(), QPoint(23, 23));

    QStringList encabezados;
    for (int c = 0; c < tabla(h)->columnCount(); ++c) encabezados << tabla(h)->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(encabezados, QStringList({"Nº", "id_art", "FAMILIA", "NOMBRE", "CANTIDAD", "UDs", "ENTRADAS", "SALIDAS",
                                        "PRECIO", "FECHA"}));
    ASSERT_EQ(tabla(h)->rowCount(), 4);
    EXPECT_EQ(fila(h, 0),
              QStringList({"1", "1", "Bebidas", "Agua mineral", "10.0", "Ud", "5.0", "0.0", "0.4", "02-12-24"}));
    EXPECT_EQ(fila(h, 3),
              QStringList({"6", "1", "Bebidas", "Agua mineral", "22.0", "Ud", "2.0", "1.0", "0.5", "14-12-24"}));
    // The rows are movements 1, 2, 4 and 6; even ids are striped, so three striped rows follow one
    // another.
    EXPECT_FALSE(rayada(h, 0));
    EXPECT_TRUE(rayada(h, 1));
    EXPECT_TRUE(rayada(h, 2));
    EXPECT_TRUE(rayada(h, 3));
    // Entries are 5 + 10 + 2 = 17 and exits 3 + 1 = 4, so the current stock is 10 + 17 - 4 = 23,
    // and initial stock plus entries is 27. The initial stock is valued at the first movement's
    // price, 10 x 0.4 = 4.0. The last box values the entries, 5 x 0.4 + 10 x 0.45 + 2 x 0.5 = 7.5,
    // and the seventh is that less the initial value, 3.5. Exits are worth 3 x 0.5 + 1 x 0.5 =
    // 2.0.
    EXPECT_EQ(totales(h),
              QStringList({"10.0 Ud", "17.0 Ud", "4.0 Ud", "23.0 Ud", "27.0 Ud", "4.0 €", "3.5 €", "2.0 €", "7.5 €"}));
}

TEST_F(MovementHistoryTest, StripingFollowsTheMovementIdNotThePosition) {
    registrar({mov(2, 7.0, 1.0, 0.0, 2.0), mov(2, 8.0, 1.0, 0.0, 2.0), mov(1, 10.0, 1.0, 0.0, 1.0),
               mov(2, 9.0, 1.0, 0.0, 2.0), mov(2, 10.0, 1.0, 0.0, 2.0), mov(2, 11.0, 1.0, 0.0, 2.0),
               mov(1, 11.0, 1.0, 0.0, 1.0), mov(1, 12.0, 1.0, 0.0, 1.0)});
    QWidget* h = ver("Agua");
    ASSERT_EQ(tabla(h)->rowCount(), 3);
    EXPECT_EQ(QStringList({fila(h, 0)[0], fila(h, 1)[0], fila(h, 2)[0]}), QStringList({"3", "7", "8"}));
    // Two plain rows followed by a striped one, for movements 3, 7 and 8, could not come from
    // alternating by position.
    EXPECT_FALSE(rayada(h, 0));
    EXPECT_FALSE(rayada(h, 1));
    EXPECT_TRUE(rayada(h, 2));
}

TEST_F(MovementHistoryTest, FamilyNameAndUnitComeFromTheArticleAsItIsNow) {
    registrar({mov(1, 10.0, 5.0, 0.0, 0.4), mov(1, 15.0, 0.0, 3.0, 0.5)});
    // The article changes after both movements are stored, and a movement holds only the article
    // id, so the new name and unit must be read from the article when the window opens. The search
    // also has to use the new name.
    ASSERT_TRUE(store::actualizar_art(std::int64_t{1}, std::string("Agua con gas"), std::string("L"), 0.5));
    QWidget* h = ver("Agua con");
    ASSERT_EQ(tabla(h)->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(fila(h, r)[3], "Agua con gas");
        EXPECT_EQ(fila(h, r)[5], "L");
    }
    EXPECT_EQ(texto(h, "box_stock_actual"), "12.0 L");
}

// filas is given apart from movimientos because a stored movement may be left out of the table.
struct CasoTotales {
    const char* caso;
    std::vector<Row> movimientos;  // of Agua mineral, Ud
    int filas;
    QStringList totales;
    friend void PrintTo(const CasoTotales& c, std::ostream* os) { *os << c.caso; }
};

class Totales : public MovementHistoryTest, public ::testing::WithParamInterface<CasoTotales> {};

TEST_P(Totales, NineBoxesShowTheTotals) {
    registrar(GetParam().movimientos);
    QWidget* h = ver("Agua");
    EXPECT_EQ(tabla(h)->rowCount(), GetParam().filas);
    EXPECT_EQ(totales(h), GetParam().totales);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Totales,
    ::testing::Values(
        // The value of the initial stock is not rounded; the value of the entries is.
        CasoTotales{
            "ValorInicialSinRedondear",
            {mov(1, 3.0, 1.0, 0.0, 0.1)},
            1,
            {"3.0 Ud", "1.0 Ud", "0.0 Ud", "4.0 Ud", "4.0 Ud", "0.30000000000000004 €", "-0.2 €", "0.0 €", "0.1 €"}},
        // An exact tie goes to the even digit.
        CasoTotales{"EmpateAPar",
                    {mov(1, 0.0, 1.0, 0.0, 0.0625), mov(1, 1.0, 0.0, 1.0, 0.0625)},
                    2,
                    {"0.0 Ud", "1.0 Ud", "1.0 Ud", "0.0 Ud", "1.0 Ud", "0.0 €", "0.062 €", "0.062 €", "0.062 €"}},
        // The doubles nearest 0.0025 and 0.1235 lie above and below the tie.
        CasoTotales{"PorEncimaDelEmpate",
                    {mov(1, 0.0, 1.0, 0.0, 0.0025)},
                    1,
                    {"0.0 Ud", "1.0 Ud", "0.0 Ud", "1.0 Ud", "1.0 Ud", "0.0 €", "0.003 €", "0.0 €", "0.003 €"}},
        CasoTotales{"PorDebajoDelEmpate",
                    {mov(1, 0.0, 1.0, 0.0, 0.1235)},
                    1,
                    {"0.0 Ud", "1.0 Ud", "0.0 Ud", "1.0 Ud", "1.0 Ud", "0.0 €", "0.123 €", "0.0 €", "0.123 €"}},
        // A first movement without entry or exit is listed and gives the initial stock; the first
        // counted movement, an exit, gives the price of the initial stock.
        CasoTotales{"PrimeroSinCantidadesYSalidaValoraElStock",
                    {mov(1, 10.0, 0.0, 0.0, 9.0), mov(1, 10.0, 0.0, 2.0, 0.5)},
                    2,
                    {"10.0 Ud", "0.0 Ud", "2.0 Ud", "8.0 Ud", "10.0 Ud", "5.0 €", "-5.0 €", "1.0 €", "0.0 €"}},
        // A zero or empty price gives amounts of 0.
        CasoTotales{"PrecioCeroOVacio",
                    {mov(1, 5.0, 2.0, 0.0, 0.0), mov(1, 7.0, 1.0, 0.0, std::string())},
                    2,
                    {"5.0 Ud", "3.0 Ud", "0.0 Ud", "8.0 Ud", "8.0 Ud", "0.0 €", "0.0 €", "0.0 €", "0.0 €"}},
        // A movement with neither stock before nor entry is not listed.
        CasoTotales{"SinStockNiEntradaNoSeLista",
                    {mov(1, 10.0, 2.0, 0.0, 1.0), mov(1, 0.0, Nulo{}, 1.0, 1.0)},
                    1,
                    {"10.0 Ud", "2.0 Ud", "0.0 Ud", "12.0 Ud", "12.0 Ud", "10.0 €", "-8.0 €", "0.0 €", "2.0 €"}}),
    [](const auto& info) { return std::string(info.param.caso); });

struct CasoSinHistorial {
    const char* caso;
    QString busqueda;
    std::vector<Row> movimientos;
    QString motivo;
    friend void PrintTo(const CasoSinHistorial& c, std::ostream* os) { *os << c.caso; }
};

class SinHistorial : public MovementHistoryTest, public ::testing::WithParamInterface<CasoSinHistorial> {};

TEST_P(SinHistorial, ShowsOnlyTheHeadingAndOneLineSayingWhy) {
    registrar(GetParam().movimientos);
    QWidget* h = ver(GetParam().busqueda);
    ASSERT_NE(h, nullptr);
    QLabel* aviso = hijo<QLabel>(h, "lbl_sin_historial");
    ASSERT_NE(aviso, nullptr);
    EXPECT_EQ(aviso->text(), "No se puede mostrar el historial: " + GetParam().motivo);
    // findChild returns null when there is no such child, so these two checks show that the table
    // and boxes are absent, not merely empty.
    EXPECT_EQ(h->findChild<QTableView*>(), nullptr);
    EXPECT_EQ(h->findChild<QTextEdit*>(), nullptr);
}

// SinMovimientos does store a movement, but for Zumo, so the article found has none.
// NingunoContado has movements but none with an entry or exit; a single counted one would be
// enough to show the history. The last three cases name the field, the text and the movement that
// could not be read: in PrecioConComa movement 1 is valid, yet the comma in movement 2 replaces
// the whole history with the notice.
INSTANTIATE_TEST_SUITE_P(
    Casos, SinHistorial,
    ::testing::Values(
        CasoSinHistorial{"SinArticulo", "Vino", {mov(1, 10.0, 1.0, 0.0, 1.0)}, "ningún artículo empieza por «Vino»"},
        CasoSinHistorial{
            "SinMovimientos", "Agua", {mov(2, 7.0, 1.0, 0.0, 1.0)}, "el artículo «Agua mineral» no tiene movimientos"},
        CasoSinHistorial{"NingunoContado",
                         "Agua",
                         {mov(1, 10.0, 0.0, 0.0, 0.5), mov(1, 10.0, 0.0, 0.0, 0.5)},
                         "ningún movimiento del artículo «Agua mineral» tiene entrada ni salida"},
        CasoSinHistorial{"PrecioConComa",
                         "Agua",
                         {mov(1, 10.0, 1.0, 0.0, 0.5), mov(1, 11.0, 1.0, 0.0, "2,5")},
                         "el precio «2,5» del movimiento 2 no es un número"},
        CasoSinHistorial{
            "EntradaDeTexto", "Agua", {mov(1, 10.0, "x", 0.0, 0.5)}, "la entrada «x» del movimiento 1 no es un número"},
        CasoSinHistorial{"StockAnteriorVacio",
                         "Agua",
                         {mov(1, std::string(), 1.0, 0.0, 0.5)},
                         "el stock anterior «» del movimiento 1 no es un número"}),
    [](const auto& info) { return std::string(info.param.caso); });

}  // namespace
