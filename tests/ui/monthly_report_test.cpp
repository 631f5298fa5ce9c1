/*
 * Drives the monthly report window by mouse and keyboard over a small stock, then reads back table
 * cells, total boxes, messages and the exported file. The fixture stores two articles and four
 * movements before it opens the window, so expected ids and sums rest on that order of inserts. A
 * report goes from the held search text to one article, then through the ticked months to rows and
 * sums. Two parameterised suites vary the months and the search text; the other tests cover
 * repeated searches, export and the search text shared between windows.
 */
#include "tests/support/gui_fixture.h"

#include "store/csv_exchange.h"
#include "store/stock_db.h"
#include "ui/monthly_report.h"
#include "ui/search_edit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <filesystem>

namespace {

using test_support::GuiTest;
namespace fs = std::filesystem;

const std::string GUARDADO = "Datos guardados correctamente";
// Object names of the month check boxes in calendar order; the index also selects the caption and
// the grid place expected of each box.
const QStringList MESES = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                           "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// Article 1 "Tornillo largo" (stock 99) and article 2 "Tornillo" (stock 12);
// the movements 1 to 4 belong to article 2.
class MonthlyReportTest : public GuiTest {
protected:
    // The search text is set before the click on INFORMES because a test expects the window to
    // open with it in the field. Movements 1, 3 and 4 fall in January, but 3 in another year, so
    // one month spans two years and dates do not follow ids. A fatal failure here keeps the test
    // body from running.
    void SetUp() override {
        GuiTest::SetUp();
        articulo("Ferretería", "Tornillo largo", "99");
        articulo("Ferretería", "Tornillo", "12");
        movimiento(2, "10", "50", "0", "02-01-24");
        movimiento(2, "60", "100", "7", "15-02-24");
        movimiento(2, "153", "5", "2", "03-01-25");
        movimiento(2, "156", "0", "3", "10-01-24");
        app->retenidos().nombre_art_buscar.fijar("Tornillo");
        hijo<QToolButton>(app.get(), "boton_INFORMES")->click();
        ventana = ventana_titulada("Informes de entradas y salidas de articulos");
        ASSERT_NE(ventana, nullptr);
        tablain = hijo<QTableView>(ventana, "tablain");
    }

    // A failed ASSERT_EQ leaves only this helper: the caller goes on, with the test already marked
    // as failed.
    static void articulo(const std::string& familia, const std::string& nombre, const std::string& stock) {
        ASSERT_EQ(store::insertar_datos_art({familia, nombre, stock, std::string("Ud"), std::string("0.1"),
                                             std::string("01-01-24"), std::string()}),
                  GUARDADO);
    }
    static void movimiento(std::int64_t articulo, const std::string& cantidad, const std::string& entrada,
                           const std::string& salida, const std::string& fecha) {
        guardar_movimiento({articulo, cantidad, entrada, salida, std::string("0.1"), fecha});
    }

    // Each click toggles its box, so naming a ticked month again unticks it, and months from
    // earlier calls stay ticked.
    void marcar(const QStringList& meses) {
        for (const QString& m : meses)
            QTest::mouseClick(hijo<QCheckBox>(ventana, m.toUtf8().constData()), Qt::LeftButton);
    }
    void pulsar(const QString& texto) { QTest::mouseClick(boton(ventana, texto), Qt::LeftButton); }
    QString caja(const char* nombre) const { return hijo<QTextEdit>(ventana, nombre)->toPlainText(); }
    QString celda(int fila, int columna) const { return tablain->model()->index(fila, columna).data().toString(); }
    QStringList ids() const {
        QStringList v;
        for (int r = 0; r < tablain->model()->rowCount(); ++r) v << celda(r, 0);
        return v;
    }
    // Entries, exits and current stock as the three boxes show them.
    QStringList totales() const {
        return {caja("box_entradas_total"), caja("box_salidas_total"), caja("box_cantidad_total")};
    }

    QWidget* ventana = nullptr;
    QTableView* tablain = nullptr;
};

TEST_F(MonthlyReportTest, OpensEmptyWithTheHeldSearchTextFocused) {
    auto* campo = hijo<QLineEdit>(ventana, "box_buscar");
    EXPECT_EQ(campo->text(), "Tornillo");
    EXPECT_EQ(ventana->focusWidget(), campo);
    EXPECT_EQ(totales(), QStringList({"", "", ""}));
    EXPECT_EQ(tablain->model()->rowCount(), 0);
    EXPECT_EQ(tablain->model()->columnCount(), 10);
    const QStringList textos = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    // Placed in the months box below its caption, in rows of three.
    auto* grupo = hijo<QWidget>(ventana, "grupo_meses");
    const QPoint interior = grupo->contentsRect().topLeft();
    EXPECT_GT(interior.y(), grupo->fontMetrics().height() / 2);
    for (int i = 0; i < 12; ++i) {
        auto* c = hijo<QCheckBox>(ventana, MESES[i].toUtf8().constData());
        EXPECT_EQ(c->text(), textos[i]);
        EXPECT_FALSE(c->isChecked());
        // Boxes run across first, then down: abril (i = 3) lies at 10, 45 from the contents corner
        // and diciembre (i = 11) at 210, 115.
        EXPECT_EQ(c->mapTo(grupo, QPoint(0, 0)), interior + QPoint(10 + 100 * (i % 3), 10 + 35 * (i / 3)))
            << c->text().toStdString();
        EXPECT_FALSE(c->font().bold());
    }
}

struct CasoMeses {
    const char* nombre;
    QStringList marcados;
    QStringList ids;
    QStringList totales;  // entries, exits, current stock
};
void PrintTo(const CasoMeses& caso, std::ostream* os) { *os << caso.nombre; }

class MonthFilterTest : public MonthlyReportTest, public ::testing::WithParamInterface<CasoMeses> {};

TEST_P(MonthFilterTest, ListsTheTickedMonthsOfEveryYearAndSumsThem) {
    marcar(GetParam().marcados);
    pulsar("BUSCAR");
    EXPECT_EQ(ids(), GetParam().ids);
    EXPECT_EQ(totales(), GetParam().totales);
}

// January takes movements 1, 3 and 4: entries 50 + 5 + 0 = 55.0, exits 0 + 2 + 3 = 5.0. February
// adds 100 and 7, giving 155.0 and 12.0, and ticking the months in reverse still lists rows by id.
// Without rows the sums read 0 with no decimal. The third total is the article's own stock, not a
// sum, so it appears even when no month is ticked.
INSTANTIATE_TEST_SUITE_P(
    Months, MonthFilterTest,
    ::testing::Values(CasoMeses{"JanuaryOfTwoYears", {"enero"}, {"1", "3", "4"}, {"55.0", "5.0", "12.0"}},
                      CasoMeses{"NoMonth", {}, {}, {"0", "0", "12.0"}},
                      CasoMeses{"February", {"febrero"}, {"2"}, {"100.0", "7.0", "12.0"}},
                      CasoMeses{
                          "JanuaryAndFebruary", {"febrero", "enero"}, {"1", "2", "3", "4"}, {"155.0", "12.0", "12.0"}},
                      CasoMeses{"MonthsWithoutMovements", {"marzo", "diciembre"}, {}, {"0", "0", "12.0"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(MonthlyReportTest, RowsJoinMovementAndArticleAndStripeByMovementId) {
    marcar({"enero"});
    pulsar("BUSCAR");
    ASSERT_EQ(ids(), QStringList({"1", "3", "4"}));
    QStringList fila;
    for (int c = 0; c < 10; ++c) fila << celda(1, c);
    EXPECT_EQ(fila, QStringList({"3", "2", "Ferretería", "Tornillo", "153.0", "Ud", "5.0", "2.0", "0.1", "03-01-25"}));
    // Movement 4 is the third row shown: the stripe follows the id, not the position.
    for (int r = 0; r < 3; ++r) {
        QVariant fondo = tablain->model()->index(r, 0).data(Qt::BackgroundRole);
        QVariant texto = tablain->model()->index(r, 0).data(Qt::ForegroundRole);
        // If colours alternated by position, rows 0 and 2 would look alike; here movement 1 is
        // plain and movement 4 is grey.
        if (r == 2) {
            EXPECT_EQ(fondo.value<QColor>(), estilo::GRIS);
            EXPECT_EQ(texto.value<QColor>(), estilo::BLANCO);
        } else {
            EXPECT_FALSE(fondo.isValid()) << r;
        }
    }
    EXPECT_EQ(tablain->model()->headerData(0, Qt::Horizontal).toString(), "Nº");
    EXPECT_EQ(tablain->columnWidth(3), 250);
}

TEST_F(MonthlyReportTest, MonthsAreReadOnlyWhenSearching) {
    marcar({"enero"});
    pulsar("BUSCAR");
    pulsar("BUSCAR");
    EXPECT_EQ(ids(), QStringList({"1", "3", "4"}));

    // Enero stays ticked, so the next search covers both months; until BUSCAR is pressed, the
    // table and boxes keep the January result.
    marcar({"febrero"});
    EXPECT_EQ(ids(), QStringList({"1", "3", "4"}));
    EXPECT_EQ(totales(), QStringList({"55.0", "5.0", "12.0"}));

    pulsar("BUSCAR");
    EXPECT_EQ(ids(), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(totales(), QStringList({"155.0", "12.0", "12.0"}));
}

TEST_F(MonthlyReportTest, QuantityThatIsNoNumberStopsTheSums) {
    marcar({"enero"});
    pulsar("BUSCAR");
    ASSERT_EQ(totales(), QStringList({"55.0", "5.0", "12.0"}));
    // Movement 6 is valid and comes after the bad one: had the report skipped 5 and gone on, 6
    // would be listed and entries would read 56.0.
    movimiento(2, "156", "x", "0", "20-01-24");  // 5
    movimiento(2, "156", "1", "0", "21-01-24");  // 6

    pulsar("BUSCAR");

    // The row that cannot be summed is shown; the report stops there.
    EXPECT_EQ(ids(), QStringList({"1", "3", "4", "5"}));
    EXPECT_EQ(totales(), QStringList({"55.0", "5.0", "12.0"}));
}

// The stock tells which article was chosen, 12.0 for article 2 and 99.0 for article 1; filas is
// its number of January movements.
struct CasoArticulo {
    const char* nombre;
    const char* busqueda;
    QString stock;
    int filas;
};
void PrintTo(const CasoArticulo& caso, std::ostream* os) { *os << caso.nombre; }

class ReportedArticleTest : public MonthlyReportTest, public ::testing::WithParamInterface<CasoArticulo> {};

TEST_P(ReportedArticleTest, ExactNameWinsElseLowestId) {
    app->retenidos().nombre_art_buscar.fijar(GetParam().busqueda);
    marcar({"enero"});
    pulsar("BUSCAR");
    EXPECT_EQ(caja("box_cantidad_total"), GetParam().stock);
    EXPECT_EQ(tablain->model()->rowCount(), GetParam().filas);
}

// Both names start with Tornillo, yet the exact match gives article 2 although article 1 has the
// lower id. Torn and tornillo equal neither name, so article 1 is taken, which has no movements
// and thus no rows. The lower case search shows that the prefix match ignores case while the exact
// match does not.
INSTANTIATE_TEST_SUITE_P(Searches, ReportedArticleTest,
                         ::testing::Values(CasoArticulo{"ExactName", "Tornillo", "12.0", 3},
                                           CasoArticulo{"Prefix", "Torn", "99.0", 0},
                                           CasoArticulo{"LowerCasePrefix", "tornillo", "99.0", 0},
                                           CasoArticulo{"EmptyMatchesAll", "", "99.0", 0}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(MonthlyReportTest, NoMatchChangesNothing) {
    marcar({"enero"});
    pulsar("BUSCAR");
    QTest::keyClicks(hijo<QLineEdit>(ventana, "box_buscar"), "zzz");
    // With febrero ticked as well, a search that still ran for the old article would add movement
    // 2 and change the sums.
    marcar({"febrero"});

    pulsar("BUSCAR");

    EXPECT_EQ(ids(), QStringList({"1", "3", "4"}));
    EXPECT_EQ(totales(), QStringList({"55.0", "5.0", "12.0"}));
}

TEST_F(MonthlyReportTest, ExportWritesAllMonthsAndRefreshesTheStock) {
    movimiento(1, "99", "5", "0", "07-03-24");
    movimiento(1, "104", "0", "3", "09-05-24");
    test_support::write_file(store::ARCHIVO_MOVIMIENTOS, "anterior\r\n");
    app->retenidos().nombre_art_buscar.fijar("Tornillo largo");
    // A stale text in the box makes the refresh visible: the export must replace it with the
    // stock.
    estilo::escribir(hijo<QTextEdit>(ventana, "box_cantidad_total"), "tecleado");
    const QString antes = info();
    marcar({"marzo"});

    pulsar("EXPORTAR (Excel)");

    // These are movements 5 and 6, after the four from SetUp, and May is included though only
    // marzo is ticked. The old content is replaced, there is no header line, and the family, name
    // and unit shown in the table are left out.
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_MOVIMIENTOS),
              "5,1,99.0,5.0,0.0,0.1,07-03-24\r\n6,1,104.0,0.0,3.0,0.1,09-05-24\r\n");
    EXPECT_EQ(caja("box_cantidad_total"), "99.0");
    EXPECT_EQ(tablain->model()->rowCount(), 0);
    EXPECT_EQ(info(), antes);
}

TEST_F(MonthlyReportTest, ExportWithoutMatchLeavesTheFileUntouched) {
    test_support::write_file(store::ARCHIVO_MOVIMIENTOS, "anterior\r\n");
    app->retenidos().nombre_art_buscar.fijar("zzz");
    // The article lookup has to fail before the file is opened for writing, or the old content
    // would be lost.
    pulsar("EXPORTAR (Excel)");
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_MOVIMIENTOS), "anterior\r\n");
    EXPECT_EQ(caja("box_cantidad_total"), "");
}

TEST_F(MonthlyReportTest, FailedExportSaysSo) {
    // A directory where the file should be: the export cannot write it.
    fs::create_directory(store::ARCHIVO_MOVIMIENTOS);
    // The held text still names an article, so the export gets past the lookup and fails at the
    // write.
    pulsar("EXPORTAR (Excel)");
    EXPECT_TRUE(info().startsWith("No se ha podido exportar: ")) << info().toStdString();
}

TEST_F(MonthlyReportTest, SearchFieldIsSharedWithTheSearchAndEditWindow) {
    auto* campo = hijo<QLineEdit>(ventana, "box_buscar");
    QWidget* busqueda = app->buscar();
    ASSERT_NE(busqueda, nullptr);
    auto* campo_busqueda = hijo<QLineEdit>(busqueda, "box_buscar");
    auto* otro_campo = hijo<QLineEdit>(app->informes(), "box_buscar");
    EXPECT_EQ(otro_campo->text(), "Tornillo");

    // keyClicks adds to the text already there, so each field is cleared before typing. Typing
    // first in the report and then in the search window checks that the link works both ways.
    campo->clear();
    QTest::keyClicks(campo, "Tuerca");
    EXPECT_EQ(app->retenidos().nombre_art_buscar.valor(), "Tuerca");
    EXPECT_EQ(campo_busqueda->text(), "Tuerca");
    EXPECT_EQ(otro_campo->text(), "Tuerca");

    campo_busqueda->clear();
    QTest::keyClicks(campo_busqueda, "Torn");
    EXPECT_EQ(campo->text(), "Torn");
    EXPECT_EQ(otro_campo->text(), "Torn");
}

}  // namespace
