#include "store/catalogo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/engines.h"
#include "tests/support/query.h"
#include "tests/support/temp_dir.h"

namespace {

using store::Sentido;
using test_support::consulta_texto;
using test_support::ejecutar;

constexpr std::int64_t MAYOR_ID = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MENOR_ID = std::numeric_limits<std::int64_t>::min();

template <class Base>
class ConCatalogo : public Base {
protected:
    ConCatalogo() { EXPECT_TRUE(store::crear_tablas()); }

    // Articles with these ids and names, in this order, in one transaction.
    static void articulos(const std::vector<std::pair<std::int64_t, std::string>>& filas) {
        store::Database db;
        store::Database::Transaction t(db);
        store::Statement st(db, "INSERT INTO Articulos (id, id_familia, Nombre) VALUES (?, 'Bebidas', ?)");
        for (const auto& [id, nombre] : filas) {
            st.bind_all({id, nombre});
            st.step();
            st.reset();
        }
        t.commit();
    }
    // The steps of the query plan, joined by "|".
    static std::string plan(const char* sql, const store::Row& valores) {
        store::Database db;
        store::Statement st(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str());
        st.bind_all(valores);
        std::string pasos;
        while (st.step()) pasos += (pasos.empty() ? "" : "|") + std::string(st.text(3));
        return pasos;
    }
};
// What both engines do alike runs on each of them; what only a file has (its
// bytes, SQLite's query plans and its own tables) on the file alone.
using Catalogo = ConCatalogo<test_support::EnCadaMotor>;
INSTANTIATE_TEST_SUITE_P(Motores, Catalogo, test_support::AMBOS_MOTORES, test_support::nombre_motor);
using CatalogoArchivo = ConCatalogo<test_support::EnArchivo>;

// What the plain LIKE scan finds, ascending id: what every search must show.
std::vector<std::string> por_escaneo(const std::string& texto) {
    store::Database db;
    // A server has no NOT INDEXED; its plans read the same rows either way.
    store::Statement st(db, store::destino().es_servidor()
                                ? "SELECT Nombre FROM Articulos WHERE Nombre LIKE ? ORDER BY id"
                                : "SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ? ORDER BY id");
    st.bind_all({texto + "%"});
    std::vector<std::string> nombres;
    while (st.step()) nombres.emplace_back(st.text(0));
    return nombres;
}

// Every name of a search, asking for `nombres` at a time and looking at no
// more than `filas` rows per call.
std::vector<std::string> todas(store::BusquedaNombres& b, std::size_t nombres, std::size_t filas) {
    std::vector<std::string> vistas;
    for (int llamadas = 0; !b.terminada(); ++llamadas) {
        if (llamadas > 100000) throw std::runtime_error("the search never ends");
        b.siguientes(nombres, filas, [&](std::string_view n) { vistas.emplace_back(n); });
    }
    return vistas;
}

// ---- Indexes -------------------------------------------------------------

TEST_F(CatalogoArchivo, IndexesAreAddedToAnEarlierFileOnceAndNothingElseChanges) {
    articulos({{1, "Agua"}, {2, "agua"}, {5, "Árbol"}});
    ejecutar("INSERT INTO EntSal VALUES (null, 5, 1.0, 2.0, 0, 1.5, '05-03-25')");
    ejecutar("UPDATE sqlite_sequence SET seq = 9 WHERE name = 'Articulos'");
    auto todo = [&] {
        std::string t;
        for (const char* sql : {"SELECT * FROM Articulos ORDER BY id", "SELECT * FROM EntSal ORDER BY id",
                                "SELECT * FROM Familia ORDER BY id", "SELECT * FROM sqlite_sequence ORDER BY name",
                                "SELECT type, name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name",
                                "PRAGMA journal_mode", "PRAGMA page_size", "PRAGMA user_version"})
            t += consulta_texto(sql) + "\n";
        return t;
    };
    const std::string antes = todo();
    const std::string indices_antes =
        consulta_texto("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name");

    testing::internal::CaptureStdout();
    ASSERT_TRUE(store::crear_indices());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(todo(), antes);
    EXPECT_EQ(indices_antes, "sqlite_autoindex_Articulos_1|sqlite_autoindex_Familia_1");
    EXPECT_EQ(consulta_texto("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                             "ORDER BY name"),
              "Articulos_Nombre_nocase Articulos CREATE INDEX Articulos_Nombre_nocase ON Articulos (Nombre COLLATE "
              "NOCASE)|EntSal_id_articulo EntSal CREATE INDEX EntSal_id_articulo ON EntSal (id_articulo)");
    EXPECT_EQ(consulta_texto("PRAGMA integrity_check"), "ok");
    // Not unique: names that differ only in case stay two articles.
    articulos({{6, "AGUA"}});

    // Once: a second start leaves the file as it is, byte for byte.
    const std::string archivo = test_support::read_file(store::ARCHIVO_BD);
    ASSERT_TRUE(store::crear_indices());
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_BD), archivo);
}

TEST_F(CatalogoArchivo, AFileThatCannotBeIndexedWritesError1AndIsLeftAlone) {
    test_support::write_file(store::ARCHIVO_BD, std::string(4096, 'x'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(store::crear_indices(), (store::Fallo{"el archivo no es una base de datos", store::Causa::NoEsBaseDeDatos}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 1:  el archivo no es una base de datos\n");
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_BD), std::string(4096, 'x'));
}

TEST_F(CatalogoArchivo, QueryPlansUseTheNameIndexForALiteralPrefixAndTheIdOrderForScans) {
    ASSERT_TRUE(store::crear_indices());
    EXPECT_EQ(plan(store::SQL_NOMBRES_POR_INDICE, {std::string("Agu%"), std::int64_t{10}}),
              "SEARCH Articulos USING COVERING INDEX Articulos_Nombre_nocase (Nombre>? AND Nombre<?)");
    // The scan walks the table in id order from a given id: no index, no sort.
    EXPECT_EQ(plan(store::SQL_NOMBRES_POR_ID, {std::string("%"), std::int64_t{1}, std::int64_t{10}}),
              "SEARCH Articulos USING INTEGER PRIMARY KEY (rowid>?)");
}

// An article's movements are a range of the movement index, already in
// recording order; without the index, one pass over the table in that order.
TEST_F(CatalogoArchivo, AnArticlesMovementsAreARangeOfTheirIndexInRecordingOrder) {
    ejecutar("INSERT INTO EntSal VALUES (5, 2, 1.0, 2.0, 0, 1.5, '05-03-25')");
    ejecutar("INSERT INTO EntSal VALUES (3, 1, 1.0, 2.0, 0, 1.5, '05-03-25')");
    ejecutar("INSERT INTO EntSal VALUES (4, 2, 1.0, 2.0, 0, 1.5, '05-03-25')");
    ejecutar("INSERT INTO EntSal VALUES (1, 2, 1.0, 2.0, 0, 1.5, '05-03-25')");
    const auto ids = [] {
        std::string vistos;
        EXPECT_TRUE(store::consulta_ES(
            std::int64_t{2}, [&](const store::Statement& st) { vistos += std::to_string(st.integer(0)) + " "; }));
        return vistos;
    };
    EXPECT_EQ(plan(store::SQL_CONSULTA_ES, {std::int64_t{2}}), "SCAN EntSal");
    EXPECT_EQ(ids(), "1 4 5 ");
    ASSERT_TRUE(store::crear_indices());
    EXPECT_EQ(plan(store::SQL_CONSULTA_ES, {std::int64_t{2}}),
              "SEARCH EntSal USING INDEX EntSal_id_articulo (id_articulo=?)");
    EXPECT_EQ(ids(), "1 4 5 ");
}

// ---- Pages of article rows ------------------------------------------------

// The ids of a call, joined by " ".
std::string ids_leidos(Sentido sentido, std::optional<std::int64_t> tras, std::int64_t saltar, std::int64_t limite) {
    store::Database db;
    std::string ids;
    store::leer_articulos(db, sentido, tras, saltar, limite, [&](const store::Statement& st) {
        ids += (ids.empty() ? "" : " ") + std::to_string(st.integer(0));
    });
    return ids;
}

struct CasoPagina {
    const char* caso;
    Sentido sentido;
    std::optional<std::int64_t> tras;
    std::int64_t saltar, limite;
    const char* ids;
};
void PrintTo(const CasoPagina& c, std::ostream* os) { *os << c.caso; }

class Paginas : public ConCatalogo<test_support::CasosEnCadaMotor<CasoPagina>> {};

TEST_P(Paginas, FollowTheIdOrderAcrossGapsFromEitherEndOrAnAnchor) {
    // Inserted out of order, with gaps and ids at both ends of the range.
    articulos({{7, "g"}, {3, "c"}, {MAYOR_ID, "z"}, {-2, "menos"}, {9, "i"}, {4, "d"}, {MENOR_ID, "a"}});
    const CasoPagina& c = caso();
    EXPECT_EQ(ids_leidos(c.sentido, c.tras, c.saltar, c.limite), c.ids);
}

INSTANTIATE_TEST_SUITE_P(
    Catalogo, Paginas,
    testing::Combine(test_support::AMBOS_MOTORES, testing::Values(CasoPagina{"PrimerasAscendentes", Sentido::Ascendente, {}, 0, 3, "-9223372036854775808 -2 3"},
                    CasoPagina{"PrimerasDescendentes", Sentido::Descendente, {}, 0, 3, "9223372036854775807 9 7"},
                    CasoPagina{"SaltandoDesdeElFinal", Sentido::Descendente, {}, 5, 10, "-2 -9223372036854775808"},
                    CasoPagina{"TrasUnId", Sentido::Ascendente, 3, 0, 2, "4 7"},
                    CasoPagina{"TrasUnIdQueYaNoEsta", Sentido::Ascendente, 5, 1, 2, "9 9223372036854775807"},
                    CasoPagina{"AntesDeUnId", Sentido::Descendente, 7, 0, 10, "4 3 -2 -9223372036854775808"},
                    CasoPagina{"TrasElMayor", Sentido::Ascendente, MAYOR_ID, 0, 5, ""},
                    CasoPagina{"AntesDelMenor", Sentido::Descendente, MENOR_ID, 0, 5, ""})),
    [](const auto& info) {
        return test_support::nombre_motor({std::get<0>(info.param), 0}) + "_" + std::get<1>(info.param).caso;
    });

TEST_P(Catalogo, CountsReadsOneByIdAndWalksAllInIdOrder) {
    articulos({{7, "g"}, {3, "c"}, {9, "i"}});
    store::Database db;
    EXPECT_EQ(store::contar_articulos(db), 3);

    std::string leido;
    EXPECT_TRUE(store::leer_articulo(db, 7, [&](const store::Statement& st) {
        leido = store::texto_valor(st.value(0)) + " " + store::texto_valor(st.value(1)) + " " +
                store::texto_valor(st.value(2));
    }));
    EXPECT_EQ(leido, "7 Bebidas g");
    EXPECT_FALSE(store::leer_articulo(db, 8, [&](const store::Statement&) { ADD_FAILURE() << "no row 8"; }));

    std::string nombres;
    store::recorrer_campo(db, store::art::NOMBRE, [&](const store::Statement& st) {
        nombres += std::to_string(st.integer(0)) + " " + std::string(st.text(1)) + "|";
    });
    EXPECT_EQ(nombres, "3 c|7 g|9 i|");
    EXPECT_THROW(store::recorrer_campo(db, 8, [](const store::Statement&) {}), store::Error);
}

TEST_P(Catalogo, AMissingTableIsAnError) {
    ejecutar("DROP TABLE Articulos");
    store::Database db;
    EXPECT_THROW(store::contar_articulos(db), store::Error);
    EXPECT_THROW(ids_leidos(Sentido::Ascendente, {}, 0, 1), store::Error);
    EXPECT_THROW(store::BusquedaNombres("A"), store::Error);
    // A scan starts only when first asked for names.
    store::BusquedaNombres todas("");
    EXPECT_THROW(todas.siguientes(1, 1, [](std::string_view) {}), store::Error);
}

// ---- Names for the suggestion list ----------------------------------------

class Nombres : public ConCatalogo<test_support::CasosEnCadaMotor<const char*>> {
protected:
    Nombres() {
        EXPECT_TRUE(store::crear_indices());
        // More names beginning with Agua than the index path takes, among
        // others, with gaps in the ids and ids at both ends of the range.
        std::vector<std::pair<std::int64_t, std::string>> filas;
        const char* otros[] = {"agua con gas", "AGUA 1L", "Árbol", "árbol",     "Manzana", "Banana",
                               "Ñora",         "Piña",    "_raro", "100% zumo", "",        "Aguacate"};
        for (int i = 0; i < 2300; ++i) {
            char nombre[32];
            std::snprintf(nombre, sizeof nombre, "Agua %04d", (i * 7919) % 2300);
            filas.emplace_back(10 + 3 * i, nombre);
            if (i % 200 == 0) filas.emplace_back(11 + 3 * i, otros[(i / 200) % 12]);
        }
        filas.emplace_back(MAYOR_ID, "Último agua");
        filas.emplace_back(MENOR_ID, "Agua primera");
        filas.emplace_back(-5, "aGUA negativa");
        articulos(filas);
        ejecutar("INSERT INTO Articulos (id, Nombre) VALUES (0, NULL)");
    }
};

TEST_P(Nombres, AreThoseOfTheLikeScanInIdOrderWhateverThePathAndPieceSize) {
    const std::string texto = caso();
    const std::vector<std::string> esperados = por_escaneo(texto);
    store::BusquedaNombres pocos(texto);
    EXPECT_EQ(todas(pocos, 7, 50), esperados);
    store::BusquedaNombres muchos(texto);
    EXPECT_EQ(todas(muchos, 100000, 100000), esperados);
}

INSTANTIATE_TEST_SUITE_P(Catalogo, Nombres,
                         testing::Combine(test_support::AMBOS_MOTORES,
                                          testing::Values("", "Agua", "agua", "AGUA 1", "Agua 0001", "Agua 2299", "Á",
                                                          "á", "Ñ", "%na", "%", "_", "A_u", "Ag%0", "Último", "zz",
                                                          "%zz", "100%")),
                         [](const auto& info) {
                             std::string nombre = test_support::nombre_motor({std::get<0>(info.param), 0}) + "_";
                             for (unsigned char c : std::string(std::get<1>(info.param)))
                                 nombre += std::isalnum(c) ? std::string(1, static_cast<char>(c))
                                                           : "_" + std::to_string(c) + "_";
                             return "texto_" + nombre;
                         });

TEST_P(Catalogo, AScanLooksAtNoMoreRowsPerCallThanAskedAndHoldsNoLockBetweenCalls) {
    std::vector<std::pair<std::int64_t, std::string>> filas;
    for (int i = 1; i <= 1000; ++i) filas.emplace_back(i, "articulo " + std::to_string(i));
    filas.back().second = "el único";
    articulos(filas);

    store::BusquedaNombres b("%único");
    std::vector<std::string> vistas;
    int llamadas = 0;
    while (!b.terminada()) {
        b.siguientes(10, 100, [&](std::string_view n) { vistas.emplace_back(n); });
        ++llamadas;
    }
    EXPECT_EQ(vistas, std::vector<std::string>{"el único"});
    // Ten calls of 100 rows, and one that finds no more.
    EXPECT_EQ(llamadas, 11);

    // A call that stops at its first name, in the middle of its rows: then
    // another connection can take the whole file at once.
    store::BusquedaNombres amplia("%articulo");
    amplia.siguientes(1, 100, [](std::string_view) {});
    ASSERT_FALSE(amplia.terminada());
    test_support::OtraConexion otra;
    EXPECT_NO_THROW(otra.exec("BEGIN EXCLUSIVE"));
    EXPECT_NO_THROW(otra.exec("COMMIT"));
}

}  // namespace
