#include "store/backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/real_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What copia_seguridad did, to compare and to show: "hecha", "innecesaria"
// or "fallida: " and why.
std::string que_hizo(const store::Resultado<std::optional<std::string>>& copia) {
    // The failure is looked at first, because only a success holds the inner optional. A success
    // with an empty optional means that no copy was needed.
    if (!copia) return "fallida: " + copia.fallo().mensaje;
    return *copia ? "hecha" : "innecesaria";
}
using test_support::hora_local;
using test_support::read_file;
using test_support::write_file;

// Runs SQL on a file straight through the engine; the rows that come back,
// columns joined by " " and rows by "|", NULL as "NULL".
std::string sql(const fs::path& archivo, const char* sentencias) {
    sqlite3* db = nullptr;
    // Opening and then writing creates a missing file, which is how the first call on stockdb.db
    // makes the database. The connection lives for this call alone, so the helper leaves no lock
    // behind for the store code to meet.
    sqlite3_open(archivo.c_str(), &db);
    std::string filas;
    char* error = nullptr;
    // Without captures the lambda converts to the plain function pointer that sqlite3_exec takes,
    // and the text comes in through the void pointer. It runs for the rows of all the statements
    // in the string, so several SELECTs end up in one text.
    auto fila = [](void* salida, int columnas, char** valores, char**) {
        auto& texto = *static_cast<std::string*>(salida);
        if (!texto.empty()) texto += "|";
        for (int c = 0; c < columnas; ++c) texto += (c ? " " : "") + std::string(valores[c] ? valores[c] : "NULL");
        // Anything but 0 would make sqlite3_exec stop with SQLITE_ABORT.
        return 0;
    };
    int rc = sqlite3_exec(db, sentencias, fila, &filas, &error);
    // The message is copied before its buffer is freed, and the connection is closed before the
    // throw, so a failing statement leaks neither.
    std::string mensaje = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(mensaje);
    return filas;
}

constexpr const char* BD = "stockdb.db";
// AUTOINCREMENT makes SQLite keep the table sqlite_sequence, which VOLCADO reads. Column types are
// only affinities: 'Bebidas' stays text in the INTEGER column id_familia, while the number 7 put
// into the TEXT column Baja is stored as '7'.
constexpr const char* ESQUEMA =
    "CREATE TABLE Familia (id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT NOT NULL UNIQUE);"
    "CREATE TABLE Articulos (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia INTEGER, Nombre TEXT UNIQUE,"
    " Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT);"
    "CREATE TABLE EntSal (id INTEGER PRIMARY KEY AUTOINCREMENT, id_articulo INTEGER, Cantidad REAL,"
    " Entrada REAL, Salida REAL, Precio REAL, Fecha TEXT);";
// 2,000 articles (about 300 KB) with every kind of stored value, a family and a movement.
constexpr const char* CATALOGO =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
    " INSERT INTO Articulos SELECT null, 'Bebidas', printf('articulo %06d %.100c', i, '.'), i * 1.5, 'Ud',"
    " CASE WHEN i % 3 = 0 THEN NULL ELSE 0.5 END, '14-12-24', CASE WHEN i % 2 = 0 THEN '' ELSE 7 END FROM n;"
    "INSERT INTO Familia VALUES (null, 'Bebidas');"
    "INSERT INTO EntSal VALUES (null, 1, 5.0, 5.0, 0.0, 0.5, '14-12-24');";
// Everything stored, with the stored types.
constexpr const char* VOLCADO =
    "SELECT id, typeof(id_familia), id_familia, Nombre, typeof(Stock), Stock, quote(PVP), typeof(Baja), Baja"
    " FROM Articulos;"
    "SELECT * FROM Familia; SELECT * FROM EntSal; SELECT * FROM sqlite_sequence ORDER BY name";

// Local time, like the digits in the names: 14 March 2025 at 9:30:05 gives 20250314-093005.
const std::time_t MOMENTO = hora_local(2025, 3, 14, 9, 30, 5);
const std::string COPIA = "copias/stockdb-20250314-093005.db";

// The names in a folder, sorted; none when it does not exist.
std::set<std::string> nombres(const fs::path& carpeta) {
    // The overload with an error code gives an empty range instead of throwing, also when the path
    // is a plain file, so listings can be compared before and after even where copias is no
    // folder.
    std::set<std::string> n;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(carpeta, ec)) n.insert(e.path().filename().string());
    return n;
}

class CopiaSeguridad : public testing::Test {
protected:
    test_support::TempWorkDir dir;
};

TEST_F(CopiaSeguridad, WritesTheWholeDatabaseUnderTheDatedNameAndLeavesTheOriginal) {
    sql(BD, ESQUEMA);
    sql(BD, CATALOGO);
    // Read after the last write of the test, so a difference at the end can only come from the
    // copying, which must not change a byte of the original.
    const std::string antes = read_file(BD);
    testing::internal::CaptureStdout();
    const auto c = store::copia_seguridad(MOMENTO);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // ASSERT, because the double dereference below is valid only when a copy was made: the first
    // star opens the result, the second the optional path.
    ASSERT_EQ(que_hizo(c), "hecha");
    EXPECT_EQ(**c, COPIA);
    EXPECT_EQ(sql(COPIA, "PRAGMA integrity_check"), "ok");
    // The contents are compared through the engine, not byte by byte, since a correct copy may lay
    // out its pages differently.
    EXPECT_EQ(sql(COPIA, VOLCADO), sql(BD, VOLCADO));
    EXPECT_EQ(sql(COPIA, "SELECT count(*) FROM Articulos"), "2000");
    EXPECT_EQ(read_file(BD), antes);
    EXPECT_EQ(nombres("copias"), std::set<std::string>{"stockdb-20250314-093005.db"});
}

TEST_F(CopiaSeguridad, CopiesOfOneSecondGetNumbersAndNoneReplacesAnother) {
    sql(BD, ESQUEMA);
    const char* nombres_esperados[] = {"stockdb-20250314-093005.db", "stockdb-20250314-093005-2.db",
                                       "stockdb-20250314-093005-3.db"};
    for (const char* nombre : nombres_esperados) {
        // The name takes the count before the insert, so the turns add F0, F1 and F2. The first
        // copy must hold F0 alone at the end; had a later copy replaced it, F1 would show there
        // too.
        sql(BD, "INSERT INTO Familia VALUES (null, 'F' || (SELECT count(*) FROM Familia))");
        const auto c = store::copia_seguridad(MOMENTO);
        ASSERT_EQ(que_hizo(c), "hecha");
        EXPECT_EQ(**c, std::string("copias/") + nombre);
    }
    EXPECT_EQ(sql("copias/stockdb-20250314-093005.db", "SELECT group_concat(Nombre) FROM Familia"), "F0");
    EXPECT_EQ(sql("copias/stockdb-20250314-093005-2.db", "SELECT group_concat(Nombre) FROM Familia"), "F0,F1");
    EXPECT_EQ(sql("copias/stockdb-20250314-093005-3.db", "SELECT group_concat(Nombre) FROM Familia"), "F0,F1,F2");
}

TEST_F(CopiaSeguridad, NoCopyOfADatabaseWithoutRows) {
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
    };
    const Caso casos[] = {
        {"no file", [] {}},
        {"empty file", [] { write_file(BD, ""); }},
        {"the program's tables, empty", [] { sql(BD, ESQUEMA); }},
        {"only the id counters left",
         [] {
             sql(BD, ESQUEMA);
             // The delete leaves the row for Familia in sqlite_sequence, so the file is not
             // without rows, but the one left is SQLite's own and must not count as data.
             sql(BD, "INSERT INTO Familia VALUES (null, 'Bebidas'); DELETE FROM Familia");
         }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A fresh folder for the case, entered before preparar writes, so that nothing of the case
        // before can be seen.
        test_support::TempWorkDir propio;
        caso.preparar();
        // Looking for rows must not create a missing database, as opening and writing with
        // SQLite's defaults would.
        const bool existia = fs::exists(BD);
        const auto c = store::copia_seguridad(MOMENTO);
        EXPECT_EQ(que_hizo(c), "innecesaria");
        EXPECT_FALSE(fs::exists("copias"));
        EXPECT_EQ(fs::exists(BD), existia);
    }
}

// The other side of the rule: one row in one of the program's tables is enough, even if the only
// value given is NULL, and so is a table outside ESQUEMA with no rows at all.
TEST_F(CopiaSeguridad, ACopyOfAnyRowAndOfTablesTheProgramDoesNotKnow) {
    const char* casos[] = {
        "INSERT INTO Articulos (Nombre) VALUES ('Agua')",
        "INSERT INTO Familia VALUES (null, 'Bebidas')",
        "INSERT INTO EntSal (id_articulo) VALUES (NULL)",
        "CREATE TABLE Notas (texto TEXT)",
    };
    for (const char* datos : casos) {
        SCOPED_TRACE(datos);
        test_support::TempWorkDir propio;
        sql(BD, ESQUEMA);
        sql(BD, datos);
        const auto c = store::copia_seguridad(MOMENTO);
        EXPECT_EQ(que_hizo(c), "hecha");
        EXPECT_EQ(**c, COPIA);
    }
}

// ---- Which old copies go ----------------------------------------------------

// Fourteen copies of ours, oldest first by their names; their files' times
// run the other way, so that only the names can tell the order.
const char* const VIEJAS[] = {
    "stockdb-20231231-235959.db",   "stockdb-20240101-000000.db",   "stockdb-20240301-100000.db",
    "stockdb-20240301-100000-2.db", "stockdb-20240301-100000-9.db", "stockdb-20240301-100000-10.db",
    "stockdb-20240301-100001.db",   "stockdb-20240715-080000.db",   "stockdb-20241105-120000.db",
    "stockdb-20250101-000000.db",   "stockdb-20250102-000000.db",   "stockdb-20250103-000000.db",
    "stockdb-20250104-000000.db",   "stockdb-20250105-000000.db",
};
// Names that are not ours, a folder and a link shaped like ours: never deleted.
const char* const AJENOS[] = {
    "stockdb-20200101-000000.db-journal",
    "stockdb-20200101-000000.db.bak",
    "otra-20200101-000000.db",
    "stockdb-2020101-000000.db",
    "stockdb-20200101-000000-1.db",
    "stockdb-20200101-000000-02.db",
    "Stockdb-20200101-000000.db",
    ".stockdb.db.123.tmp",
};

TEST_F(CopiaSeguridad, KeepsTheTenNewestCopiesByTheTimeInTheirNamesAndTouchesNothingElse) {
    struct Caso {
        const char* nombre;
        std::time_t momento;
        const char* nueva;
    };
    const Caso casos[] = {
        {"clock after every copy", hora_local(2025, 6, 1, 8, 0, 0), "stockdb-20250601-080000.db"},
        {"clock set back before every copy", hora_local(2019, 6, 1, 8, 0, 0), "stockdb-20190601-080000.db"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        test_support::TempWorkDir propio;
        sql(BD, ESQUEMA);
        sql(BD, "INSERT INTO Familia VALUES (null, 'Bebidas')");
        fs::create_directories("copias/stockdb-20200101-000001.db");
        write_file("fuera.db", "fuera");
        fs::create_symlink("../fuera.db", "copias/stockdb-20200101-000002.db");
        for (const char* n : AJENOS) write_file(fs::path("copias") / n, n);
        const auto ahora = fs::file_time_type::clock::now();
        int edad = 0;
        for (const char* n : VIEJAS) {
            write_file(fs::path("copias") / n, n);
            fs::last_write_time(fs::path("copias") / n, ahora - std::chrono::hours(++edad));
        }

        const std::set<std::string> antes = nombres("copias");
        const auto c = store::copia_seguridad(caso.momento);
        ASSERT_EQ(que_hizo(c), "hecha");
        EXPECT_EQ(**c, std::string("copias/") + caso.nueva);
        // No older copy goes before the action went ahead.
        std::set<std::string> todas = antes;
        todas.insert(caso.nueva);
        EXPECT_EQ(nombres("copias"), todas);

        EXPECT_EQ(store::guardar_copia(**c), 0u);
        std::set<std::string> quedan(std::begin(AJENOS), std::end(AJENOS));
        quedan.insert({"stockdb-20200101-000001.db", "stockdb-20200101-000002.db", caso.nueva});
        // The nine newest old ones: -10 is newer than -9 in the same second.
        quedan.insert(std::begin(VIEJAS) + 5, std::end(VIEJAS));
        EXPECT_EQ(nombres("copias"), quedan);
        EXPECT_EQ(read_file("fuera.db"), "fuera");
    }
}

// An empty file under a copy's name, which an earlier version left when it
// was stopped between taking the name and the rename, is no copy: it goes,
// and the ten newest real copies stay.
TEST_F(CopiaSeguridad, AnEmptyFileUnderACopysNameIsNoCopy) {
    sql(BD, ESQUEMA);
    sql(BD, "INSERT INTO Familia VALUES (null, 'Bebidas')");
    fs::create_directories("copias");
    for (const char* n : VIEJAS) write_file(fs::path("copias") / n, n);
    write_file("copias/stockdb-20250105-000001.db", "");
    const auto c = store::copia_seguridad(MOMENTO);
    ASSERT_EQ(que_hizo(c), "hecha");
    EXPECT_EQ(store::guardar_copia(**c), 0u);
    std::set<std::string> quedan{"stockdb-20250314-093005.db"};
    quedan.insert(std::begin(VIEJAS) + 5, std::end(VIEJAS));
    EXPECT_EQ(nombres("copias"), quedan);
}

// The action failed: the database is as it was, its copy goes, and every
// older copy stays, however many times it is tried.
TEST_F(CopiaSeguridad, TheCopyOfAFailedActionGoesAndPushesNoOlderOneOut) {
    sql(BD, ESQUEMA);
    sql(BD, "INSERT INTO Familia VALUES (null, 'Bebidas')");
    fs::create_directories("copias");
    for (const char* n : VIEJAS) write_file(fs::path("copias") / n, n);
    const std::set<std::string> antes = nombres("copias");
    for (int intento = 0; intento < 12; ++intento) {
        const auto c = store::copia_seguridad(MOMENTO + intento);
        ASSERT_EQ(que_hizo(c), "hecha");
        store::descartar_copia(**c);
    }
    EXPECT_EQ(nombres("copias"), antes);
}

// The copies kept take at most five times the newest copy's size, the two
// newest whatever their size; once one does not fit, no older one is kept.
// Sizes in newest copies, oldest last.
TEST_F(CopiaSeguridad, KeepsOnlyTheNewestCopiesThatFitInFiveTimesTheNewOne) {
    struct Caso {
        const char* nombre;
        std::vector<double> viejas;  // each as a multiple of the new copy's size, newest first
        std::size_t quedan;          // old copies kept
        std::size_t por_espacio;     // of the ten newest, deleted for want of room
    };
    const Caso casos[] = {
        {"all small", std::vector<double>(12, 0.1), 9, 0},
        {"the same size", std::vector<double>(12, 1.0), 4, 5},
        {"the second newest is kept whatever its size", {100.0, 1.0}, 1, 1},
        {"exactly five times", {2.0, 2.0, 0.01}, 2, 1},
        {"none older than one that does not fit", {1.0, 1.0, 10.0, 0.1, 0.1}, 2, 3},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        test_support::TempWorkDir propio;
        sql(BD, ESQUEMA);
        sql(BD, CATALOGO);
        const auto c = store::copia_seguridad(MOMENTO);
        ASSERT_EQ(que_hizo(c), "hecha");
        const double tamanio = static_cast<double>(fs::file_size(**c));
        std::vector<std::string> viejas;
        for (std::size_t i = 0; i < caso.viejas.size(); ++i) {
            const std::string nombre = "stockdb-20250101-0000" + std::to_string(10 + caso.viejas.size() - i) + ".db";
            write_file(fs::path("copias") / nombre,
                       std::string(static_cast<std::size_t>(caso.viejas[i] * tamanio), 'v'));
            viejas.push_back(nombre);
        }
        EXPECT_EQ(store::guardar_copia(**c), caso.por_espacio);
        std::set<std::string> quedan{fs::path(**c).filename().string()};
        quedan.insert(viejas.begin(), viejas.begin() + static_cast<std::ptrdiff_t>(caso.quedan));
        EXPECT_EQ(nombres("copias"), quedan);
    }
}

// ---- Consistency and faults --------------------------------------------------

// A second connection of its own, as another program would hold.
class OtroPrograma {
public:
    OtroPrograma() {
        sqlite3_open(BD, &db_);
        // Lets the writer wait up to 5 s while a copy is reading, where it would otherwise fail at
        // once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
    }
    // Closing rolls back a transaction that is still open, so destroying the object also ends a
    // lock taken with BEGIN EXCLUSIVE.
    ~OtroPrograma() { sqlite3_close_v2(db_); }
    OtroPrograma(const OtroPrograma&) = delete;
    OtroPrograma& operator=(const OtroPrograma&) = delete;
    void exec(const char* sentencias) {
        if (sqlite3_exec(db_, sentencias, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

// Tandas of 2,000 articles, each with the count it leaves in Control, in one
// transaction, until stopped, with a pause after each as between two of a
// user's actions. With a tiny page cache the writer spills its pages into the
// file long before it commits, and in WAL mode it writes the log back into
// the file every few pages: a copy of the file's bytes taken without the lock
// would catch half a tanda.
void escribir_tandas(const char* modo, const std::function<bool()>& parar) {
    OtroPrograma otro;
    otro.exec("PRAGMA cache_size = 10; PRAGMA synchronous = OFF; PRAGMA wal_autocheckpoint = 10");
    otro.exec(modo);
    while (!parar()) {
        otro.exec(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
            " INSERT INTO Articulos (Nombre, Stock)"
            " SELECT printf('nuevo %09d %.40c', (SELECT max(id) FROM Articulos) + i, '.'), i FROM n;"
            "UPDATE Control SET articulos = articulos + 2000;"
            "COMMIT");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

struct Escritura {
    const char* nombre;
    const char* modo;  // the database's journal mode
    bool otro_proceso;
};
void PrintTo(const Escritura& e, std::ostream* os) { *os << e.nombre; }

class MientrasOtroEscribe : public testing::TestWithParam<Escritura> {
protected:
    test_support::TempWorkDir dir;
};

// Every copy, to copias/ and to a chosen file, opens as a whole database in
// one consistent state, while another program (a connection of this one, or
// another process) writes all along.
TEST_P(MientrasOtroEscribe, EveryCopyIsWholeAndConsistent) {
    sql(BD, ESQUEMA);
    sql(BD, CATALOGO);
    sql(BD, "CREATE TABLE Control (articulos INTEGER); INSERT INTO Control SELECT count(*) FROM Articulos");
    const std::string modo = std::string("PRAGMA journal_mode = ") + GetParam().modo;
    sql(BD, modo.c_str());
    // Stopped however the test ends.
    std::unique_ptr<test_support::OtroProceso> proceso;
    std::jthread hilo;
    if (GetParam().otro_proceso)
        proceso = std::make_unique<test_support::OtroProceso>([&] {
            escribir_tandas(modo.c_str(), [] { return false; });
            return 0;
        });
    else
        hilo = std::jthread(
            [&](std::stop_token parar) { escribir_tandas(modo.c_str(), [&] { return parar.stop_requested(); }); });
    std::set<std::string> vistos;
    for (int i = 0; i < 40; ++i) {
        std::string copia = "elegida.db";
        if (i % 2) {
            ASSERT_TRUE(store::copiar_bd(copia));
        } else {
            const auto c = store::copia_seguridad(MOMENTO + i);
            ASSERT_EQ(que_hizo(c), "hecha");
            copia = **c;
        }
        EXPECT_EQ(sql(copia, "PRAGMA integrity_check"), "ok");
        const std::string cuenta = sql(copia, "SELECT count(*) FROM Articulos");
        EXPECT_EQ(sql(copia, "SELECT articulos FROM Control"), cuenta);
        vistos.insert(cuenta);
        fs::remove(copia);
        // The next copy starts at another moment of the writer's round.
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 7 % 40));
    }
    // The writer went on between the copies.
    EXPECT_GE(vistos.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Modos, MientrasOtroEscribe,
                         testing::Values(Escritura{"RollbackJournalAnotherConnection", "DELETE", false},
                                         Escritura{"RollbackJournalAnotherProcess", "DELETE", true},
                                         Escritura{"WalAnotherConnection", "WAL", false},
                                         Escritura{"WalAnotherProcess", "WAL", true}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// In WAL mode what was committed last may still be in the log only, with
// another program's connection open: the copy has it.
TEST_F(CopiaSeguridad, ACopyOfAWalDatabaseHoldsWhatIsStillInItsLog) {
    sql(BD, ESQUEMA);
    sql(BD, "PRAGMA journal_mode = WAL");
    OtroPrograma otro;
    otro.exec("PRAGMA wal_autocheckpoint = 0; INSERT INTO Familia VALUES (null, 'Bebidas')");
    ASSERT_GT(fs::file_size("stockdb.db-wal"), 0u);
    const auto c = store::copia_seguridad(MOMENTO);
    ASSERT_EQ(que_hizo(c), "hecha");
    EXPECT_EQ(sql(**c, "SELECT Nombre FROM Familia"), "Bebidas");
    ASSERT_TRUE(store::copiar_bd("elegida.db"));
    EXPECT_EQ(sql("elegida.db", "SELECT Nombre FROM Familia"), "Bebidas");
}

// The copy's flush, the slow part on a real disk, does not keep other
// programs from writing: the read lock is gone by then.
TEST_F(CopiaSeguridad, OtherProgramsWriteWhileTheCopyIsFlushed) {
    sql(BD, ESQUEMA);
    sql(BD, CATALOGO);
    std::vector<std::string> escrituras;
    test_support::Sincronizar sincronizar([&](int fd) {
        sqlite3* otro = nullptr;
        sqlite3_open(BD, &otro);
        const char* alta = escrituras.empty() ? "INSERT INTO Familia VALUES (null, 'Frutas')"
                                              : "INSERT INTO Familia VALUES (null, 'Lácteos')";
        escrituras.push_back(sqlite3_exec(otro, alta, nullptr, nullptr, nullptr) == SQLITE_OK ? "escrita"
                                                                                              : sqlite3_errmsg(otro));
        sqlite3_close(otro);
        return ::fsync(fd);
    });
    const auto c = store::copia_seguridad(MOMENTO);
    const store::Resultado<void> elegida = store::copiar_bd("elegida.db");
    ASSERT_EQ(que_hizo(c), "hecha");
    ASSERT_TRUE(elegida);
    EXPECT_EQ(escrituras, (std::vector<std::string>{"escrita", "escrita"}));
    EXPECT_EQ(sql(**c, "SELECT group_concat(Nombre) FROM Familia"), "Bebidas");
    EXPECT_EQ(sql("elegida.db", "SELECT group_concat(Nombre) FROM Familia"), "Bebidas,Frutas");
}

TEST_F(CopiaSeguridad, WaitsForAnotherProgramsLockToEnd) {
    sql(BD, ESQUEMA);
    sql(BD, CATALOGO);
    OtroPrograma otro;
    // The lock is taken before the other thread starts, so the copy is sure to find it. The delete
    // is never committed: a copy that did not wait for the rollback could miss the 2000 articles.
    otro.exec("BEGIN EXCLUSIVE; DELETE FROM Articulos");
    std::thread suelta([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        otro.exec("ROLLBACK");
    });
    const auto c = store::copia_seguridad(MOMENTO);
    // Joined before the first ASSERT, which returns from the test on failure; destroying a thread
    // that can still be joined ends the whole process.
    suelta.join();
    ASSERT_EQ(que_hizo(c), "hecha");
    EXPECT_EQ(sql(**c, "SELECT count(*) FROM Articulos"), "2000");
}

// A small tmpfs over a folder, for the length of a test.
class Tmpfs {
public:
    // Needs the privilege to mount. The 64 KB are far less than the 300 KB or so of CATALOGO,
    // which is what fills the disk. If mount fails the constructor throws and the destructor does
    // not run, so nothing is unmounted that was not mounted.
    Tmpfs(const fs::path& carpeta, unsigned long flags) : carpeta_(carpeta) {
        fs::create_directories(carpeta);
        if (::mount("tmpfs", carpeta.c_str(), "tmpfs", flags, "size=64k") != 0)
            throw std::runtime_error(std::string("mount: ") + std::strerror(errno));
    }
    // MNT_DETACH takes the mount out of the tree even while something in it is still open, so that
    // the working folder can be deleted afterwards.
    ~Tmpfs() { ::umount2(carpeta_.c_str(), MNT_DETACH); }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

private:
    // May be relative, as in these tests, so the object has to go before the working folder
    // changes back.
    fs::path carpeta_;
};

// The shared_ptr<void> can hold a Tmpfs or an OtroPrograma and still runs the right destructor; it
// is empty when the fault is just a file left in the folder.
struct CasoFallo {
    const char* nombre;
    // Sets the fault up in the working folder; what it returns keeps it until the end.
    std::function<std::shared_ptr<void>()> provocar;
    const char* motivo;
};

void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }

class CopiaFallida : public testing::TestWithParam<CasoFallo> {
protected:
    // A lock need not be waited for the program's 5 s: the reason tells the wait there was.
    CopiaFallida() { store::fijar_limite_espera(std::chrono::milliseconds(1000)); }
    ~CopiaFallida() override { store::fijar_limite_espera(std::chrono::milliseconds(5000)); }
    test_support::TempWorkDir dir;
};

TEST_P(CopiaFallida, LeavesTheDatabaseAsItWasAndSaysWhy) {
    sql(BD, ESQUEMA);
    sql(BD, CATALOGO);
    // The fault comes before the two snapshots, because some faults change the files themselves:
    // one overwrites stockdb.db. What must stay the same is the state the fault left. The pointer
    // is a local, so it is released before the fixture's folder.
    const std::shared_ptr<void> fallo = GetParam().provocar();
    const std::string antes = read_file(BD);
    const std::set<std::string> copias_antes = nombres("copias");
    const auto c = store::copia_seguridad(MOMENTO);
    EXPECT_EQ(que_hizo(c), "fallida: " + std::string(GetParam().motivo));
    EXPECT_EQ(read_file(BD), antes);
    EXPECT_EQ(nombres("copias"), copias_antes);
}

INSTANTIATE_TEST_SUITE_P(Casos, CopiaFallida,
                         testing::Values(CasoFallo{"disk full", [] { return std::make_shared<Tmpfs>("copias", 0); },
                                                   "no se puede escribir en copias: el disco está lleno"},
                                         CasoFallo{"read-only folder",
                                                   [] { return std::make_shared<Tmpfs>("copias", MS_RDONLY); },
                                                   "no se puede escribir en copias: el disco es de solo lectura"},
                                         CasoFallo{"copias is a file",
                                                   [] {
                                                       write_file("copias", "no es una carpeta");
                                                       return std::shared_ptr<void>();
                                                   },
                                                   "no se puede crear la carpeta copias: no es una carpeta"},
                                         CasoFallo{"locked by another program",
                                                   [] {
                                                       auto otro = std::make_shared<OtroPrograma>();
                                                       otro->exec("BEGIN EXCLUSIVE; DELETE FROM Articulos");
                                                       return otro;
                                                   },
                                                   "stockdb.db está bloqueada por otro programa; se ha esperado 1 s"},
                                         CasoFallo{"not a database",
                                                   [] {
                                                       write_file(BD, std::string(4096, 'x'));
                                                       return std::shared_ptr<void>();
                                                   },
                                                   "stockdb.db no es una base de datos"}),
                         [](const auto& info) {
                             std::string n = info.param.nombre;
                             for (char& ch : n)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return n;
                         });

// ---- A copy to a chosen file ------------------------------------------------

TEST_F(CopiaSeguridad, CopiaBdReplacesTheFileAtTheDestination) {
    sql(BD, ESQUEMA);
    fs::create_directories("destino");
    ASSERT_TRUE(store::copiar_bd("destino/stock.db"));
    // Unlike copia_seguridad, copiar_bd also copies a database without rows. This first copy is
    // the older file that the second call has to replace.
    EXPECT_EQ(sql("destino/stock.db", "SELECT count(*) FROM Articulos"), "0");
    sql(BD, CATALOGO);
    ASSERT_TRUE(store::copiar_bd("destino/stock.db"));
    EXPECT_EQ(sql("destino/stock.db", VOLCADO), sql(BD, VOLCADO));
    // Also shows that no temporary file stays next to the copy.
    EXPECT_EQ(nombres("destino"), std::set<std::string>{"stock.db"});
    EXPECT_FALSE(fs::exists("copias"));
}

// As the exports do: the file a link names is replaced in its own folder,
// and the link stays a link.
TEST_F(CopiaSeguridad, CopiaBdReplacesTheFileALinkNamesAndKeepsTheLink) {
    sql(BD, ESQUEMA);
    sql(BD, CATALOGO);
    fs::create_directories("disco");
    write_file("disco/lunes.db", "vieja");
    fs::create_symlink("disco/lunes.db", "lunes.db");
    ASSERT_TRUE(store::copiar_bd("lunes.db"));
    EXPECT_TRUE(fs::is_symlink("lunes.db"));
    EXPECT_EQ(fs::read_symlink("lunes.db"), "disco/lunes.db");
    EXPECT_EQ(sql("disco/lunes.db", VOLCADO), sql(BD, VOLCADO));
    EXPECT_EQ(nombres("disco"), std::set<std::string>{"lunes.db"});
}

TEST_F(CopiaSeguridad, CopiaBdFailsWithoutTouchingEitherFile) {
    const std::string absoluta = (dir.path() / BD).string();
    struct Caso {
        const char* nombre;
        std::function<std::shared_ptr<void>()> preparar;
        fs::path destino;
        std::string motivo;
    };
    const Caso casos[] = {
        {"no database", [] { return std::shared_ptr<void>(); }, "copia.db", "no existe " + absoluta},
        {"no such folder", [] { return std::shared_ptr<void>(); }, "falta/copia.db",
         "no se puede escribir falta/copia.db: no existe"},
        {"a folder", [] { return std::shared_ptr<void>(); }, ".", "no se puede escribir .: es una carpeta"},
        {"a link to the database itself",
         [] {
             fs::create_symlink(BD, "enlace.db");
             return std::shared_ptr<void>();
         },
         "enlace.db", "enlace.db es la propia base de datos"},
        {"the database itself", [] { return std::shared_ptr<void>(); }, "./stockdb.db",
         "./stockdb.db es la propia base de datos"},
        {"disk full over an older copy",
         [] {
             auto disco = std::make_shared<Tmpfs>("destino", 0);
             (void)store::copiar_bd("destino/copia.db");
             sql(BD, CATALOGO);
             return disco;
         },
         "destino/copia.db", "no se puede escribir destino/copia.db: el disco está lleno"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        if (std::string(caso.nombre) != "no database") sql(BD, ESQUEMA);
        std::shared_ptr<void> preparado = caso.preparar();
        const fs::path carpeta = caso.destino.parent_path().empty() ? "." : caso.destino.parent_path();
        auto estado = [&] {
            return std::make_tuple(fs::exists(BD), read_file(BD), nombres(carpeta),
                                   fs::is_regular_file(caso.destino) ? sql(caso.destino, VOLCADO) : "");
        };
        const auto antes = estado();

        EXPECT_EQ(store::copiar_bd(caso.destino), store::Fallo{caso.motivo});
        EXPECT_EQ(estado(), antes);
        preparado.reset();
        fs::remove_all(BD);
    }
}

}  // namespace
