#include "store/stock_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace store {
// Lets failure messages show NULL instead of raw bytes.
void PrintTo(const Nulo&, std::ostream* os) { *os << "NULL"; }
}  // namespace store

namespace {

using store::Nulo;
using store::Row;
using store::Rows;
using store::Value;
using Tipo = store::Seleccion::Tipo;

const std::string GUARDADO = "Datos guardados correctamente";
const std::string FIN_ERROR_2 = "Posible articulo ya existe o los datos introducidos no son correctos.";
const std::string FIN_ERROR_3 = ". No se ha creado la familia. Contactar con soporte.";
const std::string ART_REPETIDO = "UNIQUE constraint failed: Articulos.Nombre";
const std::string FAM_REPETIDA = "UNIQUE constraint failed: Familia.Nombre";

Value entero(std::int64_t v) { return v; }

// A connection of the test's own, straight to the engine, so that what the
// store wrote is checked without going through the store.
class Conexion {
public:
    Conexion() {
        if (sqlite3_open(store::ARCHIVO_BD, &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    ~Conexion() { sqlite3_close_v2(db_); }
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;
    sqlite3* db() const { return db_; }

    void exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

    // Columns joined by one space, rows by "|"; NULL reads "NULL".
    std::string texto(const std::string& sql) {
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> st(preparar(sql), &sqlite3_finalize);
        std::string out;
        bool primera = true;
        while (sqlite3_step(st.get()) == SQLITE_ROW) {
            if (!primera) out += "|";
            primera = false;
            for (int c = 0; c < sqlite3_column_count(st.get()); ++c) {
                if (c > 0) out += " ";
                const auto* t = sqlite3_column_text(st.get(), c);
                out += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
        }
        return out;
    }

private:
    sqlite3_stmt* preparar(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return st;
    }

    sqlite3* db_ = nullptr;
};

std::string texto(const std::string& sql) { return Conexion().texto(sql); }
void ejecutar(const std::string& sql) { Conexion().exec(sql); }

template <class F>
std::string salida(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// The seven values that the new-article window passes.
Row articulo(const std::string& nombre, Value stock = "5", Value pvp = "2.5") {
    return {"Bebidas", nombre, stock, "Ud", pvp, "05-03-25", ""};
}
// The six values that a stock entry passes.
Row movimiento(std::int64_t id_articulo, double antes, Value entrada = "5") {
    return {entero(id_articulo), antes, entrada, entero(0), "2.5", "05-03-25"};
}

class StockDb : public testing::Test {
protected:
    void registrar(const std::string& nombre) { ASSERT_EQ(store::insertar_datos_art(articulo(nombre)), GUARDADO); }
    void anotar(std::int64_t id_articulo, double antes) {
        ASSERT_EQ(store::entradas_stock(movimiento(id_articulo, antes)), GUARDADO);
    }

    test_support::TempWorkDir dir;
};

class ConTablas : public StockDb {
protected:
    ConTablas() { store::crear_tablas(); }
};

// ---- Schema ------------------------------------------------------------------

TEST_F(StockDb, CreatesTheSchemaWithTheExactStatementText) {
    EXPECT_EQ(salida([] { store::crear_tablas(); }), "");
    EXPECT_EQ(texto("SELECT type, name, tbl_name, quote(sql) FROM sqlite_master ORDER BY rowid"),
              "table Familia Familia 'CREATE TABLE Familia (id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT NOT "
              "NULL UNIQUE)'"
              "|index sqlite_autoindex_Familia_1 Familia NULL"
              "|table sqlite_sequence sqlite_sequence 'CREATE TABLE sqlite_sequence(name,seq)'"
              "|table Articulos Articulos 'CREATE TABLE Articulos (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia "
              "INTEGER, Nombre TEXT UNIQUE, Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT, FOREIGN KEY "
              "(id_familia) REFERENCES Familia (id))'"
              "|index sqlite_autoindex_Articulos_1 Articulos NULL"
              "|table EntSal EntSal 'CREATE TABLE EntSal (id INTEGER PRIMARY KEY AUTOINCREMENT, id_articulo INTEGER, "
              "Cantidad REAL REFERENCES Articulos(Stock), Entrada REAL, Salida REAL, Precio REAL, Fecha TEXT, FOREIGN "
              "KEY (id_articulo) REFERENCES Articulos(id))'");
    EXPECT_EQ(texto("SELECT count(*) FROM sqlite_sequence"), "0");
    EXPECT_EQ(texto("PRAGMA journal_mode"), "delete");
}

TEST_F(ConTablas, CreatingTheTablesAgainLeavesAnExistingFileUntouched) {
    registrar("Agua");
    const std::string antes = test_support::read_file(store::ARCHIVO_BD);
    store::crear_tablas();
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_BD), antes);
}

TEST_F(StockDb, CreateFailureWritesError1SkipsTheRestAndTheCallerCarriesOn) {
    ejecutar("CREATE TABLE Otra (a); CREATE INDEX Articulos ON Otra (a)");
    const std::string linea = "Error 1:  there is already an index named Articulos\n";
    EXPECT_EQ(salida([] { store::crear_tablas(); }), linea);
    EXPECT_EQ(texto("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              "Otra|Familia|sqlite_sequence");

    std::string resultado;
    EXPECT_EQ(salida([&] { resultado = store::insertar_datos_fam({"Bebidas"}); }), linea);
    EXPECT_EQ(resultado, GUARDADO);
}

TEST_F(ConTablas, SequenceKeepsTheLargestIdOfEachTableAndIdsAreNeverReused) {
    registrar("Agua");
    registrar("Pan");
    registrar("Sal");
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    anotar(1, 10.0);
    EXPECT_EQ(texto("SELECT name, seq FROM sqlite_sequence ORDER BY name"), "Articulos 3|EntSal 1|Familia 1");

    ASSERT_TRUE(store::borrar_articulo(entero(3)));
    registrar("Miel");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua|2 Pan|4 Miel");
}

// ---- Stored types ------------------------------------------------------------

struct Guardado {
    const char* tabla;  // the table the operation writes
    const char* columna;
    std::size_t hueco;  // position of the value among the operation's values
    Value valor;
    const char* leido;  // typeof and quote of what the column holds
};
void PrintTo(const Guardado& g, std::ostream* os) { *os << g.tabla << "." << g.columna << " " << g.leido; }

class StoredTypes : public StockDb, public testing::WithParamInterface<Guardado> {};

TEST_P(StoredTypes, ColumnAffinityDecidesWhatIsStored) {
    const Guardado& g = GetParam();
    const std::string tabla = g.tabla;
    Row valores = tabla == "Articulos" ? articulo("Agua") : tabla == "EntSal" ? movimiento(1, 10.0) : Row{"Bebidas"};
    valores.at(g.hueco) = g.valor;
    const std::string resultado = tabla == "Articulos" ? store::insertar_datos_art(valores)
                                  : tabla == "EntSal"  ? store::entradas_stock(valores)
                                                       : store::insertar_datos_fam(valores);
    ASSERT_EQ(resultado, GUARDADO);
    EXPECT_EQ(texto("SELECT typeof(" + std::string(g.columna) + "), quote(" + g.columna + ") FROM " + tabla), g.leido);
}

INSTANTIATE_TEST_SUITE_P(
    StockDb, StoredTypes,
    testing::Values(
        Guardado{"Articulos", "Stock", 2, "5", "real 5.0"}, Guardado{"Articulos", "Stock", 2, " 7 ", "real 7.0"},
        Guardado{"Articulos", "Stock", 2, "2.5", "real 2.5"}, Guardado{"Articulos", "Stock", 2, "abc", "text 'abc'"},
        Guardado{"Articulos", "Stock", 2, "", "text ''"}, Guardado{"Articulos", "Stock", 2, "2,5", "text '2,5'"},
        Guardado{"Articulos", "Stock", 2, 12.25, "real 12.25"}, Guardado{"Articulos", "PVP", 4, "-3", "real -3.0"},
        Guardado{"Articulos", "PVP", 4, entero(0), "real 0.0"}, Guardado{"Articulos", "PVP", 4, Nulo{}, "null NULL"},
        Guardado{"Articulos", "id_familia", 0, "007", "integer 7"},
        Guardado{"Articulos", "id_familia", 0, "1.5", "real 1.5"},
        Guardado{"Articulos", "id_familia", 0, "Bebidas", "text 'Bebidas'"},
        Guardado{"Articulos", "Nombre", 1, "12", "text '12'"},
        Guardado{"Articulos", "Unidades", 3, "007", "text '007'"},
        Guardado{"Articulos", "Alta", 5, "05-03-25", "text '05-03-25'"},
        Guardado{"Articulos", "Baja", 6, "", "text ''"}, Guardado{"Articulos", "Baja", 6, Nulo{}, "null NULL"},
        Guardado{"EntSal", "id_articulo", 0, "007", "integer 7"},
        Guardado{"EntSal", "id_articulo", 0, entero(3), "integer 3"},
        Guardado{"EntSal", "Cantidad", 1, 4.5, "real 4.5"}, Guardado{"EntSal", "Entrada", 2, "5", "real 5.0"},
        Guardado{"EntSal", "Salida", 3, entero(0), "real 0.0"}, Guardado{"EntSal", "Precio", 4, "", "text ''"},
        Guardado{"EntSal", "Fecha", 5, "05-03-25", "text '05-03-25'"},
        Guardado{"Familia", "Nombre", 0, "007", "text '007'"}));

TEST_F(ConTablas, RowsReadBackKeepTheStoredTypes) {
    ASSERT_EQ(store::insertar_datos_art({"007", "Agua", "5", "Ud", "2.5", "05-03-25", ""}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Pan", "abc", "Kg", "", "05-03-25", Nulo{}}), GUARDADO);
    const store::Seleccion todo = store::seleccionar_datos();
    ASSERT_EQ(todo.tipo, Tipo::Filas);
    EXPECT_EQ(todo.filas, (Rows{{entero(1), entero(7), "Agua", 5.0, "Ud", 2.5, "05-03-25", ""},
                                {entero(2), "Bebidas", "Pan", "abc", "Kg", "", "05-03-25", Nulo{}}}));
}

// ---- Whole-table reads -------------------------------------------------------

TEST_F(ConTablas, AnEmptyArticleTableGivesZeroEverywhere) {
    EXPECT_EQ(store::seleccionar_datos().tipo, Tipo::Cero);
    int llamadas = 0;
    EXPECT_EQ(store::recorrer_articulos([&](const store::Statement&) { ++llamadas; }), Tipo::Cero);
    EXPECT_EQ(llamadas, 0);
    auto cursor = store::BDConn();
    ASSERT_TRUE(cursor);
    Row fila;
    EXPECT_FALSE(cursor->siguiente(fila));
}

TEST_F(ConTablas, ArticlesComeInAscendingIdOrderAfterDeletionsAndExplicitIds) {
    registrar("Pan");
    registrar("Agua");
    registrar("Sal");
    ASSERT_TRUE(store::borrar_articulo(entero(2)));
    // As an import with explicit ids would leave them.
    ejecutar(
        "INSERT INTO Articulos VALUES (10, 'Bebidas', 'Miel', 1.0, 'Ud', 1.0, '05-03-25', NULL);"
        "INSERT INTO Articulos VALUES (2, 'Bebidas', 'Aceite', 1.0, 'L', 1.0, '05-03-25', NULL)");

    const store::Seleccion todo = store::seleccionar_datos();
    ASSERT_EQ(todo.tipo, Tipo::Filas);
    std::vector<std::string> nombres;
    for (const Row& f : todo.filas) nombres.push_back(store::texto_valor(f.at(0)) + " " + store::texto_valor(f.at(2)));
    EXPECT_EQ(nombres, (std::vector<std::string>{"1 Pan", "2 Aceite", "3 Sal", "10 Miel"}));

    Rows recorridas;
    EXPECT_EQ(store::recorrer_articulos([&](const store::Statement& st) { recorridas.push_back(st.row()); }),
              Tipo::Filas);
    EXPECT_EQ(recorridas, todo.filas);

    auto cursor = store::BDConn();
    ASSERT_TRUE(cursor);
    Rows del_cursor;
    for (Row f; cursor->siguiente(f);) del_cursor.push_back(f);
    EXPECT_EQ(del_cursor, todo.filas);
}

// ---- Articles ----------------------------------------------------------------

TEST_F(ConTablas, RegisteringARepeatedNameReturnsError2AndStoresNothing) {
    registrar("Agua");
    std::string resultado;
    EXPECT_EQ(salida([&] { resultado = store::insertar_datos_art(articulo("Agua", "9")); }), "");
    EXPECT_EQ(resultado, "Error 2: " + ART_REPETIDO + FIN_ERROR_2);
    EXPECT_EQ(texto("SELECT id, Nombre, Stock FROM Articulos"), "1 Agua 5.0");

    // Uniqueness compares exact text.
    registrar("AGUA");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua|2 AGUA");
}

TEST_F(ConTablas, AWrongNumberOfArticleValuesIsAFailure) {
    for (std::size_t n : {6u, 8u}) {
        SCOPED_TRACE(n);
        Row valores = articulo("Agua");
        valores.resize(n, "");
        std::string resultado;
        EXPECT_EQ(salida([&] { resultado = store::insertar_datos_art(valores); }), "");
        EXPECT_EQ(resultado.rfind("Error 2: ", 0), 0u) << resultado;
        EXPECT_TRUE(resultado.ends_with(FIN_ERROR_2)) << resultado;
        EXPECT_EQ(texto("SELECT count(*) FROM Articulos"), "0");
    }
}

TEST_F(ConTablas, SearchIsTheEnginesPrefixLike) {
    // Inserted out of alphabetical order so that the order by id shows.
    for (const char* nombre : {"agenda", "Agua", "Ágata", "ágil", "Zumo de naranja", "50% extra", "a_b", "Ñandú",
                               "ñoquis", "Café", "", "Pan"})
        registrar(nombre);

    const std::vector<std::string> todos = {
        "agenda", "Agua", "Ágata", "ágil", "Zumo de naranja", "50% extra", "a_b", "Ñandú", "ñoquis", "Café", "", "Pan"};
    std::vector<std::string> con_algo = todos;
    std::erase(con_algo, "");
    struct Caso {
        const char* texto;
        std::vector<std::string> nombres;
    };
    const Caso casos[] = {
        {"ag", {"agenda", "Agua"}},
        {"AG", {"agenda", "Agua"}},
        {"Á", {"Ágata"}},
        {"á", {"ágil"}},
        {"Ñ", {"Ñandú"}},
        {"ñ", {"ñoquis"}},
        {"caf", {"Café"}},
        {"CAFé", {"Café"}},
        {"CAFÉ", {}},
        {"%a", {"agenda", "Agua", "Ágata", "Zumo de naranja", "50% extra", "a_b", "Ñandú", "Café", "Pan"}},
        {"a_", {"agenda", "Agua", "a_b"}},
        {"50%", {"50% extra"}},
        {"_", con_algo},
        {"", todos},
        {"zumo d", {"Zumo de naranja"}},
        {"zumo  ", {}},
        {"gua", {}},
        {"xyz", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string("buscar '") + c.texto + "'");
        std::optional<Rows> filas;
        EXPECT_EQ(salida([&] { filas = store::buscar_datos(c.texto); }), "");
        ASSERT_TRUE(filas);
        std::vector<std::string> nombres;
        std::int64_t ultimo_id = 0;
        for (const Row& f : *filas) {
            ASSERT_EQ(f.size(), 8u);
            EXPECT_GT(std::get<std::int64_t>(f.at(0)), ultimo_id);
            ultimo_id = std::get<std::int64_t>(f.at(0));
            nombres.push_back(std::get<std::string>(f.at(2)));
        }
        EXPECT_EQ(nombres, c.nombres);
    }
}

TEST(PrimeraCoincidencia, PrefersTheExactNameElseTheFirstRow) {
    auto fila = [](std::int64_t id, const char* nombre) {
        return Row{entero(id), "Bebidas", nombre, 5.0, "Ud", 2.5, "05-03-25", ""};
    };
    const Rows filas = {fila(1, "Agua"), fila(2, "agenda"), fila(3, "ag"), fila(4, "agenda grande")};
    struct Caso {
        const char* texto;
        std::size_t indice;
    };
    for (const Caso& c : {Caso{"ag", 2}, Caso{"agenda", 1}, Caso{"Ag", 0}, Caso{"a", 0}, Caso{"", 0}}) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(store::primera_coincidencia(filas, c.texto), &filas[c.indice]);
    }
    EXPECT_EQ(store::primera_coincidencia(Rows{}, "ag"), nullptr);
}

TEST_F(ConTablas, UpdatingAnArticleRewritesItsFourValues) {
    registrar("Agua");
    registrar("Pan");
    store::Fallo fallo;
    EXPECT_EQ(salida([&] { fallo = store::actualizar_art({"Agua mineral", 7.5, "L", "3.5", entero(1)}); }), "");
    EXPECT_FALSE(fallo);
    EXPECT_EQ(texto("SELECT id, Nombre, quote(Stock), Unidades, quote(PVP), Alta FROM Articulos ORDER BY id"),
              "1 Agua mineral 7.5 L 3.5 05-03-25|2 Pan 5.0 Ud 2.5 05-03-25");

    // An id that no row has changes nothing and is no failure.
    const std::string antes = texto("SELECT * FROM Articulos ORDER BY id");
    EXPECT_EQ(salida([&] { fallo = store::actualizar_art({"Sal", 1.0, "Kg", "1", entero(99)}); }), "");
    EXPECT_FALSE(fallo);
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), antes);
}

TEST_F(ConTablas, RenamingToAnotherArticlesNameWritesError11AndChangesNothing) {
    registrar("Agua");
    registrar("Pan");
    const std::string antes = texto("SELECT * FROM Articulos ORDER BY id");
    store::Fallo fallo;
    EXPECT_EQ(salida([&] {
                  fallo = store::actualizar_art({"Pan", 9.0, "Ud", "2.5", entero(1)});
              }),
              "Error 11:  " + ART_REPETIDO + "\n");
    EXPECT_EQ(fallo, ART_REPETIDO);
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), antes);
}

TEST_F(ConTablas, DeletingAnArticleByIdKeepsItsMovements) {
    registrar("Agua");
    registrar("Pan");
    anotar(2, 5.0);
    std::optional<std::string> resultado;
    EXPECT_EQ(salida([&] { resultado = store::borrar_articulo(entero(2)); }), "");
    EXPECT_EQ(resultado, "Articulo 2 borrado con éxito");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua");

    // Still listed for the id of the deleted article.
    const auto movimientos = store::consulta_ES(entero(2));
    ASSERT_TRUE(movimientos);
    EXPECT_EQ(movimientos->size(), 1u);

    EXPECT_EQ(store::borrar_articulo(entero(99)), "Articulo 99 borrado con éxito");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua");
}

TEST_F(ConTablas, DeletingAllArticlesRestartsIdsAndDetachesMovements) {
    for (int i = 1; i <= 40; ++i) registrar("Articulo " + std::to_string(i));
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_fam({"Limpieza"}), GUARDADO);
    anotar(1, 5.0);
    anotar(1, 10.0);
    anotar(40, 5.0);
    const std::string movimientos = "SELECT id, Cantidad, Entrada, Salida, Precio, Fecha FROM EntSal ORDER BY id";
    const std::string movimientos_antes = texto(movimientos);

    std::optional<std::string> resultado;
    EXPECT_EQ(salida([&] { resultado = store::borrar_articulos(); }), "");
    EXPECT_EQ(resultado, "Articulos borrados con éxito");
    EXPECT_EQ(texto("SELECT count(*) FROM Articulos"), "0");
    EXPECT_EQ(texto("SELECT seq FROM sqlite_sequence WHERE name = 'Articulos'"), "0");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Familia ORDER BY id"), "1 Bebidas|2 Limpieza");
    EXPECT_EQ(texto(movimientos), movimientos_antes);
    EXPECT_EQ(texto("SELECT typeof(id_articulo) FROM EntSal ORDER BY id"), "null|null|null");

    registrar("Nuevo");
    registrar("Otro");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Nuevo|2 Otro");
    // The new article 1 does not inherit the movements of the old one.
    EXPECT_EQ(store::consulta_ES(entero(1)), Rows{});
}

TEST_F(ConTablas, DeletingAllArticlesWhenNoneWasEverStoredLeavesNoCounter) {
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    EXPECT_EQ(store::borrar_articulos(), "Articulos borrados con éxito");
    EXPECT_EQ(texto("SELECT name, seq FROM sqlite_sequence"), "Familia 1");
    registrar("Agua");
    EXPECT_EQ(texto("SELECT id FROM Articulos"), "1");
}

struct Bloqueo {
    const char* nombre;
    const char* disparador;
};
void PrintTo(const Bloqueo& b, std::ostream* os) { *os << b.nombre; }

class DeleteAllFailure : public ConTablas, public testing::WithParamInterface<Bloqueo> {};

// Either statement failing leaves articles, counter and movements as they were.
TEST_P(DeleteAllFailure, WritesError8AndNothingTakesEffect) {
    registrar("Agua");
    registrar("Pan");
    anotar(1, 5.0);
    anotar(2, 5.0);
    ejecutar(GetParam().disparador);
    const std::string estado =
        "SELECT (SELECT group_concat(id || Nombre) FROM (SELECT id, Nombre FROM Articulos ORDER BY id)), "
        "(SELECT seq FROM sqlite_sequence WHERE name = 'Articulos'), "
        "(SELECT group_concat(quote(id_articulo)) FROM (SELECT id_articulo FROM EntSal ORDER BY id))";
    const std::string antes = texto(estado);

    std::optional<std::string> resultado = "sin llamar";
    EXPECT_EQ(salida([&] { resultado = store::borrar_articulos(); }), "Error 8:  bloqueado\n");
    EXPECT_FALSE(resultado);
    EXPECT_EQ(texto(estado), antes);
}

INSTANTIATE_TEST_SUITE_P(
    StockDb, DeleteAllFailure,
    testing::Values(
        Bloqueo{"delete", "CREATE TRIGGER t BEFORE DELETE ON Articulos BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"},
        Bloqueo{"detach", "CREATE TRIGGER t BEFORE UPDATE ON EntSal BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"}),
    [](const testing::TestParamInfo<Bloqueo>& info) { return std::string(info.param.nombre); });

// ---- Families ----------------------------------------------------------------

TEST_F(ConTablas, FamiliesAreListedInTheOrderAdded) {
    EXPECT_EQ(store::seleccionar_familia_nombre(), Rows{});
    for (const char* nombre : {"Zeta", "Agua", "Beta"}) ASSERT_EQ(store::insertar_datos_fam({nombre}), GUARDADO);
    EXPECT_EQ(store::seleccionar_familia_nombre(), (Rows{{"Zeta"}, {"Agua"}, {"Beta"}}));
}

TEST_F(ConTablas, AddingAnExistingFamilyReturnsError3AndStoresNothing) {
    for (const char* nombre : {"Bebidas", "bebidas", ""}) ASSERT_EQ(store::insertar_datos_fam({nombre}), GUARDADO);
    for (const char* nombre : {"Bebidas", ""}) {
        SCOPED_TRACE(nombre);
        std::string resultado;
        EXPECT_EQ(salida([&] { resultado = store::insertar_datos_fam({nombre}); }), "");
        EXPECT_EQ(resultado, "Error 3: " + FAM_REPETIDA + FIN_ERROR_3);
    }
    EXPECT_EQ(texto("SELECT id, quote(Nombre) FROM Familia ORDER BY id"), "1 'Bebidas'|2 'bebidas'|3 ''");
}

TEST_F(ConTablas, DeletingAFamilyTouchesOnlyThatExactName) {
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_fam({"bebidas"}), GUARDADO);
    registrar("Agua");  // carries the family Bebidas
    const std::string articulos = texto("SELECT * FROM Articulos ORDER BY id");

    std::optional<std::string> resultado;
    EXPECT_EQ(salida([&] { resultado = store::borrar_familia("Bebidas"); }), "");
    EXPECT_EQ(resultado, "Familia Bebidas borrada con éxito");
    EXPECT_EQ(texto("SELECT Nombre FROM Familia"), "bebidas");
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), articulos);

    EXPECT_EQ(store::borrar_familia("Nada"), "Familia Nada borrada con éxito");
    EXPECT_EQ(texto("SELECT Nombre FROM Familia"), "bebidas");

    EXPECT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
}

// ---- Movements ---------------------------------------------------------------

TEST_F(ConTablas, MovementsComeBackInRecordingOrderForTheirArticleOnly) {
    registrar("Agua");
    EXPECT_EQ(store::consulta_ES(entero(1)), Rows{});
    ASSERT_EQ(store::entradas_stock({entero(1), 5.0, "5", entero(0), "2.5", "05-03-25"}), GUARDADO);
    ASSERT_EQ(store::entradas_stock({entero(99), 0.0, "1", entero(0), entero(0), "05-03-25"}), GUARDADO);
    ASSERT_EQ(store::entradas_stock({entero(1), 10.0, entero(0), "3", entero(0), "06-03-25"}), GUARDADO);
    ASSERT_EQ(store::entradas_stock({entero(1), 7.0, "2", "1", "1,5", "07-03-25"}), GUARDADO);

    std::optional<Rows> filas;
    EXPECT_EQ(salida([&] { filas = store::consulta_ES(entero(1)); }), "");
    EXPECT_EQ(filas, (Rows{{entero(1), entero(1), 5.0, 5.0, 0.0, 2.5, "05-03-25"},
                           {entero(3), entero(1), 10.0, 0.0, 3.0, 0.0, "06-03-25"},
                           {entero(4), entero(1), 7.0, 2.0, 1.0, "1,5", "07-03-25"}}));
    // References are never enforced: a movement for no article is stored.
    EXPECT_EQ(store::consulta_ES(entero(99))->size(), 1u);
}

TEST_F(ConTablas, AFailedEntryWritesAndReturnsError12) {
    ejecutar("CREATE TRIGGER t BEFORE INSERT ON EntSal BEGIN SELECT RAISE(ABORT, 'movimientos cerrados'); END");
    std::string resultado;
    const std::string linea = salida([&] { resultado = store::entradas_stock(movimiento(1, 5.0)); });
    EXPECT_EQ(resultado, "Error 12: movimientos cerrados" + FIN_ERROR_2);
    EXPECT_EQ(linea, resultado + "\n");
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
}

TEST_F(ConTablas, AFailedMovementQueryWritesError14) {
    ejecutar(
        "DROP TABLE EntSal; CREATE TABLE Tmp (id_articulo); CREATE VIEW EntSal AS SELECT * FROM Tmp;"
        "DROP TABLE Tmp");
    std::optional<Rows> filas = Rows{};
    EXPECT_EQ(salida([&] { filas = store::consulta_ES(entero(1)); }), "Error 14:  no such table: main.Tmp\n");
    EXPECT_FALSE(filas);
}

TEST_F(ConTablas, RecordingAMovementWritesTheMovementAndTheNewStock) {
    registrar("Agua");
    EXPECT_FALSE(store::registrar_movimiento(movimiento(1, 5.0, "3"), {"Agua", 8.0, "Ud", 2.5, entero(1)}));
    EXPECT_EQ(texto("SELECT id_articulo, Cantidad, Entrada FROM EntSal"), "1 5.0 3.0");
    EXPECT_EQ(texto("SELECT quote(Stock) FROM Articulos"), "8.0");
}

TEST_F(ConTablas, AMovementWhoseStockUpdateFailsIsNotRecorded) {
    registrar("Agua");
    registrar("Pan");
    const std::string articulos = texto("SELECT * FROM Articulos ORDER BY id");
    EXPECT_EQ(store::registrar_movimiento(movimiento(1, 5.0), {"Pan", 10.0, "Ud", 2.5, entero(1)}), ART_REPETIDO);
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
    EXPECT_EQ(texto("SELECT count(*) FROM sqlite_sequence WHERE name = 'EntSal'"), "0");
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), articulos);
}

TEST_F(ConTablas, AMovementThatCannotBeRecordedLeavesTheStock) {
    registrar("Agua");
    ejecutar("CREATE TRIGGER t BEFORE INSERT ON EntSal BEGIN SELECT RAISE(ABORT, 'movimientos cerrados'); END");
    EXPECT_EQ(store::registrar_movimiento(movimiento(1, 5.0), {"Agua", 10.0, "Ud", 2.5, entero(1)}),
              "movimientos cerrados");
    EXPECT_EQ(texto("SELECT quote(Stock) FROM Articulos"), "5.0");
}

// ---- Deleting the database file ----------------------------------------------

TEST_F(ConTablas, DeletingTheDatabaseTwice) {
    std::optional<std::string> resultado;
    EXPECT_EQ(salida([&] { resultado = store::borrar_BD(); }), "");
    EXPECT_EQ(resultado,
              "Base de datos stockdb.db borrada con exito. \nReinicie la aplicacion para que se apliquen los cambios.");
    EXPECT_FALSE(std::filesystem::exists(store::ARCHIVO_BD));

    EXPECT_EQ(salida([&] { resultado = store::borrar_BD(); }),
              "Error general o desconocido, posible base de datos bloqueada por otro proceso\n");
    EXPECT_FALSE(resultado);
}

struct TrasBorrar {
    const char* operacion;
    std::function<bool()> sin_resultado;
    std::string linea;  // what it writes to standard output
};
void PrintTo(const TrasBorrar& t, std::ostream* os) { *os << t.operacion; }

class AfterDeletingTheFile : public ConTablas, public testing::WithParamInterface<TrasBorrar> {
protected:
    AfterDeletingTheFile() {
        registrar("Agua");
        store::borrar_BD();
    }
};

TEST_P(AfterDeletingTheFile, OperationsThatDoNotCreateTablesFail) {
    bool sin_resultado = false;
    EXPECT_EQ(salida([&] { sin_resultado = GetParam().sin_resultado(); }), GetParam().linea);
    EXPECT_TRUE(sin_resultado);
    EXPECT_EQ(texto("SELECT count(*) FROM sqlite_master"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    StockDb, AfterDeletingTheFile,
    testing::Values(
        TrasBorrar{"seleccionar_datos", [] { return store::seleccionar_datos().tipo == Tipo::Fallo; },
                   "Error 4:  no such table: Articulos\n"},
        TrasBorrar{"recorrer_articulos",
                   [] { return store::recorrer_articulos([](const store::Statement&) {}) == Tipo::Fallo; },
                   "Error 4:  no such table: Articulos\n"},
        TrasBorrar{"BDConn", [] { return store::BDConn() == nullptr; }, "Error:  no such table: Articulos\n"},
        TrasBorrar{"seleccionar_familia_nombre", [] { return !store::seleccionar_familia_nombre(); },
                   "Error 5:  no such table: Familia\n"},
        TrasBorrar{"borrar_familia", [] { return !store::borrar_familia("Bebidas"); },
                   "Error 6:  no such table: Familia\n"},
        TrasBorrar{"borrar_articulo", [] { return !store::borrar_articulo(entero(1)); },
                   "Error 7:  no such table: Articulos\n"},
        TrasBorrar{"borrar_articulos", [] { return !store::borrar_articulos(); },
                   "Error 8:  no such table: Articulos\n"},
        TrasBorrar{"buscar_datos", [] { return !store::buscar_datos("A"); }, "Error 10:  no such table: Articulos\n"},
        TrasBorrar{"actualizar_art",
                   [] {
                       return store::actualizar_art({"Agua", 1.0, "Ud", 1.0, entero(1)}) == "no such table: Articulos";
                   },
                   "Error 11:  no such table: Articulos\n"}),
    [](const testing::TestParamInfo<TrasBorrar>& info) { return std::string(info.param.operacion); });

struct Recrea {
    const char* operacion;
    std::function<bool()> funciona;
};
void PrintTo(const Recrea& r, std::ostream* os) { *os << r.operacion; }

class RecreatingAfterDeletingTheFile : public ConTablas, public testing::WithParamInterface<Recrea> {
protected:
    RecreatingAfterDeletingTheFile() {
        registrar("Agua");
        store::borrar_BD();
    }
};

TEST_P(RecreatingAfterDeletingTheFile, OperationsThatCreateTablesWork) {
    bool funciona = false;
    EXPECT_EQ(salida([&] { funciona = GetParam().funciona(); }), "");
    EXPECT_TRUE(funciona);
    EXPECT_EQ(texto("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"),
              "Familia|Articulos|EntSal");
}

INSTANTIATE_TEST_SUITE_P(
    StockDb, RecreatingAfterDeletingTheFile,
    testing::Values(Recrea{"insertar_datos_art",
                           [] { return store::insertar_datos_art(articulo("Agua")) == GUARDADO; }},
                    Recrea{"insertar_datos_fam", [] { return store::insertar_datos_fam({"Bebidas"}) == GUARDADO; }},
                    Recrea{"entradas_stock", [] { return store::entradas_stock(movimiento(1, 5.0)) == GUARDADO; }},
                    Recrea{"consulta_ES", [] { return store::consulta_ES(entero(1)) == Rows{}; }}),
    [](const testing::TestParamInfo<Recrea>& info) { return std::string(info.param.operacion); });

// ---- Another process's lock --------------------------------------------------

TEST_F(ConTablas, AnInsertGivesUpOnALockHeldTooLong) {
    Conexion otra;
    otra.exec("BEGIN IMMEDIATE");
    std::string resultado;
    const std::string linea = salida([&] { resultado = store::entradas_stock(movimiento(1, 5.0)); });
    otra.exec("ROLLBACK");
    EXPECT_EQ(resultado, "Error 12: database is locked" + FIN_ERROR_2);
    EXPECT_EQ(linea, resultado + "\n");
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
}

TEST_F(ConTablas, AnInsertWaitsForALockReleasedSoon) {
    using namespace std::chrono_literals;
    Conexion otra;
    otra.exec("BEGIN IMMEDIATE");
    std::thread libera([&] {
        std::this_thread::sleep_for(300ms);
        sqlite3_exec(otra.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    });
    const std::string resultado = store::insertar_datos_fam({"Bebidas"});
    libera.join();
    EXPECT_EQ(resultado, GUARDADO);
}

// ---- Diagnostics -------------------------------------------------------------

TEST(Diagnostico, IsTheLabelASpaceAndTheMessage) {
    EXPECT_EQ(salida([] { store::diagnostico("Error 4: ", "no such table: Articulos"); }),
              "Error 4:  no such table: Articulos\n");
}

// ---- Number texts ------------------------------------------------------------

TEST(TextoReal, ShortestRoundTripWithAFractionalPart) {
    struct Caso {
        double x;
        const char* texto;
    };
    const Caso casos[] = {
        {5.0, "5.0"},
        {2.5, "2.5"},
        {-0.5, "-0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {3 * 0.1, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {1e-05, "1e-05"},
        {1.2345e-05, "1.2345e-05"},
        {2.5e-07, "2.5e-07"},
        {5e-324, "5e-324"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.5e16, "1.5e+16"},
        {1e22, "1e+22"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const Caso& c : casos) EXPECT_EQ(store::texto_real(c.x), c.texto) << c.texto;
}

TEST(TextoValor, ShowsEachStoredKind) {
    EXPECT_EQ(store::texto_valor(Nulo{}), "");
    EXPECT_EQ(store::texto_valor(entero(7)), "7");
    EXPECT_EQ(store::texto_valor(entero(-3)), "-3");
    EXPECT_EQ(store::texto_valor(entero(9007199254740993)), "9007199254740993");
    EXPECT_EQ(store::texto_valor(5.0), "5.0");
    EXPECT_EQ(store::texto_valor(0.1 * 3), "0.30000000000000004");
    EXPECT_EQ(store::texto_valor("abc"), "abc");
    EXPECT_EQ(store::texto_valor("5"), "5");
    EXPECT_EQ(store::texto_valor(""), "");
}

TEST(LeerReal, ReadsWhatTheEngineWouldStoreAsANumber) {
    struct Caso {
        const char* texto;
        double valor;
    };
    for (const Caso& c : {Caso{"5", 5.0}, Caso{" 7 ", 7.0}, Caso{"2.5", 2.5}, Caso{"-3", -3.0}, Caso{"+1e3", 1000.0},
                          Caso{".5", 0.5}, Caso{"5.", 5.0}, Caso{"1E-2", 0.01}})
        EXPECT_EQ(store::leer_real(c.texto), c.valor) << "'" << c.texto << "'";
    for (const char* texto :
         {"", " ", "2,5", "abc", "inf", "-inf", "Infinity", "nan", "1_000", "5 5", "0x10", "1e", "5kg", ".", "-", "e5"})
        EXPECT_EQ(store::leer_real(texto), std::nullopt) << "'" << texto << "'";
}

TEST(ComoReal, NumbersAsTheyAreTextsThroughLeerReal) {
    EXPECT_EQ(store::como_real(entero(4)), 4.0);
    EXPECT_EQ(store::como_real(2.5), 2.5);
    EXPECT_EQ(store::como_real(" 7 "), 7.0);
    EXPECT_EQ(store::como_real("2,5"), std::nullopt);
    EXPECT_EQ(store::como_real(""), std::nullopt);
    EXPECT_EQ(store::como_real(Nulo{}), std::nullopt);
}

// ---- Clock -------------------------------------------------------------------

using test_support::hora_local;

class Reloj : public testing::Test {
protected:
    ~Reloj() override { store::fijar_reloj({}); }
};

TEST_F(Reloj, DateAndTimeTextsOfAFixedClock) {
    struct Caso {
        std::time_t instante;
        const char* fecha;
        const char* hora;
    };
    const Caso casos[] = {
        {hora_local(2025, 3, 5, 9, 7, 3), "05-03-25", "09:07:03"},
        {hora_local(2024, 12, 14, 23, 59, 59), "14-12-24", "23:59:59"},
        {hora_local(2000, 1, 1, 0, 0, 0), "01-01-00", "00:00:00"},
    };
    for (const Caso& c : casos) {
        store::fijar_reloj([t = c.instante] { return t; });
        EXPECT_EQ(store::fecha(), c.fecha);
        EXPECT_EQ(store::hora(), c.hora);
    }
}

TEST_F(Reloj, AnEmptyClockBringsBackTheSystemClock) {
    store::fijar_reloj([] { return hora_local(2000, 1, 1, 0, 0, 0); });
    store::fijar_reloj({});
    auto hoy = [] {
        const std::time_t ahora = std::time(nullptr);
        std::tm t{};
        localtime_r(&ahora, &t);
        char texto[16];
        std::strftime(texto, sizeof texto, "%d-%m-%y", &t);
        return std::string(texto);
    };
    const std::string antes = hoy();
    const std::string fecha = store::fecha();
    const std::string despues = hoy();
    EXPECT_TRUE(fecha == antes || fecha == despues) << fecha;
}

// ---- Web ---------------------------------------------------------------------

TEST(Urlweb, OpensTheContactPage) {
    std::vector<std::string> abiertas;
    store::fijar_navegador([&](const std::string& url) { abiertas.push_back(url); });
    store::urlweb();
    store::fijar_navegador({});
    EXPECT_EQ(abiertas, std::vector<std::string>{store::URL_CONTACTO});
}

}  // namespace
