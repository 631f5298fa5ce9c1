/*
 * These tests drive the shop's main window the way a user does, with clicks, keys and the wheel,
 * and compare what its article table shows with what a direct query on the database returns.
 * Helpers in the fixture write articles behind the window's back, and a refresh or a restarted
 * window then brings them into the table. The model reads and counts its rows in the background,
 * so helpers wait for pending reads before they look at a row. The later tests use tables too
 * large for one page and check that paging, sorting and refreshing give the same rows as a full
 * reload. The last test runs the real event loop and closes the window.
 */
#include "tests/support/engines.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/query.h"

#include "store/stock_db.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using test_support::consulta;
using test_support::ejecutar;
using test_support::GuiTest;

class MainWindowTest : public GuiTest {
protected:
    // Articles with the given families, ids 1, 2, … in order.
    void articulos(std::initializer_list<const char*> familias) {
        // The fields go in the order family, name, quantity, unit, price, start date and end date.
        // A failed ASSERT here leaves this helper but not the test that called it, so later checks
        // in that test may fail as well.
        int n = 0;
        for (const char* f : familias) {
            std::string nombre = "art" + std::to_string(++n);
            ASSERT_EQ(store::insertar_datos_art({std::string(f), nombre, std::string("1"), std::string("Ud"),
                                                 std::string("1"), store::fecha(), std::string()}),
                      "Datos guardados correctamente");
        }
    }

    // Covers just the rows the model counts at this moment and neither fetches nor waits, so it
    // suits the tests with a handful of articles. Larger tables go through todas() or fila().
    QStringList columna(int c) const {
        QStringList valores;
        const auto& m = app->tabla().modelo();
        for (int r = 0; r < m.rowCount(); ++r) valores << m.texto(r, c);
        return valores;
    }
    QStringList ids() const { return columna(0); }

    QCheckBox* casilla(const char* nombre) { return hijo<QCheckBox>(app.get(), nombre); }
    void clic(int seccion) {
        // The header is a scroll area, so the click has to go to its viewport. The point lies 10
        // pixels inside the section's left edge, away from the border where a press would start a
        // resize.
        QHeaderView* h = app->tabla().horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(seccion) + 10, 5));
    }
    void clic_familia() { clic(1); }

    // Articles 1 to n in one transaction, named artN, their families taken
    // in turn from `familias` (any stored type).
    static void muchos(int n, const std::vector<store::Value>& familias = {std::string("Bebidas")}) {
        // The articles get a family, a name and a stock of 1.5, and the remaining columns are left
        // to their defaults. `familias` must not be empty, because its size is the divisor that
        // picks the family.
        store::Database db;
        store::Database::Transaction t(db);
        store::Statement st(db, "INSERT INTO Articulos (id, id_familia, Nombre, Stock) VALUES (?, ?, ?, 1.5)");
        for (int i = 1; i <= n; ++i) {
            // The index is the id modulo the size, so with nine families id 1 takes familias[1]
            // and id 9 takes familias[0]. The family sort test computes its expected texts with
            // the same id % 9.
            st.bind_all({std::int64_t{i}, familias[i % familias.size()], "art" + std::to_string(i)});
            st.step();
            // SQLite needs a statement reset before new values can be bound to it for the next
            // article.
            st.reset();
        }
        t.commit();
    }
    // The first column of a query, as the table shows ids.
    static QStringList ids_bd(const char* sql) {
        QStringList ids;
        for (const store::Row& fila : consulta(sql)) ids << QString::fromStdString(store::texto_valor(fila[0]));
        return ids;
    }
    // Each row as "id name", with " gris" when it carries the gray style; the
    // rows past the first page counted first, and the row's page read.
    QString fila(int r) const {
        // The order matters: the first wait settles the row count, the discarded read asks for the
        // row's page, and the second wait lets that page arrive before text and color are taken.
        // These are EXPECTs because an ASSERT cannot be used in a function that returns a value.
        const auto& m = app->tabla().modelo();
        EXPECT_TRUE(test_support::lecturas_hechas());
        (void)m.texto(r, 0);
        EXPECT_TRUE(test_support::lecturas_hechas());
        bool gris = m.data(m.index(r, 2), Qt::BackgroundRole).isValid();
        return m.texto(r, 0) + " " + m.texto(r, 2) + (gris ? " gris" : "");
    }
    QStringList filas_en(const std::vector<int>& posiciones) const {
        QStringList filas;
        for (int r : posiciones) filas << fila(r);
        return filas;
    }
    QStringList todas() {
        // Fetching goes on until the model has no more to offer, with a wait after each request
        // since the rows come later. After the loop rowCount() is the full count, and reading from
        // row 0 down passes through all the pages in order.
        auto& m = app->tabla().modelo();
        while (m.canFetchMore({})) {
            m.fetchMore({});
            EXPECT_TRUE(test_support::lecturas_hechas());
        }
        std::vector<int> posiciones(m.rowCount());
        std::iota(posiciones.begin(), posiciones.end(), 0);
        return filas_en(posiciones);
    }
    // What a full reload shows for these ids, in this order.
    static QStringList esperadas(const QStringList& ids) {
        QStringList filas;
        // Works only for articles named after their id, as articulos() and muchos() name them: id
        // 4 gives "4 art4 gris" and id 5 gives "5 art5".
        for (const QString& id : ids) filas << id + " art" + id + (id.toLongLong() % 2 == 0 ? " gris" : "");
        return filas;
    }
    // The rows in the table's viewport, top to bottom.
    QStringList visibles() const {
        EXPECT_TRUE(test_support::lecturas_hechas());
        const int alto = app->tabla().viewport()->height();
        std::vector<int> posiciones;
        // rowAt() gives -1 where there is no row, so an empty table yields an empty list. The rows
        // must reach the bottom edge of the viewport, since the lower limit is also read with
        // rowAt().
        for (int r = app->tabla().rowAt(0); r >= 0 && r <= app->tabla().rowAt(alto - 1); ++r) posiciones.push_back(r);
        return filas_en(posiciones);
    }
};

TEST_F(MainWindowTest, WindowTitleAndWelcome) {
    // The space at the end belongs to the text, and the welcome and the title label carry it too.
    EXPECT_EQ(app->windowTitle(), "Tarvello 1.6.02 ");
    EXPECT_EQ(info(),
              "Bienvenido a Tarvello 1.6.02 \nPara soporte o reporte de fallos, visitar: www.tarvello.example o usar "
              "el botón de Soporte. Gracias.");
    // The label is searched by its exact text among all labels of the window, so the test does not
    // depend on its object name.
    bool titulo = false;
    for (auto* l : app->findChildren<QLabel*>()) titulo |= l->text() == "Tarvello 1.6.02 ";
    EXPECT_TRUE(titulo);
    for (const char* b :
         {"boton_FAMILIA", "boton_ARTÍCULO", "boton_BUSCAR", "boton_INFORMES", "boton_AJUSTES", "boton_SOPORTE"})
        EXPECT_FALSE(hijo<QToolButton>(app.get(), b)->icon().isNull()) << b;
}

// --bd: the window works on another file, or on a server, unchanged, and its
// welcome says which.
TEST_F(MainWindowTest, AnotherDatabaseIsNamedInTheWelcomeAndShownInTheTable) {
    for (test_support::Motor motor : {test_support::Motor::Archivo, test_support::Motor::Servidor}) {
        SCOPED_TRACE(motor == test_support::Motor::Archivo ? "file" : "server");
        test_support::BaseDePrueba base(motor);
        store::Destino otra = base.destino();
        // The file case moves to a second file in the test's own directory, while the server case
        // uses the destination that BaseDePrueba supplies.
        if (!otra.es_servidor()) {
            otra.texto = (dir.path() / "otra.db").string();
            store::fijar_destino(otra);
        }
        // The new database has no tables yet, and the article must be in it before the window is
        // restarted to read it.
        ASSERT_TRUE(store::crear_tablas());
        ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua de otra", "5", "L", "1", "05-03-25", ""}),
                  "Datos guardados correctamente");
        reiniciar();
        EXPECT_TRUE(info().endsWith("Gracias.\nBase de datos en uso: " + QString::fromStdString(otra.texto)))
            << info().toStdString();
        // The id is 1 and odd, so the row carries no " gris".
        EXPECT_EQ(todas(), QStringList({"1 Agua de otra"}));
        // The window is destroyed here because `base` goes out of scope at the end of this pass,
        // and the window should not outlive the database it works on.
        app.reset();
    }
    // With both test databases gone, a new window must leave the database line out of its welcome.
    reiniciar();
    EXPECT_FALSE(info().contains("Base de datos en uso"));
}

TEST_F(MainWindowTest, StartUpCreatesTheThreeTables) {
    auto tablas = store::Rows{};
    store::Database db;
    // SQLite adds sqlite_sequence by itself when a table uses AUTOINCREMENT, which is why four
    // names are expected for three tables. It sorts last because lowercase letters follow
    // uppercase ones in SQLite's default order.
    store::Statement st(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    QStringList nombres;
    while (st.step()) nombres << QString::fromStdString(std::get<std::string>(st.value(0)));
    EXPECT_EQ(nombres, QStringList({"Articulos", "EntSal", "Familia", "sqlite_sequence"}));
}

TEST_F(MainWindowTest, ClockShowsTimeLeftAndDateRight) {
    std::time_t t = test_support::hora_local(2024, 12, 14, 9, 5, 7);
    // The fixed clock has to be in place before the window is built. It can be removed right
    // afterwards, because the labels keep their text until the next refresh runs.
    store::fijar_reloj([t] { return t; });
    reiniciar();
    store::fijar_reloj({});
    auto* hora = hijo<QLabel>(app.get(), "lbl_hora");
    auto* fecha = hijo<QLabel>(app.get(), "lbl_fecha");
    EXPECT_EQ(hora->text(), "09:05:07");
    EXPECT_EQ(fecha->text(), "14-12-24");
    EXPECT_LT(hora->x(), fecha->x());
    EXPECT_TRUE(hijo<QLabel>(app.get(), "aviso")->text().contains("2024"));
    // The next refresh reads the system clock again.
    EXPECT_TRUE(test_support::llega_a([&] { return fecha->text(); }, QString::fromStdString(store::fecha()), 2500));
    // Only the format is checked, since the real time moves on between the refresh and the
    // comparison.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(hora->text()).hasMatch());
}

TEST_F(MainWindowTest, UnreadableArticlesGiveAnEmptyTableAndSayWhy) {
    app.reset();
    {
        store::Database db;
        // SQLite accepts a view over a table that does not exist and reports the error when the
        // view is read. The name Articulos therefore still exists while reading its rows fails.
        db.exec("DROP TABLE Articulos");
        db.exec("CREATE VIEW Articulos AS SELECT * FROM Desaparecida");
    }
    // The error is printed while the window is being built, so the capture has to surround the
    // constructor.
    testing::internal::CaptureStdout();
    app = std::make_unique<AppStore>();
    std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_NE(salida.find("Error 4:  no existe la tabla main.Desaparecida"), std::string::npos) << salida;
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
    // The welcome stays in place and the reason is added after it, so both ends of the text are
    // checked.
    EXPECT_TRUE(info().startsWith("Bienvenido a Tarvello 1.6.02 \n"));
    EXPECT_TRUE(
        info().endsWith("\nNo se han podido leer los artículos de la base de datos: no existe la tabla main.Desaparecida"));
}

TEST_F(MainWindowTest, EmptyDatabaseShowsHeadingsOnly) {
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
    QStringList encabezados;
    // These positions are the column numbers used throughout the tests, such as 1 for the family
    // and 2 for the name.
    for (int c = 0; c < 8; ++c)
        encabezados << app->tabla().modelo().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(encabezados, QStringList({"id", "FAMILIA", "NOMBRE", "CANTIDAD", "Uds", "PVP/uds", "ALTA", "BAJA"}));
}

TEST_F(MainWindowTest, NewestFirstOldestFirstAndStripingById) {
    articulos({"A", "B", "C", "D", "E"});
    reiniciar();
    EXPECT_EQ(ids(), QStringList({"5", "4", "3", "2", "1"}));

    casilla("check_presentar")->click();
    EXPECT_EQ(ids(), QStringList({"1", "2", "3", "4", "5"}));
    casilla("check_presentar")->click();
    EXPECT_EQ(ids(), QStringList({"5", "4", "3", "2", "1"}));

    // Removing id 3 leaves 5, 4, 2, 1, which puts two even ids next to each other. Both must be
    // gray, which would fail if the stripes followed the row position instead of the id.
    ASSERT_TRUE(store::borrar_articulo(std::int64_t{3}));
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    ASSERT_EQ(ids(), QStringList({"5", "4", "2", "1"}));
    const auto& m = app->tabla().modelo();
    for (int r = 0; r < m.rowCount(); ++r) {
        bool par = m.texto(r, 0).toInt() % 2 == 0;
        QVariant fondo = m.data(m.index(r, 2), Qt::BackgroundRole);
        QVariant texto = m.data(m.index(r, 2), Qt::ForegroundRole);
        // An invalid QColor stands for a cell without its own color, so odd ids are checked for
        // having none.
        EXPECT_EQ(fondo.isValid() ? fondo.value<QColor>() : QColor(), par ? QColor("#BEBEBE") : QColor()) << r;
        EXPECT_EQ(texto.isValid() ? texto.value<QColor>() : QColor(), par ? QColor(Qt::white) : QColor()) << r;
    }
}

TEST_F(MainWindowTest, NumbersTextsAndNullsAsShown) {
    // The texts "007" and "5" come back as the numbers 7 and 5.0, while "2,5" is not a number with
    // its comma and is shown as typed.
    ASSERT_TRUE(store::insertar_datos_art({std::string("007"), std::string("Agua"), std::string("5"), std::string("Ud"),
                                           std::string("2,5"), std::string("14-12-24"), std::string()}));
    {
        store::Database db;
        // The family, unit and dates are left null here and must be shown as empty text. The whole
        // number 3 must appear as "3.0" in the price column.
        db.exec("INSERT INTO Articulos (id, Nombre, Stock, PVP) VALUES (2, 'Sal', 0.1, 3)");
    }
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::AntiguosPrimero));
    const auto& m = app->tabla().modelo();
    QStringList fila1, fila2;
    for (int c = 0; c < 8; ++c) fila1 << m.texto(0, c), fila2 << m.texto(1, c);
    EXPECT_EQ(fila1, QStringList({"1", "7", "Agua", "5.0", "Ud", "2,5", "14-12-24", ""}));
    EXPECT_EQ(fila2, QStringList({"2", "", "Sal", "0.1", "", "3.0", "", ""}));
    EXPECT_EQ(m.data(m.index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

TEST_F(MainWindowTest, FamilySortComparesByCharacterCodeKeepingIdOrder) {
    // Character codes put B (66) before F (70), then lowercase b (98) and last Á (193), so
    // "bebidas" comes after "Frutas". Equal families stay in id order: the two "Bebidas" are 3 and
    // 6.
    articulos({"bebidas", "Frutas", "Bebidas", "Frutas", "Árboles", "Bebidas"});
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));

    clic_familia();  // first click after start-up: ascending
    EXPECT_EQ(columna(1), QStringList({"Bebidas", "Bebidas", "Frutas", "Frutas", "bebidas", "Árboles"}));
    EXPECT_EQ(ids(), QStringList({"3", "6", "2", "4", "1", "5"}));

    clic_familia();  // then descending, equal families in descending id
    EXPECT_EQ(ids(), QStringList({"5", "1", "4", "2", "6", "3"}));

    clic_familia();
    EXPECT_EQ(ids(), QStringList({"3", "6", "2", "4", "1", "5"}));
}

TEST_F(MainWindowTest, OrderByFamilySequence) {
    articulos({"B", "A", "C"});
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));

    casilla("check_ordenar")->click();  // ticking sorts descending
    EXPECT_EQ(columna(1), QStringList({"C", "B", "A"}));
    clic_familia();  // and arms the heading for ascending
    EXPECT_EQ(columna(1), QStringList({"A", "B", "C"}));

    // Changing the id order reloads the table by id and drops the family order, although
    // check_ordenar stays ticked.
    casilla("check_presentar")->click();
    EXPECT_EQ(ids(), QStringList({"1", "2", "3"}));
    EXPECT_TRUE(casilla("check_ordenar")->isChecked());

    casilla("check_ordenar")->click();  // unticking reloads newest first, even with oldest first ticked
    EXPECT_EQ(ids(), QStringList({"3", "2", "1"}));
    EXPECT_TRUE(casilla("check_presentar")->isChecked());

    // The armed direction did not change: the heading sorts descending now.
    clic_familia();
    EXPECT_EQ(columna(1), QStringList({"C", "B", "A"}));
}

TEST_F(MainWindowTest, OtherHeadingsDoNothing) {
    articulos({"B", "A"});
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // The clicks follow one another on the same table, so a change caused by an earlier heading
    // would also show in the later checks.
    for (int c : {0, 2, 3, 7}) {
        clic(c);
        EXPECT_EQ(ids(), QStringList({"2", "1"})) << c;
    }
}

TEST_F(MainWindowTest, TwentyRowsVisibleWithoutScrollBars) {
    app->show();
    // The viewport has its real height only once the window has been shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    QHeaderView* v = app->tabla().verticalHeader();
    int alto_filas = app->tabla().viewport()->height();
    // The integer division counts whole rows and ignores a partly visible one. The scrolling tests
    // below rely on these twenty rows when they compare the viewport with slices of 20.
    EXPECT_EQ(alto_filas / v->defaultSectionSize(), 20);
    EXPECT_EQ(app->tabla().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(MainWindowTest, TypedInfoTextIsReplacedByTheNextMessage) {
    auto* panel = hijo<QTextEdit>(app.get(), "lblinfodown");
    panel->setFocus();
    QTest::keyClicks(panel, "texto del usuario");
    EXPECT_TRUE(info().contains("texto del usuario"));
    app->mostrar_info("Mensaje");
    EXPECT_EQ(info(), "Mensaje");
}

TEST_F(MainWindowTest, HeldValuesAreSharedBetweenBoundFields) {
    // These windows own their fields and are destroyed when the test body ends, before the
    // fixture's window that holds the values they are bound to.
    QWidget ventana1, ventana2;
    auto* uno = new QLineEdit(&ventana1);
    auto* dos = new QLineEdit(&ventana2);
    vincular(uno, app->retenidos().nombre);
    vincular(dos, app->retenidos().nombre);
    QTest::keyClicks(uno, "Agua");
    EXPECT_EQ(dos->text(), "Agua");
    EXPECT_EQ(app->retenidos().nombre.valor(), "Agua");

    // A field bound later shows what was typed before.
    QWidget ventana3;
    auto* tres = new QLineEdit(&ventana3);
    vincular(tres, app->retenidos().nombre);
    EXPECT_EQ(tres->text(), "Agua");
}

TEST_F(MainWindowTest, LinksOpenTheirAddresses) {
    std::vector<std::string> abiertas;
    // The replacement records addresses instead of opening a browser. It keeps a reference to
    // `abiertas`, so it must be removed before that vector goes away.
    store::fijar_navegador([&](const std::string& url) { abiertas.push_back(url); });
    QTest::mouseClick(hijo<QLabel>(app.get(), "insignia_licencia"), Qt::LeftButton);
    QTest::mouseClick(hijo<QLabel>(app.get(), "aviso"), Qt::LeftButton);
    // A right click must open nothing, which is why three clicks are expected to give two
    // addresses.
    QTest::mouseClick(hijo<QLabel>(app.get(), "aviso"), Qt::RightButton);
    store::fijar_navegador({});
    ASSERT_EQ(abiertas.size(), 2u);
    EXPECT_EQ(QString::fromStdString(abiertas[0]), URL_LICENCIA);
    EXPECT_EQ(QString::fromStdString(abiertas[1]), "https://" + QString(store::WEB_FABRICANTE));
}

// ---- A table larger than the rows it holds in memory --------------------------

TEST_F(MainWindowTest, ScrollingCtrlEndAndHomeShowTheRowsOfAFullReload) {
    muchos(150);
    // Twelve articles go, leaving 138 with gaps, so a row's position cannot be worked out from its
    // id.
    ejecutar("DELETE FROM Articulos WHERE id BETWEEN 100 AND 110 OR id = 3");
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    const QStringList filas = esperadas(ids_bd("SELECT id FROM Articulos ORDER BY id DESC"));
    TablaArticulos* tabla = &app->tabla();
    tabla->setFocus();
    EXPECT_EQ(visibles(), filas.mid(0, 20));

    QTest::keyClick(tabla, Qt::Key_End, Qt::ControlModifier);
    // The cursor goes to the last article once the articles are counted.
    ASSERT_TRUE(test_support::lecturas_hechas());
    EXPECT_EQ(tabla->modelo().rowCount(), filas.size());
    // The last twenty of 138 rows start at position 118.
    EXPECT_EQ(visibles(), filas.mid(filas.size() - 20));
    QTest::keyClick(tabla, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(visibles(), filas.mid(0, 20));

    // The wheel, three rows a notch, past the first page of a fresh refresh;
    // the event loop runs between two events, and the rows or the count the
    // last one asked for have come, as they have for the user.
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // Thirty notches of three rows bring the top row to about 90, well past the first page but
    // short of 118, where the table would stop.
    for (int muesca = 0; muesca < 30; ++muesca) {
        ASSERT_TRUE(test_support::lecturas_hechas());
        QWheelEvent rueda(QPointF(50, 50), tabla->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tabla->viewport(), &rueda);
    }
    EXPECT_GT(tabla->rowAt(0), 64);
    // The expected slice starts at the top row the table reports, so the check does not depend on
    // the exact distance scrolled.
    EXPECT_EQ(visibles(), filas.mid(tabla->rowAt(0), 20));

    // Page by page from the top of a fresh refresh.
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // Page Down moves the current cell, so that cell has to start at the top. The wait before each
    // key lets the count arrive; otherwise the cursor would stop at the last row known so far.
    tabla->setCurrentIndex(tabla->model()->index(0, 0));
    for (int pagina = 0; pagina < 6; ++pagina) {
        ASSERT_TRUE(test_support::lecturas_hechas());
        QTest::keyClick(tabla, Qt::Key_PageDown);
    }
    EXPECT_GT(tabla->rowAt(0), 64);
    EXPECT_EQ(visibles(), filas.mid(tabla->rowAt(0), 20));
}

TEST_F(MainWindowTest, EveryPageFollowsIdOrderAcrossGapsReadInAnyOrder) {
    // More rows than the pages kept in memory, so pages are dropped and read again.
    muchos(1500);
    // There are 214 multiples of 7, 86 further ids between 600 and 700, and id 1500, so 301
    // articles go and 1199 remain. Losing 1500 also means that the highest id is not the number
    // inserted.
    ejecutar("DELETE FROM Articulos WHERE id % 7 = 0 OR id BETWEEN 600 AND 700 OR id = 1500");
    for (auto [orden, sql] :
         {std::pair{ModeloArticulos::Orden::NuevosPrimero, "SELECT id FROM Articulos ORDER BY id DESC"},
          std::pair{ModeloArticulos::Orden::AntiguosPrimero, "SELECT id FROM Articulos ORDER BY id"}}) {
        const QStringList filas = esperadas(ids_bd(sql));
        ASSERT_TRUE(app->insertar_datos_tabla(orden));
        EXPECT_EQ(todas(), filas);

        // From the bottom up, and jumping about, on fresh refreshes.
        std::vector<int> posiciones(filas.size());
        // Filling through reverse iterators gives 1198 first and 0 last.
        std::iota(posiciones.rbegin(), posiciones.rend(), 0);
        ASSERT_TRUE(app->insertar_datos_tabla(orden));
        // One fetchMore asks for the remaining rows to be counted, and fila() waits for the
        // result. The highest positions then exist although the pages before them have not been
        // read.
        app->tabla().modelo().fetchMore({});
        QStringList al_reves = filas_en(posiciones);
        std::reverse(al_reves.begin(), al_reves.end());
        EXPECT_EQ(al_reves, filas);

        // The jumps go far in both directions, touch both ends and visit the neighbors 64 and 63
        // in falling order, so a page cannot rely on the one before it having been read.
        std::vector<int> saltos = {700, 5, int(filas.size()) - 1, 300, 1000, 64, 63, 1100, 0, 900};
        ASSERT_TRUE(app->insertar_datos_tabla(orden));
        app->tabla().modelo().fetchMore({});
        QStringList esperadas_saltos;
        for (int r : saltos) esperadas_saltos << filas[r];
        EXPECT_EQ(filas_en(saltos), esperadas_saltos);
    }
}

TEST_F(MainWindowTest, FamilySortOnMoreRowsThanAPageOrdersByShownTextThenRank) {
    using store::Value;
    const std::vector<Value> familias = {std::string("bebidas"),
                                         std::string("Frutas"),
                                         std::string("Bebidas"),
                                         std::string("Árboles"),
                                         store::Nulo{},
                                         std::int64_t{7},
                                         2.5,
                                         std::string("Frutas secas"),
                                         std::string()};
    // The shown text of each family above, at the same index. The null and the empty text both
    // appear as "", so they must sort as equals: ids 4, 8, 13 and 17 come in that order although 4
    // and 13 hold null and 8 and 17 hold empty text.
    const QStringList mostradas = {"bebidas", "Frutas", "Bebidas", "Árboles", "", "7", "2.5", "Frutas secas", ""};
    muchos(300, familias);
    ejecutar("DELETE FROM Articulos WHERE id BETWEEN 60 AND 80");
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));

    // UTF-8 bytes compare in the same order as character codes, and the pair falls back to the id
    // when two texts are equal. This builds the expected order without using the window's own
    // sort.
    std::vector<std::pair<QByteArray, int>> claves;
    for (const QString& id : ids_bd("SELECT id FROM Articulos"))
        claves.emplace_back(mostradas[id.toInt() % 9].toUtf8(), id.toInt());
    std::sort(claves.begin(), claves.end());
    QStringList ascendente;
    for (const auto& [familia, id] : claves) ascendente << QString::number(id) + " " + QString::fromUtf8(familia);
    auto familia_e_id = [&] {
        // Called for its effect: it counts the rows and reads their pages, so that the texts taken
        // below are there. Its result is not needed.
        todas();
        QStringList filas;
        for (int r = 0; r < app->tabla().modelo().rowCount(); ++r)
            filas << app->tabla().modelo().texto(r, 0) + " " + app->tabla().modelo().texto(r, 1);
        return filas;
    };

    clic_familia();
    EXPECT_EQ(familia_e_id(), ascendente);
    // The same order is checked again with names and stripes, to show that whole rows follow the
    // sort and not just the id and family.
    EXPECT_EQ(todas(), [&] {
        QStringList ids;
        for (const auto& [familia, id] : claves) ids << QString::number(id);
        return esperadas(ids);
    }());
    clic_familia();  // descending reverses the whole pair, equal families too
    QStringList descendente = ascendente;
    std::reverse(descendente.begin(), descendente.end());
    EXPECT_EQ(familia_e_id(), descendente);
}

// The view keeps a record per row, and making a million of them holds the
// window's thread: a count or a sort hands the view at most 2^17 rows at a
// time, the rest after the next events, and Ctrl+End pressed meanwhile still
// ends on the last article once they are all there.
TEST_F(MainWindowTest, ACountOrASortHandsTheViewItsRowsASliceAtATime) {
    constexpr int tanda = 1 << 17;
    // At 131072 rows a slice, 300000 rows need at least three: two full ones and a last one of
    // 37856.
    constexpr int n = 300'000;
    muchos(n);
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    TablaArticulos& tabla = app->tabla();
    ModeloArticulos& m = tabla.modelo();
    // The count before each change is kept so that anotar can record how many rows the change
    // added. A reset that shrinks the table records a negative number, which does not affect the
    // maximum tested below.
    int tenia = m.rowCount();
    std::vector<int> crecidas;
    auto anotar = [&] {
        crecidas.push_back(m.rowCount() - tenia);
        tenia = m.rowCount();
    };
    QObject::connect(&m, &QAbstractItemModel::modelReset, anotar);
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, anotar);

    tabla.setFocus();
    QTest::keyClick(&tabla, Qt::Key_End, Qt::ControlModifier);
    // The key is pressed while most rows are still unknown to the view, so the cursor reaches row
    // 299999 only after the last slice. Newest first puts id 1 there.
    EXPECT_TRUE(test_support::llega_a([&] { return tabla.currentIndex().row(); }, n - 1));
    EXPECT_EQ(m.rowCount(), n);
    EXPECT_EQ(m.texto(n - 1, 0), "1");
    EXPECT_LE(*std::max_element(crecidas.begin(), crecidas.end()), tanda) << ::testing::PrintToString(crecidas);

    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // The refresh just made has recorded its own reset, so the list and the starting count are set
    // again to measure the sort alone.
    crecidas.clear();
    tenia = m.rowCount();
    // Ascending order ends on id 300000, while the list before it ended on id 1, so the last row
    // also tells whether the sort took place.
    tabla.sortby(ModeloArticulos::Columna::Familia, false);
    QTest::keyClick(&tabla, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(test_support::llega_a([&] { return tabla.currentIndex().row(); }, n - 1));
    EXPECT_EQ(m.rowCount(), n);
    // One family: by id; the row read once the view asks for it.
    EXPECT_TRUE(test_support::llega_a([&] { return m.texto(n - 1, 0); }, QString::number(n)));
    EXPECT_LE(*std::max_element(crecidas.begin(), crecidas.end()), tanda) << ::testing::PrintToString(crecidas);
}

TEST_F(MainWindowTest, ARefreshShowsWhatAnotherConnectionWroteOnEveryPage) {
    muchos(200);
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // This leaves old rows in the model's memory, so a refresh that kept one of those pages would
    // show outdated articles.
    todas();  // every page read once and the rows counted

    ejecutar(
        "DELETE FROM Articulos WHERE id BETWEEN 150 AND 160 OR id = 2;"
        "UPDATE Articulos SET Nombre = 'art' || (id + 1000) WHERE id = 5;"
        "INSERT INTO Articulos (id, Nombre) VALUES (201, 'art201'), (202, 'art202'), (204, 'art204')");
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    // Twelve of the 200 articles are gone and three are new, which makes 191 rows, with a gap at
    // 203.
    QStringList filas = esperadas(ids_bd("SELECT id FROM Articulos ORDER BY id DESC"));
    // The query gives only ids, so esperadas() still names article 5 "art5" and the new name is
    // put in by hand. The anchors keep the pattern from touching rows such as "15 art15".
    filas.replaceInStrings(QRegularExpression("^5 art5$"), "5 art1005");
    EXPECT_EQ(todas(), filas);
}
}  // namespace

namespace {

TEST_F(MainWindowTest, ClosingTheMainWindowEndsTheProgramWithItsChildWindows) {
    app->show();
    QToolButton* familia = hijo<QToolButton>(app.get(), "boton_FAMILIA");
    familia->click();
    familia->click();  // each press opens one more window
    int hijas = 0;
    // The comparison adds 1 for each visible window whose parent is the main window, which leaves
    // out the main window itself.
    for (QWidget* w : QApplication::topLevelWidgets()) hijas += w->isVisible() && w->parentWidget() == app.get();
    EXPECT_EQ(hijas, 2);

    // The program's own event loop: it must end by itself when the main
    // window closes; the guard ends it with another code if it does not.
    QTimer::singleShot(0, app.get(), [this] { app->close(); });
    QTimer guardia;
    guardia.setSingleShot(true);
    QObject::connect(&guardia, &QTimer::timeout, [] { QApplication::exit(99); });
    guardia.start(5000);
    // A result of 0 means the loop ended normally, and 99 means that the guard stopped it after
    // five seconds.
    EXPECT_EQ(QApplication::exec(), 0);
    // Closing the main window must also have hidden the two child windows, so no top-level window
    // may remain visible.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
}

}  // namespace
