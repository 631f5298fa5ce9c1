// The store's shared behaviour on both engines: what is stored and read back,
// ids, order, search, movements, the import and the exports, the catalogue,
// locks and failures with their numbered lines. The server's own faults
// (a lost connection, Cancelar of a server query) follow at the end.
#include "store/backup.h"
#include "store/catalogo.h"
#include "store/csv_exchange.h"
#include "store/motivos.h"
#include "store/stock_db.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/engines.h"
#include "tests/support/query.h"
#include "tests/support/temp_dir.h"

namespace {

using store::Nulo;
using store::Row;
using store::Rows;
using store::Value;
using test_support::AMBOS_MOTORES;
using test_support::consulta;
using test_support::consulta_texto;
using test_support::EnCadaMotor;
using test_support::Motor;
using test_support::nombre_motor;

const std::string GUARDADO = "Datos guardados correctamente";
const std::string FIN_ERROR_2 = "Posible articulo ya existe o los datos introducidos no son correctos.";

Value entero(std::int64_t v) { return v; }

Row articulo(const std::string& nombre, Value stock = "5", Value pvp = "2.5") {
    return {"Bebidas", nombre, stock, "Ud", pvp, "05-03-25", ""};
}

// Each value of a query's rows as its stored type and value, as SQLite's
// typeof and quote tell them: "real 5.0", "text 'abc'", "null NULL".
std::string guardado(const char* sql) {
    std::string salida;
    for (const Row& fila : consulta(sql)) {
        if (!salida.empty()) salida += '|';
        for (std::size_t c = 0; c < fila.size(); ++c) {
            if (c) salida += ' ';
            const Value& v = fila[c];
            if (store::es_nulo(v))
                salida += "null NULL";
            else if (std::holds_alternative<std::int64_t>(v))
                salida += "integer " + store::texto_valor(v);
            else if (std::holds_alternative<double>(v))
                salida += "real " + store::texto_valor(v);
            else
                salida += "text '" + store::texto_valor(v) + "'";
        }
    }
    return salida;
}

template <class F>
auto con_salida(F&& f) {
    testing::internal::CaptureStdout();
    auto resultado = f();
    return std::pair{std::move(resultado), testing::internal::GetCapturedStdout()};
}

void registrar(const std::string& nombre, Value stock = "5") {
    ASSERT_EQ(store::insertar_datos_art(articulo(nombre, stock)), GUARDADO);
}

class Motores : public EnCadaMotor {
protected:
    Motores() { EXPECT_TRUE(store::crear_tablas()); }
};

// ---- Ids, order and names ----------------------------------------------------

TEST_P(Motores, IdsAreGivenByTheEngineKeptAndRestartedByBorrar) {
    registrar("Agua");
    registrar("Pan");
    registrar("Sal");
    ASSERT_TRUE(store::borrar_articulo(entero(3)));
    // A refused name uses up no id.
    ASSERT_FALSE(store::insertar_datos_art(articulo("Agua")));
    registrar("Miel");
    EXPECT_EQ(consulta_texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua|2 Pan|4 Miel");
    ASSERT_TRUE(store::entradas_stock(entero(1), "1", entero(0), "2.5", "05-03-25"));

    ASSERT_TRUE(store::borrar_articulos());
    registrar("Nuevo");
    EXPECT_EQ(consulta_texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Nuevo");
    // The movements no longer belong to the article that took the old id.
    EXPECT_EQ(guardado("SELECT id_articulo FROM EntSal"), "null NULL");
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_fam({"Frutas"}), GUARDADO);
    EXPECT_EQ(consulta_texto("SELECT id, Nombre FROM Familia ORDER BY id"), "1 Bebidas|2 Frutas");
}

// ---- Search ------------------------------------------------------------------

struct Busqueda {
    const char* texto;
    const char* ids;      // of what buscar_datos finds, ascending
    const char* elegido;  // the id buscar_articulo works on, or "" for none
};

class Buscar : public test_support::CasosEnCadaMotor<Busqueda> {
protected:
    Buscar() {
        EXPECT_TRUE(store::crear_tablas());
        for (const char* n : {"agua fría", "Agua", "ÁGUA", "ágil", "a_b", "a%b", "a\\b", "axb", "Pan", "AGUA"})
            EXPECT_EQ(store::insertar_datos_art(articulo(n)), GUARDADO);
    }
};

// LIKE as SQLite has it: case folded for A-Z only, _ and % wildcards, no
// escape character; the suggestion list offers the names the search finds.
TEST_P(Buscar, FindsWhatSqliteLikeFinds) {
    const Busqueda& b = caso();
    std::string ids;
    auto n = store::buscar_datos(
        b.texto, [&](const store::Statement& st) { ids += (ids.empty() ? "" : " ") + std::to_string(st.integer(0)); });
    ASSERT_TRUE(n);
    EXPECT_EQ(ids, b.ids);
    auto elegido = store::buscar_articulo(b.texto);
    ASSERT_TRUE(elegido);
    EXPECT_EQ(*elegido ? store::texto_valor((**elegido)[0]) : "", b.elegido);

    store::BusquedaNombres nombres(b.texto);
    std::string vistos;
    while (!nombres.terminada())
        ASSERT_TRUE(nombres.siguientes(
            3, 4, [&](std::string_view nombre) { vistos += (vistos.empty() ? "" : "|") + std::string(nombre); }));
    // The suggestion list offers the same articles' names, in id order.
    std::string esperados;
    const std::string encontrados = " " + std::string(b.ids) + " ";
    for (const Row& f : consulta("SELECT id, Nombre FROM Articulos ORDER BY id"))
        if (encontrados.find(" " + store::texto_valor(f[0]) + " ") != std::string::npos)
            esperados += (esperados.empty() ? "" : "|") + store::texto_valor(f[1]);
    EXPECT_EQ(vistos, esperados);
}

INSTANTIATE_TEST_SUITE_P(
    Motores, Buscar,
    testing::Combine(AMBOS_MOTORES,
                     testing::Values(Busqueda{"agua", "1 2 10", "1"}, Busqueda{"Agua", "1 2 10", "2"},
                                     Busqueda{"ÁGUA", "3", "3"}, Busqueda{"á", "4", "4"},
                                     Busqueda{"a_", "1 2 5 6 7 8 10", "1"}, Busqueda{"a%b", "5 6 7 8", "6"},
                                     Busqueda{"a\\", "7", "7"}, Busqueda{"", "1 2 3 4 5 6 7 8 9 10", "1"},
                                     Busqueda{"zz", "", ""}, Busqueda{"%b", "5 6 7 8", "5"})),
    test_support::nombre_motor_y_numero<Busqueda>);

// ---- Movements ---------------------------------------------------------------

// Several tills recording at once: every entry counted, each movement's stock
// before is the stock the one before it left.
TEST_P(Motores, EntriesFromSeveralConnectionsAtOnceLoseNothing) {
    registrar("Agua", "0");
    constexpr int HILOS = 4;
    constexpr int ENTRADAS = 25;
    std::atomic<int> fallos{0};
    std::vector<std::thread> hilos;
    for (int h = 0; h < HILOS; ++h)
        hilos.emplace_back([&] {
            for (int i = 0; i < ENTRADAS; ++i)
                if (!store::entradas_stock(entero(1), "1", entero(0), "2.5", "05-03-25")) ++fallos;
        });
    for (std::thread& h : hilos) h.join();
    EXPECT_EQ(fallos.load(), 0);
    EXPECT_EQ(guardado("SELECT Stock FROM Articulos"), "real " + store::texto_real(HILOS * ENTRADAS));
    const Rows movimientos = consulta("SELECT Cantidad FROM EntSal ORDER BY id");
    ASSERT_EQ(movimientos.size(), std::size_t{HILOS * ENTRADAS});
    for (std::size_t i = 0; i < movimientos.size(); ++i) EXPECT_EQ(movimientos[i][0], Value(static_cast<double>(i)));
}

// ---- Import, exports and the catalogue ---------------------------------------

TEST_P(Motores, ImportAndExportGiveTheSameFileOnBothEngines) {
    test_support::write_file("dbstock_import.csv",
                             "id,familia,nombre,stock,unidades,pvp,alta\r\n"
                             "3,Bebidas,Agua,\"1,5\",L,abc,05-03-25\r\n"
                             "7,007,Pan,7,Ud,\"2,5\",05-03-25,06-03-25\r\n");
    auto importado = store::importacion_csv();
    ASSERT_TRUE(importado) << importado.fallo().mensaje;
    EXPECT_EQ(guardado("SELECT * FROM Articulos ORDER BY id"),
              "integer 3 text 'Bebidas' text 'Agua' real 1.5 text 'L' text 'abc' text '05-03-25' null NULL|"
              "integer 7 integer 7 text 'Pan' real 7.0 text 'Ud' real 2.5 text '05-03-25' text '06-03-25'");
    EXPECT_EQ(consulta_texto("SELECT Nombre FROM Familia ORDER BY id"), "Bebidas|007");
    ASSERT_TRUE(store::exportacion_csv());
    EXPECT_EQ(test_support::read_file("dbstock_export.csv"),
              "3,Bebidas,Agua,1.5,L,abc,05-03-25,\r\n7,7,Pan,7.0,Ud,2.5,05-03-25,06-03-25\r\n");
    // An import that meets an id already stored stores nothing.
    test_support::write_file("dbstock_import.csv",
                             "8,Bebidas,Sal,1,kg,1,05-03-25\r\n3,Bebidas,Miel,1,kg,1,05-03-25\r\n");
    auto repetido = con_salida([] { return store::importacion_csv(); });
    EXPECT_FALSE(repetido.first);
    EXPECT_EQ(repetido.second.substr(0, 10), "Error 13: ");
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM Articulos"), "2");
}

TEST_P(Motores, TheCatalogueReadsPagesByIdBothWays) {
    for (const char* n : {"a", "b", "c", "d", "e"}) registrar(n);
    EXPECT_EQ(store::contar_articulos(), std::int64_t{5});
    std::string ids;
    auto anotar = [&](const store::Statement& st) { ids += std::to_string(st.integer(0)); };
    EXPECT_TRUE(store::leer_articulos(store::Sentido::Ascendente, std::nullopt, 1, 2, anotar));
    ids += "|";
    EXPECT_TRUE(store::leer_articulos(store::Sentido::Descendente, 4, 0, 2, anotar));
    ids += "|";
    EXPECT_TRUE(store::recorrer_campo(store::art::NOMBRE, [&](const store::Statement& st) { ids += st.text(1); }));
    ids += "|";
    EXPECT_TRUE(store::leer_articulos_con_id({6, 5, 1}, anotar));
    EXPECT_EQ(ids, "23|32|abcde|51");
    EXPECT_EQ(store::faltan_indices(), true);
    ASSERT_TRUE(store::crear_indices());
    EXPECT_EQ(store::faltan_indices(), false);
}

// ---- Safety copies and BORRAR BD ---------------------------------------------

TEST_P(Motores, TheSafetyCopyIsAFileWithEveryRow) {
    registrar("Agua");
    ASSERT_TRUE(store::entradas_stock(entero(1), "1", entero(0), "2.5", "05-03-25"));
    auto copia = store::copia_seguridad(test_support::hora_local(2025, 3, 14, 9, 30, 5));
    ASSERT_TRUE(copia);
    ASSERT_TRUE(*copia);
    EXPECT_EQ(**copia, "copias/stockdb-20250314-093005.db");
    const store::Destino antes = store::destino();
    store::fijar_destino({store::Destino::Motor::Archivo, **copia});
    EXPECT_EQ(guardado("SELECT * FROM Articulos"),
              "integer 1 text 'Bebidas' text 'Agua' real 6.0 text 'Ud' real 2.5 text '05-03-25' text ''");
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM EntSal"), "1");
    store::fijar_destino(antes);
}

TEST_P(Motores, BorrarBdLeavesAnEmptyDatabase) {
    registrar("Agua");
    auto borrado = store::borrar_BD();
    ASSERT_TRUE(borrado) << borrado.fallo().mensaje;
    ASSERT_TRUE(store::crear_tablas());
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM Articulos"), "0");
    registrar("Pan");
    EXPECT_EQ(consulta_texto("SELECT id FROM Articulos"), "1");
}

INSTANTIATE_TEST_SUITE_P(Motores, Motores, AMBOS_MOTORES, nombre_motor);

// ---- The way to a server and back --------------------------------------------

class CopiaAlServidor : public testing::Test {
protected:
    CopiaAlServidor() { store::fijar_destino({}); }
    test_support::TempWorkDir dir;
    test_support::BaseDePrueba servidor_{Motor::Servidor};
    const test_support::BaseDePrueba* servidor = &servidor_;
};

TEST_F(CopiaAlServidor, CopiesEveryRowIdAndCounterThereAndBackAndRefusesADatabaseWithRows) {
    ASSERT_TRUE(store::crear_tablas());
    for (const char* n : {"Agua", "Pan", "Sal"})
        ASSERT_EQ(store::insertar_datos_art(articulo(n, n == std::string("Pan") ? "5" : "abc")), GUARDADO);
    ASSERT_TRUE(store::borrar_articulo(entero(3)));
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    ASSERT_TRUE(store::entradas_stock(entero(2), "2", entero(0), "2.5", "05-03-25"));
    const std::string articulos = guardado("SELECT * FROM Articulos ORDER BY id");

    ASSERT_TRUE(store::copiar_a(servidor->destino()));
    EXPECT_EQ(servidor->servidor("SELECT id, nombre, stock FROM articulos ORDER BY id"), "1 Agua abc|2 Pan 7.0");
    EXPECT_EQ(servidor->servidor("SELECT tabla, seq FROM contador_ids ORDER BY tabla"),
              "articulos 3|entsal 1|familia 1");
    EXPECT_EQ(store::copiar_a(servidor->destino()),
              (store::Fallo{"la base de datos del servidor ya tiene datos; no se ha copiado nada"}));

    store::fijar_destino(servidor->destino());
    EXPECT_EQ(guardado("SELECT * FROM Articulos ORDER BY id"), articulos);
    ASSERT_EQ(store::insertar_datos_art(articulo("Miel")), GUARDADO);
    EXPECT_EQ(consulta_texto("SELECT id FROM Articulos WHERE Nombre = 'Miel'"), "4");
    ASSERT_TRUE(store::copiar_a({store::Destino::Motor::Archivo, "vuelta.db"}));
    store::fijar_destino({store::Destino::Motor::Archivo, "vuelta.db"});
    EXPECT_EQ(consulta_texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua|2 Pan|4 Miel");
    EXPECT_EQ(consulta_texto("SELECT name, seq FROM sqlite_sequence ORDER BY name"), "Articulos 4|EntSal 1|Familia 1");
    store::fijar_destino({});
}

// ---- The server's own faults -------------------------------------------------

class Servidor : public testing::Test {
protected:
    Servidor() { EXPECT_TRUE(store::crear_tablas()); }
    test_support::TempWorkDir dir;
    test_support::BaseDePrueba base_{Motor::Servidor};
    const test_support::BaseDePrueba* base = &base_;
};

TEST_F(Servidor, NumbersAreStoredInACanonicalTextThatKeepsTheirType) {
    ASSERT_EQ(store::insertar_datos_art({"007", "Agua", " 5 ", "Ud", "abc", "05-03-25", Nulo{}}), GUARDADO);
    EXPECT_EQ(base->servidor("SELECT id, id_familia, nombre, stock, unidades, pvp, alta, baja FROM articulos"),
              "1 7 Agua 5.0 Ud abc 05-03-25 NULL");
}

// The server ends this program's connection in the middle of a statement,
// as a server stopped or a link cut does: the action says so, nothing of it
// stays, and the next action connects again.
TEST_F(Servidor, AConnectionLostDuringAnActionSaysSoInSpanishAndTheNextActionConnectsAgain) {
    ASSERT_EQ(store::insertar_datos_art(articulo("Agua")), GUARDADO);
    const std::string pid = consulta_texto("SELECT pg_backend_pid()");
    test_support::OtraConexion otra;
    otra.exec("BEGIN EXCLUSIVE");
    std::thread cortar([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        base->servidor("SELECT pg_terminate_backend(" + pid + ")");
    });
    auto [perdido, linea] =
        con_salida([] { return store::entradas_stock(entero(1), "1", entero(0), "2.5", "05-03-25"); });
    cortar.join();
    otra.exec("ROLLBACK");
    ASSERT_FALSE(perdido);
    EXPECT_EQ(perdido.fallo().mensaje, "Error 12: " + std::string(store::TEXTO_SIN_SERVIDOR) +
                                           "el servidor se está deteniendo o arrancando" + FIN_ERROR_2);
    EXPECT_EQ(linea, perdido.fallo().mensaje + "\n");
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM EntSal"), "0");
    EXPECT_TRUE(store::entradas_stock(entero(1), "1", entero(0), "2.5", "05-03-25"));
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM EntSal"), "1");
}

// A server restarted between two actions has ended the idle connection: the
// next action takes a new one instead of failing.
TEST_F(Servidor, AConnectionEndedWhileIdleIsReplacedAtTheNextAction) {
    ASSERT_EQ(store::insertar_datos_art(articulo("Agua")), GUARDADO);
    const std::string pid = consulta_texto("SELECT pg_backend_pid()");
    base->servidor("SELECT pg_terminate_backend(" + pid + ", 5000)");
    EXPECT_EQ(consulta_texto("SELECT Nombre FROM Articulos"), "Agua");
    EXPECT_NE(consulta_texto("SELECT pg_backend_pid()"), pid);
}

TEST_F(Servidor, AServerThatIsNotThereFailsAtOnceWithTheReason) {
    store::fijar_destino({store::Destino::Motor::Servidor, "postgresql:///tarvello?host=" + dir.path().string()});
    const auto inicio = std::chrono::steady_clock::now();
    auto r = store::crear_tablas();
    ASSERT_FALSE(r);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(6));
    EXPECT_EQ(r.fallo().mensaje,
              std::string(store::TEXTO_SIN_SERVIDOR) + "el servidor no está en marcha o no acepta conexiones");
    EXPECT_FALSE(store::comprobar_destino(store::destino()));
    EXPECT_TRUE(store::comprobar_destino(base->destino()));
}

TEST_F(Servidor, CancelarStopsAQueryOnTheServer) {
    std::atomic<bool> pedida{false};
    store::fijar_interrupcion(&pedida);
    std::thread cancelar([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pedida = true;
    });
    const auto inicio = std::chrono::steady_clock::now();
    std::optional<store::Error> fallo;
    try {
        store::Database db;
        store::Statement st(db, "SELECT pg_sleep(30)");
        st.step();
    } catch (const store::Error& e) {
        fallo = e;
    }
    cancelar.join();
    store::fijar_interrupcion(nullptr);
    ASSERT_TRUE(fallo);
    EXPECT_EQ(fallo->causa(), store::Causa::Interrumpida);
    EXPECT_EQ(fallo->mensaje(), "la operación se ha interrumpido");
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
    // The connection serves the next statement.
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM Articulos"), "0");
}

// The test server's role tarvello_clave logs in with the password "clave".
std::string con_clave() {
    std::string uri = test_support::uri_pruebas();
    return uri.replace(uri.find("user=tarvello"), 13, "user=tarvello_clave");
}

TEST_F(Servidor, APasswordLibpqDoesNotFindIsAskedForOnceAndKeptForTheRun) {
    int preguntas = 0;
    std::string respuesta = "otra";
    store::fijar_pedir_contrasena([&](const std::string& uri) -> std::optional<std::string> {
        ++preguntas;
        EXPECT_EQ(uri, con_clave());
        return respuesta;
    });
    ::setenv("PGPASSFILE", (dir.path() / "ninguno").c_str(), 1);
    const store::Destino d{store::Destino::Motor::Servidor, con_clave()};
    EXPECT_EQ(store::comprobar_destino(d),
              (store::Fallo{std::string(store::TEXTO_SIN_SERVIDOR) + "el usuario o la contraseña no son válidos"}));
    EXPECT_EQ(preguntas, 1);
    respuesta = "clave";
    EXPECT_TRUE(store::comprobar_destino(d));
    EXPECT_EQ(preguntas, 2);
    // Kept in memory: a new connection, from another thread, asks nothing.
    std::thread otro([&] { EXPECT_TRUE(store::comprobar_destino(d)); });
    otro.join();
    EXPECT_EQ(preguntas, 2);
    // Nothing asks: the program says what is missing.
    store::fijar_pedir_contrasena({});
    const store::Destino sin_clave{store::Destino::Motor::Servidor, con_clave() + "&application_name=otra"};
    EXPECT_EQ(store::comprobar_destino(sin_clave),
              (store::Fallo{std::string(store::TEXTO_SIN_SERVIDOR) + "falta la contraseña: póngala en ~/.pgpass"}));
    ::unsetenv("PGPASSFILE");
}

TEST_F(Servidor, ThePasswordFileOfLibpqIsUsedAsItIs) {
    store::fijar_pedir_contrasena([](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "asked for a password ~/.pgpass has";
        return std::nullopt;
    });
    const std::filesystem::path pgpass = dir.path() / "pgpass";
    test_support::write_file(pgpass, "*:*:*:tarvello_clave:clave\n");
    std::filesystem::permissions(pgpass, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);
    EXPECT_TRUE(store::comprobar_destino({store::Destino::Motor::Servidor, con_clave() + "&application_name=pgpass"}));
    ::unsetenv("PGPASSFILE");
    store::fijar_pedir_contrasena({});
}

TEST_F(Servidor, AUriWithAPasswordIsRefused) {
    auto d = store::Destino::de_texto("postgresql://caja:secreto@tienda/stock");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.fallo().mensaje,
              "la dirección del servidor no debe llevar la contraseña: póngala en ~/.pgpass, o "
              "el programa la pedirá");
    EXPECT_EQ(store::Destino::de_texto("otra.db"), (store::Destino{store::Destino::Motor::Archivo, "otra.db"}));
    EXPECT_TRUE(store::Destino::de_texto("postgresql://tienda/stock?sslmode=require")->es_servidor());
}

}  // namespace
