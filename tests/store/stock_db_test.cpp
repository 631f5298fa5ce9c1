/*
 * Runs the store's operations and compares what each returns, what it writes to standard output
 * and what the engine then holds. Behaviour common to both engines is tested once on each; what
 * depends on SQLite's own tables, triggers or file runs on a file in a temporary folder. The
 * fixtures shorten the lock wait first and then create the tables, so a test body starts with an
 * empty schema. The wait limit, wait notice, interruption flag, clock and browser stay set until
 * replaced, so fixtures and tests put them back.
 */
#include "store/stock_db.h"
#include "store/catalogo.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>
#include <limits>
#include <vector>

#include "tests/support/engines.h"
#include "tests/support/query.h"
#include "tests/support/temp_dir.h"

namespace {

using store::Nulo;
using store::Row;
using store::Rows;
using store::Value;

// Both insert operations, for articles and for families, answer success with this text.
const std::string GUARDADO = "Datos guardados correctamente";
// Joined directly to the reason, with nothing in between. It ends the messages numbered 2, for a
// refused article, and 12, for a refused movement.
const std::string FIN_ERROR_2 = "Posible articulo ya existe o los datos introducidos no son correctos.";
const std::string FIN_ERROR_3 = ". No se ha creado la familia. Contactar con soporte.";
// The store's own wording for a broken UNIQUE rule, naming table and column. Inserting wraps it
// between a number and an ending, while renaming returns it bare.
const std::string ART_REPETIDO = "ya hay un valor igual en Articulos.Nombre";
const std::string FAM_REPETIDA = "ya hay un valor igual en Familia.Nombre";

// A Value keeps its kind, and comparing rows tells the kinds apart: entero(7) is not equal to 7.0.
// Expected ids are therefore written with this.
Value entero(std::int64_t v) { return v; }

// A connection of the test's own, straight to the engine, so that what the
// store wrote is checked without going through the store.
using Conexion = test_support::OtraConexion;

// Opens a connection for this one query, so no check leaves a lock behind. Columns are joined by a
// space and rows by a bar, as in 1 Agua|2 Pan.
std::string texto(const std::string& sql) { return Conexion().texto(sql); }
void ejecutar(const std::string& sql) { Conexion().exec(sql); }

// Returns only the text; what f returns is dropped, so a check on the result goes inside f or
// through a captured variable.
template <class F>
std::string salida(F&& f) {
    // GoogleTest allows one capture at a time, so f must not call salida or con_salida itself.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Runs an operation; its result, and what it wrote to standard output.
template <class F>
auto con_salida(F&& f) {
    // The operation has ended before the capture is read, so the text is all it wrote. The pair is
    // usually unpacked as result and escrito, and an empty escrito means that no diagnostic line
    // was written.
    testing::internal::CaptureStdout();
    auto resultado = f();
    return std::pair{std::move(resultado), testing::internal::GetCapturedStdout()};
}

// The seven values that the new-article window passes.
Row articulo(const std::string& nombre, Value stock = "5", Value pvp = "2.5") {
    // In column order after the id: family, name, stock, unit, price, Alta and Baja. Stock and
    // price are texts by default, as typed, and the REAL columns turn them into 5.0 and 2.5.
    return {"Bebidas", nombre, stock, "Ud", pvp, "05-03-25", ""};
}
// A movement row as stored, without its id: article, stock before, entry,
// exit, price and date.
Row movimiento(std::int64_t id_articulo, double antes, Value entrada = "5") {
    // The stock before is given as a real, entry and price as texts, so a stored row also shows
    // what the columns make of each.
    return {entero(id_articulo), antes, entrada, entero(0), "2.5", "05-03-25"};
}

// Every row of a read, collected.
template <class Leer>
Rows leidas(Leer&& leer) {
    Rows filas;
    // juntar gives a reader that appends each row to filas. A failed read is recorded here, and
    // the rows gathered so far are still returned.
    EXPECT_TRUE(leer(store::juntar(filas)));
    return filas;
}

// On a new database the ids follow the order of the calls, 1, 2, 3, and many tests rely on that. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void registrar(const std::string& nombre) { ASSERT_EQ(store::insertar_datos_art(articulo(nombre)), GUARDADO); }
// Stores a movement as it is, whatever the article's stock: the history
// and the exports read what is stored.
void anotar(const Row& valores) {
    // Goes through the store's connection but around entradas_stock, so the article's stock does
    // not change and the article need not exist. The literal null lets the engine give the next
    // id.
    store::Database db;
    store::Statement st(db, "INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)");
    st.bind_all(valores);
    st.step();
}
void anotar(std::int64_t id_articulo, double antes) { anotar(movimiento(id_articulo, antes)); }

// The store's wait made short for the tests, and the whole wait back after.
struct EsperaCorta {
    // Half a second keeps the lock tests quick. A test that needs another wait sets it in its
    // body, and the destructor undoes that as well.
    EsperaCorta() { store::fijar_limite_espera(std::chrono::milliseconds(500)); }
    ~EsperaCorta() { store::fijar_limite_espera(std::chrono::milliseconds(5000)); }
};

// The tests of what both engines do alike run on each of them.
class StockDb : public test_support::EnCadaMotor {
protected:
    // Built before the body of a derived constructor runs, so the short wait already holds when
    // ConTablas creates the tables.
    EsperaCorta espera;
};

class ConTablas : public StockDb {
protected:
    // A constructor cannot use ASSERT, which returns from the function. If the tables cannot be
    // made, the failure is recorded and the test body still runs.
    ConTablas() { EXPECT_TRUE(store::crear_tablas()); }
};

// The tests of what only a file has: its bytes, SQLite's own tables and
// statements (sqlite_master, sqlite_sequence, PRAGMA, triggers with RAISE).
class StockDbArchivo : public testing::Test {
protected:
    EsperaCorta espera;
    // A base class's members exist before the derived constructor body, so the folder is in place
    // when ConTablasArchivo creates the tables in it.
    test_support::TempWorkDir dir;
};

class ConTablasArchivo : public StockDbArchivo {
protected:
    ConTablasArchivo() { EXPECT_TRUE(store::crear_tablas()); }
};

template <class Caso>
class ConTablasYCasos : public test_support::CasosEnCadaMotor<Caso> {
protected:
    // Members are built before the constructor's body whatever their place in the class, so espera
    // has already shortened the wait when the tables are made.
    ConTablasYCasos() { EXPECT_TRUE(store::crear_tablas()); }
    EsperaCorta espera;
};

// ---- Schema ------------------------------------------------------------------

TEST_F(StockDbArchivo, CreatesTheSchemaWithTheExactStatementText) {
    // The fixture makes no tables, so this call is the one that creates them, and it has to do so
    // without writing a line.
    EXPECT_EQ(salida([] { EXPECT_TRUE(store::crear_tablas()); }), "");
    // Rows come in creation order. SQLite adds sqlite_sequence by itself with the first
    // AUTOINCREMENT table, which is why it follows Familia, and the index behind each UNIQUE
    // column has no statement text, hence NULL. The comparison is exact, so a change of spacing in
    // a statement fails here.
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
    // A table gets its counter row with its first insert, so creating the schema leaves none.
    EXPECT_EQ(texto("SELECT count(*) FROM sqlite_sequence"), "0");
    // The rollback journal, SQLite's default: creating the tables must not switch the file to
    // another mode.
    EXPECT_EQ(texto("PRAGMA journal_mode"), "delete");
}

// Compares bytes instead of rows. SQLite raises a change counter in the file's header when a write
// is committed, so even a write that left every row as it was would show.
TEST_F(ConTablasArchivo, CreatingTheTablesAgainLeavesAnExistingFileUntouched) {
    registrar("Agua");
    const std::string antes = test_support::read_file(store::ARCHIVO_BD);
    EXPECT_TRUE(store::crear_tablas());
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_BD), antes);
}

TEST_F(StockDbArchivo, CreateFailureWritesError1SkipsTheRestAndTheCallerCarriesOn) {
    // Tables and indexes share one set of names in SQLite, so an index called Articulos makes the
    // creation of that table fail.
    ejecutar("CREATE TABLE Otra (a); CREATE INDEX Articulos ON Otra (a)");
    const std::string linea = "Error 1:  ya hay un índice llamado Articulos\n";
    EXPECT_EQ(
        salida([] { EXPECT_EQ(store::crear_tablas(), store::Fallo{"ya hay un índice llamado Articulos"}); }),
        linea);
    // Familia comes before the failing statement and stays; EntSal comes after it and is never
    // created.
    EXPECT_EQ(texto("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              "Otra|Familia|sqlite_sequence");

    // An insert tries to create the tables first, so it writes the same line again. It then goes
    // on, because the table it needs, Familia, is there.
    auto [resultado, escrito] = con_salida([] { return store::insertar_datos_fam({"Bebidas"}); });
    EXPECT_EQ(escrito, linea);
    EXPECT_EQ(resultado, GUARDADO);
}

TEST_F(ConTablasArchivo, SequenceKeepsTheLargestIdOfEachTableAndIdsAreNeverReused) {
    registrar("Agua");
    registrar("Pan");
    registrar("Sal");
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    anotar(1, 10.0);
    // Three articles, one movement and one family: each counter holds the largest id its table has
    // given.
    EXPECT_EQ(texto("SELECT name, seq FROM sqlite_sequence ORDER BY name"), "Articulos 3|EntSal 1|Familia 1");

    // The article with the largest id is the one that tells: without AUTOINCREMENT, SQLite would
    // give 3 again after this. Here the counter stays at 3 and Miel gets 4.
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

// Creates no tables itself: the insert operations do that when the tables are missing, so each
// case starts with none.
class StoredTypes : public test_support::CasosEnCadaMotor<Guardado> {
protected:
    EsperaCorta espera;
};

TEST_P(StoredTypes, ColumnAffinityDecidesWhatIsStored) {
    const Guardado& g = caso();
    const std::string tabla = g.tabla;
    Row valores = tabla == "Articulos" ? articulo("Agua") : Row{"Bebidas"};
    // Only the value under test is replaced; the rest of the row stays valid. at() throws if hueco
    // lies outside the row, so a wrong position in a case does not pass unseen.
    valores.at(g.hueco) = g.valor;
    ASSERT_EQ(tabla == "Articulos" ? store::insertar_datos_art(valores) : store::insertar_datos_fam(valores), GUARDADO);
    // Reads the single stored row with typeof and quote, which together tell apart values that
    // would look alike as plain text, such as the text '' and NULL.
    EXPECT_EQ(texto("SELECT typeof(" + std::string(g.columna) + "), quote(" + g.columna + ") FROM " + tabla), g.leido);
}

// The same text is stored differently by column. 007 becomes the integer 7 in id_familia but stays
// 007 in Unidades, which is TEXT. In Stock, 5 becomes 5.0, while 2,5 with a comma is no number and
// stays text. 1.5 in id_familia stays real, because turning it into an integer would lose the
// half.
INSTANTIATE_TEST_SUITE_P(
    StockDb, StoredTypes,
    testing::Combine(test_support::AMBOS_MOTORES, testing::Values(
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
        Guardado{"Familia", "Nombre", 0, "007", "text '007'"})),
    test_support::nombre_motor_y_numero<Guardado>);

// Every article row through the cursor of BDConn, in the order it gives them.
Rows filas_del_cursor() {
    // The cursor starts before the first row: paso moves to the next one and returns false at the
    // end, and actual is the statement standing on the current row. If the cursor could not be
    // opened, the failure is recorded and no rows come back.
    auto cursor = store::BDConn();
    EXPECT_TRUE(cursor);
    Rows filas;
    while (cursor && cursor->paso()) filas.push_back(cursor->actual().row());
    return filas;
}

TEST_P(ConTablas, RowsReadBackKeepTheStoredTypes) {
    // The first article has values that the columns convert, 007 to the integer 7 and 5 to 5.0.
    // The second has texts that they cannot convert, and NULL in Baja where the first has an empty
    // text.
    ASSERT_EQ(store::insertar_datos_art({"007", "Agua", "5", "Ud", "2.5", "05-03-25", ""}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Pan", "abc", "Kg", "", "05-03-25", Nulo{}}), GUARDADO);
    EXPECT_EQ(filas_del_cursor(), (Rows{{entero(1), entero(7), "Agua", 5.0, "Ud", 2.5, "05-03-25", ""},
                                        {entero(2), "Bebidas", "Pan", "abc", "Kg", "", "05-03-25", Nulo{}}}));
}

// ---- Whole-table reads -------------------------------------------------------

TEST_P(ConTablas, AnEmptyArticleTableGivesNoRow) {
    auto cursor = store::BDConn();
    // An empty table is a cursor without rows, not a failure, so the first paso already returns
    // false.
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(cursor->paso());
}

TEST_P(ConTablas, ArticlesComeInAscendingIdOrderAfterDeletionsAndExplicitIds) {
    registrar("Pan");
    registrar("Agua");
    registrar("Sal");
    // Frees id 2, so that it can be inserted again below, after id 10. An order by insertion would
    // then differ from the order by id.
    ASSERT_TRUE(store::borrar_articulo(entero(2)));
    // As an import with explicit ids would leave them.
    ejecutar(
        "INSERT INTO Articulos VALUES (10, 'Bebidas', 'Miel', 1.0, 'Ud', 1.0, '05-03-25', NULL);"
        "INSERT INTO Articulos VALUES (2, 'Bebidas', 'Aceite', 1.0, 'L', 1.0, '05-03-25', NULL)");

    std::vector<std::string> nombres;
    for (const Row& f : filas_del_cursor())
        nombres.push_back(store::texto_valor(f.at(0)) + " " + store::texto_valor(f.at(2)));
    // Numeric order: 10 comes last, where an order by text would put it right after 1.
    EXPECT_EQ(nombres, (std::vector<std::string>{"1 Pan", "2 Aceite", "3 Sal", "10 Miel"}));
}

// ---- Articles ----------------------------------------------------------------

TEST_P(ConTablas, RegisteringARepeatedNameReturnsError2AndStoresNothing) {
    registrar("Agua");
    // The stock of 9 differs from the first article's 5, so a row overwritten by mistake would
    // show in the next query.
    auto [resultado, escrito] = con_salida([] { return store::insertar_datos_art(articulo("Agua", "9")); });
    EXPECT_EQ(escrito, "");
    // This failure is only returned, not written to standard output. Its cause, ValorRepetido,
    // tells it from other failures without reading the message.
    EXPECT_EQ(resultado, (store::Fallo{"Error 2: " + ART_REPETIDO + FIN_ERROR_2, store::Causa::ValorRepetido}));
    EXPECT_EQ(texto("SELECT id, Nombre, Stock FROM Articulos"), "1 Agua 5.0");

    // Uniqueness compares exact text.
    registrar("AGUA");
    // AGUA gets id 2, so the refused insert used up no id.
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua|2 AGUA");
}

TEST_P(ConTablas, AWrongNumberOfArticleValuesIsAFailure) {
    // One value fewer and one more than the seven the insert takes.
    for (std::size_t n : {6u, 8u}) {
        SCOPED_TRACE(n);
        Row valores = articulo("Agua");
        // Cuts the last value for 6 and adds an empty text for 8.
        valores.resize(n, "");
        auto [resultado, escrito] = con_salida([&] { return store::insertar_datos_art(valores); });
        EXPECT_EQ(escrito, "");
        ASSERT_FALSE(resultado);
        const std::string& mensaje = resultado.fallo().mensaje;
        // rfind with position 0 can match only at the start, so this tests a prefix. Only the two
        // ends of the message are checked here, and the reason between them is left open.
        EXPECT_EQ(mensaje.rfind("Error 2: ", 0), 0u) << mensaje;
        EXPECT_TRUE(mensaje.ends_with(FIN_ERROR_2)) << mensaje;
        EXPECT_EQ(texto("SELECT count(*) FROM Articulos"), "0");
    }
}

TEST_P(ConTablas, SearchIsTheEnginesPrefixLike) {
    // Inserted out of alphabetical order so that the order by id shows.
    for (const char* nombre : {"agenda", "Agua", "Ágata", "ágil", "Zumo de naranja", "50% extra", "a_b", "Ñandú",
                               "ñoquis", "Café", "", "Pan"})
        registrar(nombre);

    const std::vector<std::string> todos = {
        "agenda", "Agua", "Ágata", "ágil", "Zumo de naranja", "50% extra", "a_b", "Ñandú", "ñoquis", "Café", "", "Pan"};
    // The underscore stands for exactly one character, so it finds every name except the empty
    // one.
    std::vector<std::string> con_algo = todos;
    std::erase(con_algo, "");
    struct Caso {
        const char* texto;
        std::vector<std::string> nombres;
    };
    // The text typed is a LIKE pattern with a percent sign added at its end. Only ASCII letters
    // ignore case: CAFé finds Café, but CAFÉ does not. Wildcards typed by the user keep their
    // meaning, so %a finds every name with an a or A anywhere, and 50% finds what 50 would.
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
        Rows filas;
        auto [numero, escrito] = con_salida([&] { return store::buscar_datos(c.texto, store::juntar(filas)); });
        EXPECT_EQ(escrito, "");
        // The search hands rows to the reader one by one and returns how many there were.
        EXPECT_EQ(numero, filas.size());
        std::vector<std::string> nombres;
        // Starts below the first id, so the check inside the loop proves strictly ascending ids,
        // without repeats, from the first row on.
        std::int64_t ultimo_id = 0;
        for (const Row& f : filas) {
            ASSERT_EQ(f.size(), 8u);
            EXPECT_GT(std::get<std::int64_t>(f.at(0)), ultimo_id);
            ultimo_id = std::get<std::int64_t>(f.at(0));
            nombres.push_back(std::get<std::string>(f.at(2)));
        }
        EXPECT_EQ(nombres, c.nombres);
    }
}

TEST_P(ConTablas, TheArticleSearchedForIsTheExactNameElseTheLowestId) {
    for (const char* nombre : {"Agua mineral", "agenda", "Agua"}) registrar(nombre);
    struct Caso {
        const char* texto;
        std::optional<std::int64_t> id;
    };
    // Agua picks 3, the exact name, though Agua mineral has id 1 and also matches. Written agua,
    // no name is equal, so the lowest matching id, 1, wins. Vino matches nothing, which is a
    // success without an article.
    for (const Caso& c : {Caso{"Agua", 3}, Caso{"Ag", 1}, Caso{"agua", 1}, Caso{"%nda", 2}, Caso{"Vino", {}}}) {
        SCOPED_TRACE(c.texto);
        const auto articulo = store::buscar_articulo(c.texto);
        ASSERT_TRUE(articulo);
        // Two levels: the result says whether the query worked, the optional inside it whether an
        // article was found. Reaching the row therefore takes two dereferences.
        ASSERT_EQ(articulo->has_value(), c.id.has_value());
        if (c.id) {
            EXPECT_EQ((**articulo).at(0), entero(*c.id));
        }
    }
    // Without the table the look-up fails, which the caller can tell from finding nothing.
    ejecutar("DROP TABLE Articulos");
    auto [fallido, escrito] = con_salida([] { return store::buscar_articulo("Agua"); });
    EXPECT_EQ(fallido, store::Fallo{"no existe la tabla Articulos"});
    EXPECT_EQ(escrito, "Error 10:  no existe la tabla Articulos\n");
}

// The rule of buscar_articulo applied to every match: the one named exactly
// as the search text, else the first.
const Row* primera_coincidencia(const Rows& filas, const std::string& texto) {
    // Relies on filas being in ascending id order, as the search gives them, so that front is the
    // lowest id. The pointer is into filas and lasts only as long as that vector is unchanged.
    for (const Row& f : filas)
        if (std::get<std::string>(f.at(2)) == texto) return &f;
    return filas.empty() ? nullptr : &filas.front();
}

// The look-up by query against the rule applied to every row of the search,
// for every prefix of every name in several spellings, with the name index
// and without it.
TEST_P(ConTablas, TheArticleSearchedForIsTheFirstMatchOfTheWholeSearch) {
    // Ids out of the names' order; an exact name after other matches; names
    // that differ only in case or in an accent; wildcards inside names.
    const std::vector<std::pair<int, std::string>> nombres = {
        {7, "agua"},   {3, "Agua mineral"}, {12, "Agua"},     {5, "AGUA con gas"},
        {20, "Ágata"}, {2, "ágil"},         {9, "50% extra"}, {15, "50%"},
        {4, "a_b"},    {30, "aXb"},         {11, "Ñandú"},    {8, "ñoquis"},
        {40, "Café "}, {41, "Café"},        {6, "x%y_z"},     {50, "Zumo de naranja"},
        {1, "Pan"}};
    {
        // Inserts through a statement to choose the ids, which insertar_datos_art does not allow.
        // The block ends the statement and its connection before the searches start.
        store::Database db;
        store::Statement st(db, "INSERT INTO Articulos (id, Nombre, Stock) VALUES (?, ?, 1)");
        for (const auto& [id, nombre] : nombres) {
            st.bind_all({entero(id), nombre});
            st.step();
            // One statement serves every insert: SQLite refuses new values on a statement that has
            // been stepped and not reset.
            st.reset();
        }
    }
    // Texts that no prefix below produces: bare wildcards, a pattern longer than the name it
    // begins with, accented capitals, and characters that are special in other pattern languages,
    // such as the backslash and brackets.
    std::vector<std::string> textos = {"",      "%",    "_",    "%a",   "_g", "a%", "%%", "zz", "Agua mineral con gas",
                                       "ÁGATA", "café", "CAFÉ", "x\\%", "[a]"};
    for (const auto& [id, nombre] : nombres) {
        // largo counts bytes, not characters, so in Ágata a length of 1 ends inside the Á, which
        // takes two bytes in UTF-8.
        for (std::size_t largo = 1; largo <= nombre.size(); ++largo) {
            // A server keeps only valid UTF-8, which the windows always give; a
            // file takes any bytes, so there prefixes also end inside a character.
            const bool caracter_entero =
                largo == nombre.size() || (static_cast<unsigned char>(nombre[largo]) & 0xC0) != 0x80;
            if (en_servidor() && !caracter_entero) continue;
            const std::string prefijo = nombre.substr(0, largo);
            std::string mayusculas = prefijo, minusculas = prefijo;
            // The cast matters: a byte of an accented letter is negative where char is signed, and
            // toupper and tolower do not accept such values.
            for (char& c : mayusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            textos.insert(textos.end(), {prefijo, mayusculas, minusculas});
        }
    }
    // Without the index must come first, because the index is created on the way and not dropped
    // again.
    for (bool con_indice : {false, true}) {
        if (con_indice) {
            ASSERT_TRUE(store::crear_indices());
        }
        for (const std::string& texto_busqueda : textos) {
            SCOPED_TRACE((con_indice ? "with the name index, '" : "without it, '") + texto_busqueda + "'");
            const Rows filas = leidas([&](const store::Lector& l) { return store::buscar_datos(texto_busqueda, l); });
            // The expected article comes from reading the whole search, the tested one from its
            // own query. Both must agree on whether there is one and then on every column of it.
            const Row* esperada = primera_coincidencia(filas, texto_busqueda);
            auto [articulo, escrito] = con_salida([&] { return store::buscar_articulo(texto_busqueda); });
            EXPECT_EQ(escrito, "");
            ASSERT_TRUE(articulo);
            ASSERT_EQ(articulo->has_value(), esperada != nullptr);
            if (esperada) {
                EXPECT_EQ(**articulo, *esperada);
            }
        }
    }
    // The cases the rule is about, spelled out.
    for (const auto& [texto_busqueda, id] : std::vector<std::pair<std::string, int>>{{"Agua", 12},
                                                                                     {"agua", 7},
                                                                                     {"AGUA", 3},
                                                                                     {"Ag", 3},
                                                                                     {"50%", 15},
                                                                                     {"50", 9},
                                                                                     {"a_b", 4},
                                                                                     {"a_", 3},
                                                                                     {"_", 1},
                                                                                     {"Café", 41},
                                                                                     {"café", 40},
                                                                                     {"á", 2},
                                                                                     {"%de", 50},
                                                                                     {"", 1}}) {
        SCOPED_TRACE(texto_busqueda);
        // AGUA equals no name, so the lowest of its matches 3, 5, 7 and 12 wins. Café takes 41,
        // its exact name, though the name at 40 comes first and differs by a final space; café has
        // no equal and takes 40.
        const auto articulo = store::buscar_articulo(texto_busqueda);
        ASSERT_TRUE(articulo && articulo->has_value());
        EXPECT_EQ((**articulo).at(0), entero(id));
    }
}

TEST_P(ConTablas, UpdatingAnArticleRewritesItsValuesAndTheStockAsStored) {
    registrar("Agua");
    registrar("Pan");
    // As a movement recorded by another program after the article was looked up.
    ejecutar("UPDATE Articulos SET Stock = 7.5 WHERE id = 1");
    // The operation is not given a stock. It returns the one stored, 7.5, so the caller can
    // correct the 5.0 it may still be showing.
    auto [stock, escrito] = con_salida([] { return store::actualizar_art(entero(1), "Agua mineral", "L", "3.5"); });
    EXPECT_EQ(escrito, "");
    EXPECT_EQ(stock, std::optional<Value>(7.5));
    EXPECT_EQ(texto("SELECT id, Nombre, quote(Stock), Unidades, quote(PVP), Alta FROM Articulos ORDER BY id"),
              "1 Agua mineral 7.5 L 3.5 05-03-25|2 Pan 5.0 Ud 2.5 05-03-25");

    // A stock stored as text stays text.
    ejecutar("UPDATE Articulos SET Stock = '' WHERE id = 2");
    // The stock comes back as the kind it is stored as, here an empty text, and is not turned into
    // 0.
    EXPECT_EQ(store::actualizar_art(entero(2), "Pan", "Ud", "2.5"), std::optional<Value>(""));
    EXPECT_EQ(texto("SELECT typeof(Stock) FROM Articulos WHERE id = 2"), "text");

    // An id that no row has changes nothing and is no failure.
    const std::string antes = texto("SELECT * FROM Articulos ORDER BY id");
    // An empty optional inside a success tells the caller that the article is gone.
    EXPECT_EQ(store::actualizar_art(entero(99), "Sal", "Kg", "1"), std::optional<Value>());
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), antes);
}

TEST_P(ConTablas, RenamingToAnotherArticlesNameWritesError11AndChangesNothing) {
    registrar("Agua");
    registrar("Pan");
    const std::string antes = texto("SELECT * FROM Articulos ORDER BY id");
    // Renaming article 1 to the name of article 2 breaks the UNIQUE rule, so unit and price must
    // not be written either.
    auto [resultado, escrito] = con_salida([] { return store::actualizar_art(entero(1), "Pan", "Ud", "2.5"); });
    // Here the number goes to standard output and the returned message is the bare reason, the
    // reverse of a refused insert, which returns its number and writes nothing.
    EXPECT_EQ(escrito, "Error 11:  " + ART_REPETIDO + "\n");
    EXPECT_EQ(resultado, (store::Fallo{ART_REPETIDO, store::Causa::ValorRepetido}));
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), antes);
}

TEST_P(ConTablas, DeletingAnArticleByIdKeepsItsMovements) {
    registrar("Agua");
    registrar("Pan");
    // Gives article 2, the one about to be deleted, a movement.
    anotar(2, 5.0);
    auto [resultado, escrito] = con_salida([] { return store::borrar_articulo(entero(2)); });
    EXPECT_EQ(escrito, "");
    EXPECT_EQ(resultado, std::string("Articulo 2 borrado con éxito"));
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua");

    // Still listed for the id of the deleted article.
    EXPECT_EQ(store::consulta_ES(entero(2), [](const store::Statement&) {}), std::size_t{1});

    // Deleting an id that no row has is reported as a success, with the same text.
    EXPECT_EQ(store::borrar_articulo(entero(99)), std::string("Articulo 99 borrado con éxito"));
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Agua");
}

TEST_F(ConTablasArchivo, DeletingAllArticlesRestartsIdsAndDetachesMovements) {
    // Adds the program's indexes, so that the check further down can tell that the one on the
    // movements is still there afterwards.
    ASSERT_TRUE(store::crear_indices());
    for (int i = 1; i <= 40; ++i) registrar("Articulo " + std::to_string(i));
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_fam({"Limpieza"}), GUARDADO);
    anotar(1, 5.0);
    anotar(1, 10.0);
    anotar(40, 5.0);
    // Leaves out id_articulo, the one column of the movements that the deletion changes, so the
    // rest can be compared before and after.
    const std::string movimientos = "SELECT id, Cantidad, Entrada, Salida, Precio, Fecha FROM EntSal ORDER BY id";
    const std::string movimientos_antes = texto(movimientos);

    auto [resultado, escrito] = con_salida([] { return store::borrar_articulos(); });
    EXPECT_EQ(escrito, "");
    EXPECT_EQ(resultado, std::string("Articulos borrados con éxito"));
    EXPECT_EQ(texto("SELECT count(*) FROM Articulos"), "0");
    // The counter's row stays but goes back to 0, so the next article gets id 1.
    EXPECT_EQ(texto("SELECT seq FROM sqlite_sequence WHERE name = 'Articulos'"), "0");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Familia ORDER BY id"), "1 Bebidas|2 Limpieza");
    EXPECT_EQ(texto(movimientos), movimientos_antes);
    // Each of the three movements loses its article. Since ids start again at 1, a movement that
    // kept its 1 would show up under the next article registered.
    EXPECT_EQ(texto("SELECT typeof(id_articulo) FROM EntSal ORDER BY id"), "null|null|null");
    // The movements' index, built anew, is the one the program added.
    EXPECT_EQ(texto("SELECT name, sql FROM sqlite_master WHERE tbl_name = 'EntSal' AND type = 'index'"),
              "EntSal_id_articulo CREATE INDEX EntSal_id_articulo ON EntSal (id_articulo)");
    EXPECT_EQ(texto("PRAGMA integrity_check"), "ok");

    registrar("Nuevo");
    registrar("Otro");
    EXPECT_EQ(texto("SELECT id, Nombre FROM Articulos ORDER BY id"), "1 Nuevo|2 Otro");
    // The new article 1 does not inherit the movements of the old one.
    EXPECT_EQ(leidas([](const store::Lector& l) { return store::consulta_ES(entero(1), l); }), Rows{});
}

TEST_F(ConTablasArchivo, DeletingAllArticlesWhenNoneWasEverStoredLeavesNoCounter) {
    // Gives the counter table one row, for Familia, so the query below shows both that it is kept
    // and that none is added for Articulos.
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    EXPECT_EQ(store::borrar_articulos(), std::string("Articulos borrados con éxito"));
    EXPECT_EQ(texto("SELECT name, seq FROM sqlite_sequence"), "Familia 1");
    registrar("Agua");
    EXPECT_EQ(texto("SELECT id FROM Articulos"), "1");
}

// A trigger that makes one of the two statements of the deletion fail: the one that empties
// Articulos or the one that sets the movements' article to NULL.
struct Bloqueo {
    const char* nombre;
    const char* disparador;
};
void PrintTo(const Bloqueo& b, std::ostream* os) { *os << b.nombre; }

// ConTablasArchivo is a plain fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in testing::Test a second time.
class DeleteAllFailure : public ConTablasArchivo, public testing::WithParamInterface<Bloqueo> {};

// Either statement failing leaves articles, counter and movements as they were.
TEST_P(DeleteAllFailure, WritesError8AndNothingTakesEffect) {
    registrar("Agua");
    registrar("Pan");
    anotar(1, 5.0);
    anotar(2, 5.0);
    ejecutar(GetParam().disparador);
    // Gathers in one row the articles, the counter and the movements' links. The inner queries are
    // ordered so that the joined texts can be compared before and after.
    const std::string estado =
        "SELECT (SELECT group_concat(id || Nombre) FROM (SELECT id, Nombre FROM Articulos ORDER BY id)), "
        "(SELECT seq FROM sqlite_sequence WHERE name = 'Articulos'), "
        "(SELECT group_concat(quote(id_articulo)) FROM (SELECT id_articulo FROM EntSal ORDER BY id))";
    const std::string antes = texto(estado);

    auto [resultado, escrito] = con_salida([] { return store::borrar_articulos(); });
    EXPECT_EQ(escrito, "Error 8:  bloqueado\n");
    EXPECT_EQ(resultado, store::Fallo{"bloqueado"});
    EXPECT_EQ(texto(estado), antes);
}

// RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction open.
// Whatever the other statement had done goes back only if the store rolls the whole transaction
// back, and that is what both cases check.
INSTANTIATE_TEST_SUITE_P(
    StockDb, DeleteAllFailure,
    testing::Values(
        Bloqueo{"delete", "CREATE TRIGGER t BEFORE DELETE ON Articulos BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"},
        Bloqueo{"detach", "CREATE TRIGGER t BEFORE UPDATE ON EntSal BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"}),
    [](const testing::TestParamInfo<Bloqueo>& info) { return std::string(info.param.nombre); });

// ---- Stopping a statement, and the notices of each thread -------------------------

// A read stopped by its thread's flag fails as interrupted, the write it ran
// in takes no effect, and a flag of another thread stops nothing here.
TEST_P(ConTablas, AStatementStopsOnItsThreadsFlagAndChangesNothing) {
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Articulos (id, Nombre, Stock) SELECT i, 'Articulo ' || i, i FROM n");
    const std::string antes = texto("SELECT Stock FROM Articulos ORDER BY id");
    // Already set when each operation starts, so the first check of it must stop the work.
    std::atomic<bool> pedida{true};
    // Registers the flag on another thread, which then ends. The search that follows on this
    // thread must still read all 20000 rows.
    std::thread otro([&] { store::fijar_interrupcion(&pedida); });
    otro.join();
    EXPECT_EQ(store::buscar_datos("Articulo", [](const store::Statement&) {}), std::size_t{20000});

    store::fijar_interrupcion(&pedida);
    // Takes the flag away even when an ASSERT leaves the test early. It is declared after pedida
    // and so destroyed before it, and the store never keeps a pointer to a flag that is gone.
    struct Quitar {
        ~Quitar() { store::fijar_interrupcion(nullptr); }
    } quitar;
    std::size_t vistas = 0;
    auto [leidas, escrito] =
        con_salida([&] { return store::buscar_datos("Articulo", [&](const store::Statement&) { ++vistas; }); });
    ASSERT_FALSE(leidas);
    EXPECT_EQ(leidas.fallo().causa, store::Causa::Interrumpida);
    EXPECT_LT(vistas, 20000u);  // stopped within its first thousand instructions
    EXPECT_EQ(escrito, "Error 10:  la operación se ha interrumpido\n");
    {
        // Now a write: the update has to throw before commit is reached, and the open transaction
        // must end without effect. The stocks are compared with the first reading once the flag is
        // cleared.
        store::Database db;
        store::Database::Transaction t(db);
        try {
            db.exec("UPDATE Articulos SET Stock = Stock + 1");
            t.commit();
            ADD_FAILURE() << "the update was not stopped";
        } catch (const store::Error& e) {
            EXPECT_EQ(e.causa(), store::Causa::Interrumpida) << e.what();
        }
    }
    pedida = false;
    EXPECT_EQ(texto("SELECT Stock FROM Articulos ORDER BY id"), antes);
}

// A flag set while a read's rows come stops it within a few of them, and the
// read fails as interrupted: the rows on their way are not all handed out.
TEST_P(ConTablas, AReadStopsSoonAfterItsFlagIsSetAmongItsRows) {
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Articulos (id, Nombre, Stock) SELECT i, 'Articulo ' || i, i FROM n");
    // Starts unset, so the read begins as usual and has handed out rows by the time it is stopped.
    std::atomic<bool> pedida{false};
    store::fijar_interrupcion(&pedida);
    struct Quitar {
        ~Quitar() { store::fijar_interrupcion(nullptr); }
    } quitar;
    std::size_t vistas = 0;
    auto [leidas, escrito] = con_salida([&] {
        return store::buscar_datos("Articulo", [&](const store::Statement&) {
            // Set from inside the reader, on the tenth row, while the statement is still running.
            if (++vistas == 10) pedida = true;
        });
    });
    ASSERT_FALSE(leidas);
    EXPECT_EQ(leidas.fallo().causa, store::Causa::Interrumpida);
    // The stop need not come at the eleventh row, since the flag is looked at from time to time.
    // The limit of 1000 leaves room for that and is still far from the 20000 rows stored.
    EXPECT_LT(vistas, 1000u);
    EXPECT_EQ(escrito, "Error 10:  la operación se ha interrumpido\n");
}

// After one wait for a lock has run out, the connection's further statements
// fail at once: one operation never waits twice.
TEST_P(ConTablas, AConnectionWaitsForALockOnlyOnce) {
    registrar("Agua");
    Conexion otra;
    // Shuts out readers as well, so that even a SELECT count meets the lock.
    otra.exec("BEGIN EXCLUSIVE");
    // One store connection for both statements, because what is tested is that the connection
    // remembers its wait has run out.
    store::Database db;
    std::vector<std::chrono::steady_clock::duration> esperas;
    for (const char* sql : {"SELECT count(*) FROM Articulos", "SELECT count(*) FROM Familia"}) {
        SCOPED_TRACE(sql);
        const auto inicio = std::chrono::steady_clock::now();
        // Preparing is inside the try along with stepping, since either may be the one to meet the
        // lock.
        try {
            store::Statement st(db, sql);
            st.step();
            ADD_FAILURE() << "the read did not meet the lock";
        } catch (const store::Error& e) {
            EXPECT_EQ(e.causa(), store::Causa::Bloqueada) << e.what();
        }
        esperas.push_back(std::chrono::steady_clock::now() - inicio);
    }
    otra.exec("ROLLBACK");
    // The first waited the store's wait; the second only what any statement takes.
    EXPECT_GE(esperas[0], std::chrono::milliseconds(450));
    // Measured against the first wait instead of a fixed time: if the first took 520 ms, the
    // second must take less than 120 ms. A second full wait of 500 ms could not pass.
    EXPECT_LT(esperas[1], (esperas[0] - std::chrono::milliseconds(400)));
}

// The wait notice belongs to the thread that set it: another thread's wait
// tells it nothing, and its own waits tell it.
TEST_P(ConTablas, TheWaitNoticeIsToldOnlyOfItsOwnThreadsWaits) {
    // Shorter than the fixture's wait, because this test waits it out twice, once on each thread.
    store::fijar_limite_espera(std::chrono::milliseconds(200));
    int aqui = 0;
    // Returns the notice it replaces, which is put back at the end. The lambda refers to a local
    // variable, so it must not stay set after the test.
    const auto anterior = store::fijar_aviso_espera([&](bool esperando) { aqui += esperando; });
    Conexion otra;
    otra.exec("BEGIN EXCLUSIVE");
    int alli = 0;
    // Written by the thread and read only after join, so it needs no lock. It starts as a success,
    // so the check for a failure below cannot pass unless the thread stored one.
    store::Resultado<std::string> en_otro_hilo = std::string();
    std::thread hilo([&] {
        (void)store::fijar_aviso_espera([&](bool esperando) { alli += esperando; });
        en_otro_hilo = store::insertar_datos_fam({"Bebidas"});
    });
    hilo.join();
    EXPECT_GT(alli, 0);
    EXPECT_EQ(aqui, 0);
    // The same insert on this thread, with the lock still held. Only now may aqui grow; until here
    // it had to be 0 while alli counted the other thread's wait.
    EXPECT_FALSE(store::insertar_datos_fam({"Bebidas"}));
    EXPECT_GT(aqui, 0);
    otra.exec("ROLLBACK");
    store::fijar_aviso_espera(anterior);
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    ASSERT_FALSE(en_otro_hilo);
    EXPECT_TRUE(en_otro_hilo.fallo().bloqueada());
}

// ---- Families ----------------------------------------------------------------

TEST_P(ConTablas, FamiliesAreListedInTheOrderAdded) {
    EXPECT_EQ(store::seleccionar_familia_nombre(), Rows{});
    // Not in alphabetical order, so a list sorted by name would differ from the one expected.
    for (const char* nombre : {"Zeta", "Agua", "Beta"}) ASSERT_EQ(store::insertar_datos_fam({nombre}), GUARDADO);
    EXPECT_EQ(store::seleccionar_familia_nombre(), (Rows{{"Zeta"}, {"Agua"}, {"Beta"}}));
}

TEST_P(ConTablas, AddingAnExistingFamilyReturnsError3AndStoresNothing) {
    // The three are different names: upper and lower case count, and an empty name is taken like
    // any other. Each can be stored once.
    for (const char* nombre : {"Bebidas", "bebidas", ""}) ASSERT_EQ(store::insertar_datos_fam({nombre}), GUARDADO);
    for (const char* nombre : {"Bebidas", ""}) {
        SCOPED_TRACE(nombre);
        auto [resultado, escrito] = con_salida([&] { return store::insertar_datos_fam({nombre}); });
        EXPECT_EQ(escrito, "");
        // As with articles, the failure is returned and not written. This ending brings its own
        // full stop, so the reason and the advice read as separate sentences.
        EXPECT_EQ(resultado, (store::Fallo{"Error 3: " + FAM_REPETIDA + FIN_ERROR_3, store::Causa::ValorRepetido}));
    }
    EXPECT_EQ(texto("SELECT id, quote(Nombre) FROM Familia ORDER BY id"), "1 'Bebidas'|2 'bebidas'|3 ''");
}

TEST_P(ConTablas, DeletingAFamilyTouchesOnlyThatExactName) {
    ASSERT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_fam({"bebidas"}), GUARDADO);
    // The article keeps its family as the text Bebidas, not as an id, so deleting that family must
    // leave the article's row exactly as it is.
    registrar("Agua");  // carries the family Bebidas
    const std::string articulos = texto("SELECT * FROM Articulos ORDER BY id");

    auto [resultado, escrito] = con_salida([] { return store::borrar_familia("Bebidas"); });
    EXPECT_EQ(escrito, "");
    EXPECT_EQ(resultado, std::string("Familia Bebidas borrada con éxito"));
    EXPECT_EQ(texto("SELECT Nombre FROM Familia"), "bebidas");
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), articulos);

    // A name that no family has is no failure, and the text is the usual one.
    EXPECT_EQ(store::borrar_familia("Nada"), std::string("Familia Nada borrada con éxito"));
    EXPECT_EQ(texto("SELECT Nombre FROM Familia"), "bebidas");

    // The name is free again once its family is deleted.
    EXPECT_EQ(store::insertar_datos_fam({"Bebidas"}), GUARDADO);
}

// ---- Movements ---------------------------------------------------------------

TEST_P(ConTablas, MovementsComeBackInRecordingOrderForTheirArticleOnly) {
    registrar("Agua");
    const auto movimientos_de = [](std::int64_t id) {
        return leidas([id](const store::Lector& l) { return store::consulta_ES(entero(id), l); });
    };
    EXPECT_EQ(movimientos_de(1), Rows{});
    anotar({entero(1), 5.0, "5", entero(0), "2.5", "05-03-25"});
    // A movement of another article in between takes id 2, so those of article 1 have the ids 1, 3
    // and 4.
    anotar({entero(99), 0.0, "1", entero(0), entero(0), "05-03-25"});
    anotar({entero(1), 10.0, entero(0), "3", entero(0), "06-03-25"});
    anotar({entero(1), 7.0, "2", "1", "1,5", "07-03-25"});

    Rows filas;
    auto [numero, escrito] = con_salida([&] { return store::consulta_ES(entero(1), store::juntar(filas)); });
    EXPECT_EQ(escrito, "");
    EXPECT_EQ(numero, std::size_t{3});
    // Texts that are numbers come back as reals, the entry 5 as 5.0. The price 1,5 has a comma and
    // comes back as the text it was.
    EXPECT_EQ(filas, (Rows{{entero(1), entero(1), 5.0, 5.0, 0.0, 2.5, "05-03-25"},
                           {entero(3), entero(1), 10.0, 0.0, 3.0, 0.0, "06-03-25"},
                           {entero(4), entero(1), 7.0, 2.0, 1.0, "1,5", "07-03-25"}}));
    // References are never enforced: a movement for no article is listed.
    EXPECT_EQ(movimientos_de(99).size(), 1u);
}

// A reader may keep one row for every step: each value takes the step's
// type and value whatever the row held, a long text followed by a shorter
// one, a number, NULL.
TEST_F(ConTablasArchivo, ARowReadAgainAtEachStepHoldsOnlyThatStep) {
    store::Database db;
    store::Statement st(db,
                        "SELECT * FROM (VALUES ('un texto más largo que el de después', 1), ('corto', NULL), "
                        "(3, 'tres'), (NULL, 2.5), (4.5, ''))");
    const Rows esperadas = {{"un texto más largo que el de después", entero(1)},
                            {"corto", Nulo{}},
                            {entero(3), "tres"},
                            {Nulo{}, 2.5},
                            {4.5, ""}};
    // Starts with three values of other kinds, one more than the query has columns, so the first
    // read must shorten the row as well as replace what it held.
    Row fila = {"lo que tenía", entero(7), 1.0};
    for (const Row& esperada : esperadas) {
        ASSERT_TRUE(st.step());
        st.leer_fila(fila);
        EXPECT_EQ(fila, esperada);
        // row makes a new row from the same step, and both ways of reading must agree.
        EXPECT_EQ(st.row(), esperada);
    }
    EXPECT_FALSE(st.step());
}

TEST_F(ConTablasArchivo, AFailedMovementQueryWritesError14) {
    // Dropping EntSal alone would not do, since consulta_ES creates missing tables first. A view
    // takes the name instead, and it fails only when it is read, because the table behind it is
    // gone.
    ejecutar(
        "DROP TABLE EntSal; CREATE TABLE Tmp (id_articulo); CREATE VIEW EntSal AS SELECT * FROM Tmp;"
        "DROP TABLE Tmp");
    auto [resultado, escrito] =
        con_salida([] { return store::consulta_ES(entero(1), [](const store::Statement&) {}); });
    EXPECT_EQ(escrito, "Error 14:  no existe la tabla main.Tmp\n");
    EXPECT_EQ(resultado, store::Fallo{"no existe la tabla main.Tmp"});
}

// A stock entry of CONFIRMAR: the article's stored stock, the three values
// as the window passes them, and what is stored.
struct Entrada {
    // Cantidad is stored as the article's stock was before, of whatever kind. stock_nuevo is that
    // stock plus entrada minus salida, and the same text is compared with the returned value and
    // with the stored column.
    const char* caso;
    Value stock;  // the article's stock before, as stored
    Value entrada, salida, precio;
    const char* movimiento;  // typeof and quote of the stored Cantidad, Entrada, Salida, Precio
    const char* stock_nuevo;
};
void PrintTo(const Entrada& e, std::ostream* os) { *os << e.caso; }

class StockEntry : public ConTablasYCasos<Entrada> {};

TEST_P(StockEntry, StoresTheMovementWithTheStockBeforeAndWritesTheNewStock) {
    const Entrada& e = caso();
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua", e.stock, "Ud", "0.5", "05-03-25", ""}), GUARDADO);
    // The article's id is given as text here and must be stored as the integer 1.
    auto [nuevo, escrito] =
        con_salida([&] { return store::entradas_stock("1", e.entrada, e.salida, e.precio, "14-12-24"); });
    EXPECT_EQ(escrito, "");
    ASSERT_TRUE(nuevo);
    // A success can hold either the new stock or a NoNumerico. std::get throws if it is the
    // second, which fails the test.
    EXPECT_EQ(store::texto_real(std::get<double>(*nuevo)), e.stock_nuevo);
    EXPECT_EQ(texto("SELECT typeof(id_articulo), id_articulo, typeof(Cantidad), quote(Cantidad), typeof(Entrada), "
                    "quote(Entrada), typeof(Salida), quote(Salida), typeof(Precio), quote(Precio), Fecha FROM EntSal"),
              std::string("integer 1 ") + e.movimiento + " 14-12-24");
    // The stock column becomes real even when it held an empty text or NULL before, and the other
    // columns of the article stay as they were.
    EXPECT_EQ(texto("SELECT typeof(Stock), quote(Stock), Nombre, Unidades, PVP FROM Articulos"),
              std::string("real ") + e.stock_nuevo + " Agua Ud 0.5");
}

// In BlancosYExponente, 10 plus 7 minus 10 gives 7.0: blanks around a number, an exponent and a
// plus sign are all read. An empty or NULL stock counts as 0 in the sum but stays empty or NULL in
// the movement. An exit of 25 from a stock of 10 is accepted and leaves -15.0.
INSTANTIATE_TEST_SUITE_P(
    StockDb, StockEntry,
    testing::Combine(test_support::AMBOS_MOTORES, testing::Values(
        Entrada{"Entrada", "10", "5", entero(0), "0.4", "real 10.0 real 5.0 real 0.0 real 0.4", "15.0"},
        Entrada{"EntradaYSalida", "10", "2", "1", entero(0), "real 10.0 real 2.0 real 1.0 real 0.0", "11.0"},
        Entrada{"BlancosYExponente", "10", " 7 ", "1e1", "+0.25", "real 10.0 real 7.0 real 10.0 real 0.25", "7.0"},
        Entrada{"StockVacioCuentaComoCero", "", "5", entero(0), entero(0), "text '' real 5.0 real 0.0 real 0.0", "5.0"},
        Entrada{"StockNuloCuentaComoCero", Nulo{}, "5", entero(0), entero(0), "null NULL real 5.0 real 0.0 real 0.0",
                "5.0"},
        Entrada{"SalidaMayorQueElStock", "10", entero(0), "25", "0.5", "real 10.0 real 0.0 real 25.0 real 0.5",
                "-15.0"})),
    [](const testing::TestParamInfo<std::tuple<test_support::Motor, Entrada>>& info) {
        // Reuses the engine's name from nombre_motor, with 0 as an index that the case name makes
        // unnecessary. GoogleTest needs the whole name to be unique and made only of letters,
        // digits and underscores.
        return test_support::nombre_motor({std::get<0>(info.param), 0}) + "_" + std::get<1>(info.param).caso;
    });

// A value that is no number stops the entry before anything is stored.
TEST_P(ConTablas, AStockEntryWithAValueThatIsNoNumberStoresNothing) {
    using Dato = store::NoNumerico::Dato;
    // motivo says which value is at fault and holds it as it was given, so that the caller can
    // show it.
    struct Caso {
        const char* caso;
        Value stock, entrada, salida, precio;
        store::NoNumerico motivo;
    };
    // In the last case each value is finite, but 1e308 plus 1e308 is beyond the largest double,
    // about 1.8e308. What is refused is therefore the new stock, not the entry.
    const Caso casos[] = {
        {"EntradaConComa", "10", "2,5", entero(0), entero(0), {Dato::Entrada, "2,5"}},
        {"SalidaConLetras", "10", "1", "dos", entero(0), {Dato::Salida, "dos"}},
        {"PrecioConComa", "10", "1", entero(0), "2,5", {Dato::Precio, "2,5"}},
        {"EntradaInfinita", "10", "1e999", entero(0), entero(0), {Dato::Entrada, "1e999"}},
        {"StockDeTexto", "diez", "1", entero(0), entero(0), {Dato::Stock, "diez"}},
        {"StockNuevoInfinito",
         1e308,
         "1e308",
         entero(0),
         entero(0),
         {Dato::StockNuevo, std::numeric_limits<double>::infinity()}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        // Makes room for the same name again. Ids go on rising from case to case, which is why the
        // entry below asks for the article's id instead of using 1.
        ejecutar("DELETE FROM Articulos");
        ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua", c.stock, "Ud", "0.5", "05-03-25", ""}), GUARDADO);
        const std::string antes = texto("SELECT * FROM Articulos");
        const auto nuevo =
            store::entradas_stock(texto("SELECT id FROM Articulos"), c.entrada, c.salida, c.precio, "14-12-24");
        // A value that is no number is not a failure of the store: the result is a success that
        // holds the reason in place of the new stock.
        ASSERT_TRUE(nuevo);
        EXPECT_EQ(*nuevo, store::Calculado<double>(c.motivo));
        EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
        EXPECT_EQ(texto("SELECT * FROM Articulos"), antes);
    }
}

TEST_P(ConTablas, AStockEntryForAnArticleThatNoLongerExistsStoresNothing) {
    // A failure this time, unlike an update of an unknown id, because a movement needs an article
    // whose stock it can start from.
    EXPECT_EQ(store::entradas_stock(entero(7), "1", entero(0), entero(0), "14-12-24"),
              store::Fallo{"el artículo 7 ya no existe"});
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
}

TEST_F(ConTablasArchivo, AFailedMovementInsertWritesAndReturnsError12AndLeavesTheStock) {
    registrar("Agua");
    // Stops the first write of an entry, the insert of the movement.
    ejecutar("CREATE TRIGGER t BEFORE INSERT ON EntSal BEGIN SELECT RAISE(ABORT, 'movimientos cerrados'); END");
    auto [resultado, escrito] =
        con_salida([] { return store::entradas_stock(entero(1), "3", entero(0), entero(0), "14-12-24"); });
    const std::string texto_error = "Error 12: movimientos cerrados" + FIN_ERROR_2;
    EXPECT_EQ(resultado, store::Fallo{texto_error});
    // The message is both returned and written, word for word, with its number and its ending.
    EXPECT_EQ(escrito, texto_error + "\n");
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
    EXPECT_EQ(texto("SELECT quote(Stock) FROM Articulos"), "5.0");
}

TEST_F(ConTablasArchivo, AMovementWhoseStockUpdateFailsIsNotRecorded) {
    registrar("Agua");
    // Lets the movement in and stops the second write, the update of the stock. The movement
    // already inserted then has to be undone with it.
    ejecutar("CREATE TRIGGER t BEFORE UPDATE ON Articulos BEGIN SELECT RAISE(ABORT, 'bloqueado'); END");
    const std::string articulos = texto("SELECT * FROM Articulos ORDER BY id");
    auto [resultado, escrito] =
        con_salida([] { return store::entradas_stock(entero(1), "3", entero(0), entero(0), "14-12-24"); });
    EXPECT_EQ(escrito, "Error 11:  bloqueado\n");
    // The line written has the number 11, the same as a failed article update, and the caller gets
    // only the reason.
    EXPECT_EQ(resultado, store::Fallo{"bloqueado"});
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
    // The counter is part of the same transaction, so undoing the movement also takes away the row
    // its insert had added here.
    EXPECT_EQ(texto("SELECT count(*) FROM sqlite_sequence WHERE name = 'EntSal'"), "0");
    EXPECT_EQ(texto("SELECT * FROM Articulos ORDER BY id"), articulos);
}

// ---- Deleting the database file ----------------------------------------------

TEST_F(ConTablasArchivo, DeletingTheDatabaseTwice) {
    auto [borrada, escrito] = con_salida([] { return store::borrar_BD(); });
    EXPECT_EQ(escrito, "");
    EXPECT_EQ(borrada, std::string("Base de datos stockdb.db borrada con exito. \n"
                                   "Reinicie la aplicacion para que se apliquen los cambios."));
    EXPECT_FALSE(std::filesystem::exists(store::ARCHIVO_BD));

    // A file that is not there is a failure. The line written is the general one, and the returned
    // message says what happened.
    auto [otra_vez, linea] = con_salida([] { return store::borrar_BD(); });
    EXPECT_EQ(linea, "Error general o desconocido, posible base de datos bloqueada por otro proceso\n");
    EXPECT_EQ(otra_vez, store::Fallo{"no existe el archivo stockdb.db"});
}

// Another program in the middle of a read or a write: the file is not
// deleted under it. The deletion waits for the lock once, as every operation
// does, and gives up as they do; then the file stays as it was.
TEST_F(ConTablasArchivo, DeletingTheDatabaseWaitsForAnotherProgramsLockAndThenGivesUp) {
    registrar("Agua");
    // Three strengths of lock: one reader's, a writer's that still lets others read, and one that
    // shuts everybody out. BEGIN by itself takes no lock in SQLite, so the first case also has to
    // read something.
    for (const char* bloqueo : {"BEGIN; SELECT count(*) FROM Articulos", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
        SCOPED_TRACE(bloqueo);
        Conexion otra;
        otra.exec(bloqueo);
        const auto inicio = std::chrono::steady_clock::now();
        auto [borrada, escrito] = con_salida([] { return store::borrar_BD(); });
        // At least the fixture's whole limit of 500 ms, so the deletion did wait before giving up.
        EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(500));
        EXPECT_EQ(escrito, "Error general o desconocido, posible base de datos bloqueada por otro proceso\n");
        EXPECT_EQ(borrada, (store::Fallo{store::TEXTO_BLOQUEADA, store::Causa::Bloqueada}));
        otra.exec("ROLLBACK");
        // The file is still there with its article, and after the rollback it can be read for the
        // next round.
        EXPECT_EQ(texto("SELECT Nombre FROM Articulos"), "Agua");
    }
}

TEST_F(ConTablasArchivo, DeletingTheDatabaseWaitsForALockReleasedSoon) {
    // The whole wait: a loaded machine may release the lock late.
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    registrar("Agua");
    Conexion otra;
    otra.exec("BEGIN EXCLUSIVE");
    const auto inicio = std::chrono::steady_clock::now();
    // While this thread runs, the main one does not touch otra. It is joined before the checks,
    // because a std::thread destroyed without a join ends the program.
    std::thread suelta([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        otra.exec("ROLLBACK");
    });
    auto [borrada, escrito] = con_salida([] { return store::borrar_BD(); });
    suelta.join();
    // The clock started before the thread did, so a deletion that waited for the rollback cannot
    // have taken less than the 200 ms of the sleep.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(200));
    EXPECT_EQ(escrito, "");
    EXPECT_TRUE(borrada);
    EXPECT_FALSE(std::filesystem::exists(store::ARCHIVO_BD));
}

// An operation run once the file is gone. sin_resultado returns true when the operation failed as
// it should, so that operations with different result types fit in one list.
struct TrasBorrar {
    const char* operacion;
    std::function<bool()> sin_resultado;
    std::string linea;  // what it writes to standard output
};
void PrintTo(const TrasBorrar& t, std::ostream* os) { *os << t.operacion; }

class AfterDeletingTheFile : public ConTablasArchivo, public testing::WithParamInterface<TrasBorrar> {
protected:
    // Runs after the base has created the tables: one article is stored and then the file is
    // deleted, as a window left open after the deletion would find things.
    AfterDeletingTheFile() {
        registrar("Agua");
        EXPECT_TRUE(store::borrar_BD());
    }
};

TEST_P(AfterDeletingTheFile, OperationsThatDoNotCreateTablesFail) {
    bool sin_resultado = false;
    // The outcome is carried out through a variable, since salida returns only the text written.
    EXPECT_EQ(salida([&] { sin_resultado = GetParam().sin_resultado(); }), GetParam().linea);
    EXPECT_TRUE(sin_resultado);
    // The operation must not have created tables on its way to failing.
    EXPECT_EQ(texto("SELECT count(*) FROM sqlite_master"), "0");
}

// These operations go straight to their table, so each reports it missing, with the number of its
// own message. BDConn's line has no number.
INSTANTIATE_TEST_SUITE_P(
    StockDb, AfterDeletingTheFile,
    testing::Values(TrasBorrar{"BDConn", [] { return !store::BDConn(); }, "Error:  no existe la tabla Articulos\n"},
                    TrasBorrar{"seleccionar_familia_nombre", [] { return !store::seleccionar_familia_nombre(); },
                               "Error 5:  no existe la tabla Familia\n"},
                    TrasBorrar{"borrar_familia", [] { return !store::borrar_familia("Bebidas"); },
                               "Error 6:  no existe la tabla Familia\n"},
                    TrasBorrar{"borrar_articulo", [] { return !store::borrar_articulo(entero(1)); },
                               "Error 7:  no existe la tabla Articulos\n"},
                    TrasBorrar{"borrar_articulos", [] { return !store::borrar_articulos(); },
                               "Error 8:  no existe la tabla Articulos\n"},
                    TrasBorrar{"buscar_datos", [] { return !store::buscar_datos("A", [](const store::Statement&) {}); },
                               "Error 10:  no existe la tabla Articulos\n"},
                    TrasBorrar{"actualizar_art",
                               [] {
                                   // Compares the whole failure, which shows that the returned
                                   // reason does not include the Error 11 of the line written.
                                   return store::actualizar_art(entero(1), "Agua", "Ud", 1.0) ==
                                          store::Fallo{"no existe la tabla Articulos"};
                               },
                               "Error 11:  no existe la tabla Articulos\n"}),
    [](const testing::TestParamInfo<TrasBorrar>& info) { return std::string(info.param.operacion); });

// The counterpart of TrasBorrar: funciona returns true when the operation did what is expected of
// it on a database it had to create anew.
struct Recrea {
    const char* operacion;
    std::function<bool()> funciona;
};
void PrintTo(const Recrea& r, std::ostream* os) { *os << r.operacion; }

class RecreatingAfterDeletingTheFile : public ConTablasArchivo, public testing::WithParamInterface<Recrea> {
protected:
    RecreatingAfterDeletingTheFile() {
        registrar("Agua");
        EXPECT_TRUE(store::borrar_BD());
    }
};

TEST_P(RecreatingAfterDeletingTheFile, OperationsThatCreateTablesWork) {
    bool funciona = false;
    EXPECT_EQ(salida([&] { funciona = GetParam().funciona(); }), "");
    EXPECT_TRUE(funciona);
    // All three tables are back after any one of these operations, in the usual order, and not
    // only the one it needs. SQLite's own sqlite_sequence is left out of the list.
    EXPECT_EQ(texto("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY rowid"),
              "Familia|Articulos|EntSal");
}

INSTANTIATE_TEST_SUITE_P(
    StockDb, RecreatingAfterDeletingTheFile,
    testing::Values(
        Recrea{"insertar_datos_art", [] { return store::insertar_datos_art(articulo("Agua")) == GUARDADO; }},
        Recrea{"insertar_datos_fam", [] { return store::insertar_datos_fam({"Bebidas"}) == GUARDADO; }},
        // The tables are there again, but not the article.
        Recrea{"entradas_stock",
               [] {
                   // The missing article is the right answer here. Without the tables the message
                   // would have been that a table does not exist.
                   return store::entradas_stock(entero(1), "5", entero(0), entero(0), "05-03-25") ==
                          store::Fallo{"el artículo 1 ya no existe"};
               }},
        Recrea{"consulta_ES", [] { return store::consulta_ES(entero(1), [](const store::Statement&) {}) == 0u; }}),
    [](const testing::TestParamInfo<Recrea>& info) { return std::string(info.param.operacion); });

// ---- Another program's lock -------------------------------------------------

// The 5 s themselves are the real program's, in the command line's end-to-end test.
TEST_P(ConTablas, AWriterBlockedByAnotherConnectionGivesUpWhenItsWaitIsOver) {
    registrar("Agua");
    // Long enough that one wait and two are easy to tell apart by the clock: about 1.5 s against 3
    // s.
    store::fijar_limite_espera(std::chrono::milliseconds(1500));
    Conexion otra;
    otra.exec("BEGIN IMMEDIATE");
    const auto inicio = std::chrono::steady_clock::now();
    auto [resultado, escrito] =
        con_salida([] { return store::entradas_stock(entero(1), "3", entero(0), entero(0), "14-12-24"); });
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    // Frees the lock before the checks, which open connections of their own.
    otra.exec("ROLLBACK");
    // Once: a second wait would take it past 3 s.
    EXPECT_GE(segundos, 1.4);
    // Together with the lower limit this allows one wait of 1.5 s and a good second of delay on a
    // busy machine, but not two waits.
    EXPECT_LE(segundos, 2.9);
    ASSERT_FALSE(resultado);
    EXPECT_TRUE(resultado.fallo().bloqueada());
    // The wait runs out at the start of the entry, so it is reported with the movement's number
    // and ending, and the cause still says that the database was locked.
    EXPECT_EQ(resultado.fallo().mensaje, "Error 12: " + std::string(store::TEXTO_BLOQUEADA) + FIN_ERROR_2);
    EXPECT_EQ(escrito, resultado.fallo().mensaje + "\n");
    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), "0");
    EXPECT_EQ(texto("SELECT quote(Stock) FROM Articulos"), "5.0");
}

TEST_P(ConTablas, AnInsertWaitsForALockReleasedSoon) {
    using namespace std::chrono_literals;
    // Far more than the 300 ms for which the lock is held, so that a slow machine does not turn
    // the wait into a failure.
    store::fijar_limite_espera(5000ms);
    Conexion otra;
    otra.exec("BEGIN IMMEDIATE");
    std::thread libera([&] {
        std::this_thread::sleep_for(300ms);
        otra.exec("ROLLBACK");
    });
    const auto resultado = store::insertar_datos_fam({"Bebidas"});
    // Has to come before the check and before otra goes out of scope, since the thread uses that
    // connection until it ends.
    libera.join();
    EXPECT_EQ(resultado, GUARDADO);
}

// A connection kept open between statements, as the article table's is: the
// notice hears that the wait is over once the statement has the lock, not
// when the connection closes, and only once.
TEST_P(ConTablas, AWaitIsOverOnceTheStatementHasTheLockThoughTheConnectionStaysOpen) {
    using namespace std::chrono_literals;
    registrar("Agua");
    store::fijar_limite_espera(5000ms);
    std::string avisos;  // "e" for a run of waiting, "f" for its end
    // Sets the notice for the test's life. It is declared after avisos and so destroyed before it,
    // and the notice never writes to a string that is gone.
    struct Aviso {
        explicit Aviso(std::function<void(bool)> f) { (void)store::fijar_aviso_espera(std::move(f)); }
        ~Aviso() { (void)store::fijar_aviso_espera({}); }
    } aviso([&](bool esperando) {
        // The store may tell of one wait many times, so a run of such calls is kept as a single e.
        // The end is added each time it is told, so a second end would show as eff.
        if (!esperando)
            avisos += "f";
        else if (avisos.empty() || avisos.back() != 'e')
            avisos += "e";
    });
    Conexion otra;
    otra.exec("BEGIN EXCLUSIVE");
    std::thread libera([&] {
        std::this_thread::sleep_for(300ms);
        otra.exec("ROLLBACK");
    });
    store::Database db;
    store::Statement st(db, "SELECT Nombre FROM Articulos");
    const bool fila = st.step();
    libera.join();
    ASSERT_TRUE(fila);
    EXPECT_EQ(st.text(0), "Agua");
    // Checked with the statement still on its first row and the connection open, which proves that
    // the end was not told by closing either of them.
    EXPECT_EQ(avisos, "ef");
    EXPECT_FALSE(st.step());
    // Further statements on the same connection meet no lock, so they must add nothing to the
    // notices.
    store::Statement(db, "SELECT count(*) FROM Familia").step();
    EXPECT_EQ(avisos, "ef");
}

// An operation that creates the tables first meets the lock there and stops:
// it does not wait a second time for its insert.
TEST_P(ConTablas, AnOperationWaitsForALockOnlyOnce) {
    // Counts the calls that say a wait is over, one for each wait. avisos counts those that say it
    // goes on, which may be many.
    int esperas = 0;
    int avisos = 0;
    (void)store::fijar_aviso_espera([&](bool esperando) { esperando ? ++avisos : ++esperas; });
    Conexion otra;
    otra.exec("BEGIN EXCLUSIVE");
    auto [resultado, escrito] = con_salida([] { return store::insertar_datos_art(articulo("Agua")); });
    otra.exec("ROLLBACK");
    (void)store::fijar_aviso_espera({});
    EXPECT_EQ(esperas, 1);
    // On a file the notice has to come at least twice during the wait, on a server at least once.
    EXPECT_GT(avisos, en_servidor() ? 0 : 1);
    ASSERT_FALSE(resultado);
    EXPECT_TRUE(resultado.fallo().bloqueada());
    // A file is locked whole, so the tables' check meets the lock; a server's
    // connection has checked its tables once for the run, so the insert does.
    if (en_servidor()) {
        // The server's insert is refused as usual, with its message returned and nothing written.
        // On a file the line is that of the failed creation of the tables.
        EXPECT_EQ(escrito, "");
        EXPECT_EQ(resultado.fallo().mensaje, "Error 2: " + std::string(store::TEXTO_BLOQUEADA) + FIN_ERROR_2);
    } else {
        EXPECT_EQ(escrito, "Error 1:  " + std::string(store::TEXTO_BLOQUEADA) + "\n");
    }
    EXPECT_EQ(texto("SELECT count(*) FROM Articulos"), "0");
}

// Two programs recording entries of 1 on one article at once: every entry
// counts, and each movement starts from the stock the one before left.
TEST_P(ConTablas, TwoProcessesRecordingAtOnceLoseNoStock) {
    registrar("Agua");  // stock 5
    // A writer waits at most for the other's remaining entries, which on a
    // loaded machine can take longer than the program's 5 s: with a wait no
    // load can use up, a refused entry is a fault of the store, not of the
    // machine.
    store::fijar_limite_espera(std::chrono::minutes(10));
    constexpr int POR_PROCESO = 200;
    // Records entries of 1 and counts those accepted. Parent and child both run it, and each must
    // get all 200 in.
    const auto registrar_entradas = [] {
        int hechas = 0;
        for (int i = 0; i < POR_PROCESO; ++i)
            if (store::entradas_stock(entero(1), "1", entero(0), entero(0), "14-12-24")) ++hechas;
        return hechas;
    };
    // Both start at once, however late a loaded machine runs the child.
    int listo[2];
    // The child writes one byte when it starts to run and the parent's read blocks until it comes,
    // so the parent does not finish its entries before the child has begun.
    ASSERT_EQ(pipe(listo), 0);
    const pid_t hijo = fork();
    ASSERT_NE(hijo, -1);
    // The child leaves through _exit, so it does not run the destructors and the rest of the tests
    // that it has copied from the parent. The status tells what happened: 0 for all entries
    // accepted, 1 for some refused, 2 for a failed write to the pipe.
    if (hijo == 0) {
        const char c = 0;
        if (write(listo[1], &c, 1) != 1) _exit(2);
        _exit(registrar_entradas() == POR_PROCESO ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(listo[0], &c, 1), 1);
    close(listo[0]);
    close(listo[1]);
    const int hechas = registrar_entradas();
    int estado = 0;
    // Waits until the child has ended before reading the tables, so that both sets of entries are
    // complete.
    ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0);
    EXPECT_EQ(hechas, POR_PROCESO);

    EXPECT_EQ(texto("SELECT count(*) FROM EntSal"), std::to_string(2 * POR_PROCESO));
    // 5 at the start plus 400 entries of 1 makes 405.0. An entry that worked from an old stock
    // would leave less.
    EXPECT_EQ(texto("SELECT quote(Stock) FROM Articulos"), std::to_string(5 + 2 * POR_PROCESO) + ".0");
    // Each movement's stock before is the one before it plus its entry.
    const Rows movimientos = test_support::consulta("SELECT Cantidad, Entrada, Salida FROM EntSal ORDER BY id");
    int sueltos = 0;
    // Starts from the second movement, since each is compared with the one before. The first
    // movement starts from 5.0 with an entry of 1, so the second must start from 6.0. The total
    // alone would not show movements that recorded a wrong stock before.
    for (std::size_t i = 1; i < movimientos.size(); ++i) {
        const Row& antes = movimientos[i - 1];
        const double esperado = std::get<double>(antes[0]) + std::get<double>(antes[1]) - std::get<double>(antes[2]);
        if (movimientos[i][0] != Value(esperado)) ++sueltos;
    }
    EXPECT_EQ(sueltos, 0);
    EXPECT_EQ(texto("SELECT Cantidad FROM EntSal ORDER BY id LIMIT 1"), "5.0");
}

// Another program's write under way when an entry starts: the entry waits
// for it and counts on top of the stock it left. The other program commits
// only once the entry waits, so that this holds however loaded the machine.
TEST_F(ConTablasArchivo, AnEntryWaitsForAnotherProgramsWriteAndStartsFromTheStockItLeft) {
    registrar("Agua");  // stock 5
    store::fijar_limite_espera(std::chrono::minutes(10));
    // Three signals between the threads: the other program has its lock and its update, the entry
    // has begun to wait, the entry has returned. They are atomic because each is written by one
    // thread and read by the other.
    std::atomic<bool> sujeta{false}, esperando{false}, hecha{false};
    (void)store::fijar_aviso_espera([&](bool espera) {
        if (espera) esperando = true;
    });
    std::thread otro([&] {
        Conexion c;
        // Ten minutes in milliseconds, the same wait as the store's, so that a loaded machine does
        // not make this connection give up either.
        sqlite3_busy_timeout(c.db(), 600000);
        c.exec("BEGIN IMMEDIATE");
        c.exec("UPDATE Articulos SET Stock = Stock + 100");
        // Set only once the update is made, so the entry starts against a write that is under way
        // and not yet committed.
        sujeta = true;
        // An entry that does not wait for the lock has failed or gone on by now.
        while (!esperando && !hecha) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.exec("COMMIT");
    });
    while (!sujeta) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto [nuevo, escrito] =
        con_salida([] { return store::entradas_stock(entero(1), "1", entero(0), entero(0), "14-12-24"); });
    // Frees the other thread if the entry came back without waiting; otherwise that thread would
    // loop for ever and the join below would not return.
    hecha = true;
    otro.join();
    (void)store::fijar_aviso_espera({});
    EXPECT_TRUE(nuevo) << escrito;
    EXPECT_TRUE(esperando);
    // The entry counts from 5 plus the other program's 100, and with its own 1 the stock ends at
    // 106.
    EXPECT_EQ(texto("SELECT quote(Cantidad), quote(Entrada) FROM EntSal"), "105.0 1.0");
    EXPECT_EQ(texto("SELECT quote(Stock) FROM Articulos"), "106.0");
}

// ---- Diagnostics -------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Motores, ConTablas, test_support::AMBOS_MOTORES, test_support::nombre_motor);

TEST(Diagnostico, IsOneLineOnStandardOutput) {
    // The text is written as it is, with only a line end added.
    EXPECT_EQ(salida([] { store::diagnostico("Error 4:  no existe la tabla Articulos"); }),
              "Error 4:  no existe la tabla Articulos\n");
}

// ---- Number texts ------------------------------------------------------------

TEST(TextoReal, ShortestRoundTripWithAFractionalPart) {
    struct Caso {
        double x;
        const char* texto;
    };
    // Numbers from 0.0001 up to but not including 1e16 are written without an exponent and with at
    // least one decimal. Outside that range there is an exponent with its sign and at least two
    // digits. The product 3 * 0.1 is not the double nearest to 0.3, so it needs 17 digits, and
    // negative zero keeps its sign.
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

// Prices and quantities take a quicker way than other reals: both must read
// back to the same double with the shortest digits, in the same form.
TEST(TextoReal, EveryRealReadsBackWithTheShortestDigits) {
    // A fixed seed, so that every run tries the same values and a failure can be repeated.
    std::mt19937_64 azar(7);
    std::vector<double> valores;
    for (int i = 0; i < 20000; ++i) {
        // A power of ten from 1 to 1000000, so the values made from it have at most six decimals.
        const double decimales = std::pow(10.0, static_cast<double>(azar() % 7));
        valores.push_back(static_cast<double>(azar() % 100000000) / decimales);  // a few decimals
        valores.push_back(-static_cast<double>(azar() % 1000000) / decimales);
        // Keeps 53 random bits, as many as a double holds exactly, and scales them by a power of
        // two from -100 to 19. Most of these need many digits, unlike prices.
        valores.push_back(std::ldexp(static_cast<double>(azar() >> 11), static_cast<int>(azar() % 120) - 100));
        double cualquiera;
        // Any pattern of bits read as a double reaches the very large and very small numbers.
        // Those that give an infinity or no number are left out, since they have no digits to
        // compare.
        const std::uint64_t bits = azar();
        std::memcpy(&cualquiera, &bits, sizeof cualquiera);
        if (std::isfinite(cualquiera)) valores.push_back(cualquiera);
    }
    for (double x : valores) {
        const std::string texto = store::texto_real(x);
        // First requirement: reading the text gives back the same double, not just a near one.
        ASSERT_EQ(std::strtod(texto.c_str(), nullptr), x) << texto;
        char corto[64];
        // to_chars without a precision gives the shortest digits that read back to the same value,
        // so it serves as the reference for the second requirement.
        const std::string_view cientifico(corto,
                                          std::to_chars(corto, corto + 64, x, std::chars_format::scientific).ptr);
        // Reduces a text to its significant digits, so that different forms can be compared:
        // 0.00012 and 1.2e-04 both become 12, and 100.0 and 1e+02 both become 1. For zero nothing
        // is left on either side.
        const auto cifras = [](std::string_view t) {
            t = t.substr(0, t.find('e'));
            std::string c;
            for (char ch : t)
                if (std::isdigit(static_cast<unsigned char>(ch))) c += ch;
            c.erase(0, std::min(c.find_first_not_of('0'), c.size()));  // leading zeros of 0.000x
            while (!c.empty() && c.back() == '0') c.pop_back();        // the .0 of a whole number
            return c;
        };
        ASSERT_EQ(cifras(texto), cifras(cientifico)) << texto;
        const double a = std::fabs(x);
        // Third requirement, the form: an exponent appears exactly when the number is below 1e-4
        // or from 1e16 on. Zero is below the first limit but is written without one.
        ASSERT_EQ(texto.find('e') != std::string::npos, a != 0 && (a < 1e-4 || a >= 1e16)) << texto;
    }
}

TEST(TextoValor, ShowsEachStoredKind) {
    EXPECT_EQ(store::texto_valor(Nulo{}), "");
    EXPECT_EQ(store::texto_valor(entero(7)), "7");
    EXPECT_EQ(store::texto_valor(entero(-3)), "-3");
    // One more than 2 to the 53rd, the first whole number that a double cannot hold. If integers
    // went through a double on their way to text, it would end in 2.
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
    // Blanks around the number, a plus sign, an exponent and a point without digits on one side
    // are all accepted.
    for (const Caso& c : {Caso{"5", 5.0}, Caso{" 7 ", 7.0}, Caso{"2.5", 2.5}, Caso{"-3", -3.0}, Caso{"+1e3", 1000.0},
                          Caso{".5", 0.5}, Caso{"5.", 5.0}, Caso{"1E-2", 0.01}})
        EXPECT_EQ(store::leer_real(c.texto), c.valor) << "'" << c.texto << "'";
    // Several of these would be taken by strtod, which reads inf, nan and 0x10 whole and stops
    // quietly at the comma of 2,5 or the kg of 5kg. Here the whole text has to be a plain decimal
    // number.
    for (const char* texto :
         {"", " ", "2,5", "abc", "inf", "-inf", "Infinity", "nan", "1_000", "5 5", "0x10", "1e", "5kg", ".", "-", "e5"})
        EXPECT_EQ(store::leer_real(texto), std::nullopt) << "'" << texto << "'";
}

// What a REAL column stores: checked against the engine itself.
TEST_F(ConTablasArchivo, AValueIsInfiniteWhenTheColumnWouldStoreAnInfinity) {
    // The long texts show that neither length nor exponent alone decides. The first has 318
    // digits, about 1.8e317, and is too large without any exponent. In the second the 1 is the
    // 403rd decimal, so with e700 it is only 1e297, which is finite.
    const Value valores[] = {"1e999",
                             "-1e999",
                             " 1E+400 ",
                             "1e308",
                             "1.8e308",
                             "1.7e308",
                             "179769313486231580" + std::string(300, '0'),
                             "0.00" + std::string(400, '0') + "1e700",
                             "1e-999",
                             "abc",
                             "",
                             "1e",
                             entero(7),
                             std::numeric_limits<double>::infinity(),
                             2.5,
                             Nulo{}};
    for (const Value& v : valores) {
        ejecutar("DELETE FROM Articulos");
        // Goes to SQLite directly and not through insertar_datos_art, which refuses such values
        // and so could not show what the column would do with them.
        Conexion otra;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(otra.db(), "INSERT INTO Articulos (Stock) VALUES (?)", -1, &st, nullptr),
                  SQLITE_OK);
        // Binds each value as its own kind, because the column treats a text and a real
        // differently. NULL matches no branch, and a parameter left unbound is NULL to SQLite.
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string>)
                    sqlite3_bind_text(st, 1, x.data(), static_cast<int>(x.size()), SQLITE_TRANSIENT);
                else if constexpr (std::is_same_v<T, double>)
                    sqlite3_bind_double(st, 1, x);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    sqlite3_bind_int64(st, 1, x);
            },
            v);
        sqlite3_step(st);
        sqlite3_finalize(st);
        // Infinite means stored as a real and beyond the largest finite double. The type is
        // checked too, since texts such as abc stay text in the column.
        const bool infinito = otra.texto(
                                  "SELECT typeof(Stock) = 'real' AND abs(Stock) > 1.7976931348623157e308 "
                                  "FROM Articulos") == "1";
        EXPECT_EQ(store::infinito_al_guardar(v), infinito) << testing::PrintToString(v);
    }
    // A number too small is 0 to the column, and to the program.
    EXPECT_EQ(store::leer_real("1e-999"), 0.0);
    // A number too large is refused instead of becoming an infinity, so leer_real gives no value
    // for it.
    EXPECT_EQ(store::leer_real("-1e999"), std::nullopt);
}

TEST_P(ConTablas, AQuantityOrPriceThatWouldBeStoredAsAnInfinityIsRefused) {
    // The message quotes the value as it was typed and says whether it is the quantity or the
    // price. The refusal comes with the usual number and ending of an insert.
    EXPECT_EQ(store::insertar_datos_art({"Bebidas", "Agua", "1e999", "Ud", "1", "05-03-25", ""}),
              store::Fallo{"Error 2: la cantidad «1e999» es demasiado grande" + FIN_ERROR_2});
    EXPECT_EQ(store::insertar_datos_art({"Bebidas", "Agua", "1", "Ud", "-1E400", "05-03-25", ""}),
              store::Fallo{"Error 2: el precio «-1E400» es demasiado grande" + FIN_ERROR_2});
    EXPECT_EQ(texto("SELECT count(*) FROM Articulos"), "0");
    registrar("Agua");
    // An update refuses it with the reason alone, and the price stored before, 2.5, must still be
    // there.
    EXPECT_EQ(store::actualizar_art(entero(1), "Agua", "Ud", "1e999"),
              store::Fallo{"el precio «1e999» es demasiado grande"});
    EXPECT_EQ(texto("SELECT quote(PVP) FROM Articulos"), "2.5");
}

// NULL and an empty text both give no number here. Counting them as a stock of 0 is something that
// entradas_stock does.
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
    // An empty function brings back the system clock, so a fixed time cannot reach later tests
    // even when one ends early.
    ~Reloj() override { store::fijar_reloj({}); }
};

TEST_F(Reloj, DateAndTimeTextsOfAFixedClock) {
    struct Caso {
        std::time_t instante;
        const char* fecha;
        const char* hora;
    };
    // Covers single digits, which are filled with a zero, the last second of a day, and the year
    // 2000, written 00.
    const Caso casos[] = {
        {hora_local(2025, 3, 5, 9, 7, 3), "05-03-25", "09:07:03"},
        {hora_local(2024, 12, 14, 23, 59, 59), "14-12-24", "23:59:59"},
        {hora_local(2000, 1, 1, 0, 0, 0), "01-01-00", "00:00:00"},
    };
    for (const Caso& c : casos) {
        // Copies the instant into the lambda, since the store keeps the function for later calls.
        store::fijar_reloj([t = c.instante] { return t; });
        EXPECT_EQ(store::fecha(), c.fecha);
        EXPECT_EQ(store::hora(), c.hora);
    }
}

TEST_F(Reloj, AnEmptyClockBringsBackTheSystemClock) {
    store::fijar_reloj([] { return hora_local(2000, 1, 1, 0, 0, 0); });
    // The year 2000 was set just before, so if the empty clock were ignored the date would be
    // 01-01-00 and not today's.
    store::fijar_reloj({});
    auto hoy = [] {
        const std::time_t ahora = std::time(nullptr);
        std::tm t{};
        localtime_r(&ahora, &t);
        char texto[16];
        std::strftime(texto, sizeof texto, "%d-%m-%y", &t);
        return std::string(texto);
    };
    // Today's date is taken before and after the call, because midnight may pass in between.
    // Either of the two is then right.
    const std::string antes = hoy();
    const std::string fecha = store::fecha();
    const std::string despues = hoy();
    EXPECT_TRUE(fecha == antes || fecha == despues) << fecha;
}

// ---- Web ---------------------------------------------------------------------

TEST(Urlweb, OpensTheContactPage) {
    std::vector<std::string> abiertas;
    // Records the address instead of opening a browser on the machine that runs the tests.
    store::fijar_navegador([&](const std::string& url) { abiertas.push_back(url); });
    store::urlweb();
    // Put back before abiertas goes out of scope, since the function set above refers to it.
    store::fijar_navegador({});
    EXPECT_EQ(abiertas, std::vector<std::string>{store::URL_CONTACTO});
}

}  // namespace
