#include "store/catalogo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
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

// The ends of SQLite's rowid range. Paging that worked out its next start as id + 1 or id - 1
// would overflow here.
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
        std::string pasos;
        store::recorrer(
            db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), valores,
            [&](const store::Statement& st) { pasos += (pasos.empty() ? "" : "|") + std::string(st.text(3)); });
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
    std::vector<std::string> nombres;
    // A server has no NOT INDEXED; its plans read the same rows either way.
    store::recorrer(db,
                    store::destino().es_servidor()
                        ? "SELECT Nombre FROM Articulos WHERE Nombre LIKE ? ORDER BY id"
                        : "SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ? ORDER BY id",
                    {texto + "%"}, [&](const store::Statement& st) { nombres.emplace_back(st.text(0)); });
    return nombres;
}

// Every name of a search, asking for `nombres` at a time and looking at no
// more than `filas` rows per call.
std::vector<std::string> todas(store::BusquedaNombres& b, std::size_t nombres, std::size_t filas) {
    std::vector<std::string> vistas;
    for (int llamadas = 0; !b.terminada(); ++llamadas) {
        if (llamadas > 100000) throw std::runtime_error("the search never ends");
        EXPECT_TRUE(b.siguientes(nombres, filas, [&](std::string_view n) { vistas.emplace_back(n); }));
    }
    return vistas;
}

// What `f` returned and the lines it wrote to standard output.
template <class F>
auto con_salida(F&& f) {
    testing::internal::CaptureStdout();
    auto resultado = f();
    return std::pair{std::move(resultado), testing::internal::GetCapturedStdout()};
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
    std::string ids;
    const store::Resultado<std::size_t> leidas = store::leer_articulos(
        sentido, tras, saltar, limite,
        [&](const store::Statement& st) { ids += (ids.empty() ? "" : " ") + std::to_string(st.integer(0)); });
    EXPECT_TRUE(leidas);
    return ids;
}

struct CasoPagina {
    const char* caso;
    Sentido sentido;
    // Not included in the page itself, and it need not exist any more. Without it the page starts
    // at the end of the table that sentido gives.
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

TEST_P(Catalogo, CountsReadsByIdAndWalksAllInIdOrder) {
    articulos({{7, "g"}, {3, "c"}, {9, "i"}});
    EXPECT_EQ(store::contar_articulos(), std::int64_t{3});

    // In the order asked for, passing over an id that has no row.
    std::string leidos;
    EXPECT_EQ(store::leer_articulos_con_id({9, 8, 3, 7},
                                           [&](const store::Statement& st) {
                                               leidos += store::texto_valor(st.value(0)) + " " +
                                                         store::texto_valor(st.value(1)) + " " +
                                                         store::texto_valor(st.value(2)) + "|";
                                           }),
              std::size_t{3});
    EXPECT_EQ(leidos, "9 Bebidas i|3 Bebidas c|7 Bebidas g|");

    std::string nombres;
    EXPECT_EQ(store::recorrer_campo(store::art::NOMBRE,
                                    [&](const store::Statement& st) {
                                        nombres += std::to_string(st.integer(0)) + " " + std::string(st.text(1)) + "|";
                                    }),
              std::size_t{3});
    EXPECT_EQ(nombres, "3 c|7 g|9 i|");
    auto [sin_campo, escrito] = con_salida([] { return store::recorrer_campo(8, [](const store::Statement&) {}); });
    EXPECT_EQ(sin_campo, store::Fallo{"no hay campo 8"});
    EXPECT_EQ(escrito, "Error 4:  no hay campo 8\n");
}

// Every read of the table reports like every other operation: a failure, in
// Spanish, and its numbered line on standard output.
TEST_P(Catalogo, AMissingTableIsAFailureWithItsNumberedLine) {
    ejecutar("DROP TABLE Articulos");
    const store::Lector nada = [](const store::Statement&) {};
    // The failure of a read and what it wrote.
    const auto fallo_de = [](auto&& leer) {
        auto [leido, escrito] = con_salida(leer);
        return std::pair{leido ? std::nullopt : std::optional(leido.fallo()), escrito};
    };
    const auto sin_tabla = [](const char* linea) {
        return std::pair{std::optional(store::Fallo{"no existe la tabla Articulos"}),
                         std::string(linea) + "  no existe la tabla Articulos\n"};
    };
    EXPECT_EQ(fallo_de([] { return store::contar_articulos(); }), sin_tabla("Error 4:"));
    EXPECT_EQ(fallo_de([&] { return store::leer_articulos(Sentido::Ascendente, {}, 0, 1, nada); }),
              sin_tabla("Error 4:"));
    EXPECT_EQ(fallo_de([&] { return store::leer_articulos_con_id({1}, nada); }), sin_tabla("Error 4:"));
    EXPECT_EQ(fallo_de([&] { return store::recorrer_campo(store::art::ID, nada); }), sin_tabla("Error 4:"));
    for (const char* texto : {"A", ""}) {
        SCOPED_TRACE(texto);
        store::BusquedaNombres b(texto);
        EXPECT_EQ(fallo_de([&] { return b.siguientes(1, 1, [](std::string_view) {}); }), sin_tabla("Error 10:"));
        EXPECT_FALSE(b.terminada());
    }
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
            // 7919 and 2300 have no common factor, so i * 7919 % 2300 gives each number from 0 to
            // 2299 once: 0, 1019, 2038, 757 and so on. The names stay unique, and their order
            // differs from that of the ids, so results left in index order would be noticed.
            std::snprintf(nombre, sizeof nombre, "Agua %04d", (i * 7919) % 2300);
            filas.emplace_back(10 + 3 * i, nombre);
            // Ids go up by 3 from 10, so 11 + 3 * i falls into a gap. The condition holds for
            // twelve values of i, from 0 to 2200, which places each entry of otros once.
            if (i % 200 == 0) filas.emplace_back(11 + 3 * i, otros[(i / 200) % 12]);
        }
        filas.emplace_back(MAYOR_ID, "Último agua");
        filas.emplace_back(MENOR_ID, "Agua primera");
        filas.emplace_back(-5, "aGUA negativa");
        articulos(filas);
        // LIKE is never true for NULL, so this row must not turn up, not even for the empty text
        // that finds all the names.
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
        EXPECT_TRUE(b.siguientes(10, 100, [&](std::string_view n) { vistas.emplace_back(n); }));
        ++llamadas;
    }
    EXPECT_EQ(vistas, std::vector<std::string>{"el único"});
    // Ten calls of 100 rows, and one that finds no more.
    EXPECT_EQ(llamadas, 11);
    // Given time, one call goes on with more pieces of 100 rows, to the end.
    store::BusquedaNombres con_tiempo("%único");
    vistas.clear();
    EXPECT_TRUE(con_tiempo.siguientes(
        10, 100, [&](std::string_view n) { vistas.emplace_back(n); },
        std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    EXPECT_EQ(vistas, std::vector<std::string>{"el único"});
    EXPECT_TRUE(con_tiempo.terminada());

    // A call that stops at its first name, in the middle of its rows: then
    // another connection can take the whole file at once.
    store::BusquedaNombres amplia("%articulo");
    vistas.clear();
    EXPECT_TRUE(amplia.siguientes(1, 100, [&](std::string_view n) { vistas.emplace_back(n); }));
    EXPECT_EQ(vistas, std::vector<std::string>{"articulo 1"});
    ASSERT_FALSE(amplia.terminada());
    test_support::OtraConexion otra;
    EXPECT_NO_THROW(otra.exec("BEGIN EXCLUSIVE"));
    EXPECT_NO_THROW(otra.exec("COMMIT"));
}

// A call that meets another program's lock hands out nothing and changes
// nothing: once the lock is gone the search goes on with the next names, on
// either path.
TEST_P(Catalogo, ASearchThatMeetsALockGoesOnWhereItWas) {
    std::vector<std::pair<std::int64_t, std::string>> filas;
    for (int i = 1; i <= 300; ++i) filas.emplace_back(i, "articulo " + std::to_string(i));
    articulos(filas);
    ASSERT_TRUE(store::crear_indices());
    store::fijar_limite_espera(std::chrono::milliseconds(100));
    struct Restaurar {
        ~Restaurar() { store::fijar_limite_espera(std::chrono::milliseconds(5000)); }
    } restaurar;
    for (const char* texto : {"%articulo", "articulo 1"}) {
        SCOPED_TRACE(texto);
        const std::vector<std::string> esperados = por_escaneo(texto);
        store::BusquedaNombres b(texto);
        std::vector<std::string> vistas;
        const auto siguientes = [&] {
            return b.siguientes(5, 1000, [&](std::string_view n) { vistas.emplace_back(n); });
        };
        // The scan has handed out some names; the index is read at the first call.
        if (texto[0] == '%') {
            ASSERT_TRUE(siguientes());
        }
        {
            test_support::OtraConexion otra;
            otra.exec("BEGIN EXCLUSIVE");
            const std::vector<std::string> antes = vistas;
            testing::internal::CaptureStdout();
            const store::Resultado<void> bloqueada = siguientes();
            testing::internal::GetCapturedStdout();
            ASSERT_FALSE(bloqueada);
            EXPECT_TRUE(bloqueada.fallo().bloqueada());
            EXPECT_EQ(vistas, antes);
            otra.exec("ROLLBACK");
        }
        while (!b.terminada()) ASSERT_TRUE(siguientes());
        EXPECT_EQ(vistas, esperados);
    }
}

}  // namespace
