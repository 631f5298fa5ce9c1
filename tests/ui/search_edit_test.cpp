/*
 * Drives the search-and-edit window with real key and mouse events and checks both what it shows
 * and what the database holds afterwards. A test stores articles first, opens the window with
 * abrir(), types into box_buscar and then works the suggestion list or presses BUSCAR, MODIFICAR
 * or DAR DE BAJA. The search text is the state that ties these together: it feeds the list, picks
 * the article the buttons act on and is shared between windows. Suggestions are read between
 * events, so a test waits with lecturas_hechas() or llega_a() before it looks at the list.
 * Expected results are either written out by hand or taken from raw queries that bypass the
 * window.
 */
#include "tests/ui/search_fixture.h"

#include "store/catalogo.h"
#include "ui/list_notation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QListView>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;
using test_support::ejecutar;

const QString TITULO = "Búsqueda y edicición de artículo";
// One successful MODIFICAR is told twice in different words: this text goes to the info panel, and
// ACTUALIZADO replaces the content of the message box lblmostrar_buscado.
const QString ACTUALIZADO_INFO = "El artículo ha sido actualizado con éxito";
const QString ACTUALIZADO = "Artículo actualizado con éxito";

class SearchEditTest : public BusquedaTest {
protected:
    // The list is found by its object name inside the given window, so with two windows open each
    // one yields its own list.
    static QListView* lista(QWidget* v) { return hijo<QListView>(v, "lista_opciones"); }
    // The names of the list, once those asked for have come.
    static QStringList sugerencias(QWidget* v) {
        // An EXPECT and not an ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void. If the reads do not finish, the failure is recorded and the
        // names loaded so far are still returned.
        EXPECT_TRUE(test_support::lecturas_hechas());
        QStringList nombres;
        QAbstractItemModel* m = lista(v)->model();
        // rowCount() covers only the rows the model has loaded. For a long result this is a first
        // part of the matches, until scrolling makes the model fetch more.
        for (int r = 0; r < m->rowCount(); ++r) nombres << m->index(r, 0).data().toString();
        return nombres;
    }
    // What the plain LIKE scan finds, ascending id.
    static QStringList por_escaneo(const char* patron) {
        store::Database db;
        // NOT INDEXED forbids SQLite to use an index for this table, so the result comes from
        // testing LIKE on the rows themselves. That makes it an independent yardstick for a
        // suggestion list that reads through the name index.
        store::Statement st(db, "SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ? ORDER BY id");
        st.bind_all({std::string(patron)});
        QStringList nombres;
        while (st.step()) nombres << QString::fromUtf8(st.text(0).data(), st.text(0).size());
        return nombres;
    }
    // Qt Test's double-click sends only its second click.
    static void doble_clic(QWidget* v, QPoint punto, Qt::MouseButton boton = Qt::LeftButton) {
        // Both events go to the viewport, since that is the widget of an item view that receives
        // the mouse. The point is therefore in viewport coordinates, the same ones visualRect()
        // and indexAt() use.
        QTest::mouseClick(lista(v)->viewport(), boton, {}, punto);
        QTest::mouseDClick(lista(v)->viewport(), boton, {}, punto);
    }
    // Aims at the middle of a row's rectangle. The row has to be loaded already: an invalid index
    // has an empty rectangle, and the click would land somewhere else.
    static void doble_clic(QWidget* v, int fila, Qt::MouseButton boton = Qt::LeftButton) {
        doble_clic(v, lista(v)->visualRect(lista(v)->model()->index(fila, 0)).center(), boton);
    }
    // The names in id order, joined as consulta_texto joins rows, with a bar between them:
    // "Manzana|Agua".
    static std::string articulos() { return consulta_texto("SELECT Nombre FROM Articulos ORDER BY id"); }
    // The worked example: Agua mineral (id 1) and Agua (id 3) of Bebidas.
    static void aguas() {
        // The order of the three calls fixes the ids 1, 2 and 3 that the tests rely on. Agua is an
        // exact name with a higher id than Agua mineral, which it is a prefix of, so a search can
        // tell "exact name first" from "lowest id first".
        alta("Bebidas", "Agua mineral", "10", "Ud", "0.5", "02-12-24");
        alta("Frutas", "Manzana", "25", "Kg", "2.3", "02-12-24");
        alta("Bebidas", "Agua", "4", "L", "1.2", "03-12-24");
    }
};

TEST_F(SearchEditTest, ToolbarOpensWindowShowingHeldSearchTextWithFocusOnIt) {
    // Set before the window exists: the window has to pick up the held text when it is built, not
    // only follow later changes.
    app->retenidos().nombre_art_buscar.fijar("Agu");
    QTest::mouseClick(hijo<QToolButton>(app.get(), "boton_BUSCAR"), Qt::LeftButton);
    QWidget* v = ventana_titulada(TITULO);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    // focusWidget() of the window names the child that holds its focus even when the window system
    // has not made the window active, so the check does not depend on activation.
    EXPECT_EQ(v->focusWidget(), campo(v, "box_buscar"));
    EXPECT_EQ(campo(v, "box_buscar")->text(), "Agu");
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), "Búsqueda de artículos");
    EXPECT_FALSE(lista(v)->isVisible());
    // Before a search all six boxes accept typing. It is BUSCAR that makes four of them read-only,
    // as BuscarListsEveryMatchAndFillsBoxesFromTheFirstMatch checks.
    for (const char* nombre :
         {"box_familia", "box_uds", "box_nombre", "box_precio", "box_nombre_es", "box_cantidad_es"})
        EXPECT_FALSE(caja(v, nombre)->isReadOnly()) << nombre;
}

TEST_F(SearchEditTest, TwoWindowsShareTheSearchText) {
    QWidget* una = abrir();
    QWidget* otra = abrir();
    QTest::keyClicks(campo(una, "box_buscar"), "Agua");
    // No event is sent to the second window, so the text can only have arrived through the state
    // both windows share.
    EXPECT_EQ(campo(otra, "box_buscar")->text(), "Agua");
}

TEST_F(SearchEditTest, EveryKeyReleaseListsTheMatchingNamesOverTheWindow) {
    aguas();
    alta("Varios", "agenda", "1", "Ud", "3");
    QWidget* v = abrir();
    QTest::keyClicks(campo(v, "box_buscar"), "ag");
    // LIKE ignores the case of A-Z, so "ag" finds "Agua" and "agenda" alike. The order is by id
    // and not alphabetical, which is why agenda, stored last, comes last.
    EXPECT_EQ(sugerencias(v), QStringList({"Agua mineral", "Agua", "agenda"}));
    EXPECT_TRUE(lista(v)->isVisible());
    EXPECT_EQ(lista(v)->pos(), QPoint(150, 90));
    // Raised over the BUSCAR button that it covers.
    QWidget* encima = v->childAt(160, 115);
    EXPECT_TRUE(encima == lista(v) || encima == lista(v)->viewport());

    // A key that leaves the text unchanged still queries again.
    alta("Varios", "Agrio", "1", "Ud", "3");
    // The left arrow only moves the cursor, yet its release has to run the query again. The proof
    // is Agrio, stored behind the window's back, which now appears at the end as the newest id.
    QTest::keyClick(campo(v, "box_buscar"), Qt::Key_Left);
    EXPECT_EQ(campo(v, "box_buscar")->text(), "ag");
    EXPECT_EQ(sugerencias(v), QStringList({"Agua mineral", "Agua", "agenda", "Agrio"}));

    // An emptied field is a prefix of every name.
    QTest::keyClick(campo(v, "box_buscar"), Qt::Key_A, Qt::ControlModifier);
    // Select all and one backspace empty the field with real key events. Calling clear() would
    // send no key release, and it is the release that starts the query.
    QTest::keyClick(campo(v, "box_buscar"), Qt::Key_Backspace);
    EXPECT_EQ(campo(v, "box_buscar")->text(), "");
    EXPECT_EQ(sugerencias(v), QStringList({"Agua mineral", "Manzana", "Agua", "agenda", "Agrio"}));
    EXPECT_TRUE(lista(v)->isVisible());

    // Typed into the field just emptied, so the search is "zz" alone. With no match the list must
    // hide and also drop the names of the earlier search.
    QTest::keyClicks(campo(v, "box_buscar"), "zz");
    ASSERT_TRUE(test_support::lecturas_hechas());
    EXPECT_FALSE(lista(v)->isVisible());
    EXPECT_TRUE(sugerencias(v).isEmpty());
}

TEST_F(SearchEditTest, DoubleClickChoosesSuggestionAndHidesListWithoutFillingBoxes) {
    aguas();
    QWidget* v = abrir();
    QTest::keyClicks(campo(v, "box_buscar"), "Ag");
    ASSERT_TRUE(test_support::lecturas_hechas());

    // Row 1 is Agua, as the matches of "Ag" are Agua mineral and Agua. A right double click on it
    // must change neither the field nor the list.
    doble_clic(v, 1, Qt::RightButton);
    EXPECT_TRUE(lista(v)->isVisible());
    EXPECT_EQ(campo(v, "box_buscar")->text(), "Ag");

    doble_clic(v, 1);
    EXPECT_EQ(campo(v, "box_buscar")->text(), "Agua");
    // The choice must reach the held search text too, not only the field on screen, because that
    // is what other windows and newly opened ones show.
    EXPECT_EQ(app->retenidos().nombre_art_buscar.valor(), "Agua");
    EXPECT_FALSE(lista(v)->isVisible());
    // Choosing a suggestion only completes the search text. The boxes stay empty and the message
    // box keeps its opening text until BUSCAR is pressed.
    EXPECT_EQ(texto(v, "box_nombre"), "");
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), "Búsqueda de artículos");
}

TEST_F(SearchEditTest, DoubleClickInTheBlankPartChoosesTheNearestLine) {
    aguas();
    QWidget* v = abrir();
    QTest::keyClicks(campo(v, "box_buscar"), "Ag");
    ASSERT_EQ(sugerencias(v), QStringList({"Agua mineral", "Agua"}));
    // Eight empty lines below the two names.
    const QPoint abajo(lista(v)->viewport()->width() - 2, lista(v)->viewport()->height() - 2);
    // Guards the premise: the point must hit no item. Otherwise the test would pass as an ordinary
    // double click on a row and prove nothing about the blank part.
    ASSERT_FALSE(lista(v)->indexAt(abajo).isValid());
    doble_clic(v, abajo);
    // The click is below both names, so the nearest line is the last one, Agua, and not the first.
    EXPECT_EQ(campo(v, "box_buscar")->text(), "Agua");
    EXPECT_FALSE(lista(v)->isVisible());
    // The click landed on the list, which is now hidden, so the focus has to be back in the search
    // field for typing to go on.
    EXPECT_EQ(v->focusWidget(), campo(v, "box_buscar"));
}

TEST_F(SearchEditTest, BuscarListsEveryMatchAndFillsBoxesFromTheFirstMatch) {
    aguas();
    QWidget* v = abrir();
    // Kept to show that BUSCAR leaves the info panel alone, both when it finds articles and when
    // it finds none.
    QString bienvenida = info();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    // Each article is one braced group, and inside it a field is braced when it holds a space or
    // is empty: {Agua mineral} and the last {}. The stock was given as the text "10" and comes
    // back as the number 10.0.
    EXPECT_EQ(texto(v, "lblmostrar_buscado"),
              "{1 Bebidas {Agua mineral} 10.0 Ud 0.5 02-12-24 {}} {3 Bebidas Agua 4.0 L 1.2 03-12-24 {}}");
    // The message box lists id 1 first, but the boxes hold id 3: the search text "Agua" is exactly
    // that article's name, and an exact name wins over a lower id.
    EXPECT_EQ(texto(v, "box_familia"), "Bebidas");
    EXPECT_EQ(texto(v, "box_uds"), "L");
    EXPECT_EQ(texto(v, "box_nombre"), "Agua");
    EXPECT_EQ(texto(v, "box_precio"), "1.2");
    EXPECT_EQ(texto(v, "box_nombre_es"), "Agua");
    EXPECT_EQ(texto(v, "box_cantidad_es"), "4.0");
    EXPECT_TRUE(centrado(v, "box_cantidad_es"));
    EXPECT_EQ(info(), bienvenida);

    // The shown boxes refuse typing; the edit boxes take it.
    for (const char* nombre : {"box_familia", "box_uds", "box_nombre_es", "box_cantidad_es"}) {
        EXPECT_TRUE(caja(v, nombre)->isReadOnly()) << nombre;
        QString antes = texto(v, nombre);
        // The key is sent straight to the box, whatever has the focus, so an unchanged text shows
        // that the box itself refuses it.
        QTest::keyClicks(caja(v, nombre), "x");
        EXPECT_EQ(texto(v, nombre), antes) << nombre;
    }
    for (const char* nombre : {"box_nombre", "box_precio"}) {
        EXPECT_FALSE(caja(v, nombre)->isReadOnly()) << nombre;
        // Without this the cursor could still be at the start, the "x" would land in front of the
        // text, and endsWith("x") would fail although the box accepts typing.
        caja(v, nombre)->moveCursor(QTextCursor::End);
        QTest::keyClicks(caja(v, nombre), "x");
        EXPECT_TRUE(texto(v, nombre).endsWith("x")) << nombre;
    }

    // A text that matches nothing empties the message box and leaves the rest.
    buscar_texto(v, "zz");
    pulsar(v, "BUSCAR");
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), "");
    // The boxes still show the article of the previous search, so after a failed search they do
    // not belong to the text in box_buscar.
    EXPECT_EQ(texto(v, "box_nombre_es"), "Agua");
    EXPECT_EQ(info(), bienvenida);
}

struct CasoPrimera {
    const char* caso;
    QString busqueda;
    QString nombre;
    // gtest finds this by argument-dependent lookup and prints the case name in its messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const CasoPrimera& c, std::ostream* os) { *os << c.caso; }
};

class PrimeraCoincidencia : public SearchEditTest, public ::testing::WithParamInterface<CasoPrimera> {};

// box_nombre tells which article was taken as the first match. The rule under test is an exact
// name if there is one, otherwise the lowest id among the names that match the prefix.
TEST_P(PrimeraCoincidencia, BuscarTakesExactNameElseLowestId) {
    aguas();
    QWidget* v = abrir();
    buscar_texto(v, GetParam().busqueda);
    pulsar(v, "BUSCAR");
    EXPECT_EQ(texto(v, "box_nombre"), GetParam().nombre);
}

// "agua" matches ids 1 and 3 through LIKE but equals neither name, since the exact comparison
// respects case, so the lowest id wins. In "%na" the typed wildcard keeps its meaning: with the
// one added at the end the pattern finds "na" anywhere, and only Manzana has it.
INSTANTIATE_TEST_SUITE_P(Casos, PrimeraCoincidencia,
                         ::testing::Values(CasoPrimera{"NombreExacto", "Agua", "Agua"},
                                           CasoPrimera{"Prefijo", "Ag", "Agua mineral"},
                                           CasoPrimera{"OtraCaja", "agua", "Agua mineral"},
                                           CasoPrimera{"Comodin", "%na", "Manzana"}),
                         [](const auto& info) { return std::string(info.param.caso); });

// ---- Letters outside A-Z ----------------------------------------------------

struct CasoLetras {
    const char* caso;
    // The text as typed, without the "%" that turns it into a prefix pattern. The test adds that
    // itself when it asks por_escaneo().
    QString tecleado;
    QStringList nombres;  // offered by the list and found by BUSCAR, in id order
    friend void PrintTo(const CasoLetras& c, std::ostream* os) { *os << c.caso; }
};

class LetrasFueraDeAZ : public SearchEditTest, public ::testing::WithParamInterface<CasoLetras> {
protected:
    // BUSCAR's text for these articles, read one by one by their exact name.
    static QString notacion(const QStringList& nombres) {
        // Rows are gathered in the order of the names given. The caller must pass them in id
        // order, or the text would differ from BUSCAR's although the articles are the same.
        store::Rows filas;
        store::Database db;
        store::Statement st(db, "SELECT * FROM Articulos WHERE Nombre = ?");
        for (const QString& nombre : nombres) {
            st.bind_all({nombre.toStdString()});
            while (st.step()) filas.push_back(st.row());
            // A stepped SQLite statement takes no new bindings until it is reset, so the next name
            // depends on this call.
            st.reset();
        }
        return QString::fromStdString(notacion_lista(filas));
    }
};

// The engine folds the case of A-Z alone: Á and á, or Ñ and ñ, are as
// different as A and B. The list offers the names the engine's LIKE finds,
// and BUSCAR lists those same articles.
TEST_P(LetrasFueraDeAZ, TheListOffersWhatTheEngineMatchesAndBuscarFindsTheSame) {
    for (const char* nombre :
         {"Árbol", "árbol grande", "arbusto", "ARCO", "Ñandú", "ñoquis", "Nata", "nísperos", "Ábaco"})
        alta("Varios", nombre, "1", "Ud", "1");
    // The nine articles get ids 1 to 9 in the order listed, and the expected names of each case
    // follow that order: Árbol (1) before Ábaco (9).
    const CasoLetras& c = GetParam();
    QWidget* v = abrir();
    teclear(campo(v, "box_buscar"), c.tecleado);
    EXPECT_EQ(sugerencias(v), c.nombres);
    // The second check compares the window with the engine itself, so a mistake in the
    // hand-written names cannot hide a difference between the two.
    EXPECT_EQ(sugerencias(v), por_escaneo((c.tecleado + "%").toUtf8().constData()));
    EXPECT_EQ(lista(v)->isVisible(), !c.nombres.isEmpty());

    pulsar(v, "BUSCAR");
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), notacion(c.nombres));
    // value(0) yields an empty string for an empty list, where at(0) would assert. That fits the
    // cases without a match, in which the name box stays empty.
    EXPECT_EQ(texto(v, "box_nombre"), c.nombres.value(0));
}

// "ÁR" finds Árbol because Á must be the same letter while R also matches r. "ña" finds nothing:
// Ñandú begins with the other Ñ, and ñoquis goes on with an o. "Ní" finds nísperos, but "NÍ" does
// not, because Í and í are different letters to the engine.
INSTANTIATE_TEST_SUITE_P(Casos, LetrasFueraDeAZ,
                         ::testing::Values(CasoLetras{"MayusculaAcentuada", "Á", {"Árbol", "Ábaco"}},
                                           CasoLetras{"MinusculaAcentuada", "á", {"árbol grande"}},
                                           CasoLetras{"AcentuadaYLetraDeAZ", "ÁR", {"Árbol"}},
                                           CasoLetras{"MinusculaAcentuadaYMayuscula", "áR", {"árbol grande"}},
                                           CasoLetras{"SinAcentoNoEsAcentuada", "a", {"arbusto", "ARCO"}},
                                           CasoLetras{"EnheMayuscula", "Ñ", {"Ñandú"}},
                                           CasoLetras{"EnheMinuscula", "ñ", {"ñoquis"}},
                                           CasoLetras{"EnheYMayusculaDeAZ", "ÑA", {"Ñandú"}},
                                           CasoLetras{"EnheMinusculaAnteMayuscula", "ña", {}},
                                           CasoLetras{"EneNoEsEnhe", "n", {"Nata", "nísperos"}},
                                           CasoLetras{"LetraDeAZYAcentuada", "Ní", {"nísperos"}},
                                           CasoLetras{"AcentuadaMayusculaAnteMinuscula", "NÍ", {}}),
                         [](const auto& info) { return std::string(info.param.caso); });

// Thousands of matches make a text of hundreds of thousands of characters:
// the box lays out only the lines it shows, and copying all of it, or a part
// across the places where the box broke it into paragraphs, gives exactly the
// list notation, the line breaks inside a name included.
TEST_F(SearchEditTest, BuscarCopiesTheWholeNotationOfManyMatchesAndLaysOutOnlyWhatShows) {
    {
        store::Database db;
        // One transaction around the 5000 inserts spares a commit, with its disk writes, for each
        // of them.
        store::Database::Transaction t(db);
        store::Statement st(db, "INSERT INTO Articulos VALUES (null, 'Bebidas', ?, 1.5, 'Ud', 0.25, '02-12-24', '')");
        for (int i = 0; i < 5000; ++i) {
            // Names with braces and names with line breaks are the hard cases for the notation.
            // For i = 0 a name has both, for i = 7 only the braces, and for i = 500 only the line
            // break, since 500 is not a multiple of 7.
            st.bind_all({"Agua " + std::to_string(i) + (i % 7 == 0 ? " {con gas}" : "") +
                         (i % 500 == 0 ? "\nde manantial" : "")});
            st.step();
            st.reset();
        }
        // The rows must be committed before the block closes this connection: buscar_datos() and
        // the window get no handle to it and have to find them in the database.
        t.commit();
    }
    store::Rows filas;
    ASSERT_TRUE(store::buscar_datos("Agua", store::juntar(filas)));
    const QString notacion = QString::fromStdString(notacion_lista(filas));
    // Makes sure the text is long enough for what follows. A row takes about fifty characters, so
    // 5000 rows give some 250,000, far beyond the selection up to 30000 below.
    ASSERT_GT(notacion.size(), 200000);

    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    auto* c = hijo<CajaTextoLargo>(v, "lblmostrar_buscado");
    // repaint() paints at once instead of waiting for the event loop. Painting at the top and
    // again halfway down makes the box lay out two separate stretches before the pieces are
    // counted.
    c->repaint();
    c->verticalScrollBar()->setValue(c->verticalScrollBar()->maximum() / 2);
    c->repaint();
    EXPECT_GT(c->trozos(), 50);
    // Against more than fifty pieces in all, this bound fails if the jump to the middle lays out
    // everything above it as well.
    EXPECT_LT(c->trozos_dispuestos(), 40);

    c->setFocus();
    QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), notacion);
    // From inside one piece to inside another, a few pieces later.
    c->seleccionar(3000, 30000);
    QTest::keyClick(c, Qt::Key_C, Qt::ControlModifier);
    // The selection runs from position 3000 up to, but not including, 30000, hence 27000
    // characters. Positions count the characters of the notation, not the breaks the box adds for
    // itself.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), notacion.mid(3000, 27000));
    EXPECT_EQ(c->longitud(), notacion.size());
}

TEST_F(SearchEditTest, ModificarWritesNameUnitAndPriceAndKeepsTheStoredStock) {
    alta("Bebidas", "Agua mineral", "10", "Ud", "0.5");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    // A stock movement elsewhere after BUSCAR: MODIFICAR writes back what is stored now.
    ejecutar("UPDATE Articulos SET Stock = 12.5");
    // Enter never puts a line break into the name (keyboard_test.cpp): the name is one line.
    reescribir(caja(v, "box_nombre"), "Agua de pozo");
    reescribir(caja(v, "box_precio"), "0.75");
    pulsar(v, "MODIFICAR");

    // typeof() shows that stock and price are stored as numbers. The price was typed as text, and
    // "0.75" kept as text would look the same without this.
    EXPECT_EQ(consulta_texto("SELECT Nombre, Stock, typeof(Stock), Unidades, PVP, typeof(PVP) FROM Articulos"),
              "Agua de pozo 12.5 real Ud 0.75 real");
    EXPECT_EQ(info(), ACTUALIZADO_INFO);
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), ACTUALIZADO);
    // The stock box is read-only and was filled with 10.0 by BUSCAR, so 12.5 here means that
    // MODIFICAR refreshed it from the database.
    EXPECT_EQ(texto(v, "box_cantidad_es"), "12.5");
    EXPECT_TRUE(centrado(v, "box_cantidad_es"));
    EXPECT_EQ(texto(v, "box_nombre_es"), "Agua de pozo");
    EXPECT_TRUE(caja(v, "box_nombre_es")->isReadOnly());
    // Row 0, column 2 is the name in the main window's article table, which has to follow the
    // change without being reloaded by the test.
    EXPECT_EQ(app->tabla().modelo().texto(0, 2), "Agua de pozo");
    EXPECT_EQ(campo(v, "box_buscar")->text(), "Agua");
}

// The price typed, and the price stored with its type.
class PrecioModificado : public SearchEditTest,
                         public ::testing::WithParamInterface<std::pair<QString, std::string>> {};

TEST_P(PrecioModificado, ModificarStoresTheNumberTheBoxShows) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    reescribir(caja(v, "box_precio"), GetParam().first);
    pulsar(v, "MODIFICAR");
    // Success is expected for "caro" too: a price that is no number is accepted and kept as text.
    EXPECT_EQ(info(), ACTUALIZADO_INFO);
    EXPECT_EQ(consulta_texto("SELECT PVP, typeof(PVP) FROM Articulos"), GetParam().second);
}

// With a comma present, the comma is the decimal sign and the dot separates thousands: "1.234,5"
// becomes 1234.5. A dot on its own is the decimal sign, so "2.5" stays 2.5.
INSTANTIATE_TEST_SUITE_P(Precios, PrecioModificado,
                         ::testing::Values(std::pair{QString("2,50"), std::string("2.5 real")},
                                           std::pair{QString("1.234,5"), std::string("1234.5 real")},
                                           std::pair{QString("0,75"), std::string("0.75 real")},
                                           std::pair{QString("2.5"), std::string("2.5 real")},
                                           std::pair{QString("caro"), std::string("caro text")}),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });

TEST_F(SearchEditTest, ModificarRejectedByTheDatabaseShowsWhyAndChangesNothing) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    alta("Bebidas", "Zumo", "7", "L", "2");
    QWidget* v = abrir();
    buscar_texto(v, "Zumo");
    pulsar(v, "BUSCAR");
    QString hallado = texto(v, "lblmostrar_buscado");
    // Article names are unique in the table, so renaming Zumo to the name of the other article
    // makes the database refuse the update.
    reescribir(caja(v, "box_nombre"), "Agua");
    pulsar(v, "MODIFICAR");

    EXPECT_EQ(info(), "Error al actualizar el artículo: ya hay un valor igual en Articulos.Nombre");
    // After a failure the message box keeps the found article and the read-only name keeps the
    // stored one, so the window goes on showing what is really in the database.
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), hallado);
    EXPECT_EQ(texto(v, "box_nombre_es"), "Zumo");
    EXPECT_EQ(consulta_texto("SELECT Nombre, Stock FROM Articulos ORDER BY id"), "Agua 4.0|Zumo 7.0");
}

TEST_F(SearchEditTest, ModificarWithAPriceTooLargeToStoreSaysSoAndChangesNothing) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    // This reads as a number but lies beyond the largest double, about 1.8e308. Unlike "caro" it
    // must not be kept as text either: the update is refused and the price stays 1.2.
    reescribir(caja(v, "box_precio"), "1e999");
    pulsar(v, "MODIFICAR");

    EXPECT_EQ(info(), "Error al actualizar el artículo: el precio «1e999» es demasiado grande");
    EXPECT_EQ(consulta_texto("SELECT PVP, typeof(PVP) FROM Articulos"), "1.2 real");
}

TEST_F(SearchEditTest, ModificarAndDarDeBajaWithoutMatchSayWhyAndChangeNothing) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = abrir();
    buscar_texto(v, "Qx");
    reescribir(caja(v, "box_nombre"), "Otro");
    // BUSCAR was not pressed before. MODIFICAR and DAR DE BAJA look the article up by the search
    // text themselves, so a text that matches nothing has to stop both.
    pulsar(v, "MODIFICAR");
    EXPECT_EQ(info(), "Error al actualizar el artículo: ningún artículo empieza por «Qx»");
    pulsar(v, "DAR DE BAJA");
    EXPECT_EQ(info(), "Error al borrar el artículo: ningún artículo empieza por «Qx»");
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), "Búsqueda de artículos");
    EXPECT_EQ(articulos(), "Agua");
}

TEST_F(SearchEditTest, DarDeBajaDeletesFirstMatchAndNamesTheSearchText) {
    aguas();
    // A movement of article 1, the one about to be deleted, to see what becomes of it.
    guardar_movimiento({std::int64_t{1}, 10.0, std::int64_t{5}, std::int64_t{0}, 0.4, std::string("02-12-24")});
    QWidget* v = abrir();
    buscar_texto(v, "Ag");
    pulsar(v, "BUSCAR");
    pulsar(v, "DAR DE BAJA");

    // The message repeats the text typed, "Ag", and not the name of the deleted article, which is
    // Agua mineral: no name equals "Ag", so the lowest id was taken.
    EXPECT_EQ(info(), "Artículo Ag borrado con éxito");
    EXPECT_EQ(texto(v, "lblmostrar_buscado"), "Artículo Ag borrado con éxito");
    EXPECT_EQ(articulos(), "Manzana|Agua");
    EXPECT_EQ(app->tabla().model()->rowCount(), 2);
    // The box still shows the article that is gone, since the deletion does not clear the boxes.
    EXPECT_EQ(texto(v, "box_nombre"), "Agua mineral");
    // The movement stays and keeps pointing at id 1. This differs from BORRAR in the settings
    // window, which sets id_articulo to null.
    EXPECT_EQ(consulta_texto("SELECT id_articulo FROM EntSal"), "1");
}

// ---- A suggestion list longer than what it reads at once ------------------

TEST_F(SearchEditTest, TheKeyboardScrollsThroughEveryMatchingNameInIdOrder) {
    // More matches than the name index is read for, among names that do not match.
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600) "
        "INSERT INTO Articulos (id, Nombre) SELECT 3 * i, "
        "CASE WHEN i % 13 = 0 THEN 'Manzana ' ELSE 'Agua ' END || ((i * 7919) % 2600) FROM n");
    // Every thirteenth name is a Manzana, which leaves 2400 of the 2600 to match. The
    // multiplication scatters the numbers, so name order and id order differ: i = 1 gives Agua 119
    // and i = 2 gives Agua 238. A list in the order of the name index would fail the comparison.
    const QStringList esperadas = por_escaneo("a%");
    ASSERT_GT(esperadas.size(), store::BusquedaNombres::MAXIMO_POR_INDICE);

    QWidget* v = abrir();
    QTest::keyClicks(campo(v, "box_buscar"), "a");
    ASSERT_TRUE(test_support::lecturas_hechas());
    ASSERT_TRUE(lista(v)->isVisible());
    // Shows that the list really starts with a part of the matches. If all were loaded at once,
    // the loop below would end without a key press.
    EXPECT_LT(lista(v)->model()->rowCount(), esperadas.size());

    // The names each key asked for have come before the next key, as they have for the user.
    lista(v)->setFocus();
    // End jumps to the last loaded row, and arriving there makes the list fetch more. The limit of
    // 200 keys ends the loop if the row count stops growing, and the comparison after it then
    // fails.
    for (int tecla = 0; tecla < 200 && lista(v)->model()->rowCount() < esperadas.size(); ++tecla) {
        ASSERT_TRUE(test_support::lecturas_hechas());
        QTest::keyClick(lista(v), Qt::Key_End);
    }
    EXPECT_EQ(sugerencias(v), esperadas);
}

TEST_F(SearchEditTest, ALongSearchShowsTheListWhenItsNamesArriveAfterTheKeyStroke) {
    // A pattern with no literal start is a scan of the whole table, done
    // between events; the only match is in the last row.
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
        "INSERT INTO Articulos (id, Nombre) SELECT i, 'articulo ' || i FROM n");
    ejecutar("INSERT INTO Articulos (id, Nombre) VALUES (300001, 'el único')");

    QWidget* v = abrir();
    teclear(campo(v, "box_buscar"), "%único");
    // The scan goes on in slices while events are processed, so the list cannot be checked right
    // after the key. This waits until it becomes visible.
    EXPECT_TRUE(test_support::llega_a([&] { return lista(v)->isVisible(); }, true));
    EXPECT_EQ(sugerencias(v), QStringList({"el único"}));
    EXPECT_EQ(lista(v)->pos(), QPoint(150, 90));

    // A search that ends without a name leaves the list hidden.
    teclear(campo(v, "box_buscar"), "x");
    // Waits for the model to have nothing more to fetch, which marks the end of the search. A
    // hidden list would not do as the sign, since it is hidden while the search is still running
    // too.
    EXPECT_TRUE(test_support::llega_a([&] { return lista(v)->model()->canFetchMore({}); }, false));
    EXPECT_FALSE(lista(v)->isVisible());
}

}  // namespace
