// The figures computed from movements, without a database or a window.
#include "store/movements.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace store {
// These overloads sit in the namespace of the types they print because gtest finds PrintTo by
// argument-dependent lookup. In the anonymous namespace below they would not be found when a
// failed comparison prints a store type.
void PrintTo(const Nulo&, std::ostream* os) { *os << "NULL"; }
// The kind of datum is a scoped enum with no stream output of its own, so it is printed as its
// number; the value and the movement go through gtest's printer.
void PrintTo(const NoNumerico& n, std::ostream* os) {
    *os << "NoNumerico{" << static_cast<int>(n.dato) << ", " << testing::PrintToString(n.valor) << ", movimiento "
        << testing::PrintToString(n.movimiento) << "}";
}
}  // namespace store

namespace {

using store::NoNumerico;
using store::Nulo;
using store::Row;
using store::Value;
using Dato = NoNumerico::Dato;

// Makes the argument a 64-bit integer before it becomes a Value, where a literal such as 10.0 goes
// in as a double. The tests use it wherever an integer quantity or id is meant.
Value entero(std::int64_t n) { return n; }

// ---- The new stock of a stock entry ----------------------------------------

TEST(StockTrasMovimiento, StockBeforePlusEntryMinusExit) {
    // The expected result is either the new stock or the NoNumerico naming the datum that was
    // refused and the value it held.
    struct Caso {
        const char* caso;
        Value stock, entrada, salida, precio;
        store::Calculado<double> esperado;
    };
    // Text is read as a number with surrounding blanks, a sign or an exponent allowed: 10 + " 7 "
    // - "1e1" gives 7. An empty or null stock counts as 0, but an exit of one blank is refused.
    // The price never changes the result, yet a bad one still prevents it. The result may be
    // negative, as 10 - 25 = -15, but not infinite: 1e308 + 1e308 overflows and is reported as
    // StockNuevo.
    const Caso casos[] = {
        {"Entrada", 10.0, "5", entero(0), "0.4", 15.0},
        {"EntradaYSalida", 10.0, "2", "1", "0.5", 11.0},
        {"CamposVacios", 10.0, entero(0), entero(0), entero(0), 10.0},
        {"BlancosSignoYExponente", 10.0, " 7 ", "1e1", "+0.25", 7.0},
        {"SalidaMayorQueElStock", 10.0, entero(0), "25", "0.5", -15.0},
        {"EntradaNegativa", 10.0, "-2.5", entero(0), "1", 7.5},
        {"StockVacio", "", "5", entero(0), entero(0), 5.0},
        {"StockNulo", Nulo{}, "5", entero(0), entero(0), 5.0},
        {"StockEnteroYDeTextoNumerico", " 3 ", entero(2), entero(0), entero(0), 5.0},
        {"EntradaConComa", 10.0, "2,5", entero(0), entero(0), NoNumerico{Dato::Entrada, "2,5"}},
        {"EntradaInfinitaEnTexto", 10.0, "1e999", entero(0), entero(0), NoNumerico{Dato::Entrada, "1e999"}},
        {"SalidaSoloBlancos", 10.0, entero(0), " ", entero(0), NoNumerico{Dato::Salida, " "}},
        {"PrecioConComa", 10.0, "1", entero(0), "2,5", NoNumerico{Dato::Precio, "2,5"}},
        // The fields are checked before the stored stock.
        {"EntradaYStockMalos", "diez", "x", entero(0), entero(0), NoNumerico{Dato::Entrada, "x"}},
        {"StockDeTexto", "diez", "1", entero(0), entero(0), NoNumerico{Dato::Stock, "diez"}},
        {"StockNuevoInfinito", 1e308, "1e308", entero(0), entero(0),
         NoNumerico{Dato::StockNuevo, std::numeric_limits<double>::infinity()}},
    };
    // The case name is added to the message because all rows share this one assertion, and the
    // loop goes on after a failure.
    for (const Caso& c : casos)
        EXPECT_EQ(store::stock_tras_movimiento(c.stock, c.entrada, c.salida, c.precio), c.esperado) << c.caso;
}

// ---- The history's totals --------------------------------------------------

// A movement as stored: id, article 1, stock before, entry, exit, price, date.
Row mov(std::int64_t id, Value antes, Value entrada, Value salida, Value precio) {
    // Article and date are the same in every row, so the history cases differ only in the id and
    // the four values passed.
    return {id, entero(1), std::move(antes), std::move(entrada), std::move(salida), std::move(precio), "02-12-24"};
}

// Flattens the totals so that one comparison covers all nine. The order here is the order of the
// numbers in each expected vector below; changing one without the other misaligns every case. The
// doubles are compared exactly, without tolerance.
std::vector<double> nueve(const store::Totales& t) {
    return {t.stock_inicial,    t.entradas_totales,     t.salidas_totales,
            t.stock_actual,     t.stock_total_entradas, t.importe_stock_inicial,
            t.importe_entradas, t.importe_salidas,      t.importe_total_entradas};
}

// One history: the movements fed in, what each call should answer, and the final outcome.
struct CasoHistorial {
    // Also becomes the test's name through the generator at the end of the instantiation, so gtest
    // needs it unique and made only of letters, digits and underscores.
    const char* caso;
    // Order matters: the first movement gives the initial stock and the first counted one gives
    // its price.
    std::vector<Row> movimientos;
    // One flag for each movement, in the same order.
    std::vector<bool> listados;
    // The nine totals, or why there are none.
    std::variant<std::vector<double>, store::SinHistorial, NoNumerico> esperado;
};
// Without this, gtest would describe the parameter by dumping its bytes.
void PrintTo(const CasoHistorial& c, std::ostream* os) { *os << c.caso; }

class Historial : public testing::TestWithParam<CasoHistorial> {};

// A movement's bad value does not show in the answer of anadir, which only says whether to list
// it; it comes out of totales once all the movements are in.
TEST_P(Historial, ListsMovementsAndComputesTheNineTotals) {
    const CasoHistorial& c = GetParam();
    // The calculation accumulates across calls, so each case starts with a new one.
    store::CalculoHistorial calculo;
    std::vector<bool> listados;
    for (const Row& m : c.movimientos) listados.push_back(calculo.anadir(m));
    EXPECT_EQ(listados, c.listados);
    const auto totales = calculo.totales();
    // The result is rewrapped in the variant type of the expected value, with the totals
    // flattened. The comparison then checks both which outcome it is and its contents, and an
    // unexpected outcome fails with a message instead of throwing.
    if (auto* t = std::get_if<store::Totales>(&totales))
        EXPECT_EQ(decltype(c.esperado)(nueve(*t)), c.esperado);
    else if (auto* s = std::get_if<store::SinHistorial>(&totales))
        EXPECT_EQ(decltype(c.esperado)(*s), c.esperado);
    else
        EXPECT_EQ(decltype(c.esperado)(std::get<NoNumerico>(totales)), c.esperado);
}

// In the worked example the entries are 5 + 10 + 2 = 17 and the exits 3 + 1 = 4, so the stock is
// 10 + 17 - 4 = 23, and 27 without the exits. The initial stock is worth 10 * 0.4 = 4. All entries
// are worth 2 + 4.5 + 1 = 7.5, and the value of the entries is that less the initial 4, hence 3.5;
// it turns negative when the initial stock is worth more. The exits are worth 1.5 + 0.5 = 2.
INSTANTIATE_TEST_SUITE_P(
    Casos, Historial,
    testing::Values(
        // The worked example: movements 1, 2, 4 and 6 of Agua mineral.
        CasoHistorial{"EjemploCompleto",
                      {mov(1, 10.0, 5.0, 0.0, 0.4), mov(2, 15.0, 0.0, 3.0, 0.5), mov(4, 12.0, 10.0, 0.0, 0.45),
                       mov(6, 22.0, 2.0, 1.0, 0.5)},
                      {true, true, true, true},
                      std::vector<double>{10.0, 17.0, 4.0, 23.0, 27.0, 4.0, 3.5, 2.0, 7.5}},
        // The value of the initial stock is not rounded; the value of the entries is.
        CasoHistorial{"ValorInicialSinRedondear",
                      {mov(1, 3.0, 1.0, 0.0, 0.1)},
                      {true},
                      std::vector<double>{3.0, 1.0, 0.0, 4.0, 4.0, 3.0 * 0.1, -0.2, 0.0, 0.1}},
        // An exact tie goes to the even digit; the doubles nearest 0.0025 and
        // 0.1235 lie above and below theirs.
        CasoHistorial{"EmpateAPar",
                      {mov(1, 0.0, 1.0, 0.0, 0.0625), mov(2, 1.0, 0.0, 1.0, 0.0625)},
                      {true, true},
                      std::vector<double>{0.0, 1.0, 1.0, 0.0, 1.0, 0.0, 0.062, 0.062, 0.062}},
        CasoHistorial{"PorEncimaDelEmpate",
                      {mov(1, 0.0, 1.0, 0.0, 0.0025)},
                      {true},
                      std::vector<double>{0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.003, 0.0, 0.003}},
        CasoHistorial{"PorDebajoDelEmpate",
                      {mov(1, 0.0, 1.0, 0.0, 0.1235)},
                      {true},
                      std::vector<double>{0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.123, 0.0, 0.123}},
        // A first movement without entry or exit is listed and gives the
        // initial stock; the first counted one, an exit, prices it.
        CasoHistorial{"PrimeroSinCantidadesYSalidaValoraElStock",
                      {mov(1, 10.0, 0.0, 0.0, 9.0), mov(2, 10.0, 0.0, 2.0, 0.5)},
                      {true, true},
                      std::vector<double>{10.0, 0.0, 2.0, 8.0, 10.0, 5.0, -5.0, 1.0, 0.0}},
        CasoHistorial{"PrecioCeroVacioONulo",
                      {mov(1, 5.0, 2.0, 0.0, 0.0), mov(2, 7.0, 1.0, 0.0, ""), mov(3, 8.0, 1.0, 0.0, Nulo{})},
                      {true, true, true},
                      std::vector<double>{5.0, 4.0, 0.0, 9.0, 9.0, 0.0, 0.0, 0.0, 0.0}},
        // Neither stock before nor entry: not listed, not counted.
        CasoHistorial{"SinStockNiEntradaNoSeLista",
                      {mov(1, 10.0, 2.0, 0.0, 1.0), mov(2, 0.0, Nulo{}, 1.0, 1.0), mov(3, "", Nulo{}, 1.0, 1.0)},
                      {true, false, false},
                      std::vector<double>{10.0, 2.0, 0.0, 12.0, 12.0, 10.0, -8.0, 0.0, 2.0}},
        // A missing entry or exit is not zero: counted, as 0.
        CasoHistorial{"SalidaNulaCuenta",
                      {mov(1, 4.0, 0.0, Nulo{}, 2.0)},
                      {true},
                      std::vector<double>{4.0, 0.0, 0.0, 4.0, 4.0, 8.0, -8.0, 0.0, 0.0}},
        CasoHistorial{"SinMovimientos", {}, {}, store::SinHistorial::SinMovimientos},
        CasoHistorial{"NingunoContado",
                      {mov(1, 10.0, 0.0, 0.0, 0.5), mov(2, 10.0, 0.0, 0.0, 0.5)},
                      {true, true},
                      store::SinHistorial::NingunoContado},
        CasoHistorial{"PrecioConComa",
                      {mov(1, 10.0, 1.0, 0.0, 0.5), mov(2, 11.0, 1.0, 0.0, "2,5")},
                      {true, true},
                      NoNumerico{Dato::Precio, "2,5", entero(2)}},
        CasoHistorial{
            "EntradaDeTexto", {mov(1, 10.0, "x", 0.0, 0.5)}, {true}, NoNumerico{Dato::Entrada, "x", entero(1)}},
        CasoHistorial{"SalidaDeTexto", {mov(1, 10.0, 1.0, "y", 0.5)}, {true}, NoNumerico{Dato::Salida, "y", entero(1)}},
        // A value of a counted movement is reported before the initial stock.
        CasoHistorial{
            "StockAnteriorVacio", {mov(1, "", 1.0, 0.0, 0.5)}, {true}, NoNumerico{Dato::StockAnterior, "", entero(1)}},
        CasoHistorial{"PrimeroMaloAntesQueStockAnterior",
                      {mov(1, "", 1.0, 0.0, 0.5), mov(2, 1.0, "x", 0.0, 0.5)},
                      {true, true},
                      NoNumerico{Dato::Entrada, "x", entero(2)}}),
    [](const testing::TestParamInfo<CasoHistorial>& info) { return std::string(info.param.caso); });

// ---- The monthly report ----------------------------------------------------

TEST(MesDe, ReadsTheFourthAndFifthCharacters) {
    struct Caso {
        Value fecha;
        std::optional<int> mes;
    };
    // The two characters are read as a signed number, blanks allowed, with no check that it is a
    // real month: "01-13-25" gives 13, and "1-3-24" gives -2 because the fourth and fifth
    // characters are "-2". Both must exist, so "0123" has no month although its fourth is a digit.
    // A date that is not text has none either.
    const Caso casos[] = {
        {"07-03-24", 3},
        {"14-12-24", 12},
        {"01-1 -25", 1},
        {"01-+1-25", 1},
        {"01-13-25", 13},
        {"1-3-24", -2},
        {"01-ab-24", std::nullopt},
        {"0123", std::nullopt},
        {"", std::nullopt},
        {entero(70324), std::nullopt},
        {Nulo{}, std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(store::mes_de(c.fecha), c.mes) << testing::PrintToString(c.fecha);
}

// Stock before and price are fixed because the expected steps and sums below depend only on the
// quantities and the date.
Row con_fecha(std::int64_t id, Value entrada, Value salida, const char* fecha) {
    return {id, entero(1), 10.0, std::move(entrada), std::move(salida), 0.1, fecha};
}

TEST(Informe, ShowsTheTickedMonthsOfEveryYearAndSumsThem) {
    using Paso = store::CalculoInforme::Paso;
    // January appears in two different years, to show that the year is not looked at.
    const std::vector<Row> movimientos = {con_fecha(1, 50.0, 3.0, "02-01-24"), con_fecha(2, 100.0, 7.0, "15-02-24"),
                                          con_fecha(3, 5.0, 2.0, "03-01-25")};
    struct Caso {
        const char* caso;
        // The ticked months, in no particular order: one case passes 2 before 1.
        std::vector<int> meses;
        std::vector<Paso> pasos;
        std::optional<std::pair<Value, Value>> sumas;
    };
    // January sums 50 + 5 = 55 in and 3 + 2 = 5 out; February adds 100 and 7, giving 155 and 12.
    // With nothing ticked the sums stay at the integer 0 they start from, not 0.0.
    const Caso casos[] = {
        {"Enero", {1}, {Paso::Mostrar, Paso::Omitir, Paso::Mostrar}, std::pair<Value, Value>{55.0, 5.0}},
        {"Ninguno", {}, {Paso::Omitir, Paso::Omitir, Paso::Omitir}, std::pair<Value, Value>{entero(0), entero(0)}},
        {"EneroYFebrero", {2, 1}, {Paso::Mostrar, Paso::Mostrar, Paso::Mostrar}, std::pair<Value, Value>{155.0, 12.0}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        // The months are fixed at construction and the sums build up inside, so each case needs
        // its own report.
        store::CalculoInforme informe(c.meses);
        std::vector<Paso> pasos;
        for (const Row& m : movimientos) pasos.push_back(informe.anadir(m));
        EXPECT_EQ(pasos, c.pasos);
        EXPECT_EQ(informe.sumas(), c.sumas);
    }
}

TEST(Informe, IntegerQuantitiesSumAsIntegers) {
    store::CalculoInforme informe({1});
    (void)informe.anadir(con_fecha(1, entero(2), entero(1), "02-01-24"));
    (void)informe.anadir(con_fecha(2, entero(3), entero(0), "03-01-24"));
    // Reading the sums does not close the report; another movement is added after this.
    EXPECT_EQ(informe.sumas(), (std::pair<Value, Value>{entero(5), entero(1)}));
    (void)informe.anadir(con_fecha(3, 0.5, entero(0), "04-01-24"));
    // Each sum changes type on its own: 5 + 0.5 makes the entries a double, while the exits have
    // only met integers and stay the integer 1.
    EXPECT_EQ(informe.sumas(), (std::pair<Value, Value>{5.5, entero(1)}));
}

// Each case puts one bad movement between two good January ones, to see the stop itself and what
// remains after it.
TEST(Informe, AValueThatIsNoNumberStopsTheReport) {
    using Paso = store::CalculoInforme::Paso;
    struct Caso {
        const char* caso;
        Row malo;
        Paso paso;
    };
    // The month is read before the quantities. If it is readable and ticked, the row is still
    // shown before stopping; if it is not, the row is not shown, and the "x" in the last case is
    // never reached. A null exit stops the report here, whereas the history counts it as 0.
    const Caso casos[] = {
        {"EntradaDeTexto", con_fecha(2, "x", 0.0, "20-01-24"), Paso::MostrarYParar},
        {"SalidaNula", con_fecha(2, 1.0, Nulo{}, "20-01-24"), Paso::MostrarYParar},
        {"FechaSinMes", con_fecha(2, 1.0, 0.0, "20-xx-24"), Paso::Parar},
        // Not ticked, but its month cannot be read: it stops the report too.
        {"FechaSinMesDeOtroMes", con_fecha(2, "x", 0.0, "2002"), Paso::Parar},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        store::CalculoInforme informe({1});
        EXPECT_EQ(informe.anadir(con_fecha(1, 1.0, 0.0, "02-01-24")), Paso::Mostrar);
        EXPECT_EQ(informe.anadir(c.malo), c.paso);
        // The stop is permanent: this movement is good and its month is ticked, yet it is refused.
        EXPECT_EQ(informe.anadir(con_fecha(3, 1.0, 0.0, "03-01-24")), Paso::Parar);
        // A stopped report gives no sums at all, not the partial 1 from the first movement.
        EXPECT_EQ(informe.sumas(), std::nullopt);
    }
}

// The article supplies the two names and the unit, placed among the movement's own fields. Stock
// and date differ between the two rows, which shows that the movement's are used: 153 rather than
// 12, and "03-01-25" rather than "01-01-24".
TEST(FilaMovimiento, JoinsTheMovementAndTheArticleInTableOrder) {
    const Row articulo = {entero(2), "Ferretería", "Tornillo", 12.0, "Ud", 0.1, "01-01-24", ""};
    const Row movimiento = {entero(3), entero(2), 153.0, 5.0, 2.0, 0.1, "03-01-25"};
    EXPECT_EQ(store::fila_movimiento(articulo, movimiento),
              (Row{entero(3), entero(2), "Ferretería", "Tornillo", 153.0, "Ud", 5.0, 2.0, 0.1, "03-01-25"}));
}

}  // namespace
