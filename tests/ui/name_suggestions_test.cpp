#include "tests/ui/search_fixture.h"

#include "store/catalogo.h"

#include <QListView>

namespace {

using test_support::BusquedaTest;

class NameSuggestionsTest : public BusquedaTest {
protected:
    static QListView* lista(QWidget* v) { return hijo<QListView>(v, "lista_opciones"); }
    static QStringList sugerencias(QWidget* v) {
        QStringList nombres;
        QAbstractItemModel* m = lista(v)->model();
        for (int r = 0; r < m->rowCount(); ++r) nombres << m->index(r, 0).data().toString();
        return nombres;
    }
    // What the plain LIKE scan finds, ascending id.
    static QStringList por_escaneo(const char* patron) {
        store::Database db;
        store::Statement st(db, "SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ? ORDER BY id");
        st.bind_all({std::string(patron)});
        QStringList nombres;
        while (st.step()) nombres << QString::fromUtf8(st.text(0).data(), st.text(0).size());
        return nombres;
    }
};

TEST_F(NameSuggestionsTest, TheKeyboardScrollsThroughEveryMatchingNameInIdOrder) {
    // More matches than the name index is read for, among names that do not match.
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600) "
        "INSERT INTO Articulos (id, Nombre) SELECT 3 * i, "
        "CASE WHEN i % 13 = 0 THEN 'Manzana ' ELSE 'Agua ' END || ((i * 7919) % 2600) FROM n");
    const QStringList esperadas = por_escaneo("a%");
    ASSERT_GT(esperadas.size(), store::BusquedaNombres::MAXIMO_POR_INDICE);

    QWidget* v = abrir();
    QTest::keyClicks(campo(v, "box_buscar"), "a");
    ASSERT_TRUE(lista(v)->isVisible());
    EXPECT_LT(lista(v)->model()->rowCount(), esperadas.size());

    lista(v)->setFocus();
    for (int tecla = 0; tecla < 200 && lista(v)->model()->rowCount() < esperadas.size(); ++tecla) {
        QApplication::processEvents();
        QTest::keyClick(lista(v), Qt::Key_End);
    }
    EXPECT_EQ(sugerencias(v), esperadas);
}

TEST_F(NameSuggestionsTest, ALongSearchShowsTheListWhenItsNamesArriveAfterTheKeyStroke) {
    // A pattern with no literal start is a scan of the whole table, done
    // between events; the only match is in the last row.
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
        "INSERT INTO Articulos (id, Nombre) SELECT i, 'articulo ' || i FROM n");
    ejecutar("INSERT INTO Articulos (id, Nombre) VALUES (300001, 'el único')");

    QWidget* v = abrir();
    teclear(campo(v, "box_buscar"), "%único");
    EXPECT_TRUE(test_support::llega_a([&] { return lista(v)->isVisible(); }, true));
    EXPECT_EQ(sugerencias(v), QStringList({"el único"}));
    EXPECT_EQ(lista(v)->pos(), QPoint(150, 90));

    // A search that ends without a name leaves the list hidden.
    teclear(campo(v, "box_buscar"), "x");
    EXPECT_TRUE(test_support::llega_a([&] { return lista(v)->model()->canFetchMore({}); }, false));
    EXPECT_FALSE(lista(v)->isVisible());
}

}  // namespace
