// Every failure the engine or the system gives is told in Spanish: the map
// over every code, and real faults met by the store's operations.
#include "store/motivos.h"
#include "store/backup.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/query.h"
#include "tests/support/real_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ejecutar;
using test_support::texto_en_ingles;

// Held as a std::string so that the cases below can join it to literals with +, as in "Error 10:
// " + BLOQUEADA.
const std::string BLOQUEADA = store::TEXTO_BLOQUEADA;
const std::string FIN_ERROR_2 = "Posible articulo ya existe o los datos introducidos no son correctos.";
// The blank that opens this ending belongs to the expected text: messages are compared whole, so
// the reason and the ending must meet exactly as the operation joins them.
const std::string FIN_ERROR_13 = " Se ha producido un error al volcar la importacion";
const std::string BUCLE = "hay un bucle de enlaces simbólicos, o demasiados encadenados";
// The engine's half of a two-part message. The system's reason follows the colon, so a folder in
// the database's place reads "...de la base de datos: es una carpeta".
const std::string SIN_ARCHIVO_BD = "no se puede abrir o crear un archivo de la base de datos: ";

TEST(MotivoSistema, EveryErrnoIsToldInSpanish) {
    // Numbers are tried by range rather than by name, so a value with no errno assigned to it must
    // also give a text that is neither empty nor English.
    for (int error = 1; error < 134; ++error) {
        const std::string motivo = store::motivo_sistema(error);
        EXPECT_NE(motivo, "") << error;
        // texto_en_ingles gives back the English it finds and an empty string when there is none,
        // so a failure here prints the offending words beside the whole message.
        EXPECT_EQ(texto_en_ingles(motivo), "") << error << ": " << motivo;
    }
}

TEST(MotivoMotor, EveryResultCodeIsToldInSpanishAndEveryLockAsALock) {
    // SQLite keeps the primary code in the low byte and the extended one above it:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, that is 19 + (8 << 8). The bound of 64 << 8 therefore runs
    // through extended numbers 0 to 63 for each primary code, including many combinations SQLite
    // does not define, for which sqlite3_errstr still returns a text.
    for (int codigo = 1; codigo < (64 << 8); ++codigo) {
        // These two report progress of a statement, not a failure, so no reason is asked for them.
        // The mask also skips any extended form of either.
        if ((codigo & 0xff) == SQLITE_ROW || (codigo & 0xff) == SQLITE_DONE) continue;
        // A trigger's message is its author's, in whatever language.
        if (codigo == SQLITE_CONSTRAINT_TRIGGER) continue;
        // The last argument is the system's error that goes with the engine's code. The
        // SQLITE_IOERR_WRITE case further down shows where it ends up: EIO's own reason is added
        // after the engine's.
        const std::string motivo = store::motivo_motor(codigo, sqlite3_errstr(codigo), EIO);
        EXPECT_EQ(texto_en_ingles(motivo), "") << codigo << ": " << motivo;
        // Testing the low byte brings in the extended forms, such as SQLITE_BUSY_RECOVERY (261)
        // and SQLITE_BUSY_SNAPSHOT (517). All must give the one text and the one cause, because
        // callers can tell a lock by Causa::Bloqueada without reading the words.
        if ((codigo & 0xff) == SQLITE_BUSY) {
            EXPECT_EQ(motivo, BLOQUEADA) << codigo;
            EXPECT_EQ(store::causa_motor(codigo), store::Causa::Bloqueada) << codigo;
        }
    }
}

// The engine's messages that name a table, a column or a value keep the names.
TEST(MotivoMotor, KeepsTheNamesTheEngineGives) {
    struct Caso {
        int codigo;
        const char* ingles;
        const char* espanol;
    };
    // Some texts share a code, so SQLITE_ERROR alone cannot choose the translation: the English
    // wording does. What varies inside it, such as a name, a count or a condition, must come
    // through unchanged: "has 9 columns but 8 values" keeps its 9 and its 8. The trigger's row
    // expects its own message back untouched, even though it is not one of the engine's.
    const Caso casos[] = {
        {SQLITE_ERROR, "no such table: main.Articulos", "no existe la tabla main.Articulos"},
        {SQLITE_ERROR, "no such column: Nombre", "no existe la columna Nombre"},
        {SQLITE_ERROR, "no such function: mi_orden",
         "la base de datos usa una función que este programa no tiene: mi_orden"},
        {SQLITE_ERROR_MISSING_COLLSEQ, "no such collation sequence: mio",
         "la base de datos usa una ordenación que este programa no tiene: mio"},
        {SQLITE_ERROR, "there is already an index named Articulos", "ya hay un índice llamado Articulos"},
        {SQLITE_ERROR, "there is already a table named EntSal_id_articulo",
         "ya hay una tabla llamada EntSal_id_articulo"},
        {SQLITE_ERROR, "table Articulos has 9 columns but 8 values were supplied",
         "la tabla Articulos tiene 9 columnas y se le dan 8 valores"},
        {SQLITE_ERROR, "table Articulos has no column named Baja",
         "la tabla Articulos no tiene ninguna columna llamada Baja"},
        {SQLITE_ERROR, "cannot modify Articulos because it is a view",
         "Articulos es una vista y no se puede modificar"},
        {SQLITE_ERROR, "integer overflow", "un número entero es demasiado grande"},
        {SQLITE_ERROR, "unsupported file format", "la base de datos tiene un formato que este programa no entiende"},
        {SQLITE_ERROR, "SQL logic error", "la base de datos ha rechazado la consulta"},
        {SQLITE_CORRUPT, "malformed database schema (Articulos) - near \"x\": syntax error",
         "la definición de Articulos en la base de datos está dañada"},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: Articulos.Nombre",
         "ya hay un valor igual en Articulos.Nombre"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "UNIQUE constraint failed: Articulos.id",
         "ya hay un valor igual en Articulos.id"},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: Familia.Nombre", "falta el valor de Familia.Nombre"},
        {SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: Stock >= 0", "no se cumple la condición Stock >= 0"},
        {SQLITE_CONSTRAINT_DATATYPE, "cannot store TEXT value in REAL column Articulos.Stock",
         "el valor no es del tipo de la columna Articulos.Stock"},
        {SQLITE_CONSTRAINT_TRIGGER, "precio negativo", "precio negativo"},
        {SQLITE_IOERR_WRITE, "disk I/O error",
         "error de lectura o escritura al escribir en la base de datos: "
         "error de lectura o escritura en el dispositivo"},
    };
    // Every row is given EIO, yet only the SQLITE_IOERR_WRITE row expects its reason. The other
    // rows thus also check that a system error is not added to a failure it has no part in.
    for (const Caso& c : casos) EXPECT_EQ(store::motivo_motor(c.codigo, c.ingles, EIO), c.espanol) << c.ingles;
}

// ---- Real faults met by the store's operations -------------------------------

template <class T>
std::optional<store::Fallo> fallo_de(const store::Resultado<T>& r) {
    // A success becomes nullopt and its value is dropped, so operations with different result
    // types all fit the single std::function signature in CasoFallo.
    if (r) return std::nullopt;
    return r.fallo();
}

// One fault paired with one operation. The same fault appears under several operations because
// each wraps the reason in its own way, both in what it returns and in what it prints.
struct CasoFallo {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* nombre;
    // Sets the fault up beside a database with one article, one family and
    // one movement; what it returns keeps the fault until the end.
    std::function<std::shared_ptr<void>()> provocar;
    std::function<std::optional<store::Fallo>()> operacion;
    // A case that gives only the text leaves the cause at the default of store::Fallo; locks, a
    // file that is no database and a repeated value name theirs.
    store::Fallo esperado;
    // The numbered diagnostic the operation writes, if any.
    std::string salida;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasoFallo. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }

class FalloReal : public testing::TestWithParam<CasoFallo> {
protected:
    // The wait for a lock is a setting outside the fixture, so it outlives each test. It is cut to
    // 300 ms because the locked cases wait it out in full, and the destructor sets 5000 ms for
    // whatever runs next in the same process.
    FalloReal() { store::fijar_limite_espera(std::chrono::milliseconds(300)); }
    ~FalloReal() override { store::fijar_limite_espera(std::chrono::milliseconds(5000)); }
    // As a member it is built before the constructor's body and destroyed after the test's locals.
    // A fault held by the test body is therefore released while this folder still exists.
    test_support::TempWorkDir dir;
};

// The ASSERT_TRUE leaves only this function, not the test that called it, and it needs the void
// return type.
void con_datos() {
    ASSERT_TRUE(store::crear_tablas());
    ejecutar(
        "INSERT INTO Familia VALUES (1, 'Bebidas');"
        "INSERT INTO Articulos VALUES (1, 'Bebidas', 'Agua', 4.0, 'L', 1.2, '02-12-24', '');"
        "INSERT INTO EntSal VALUES (1, 1, 0.0, 4.0, 0.0, 1.2, '02-12-24')");
    // The line uses id 2, which the database does not have, so no duplicate can be the reason an
    // import fails. Being the only line, it is the "línea 1" of the expected messages.
    test_support::write_file(store::ARCHIVO_IMPORTACION, "2,Bebidas,Zumo,3,L,2.5,02-12-24\r\n");
}

TEST_P(FalloReal, IsToldInSpanishWithItsCause) {
    // The data must come first: the faults then damage, lock or replace a database that already
    // works, and several of them would keep the tables from being created.
    con_datos();
    // Kept in a local so that the fault lasts through the operation and ends with the test body.
    // It is null when the fault lies in the files themselves and there is nothing to hold.
    const std::shared_ptr<void> fallo = GetParam().provocar();
    // Capture starts after the fault is in place, so only what the operation prints is compared.
    testing::internal::CaptureStdout();
    const std::optional<store::Fallo> obtenido = GetParam().operacion();
    const std::string salida = testing::internal::GetCapturedStdout();
    // An operation that succeeds gives nullopt, which never equals the expected failure, so a
    // fault that did not take effect fails the test too.
    EXPECT_EQ(obtenido, std::optional<store::Fallo>(GetParam().esperado));
    EXPECT_EQ(salida, GetParam().salida);
}

// A shared_ptr<void> remembers how to destroy the type it was made with, so faults of unrelated
// types share one return type and are still undone properly.
std::shared_ptr<void> bloqueo() { return std::make_shared<test_support::BloqueoAjeno>(); }

std::shared_ptr<void> no_es_base_de_datos() {
    // SQLite recognises its files by a fixed header at the start. A full 4096 bytes of 'x' has
    // content but not that header, whereas an empty file would be accepted as a new database.
    test_support::write_file(store::ARCHIVO_BD, std::string(4096, 'x'));
    return nullptr;
}

std::shared_ptr<void> bd_solo_lectura() { return std::make_shared<test_support::SoloLectura>(store::ARCHIVO_BD); }

// The folder cannot take the engine's journal, while the file itself could be written.
std::shared_ptr<void> carpeta_solo_lectura() {
    return std::make_shared<test_support::SoloLectura>(fs::current_path(), store::ARCHIVO_BD);
}

// The same database on a small disk that is full, the working folder moved there.
std::shared_ptr<void> disco_lleno() {
    auto disco = std::make_shared<test_support::DiscoPequeno>("disco");
    // The copy must be made before the disk is filled, or there would be no room for it. The
    // literal name has to match store::ARCHIVO_BD, which the operations look for once the working
    // folder has moved. The import file is not copied, so an import case could not use this fault
    // as it stands.
    fs::copy_file(store::ARCHIVO_BD, "disco/stockdb.db");
    fs::current_path("disco");
    test_support::llenar_disco(".");
    return disco;
}

std::shared_ptr<void> bucle_en(const char* archivo) {
    // The name must be free before a link can take it. fs::remove only returns false when nothing
    // is there, which is the case of the export file, not yet written.
    fs::remove(archivo);
    test_support::bucle_de_enlaces(archivo);
    return nullptr;
}

// Looks for the article con_datos stores and ignores the rows, since only the failure matters
// here.
std::optional<store::Fallo> buscar() {
    return fallo_de(store::buscar_datos("Agua", [](const store::Statement&) {}));
}

// An empty last field is a check as well: the operation must print nothing and leave the telling
// to its caller. A locked search returns the bare reason and prints it after "Error 10:  ", while
// a locked export returns it after "no se han podido leer los artículos..." and prints it after
// "Error:  ".
INSTANTIATE_TEST_SUITE_P(
    Casos, FalloReal,
    testing::Values(
        CasoFallo{
            "LockedSearch", bloqueo, buscar, {BLOQUEADA, store::Causa::Bloqueada}, "Error 10:  " + BLOQUEADA + "\n"},
        CasoFallo{"LockedExport",
                  bloqueo,
                  [] { return fallo_de(store::exportacion_csv()); },
                  {"no se han podido leer los artículos de la base de datos: " + BLOQUEADA, store::Causa::Bloqueada},
                  "Error:  " + BLOQUEADA + "\n"},
        CasoFallo{"LockedMovementsExport",
                  bloqueo,
                  [] { return fallo_de(store::exportar_movimientos(std::int64_t{1})); },
                  {"no se han podido leer los movimientos de la base de datos: " + BLOQUEADA, store::Causa::Bloqueada},
                  "Error 1:  " + BLOQUEADA + "\n"},
        CasoFallo{"NotADatabaseSearch",
                  no_es_base_de_datos,
                  buscar,
                  {"el archivo no es una base de datos", store::Causa::NoEsBaseDeDatos},
                  "Error 10:  el archivo no es una base de datos\n"},
        CasoFallo{"MissingTableSearch",
                  [] {
                      ejecutar("DROP TABLE Articulos");
                      return std::shared_ptr<void>();
                  },
                  buscar,
                  {"no existe la tabla Articulos"},
                  "Error 10:  no existe la tabla Articulos\n"},
        CasoFallo{"ReadOnlyFileDeleteAll",
                  bd_solo_lectura,
                  [] { return fallo_de(store::borrar_articulos()); },
                  {"la base de datos es de solo lectura"},
                  "Error 8:  la base de datos es de solo lectura\n"},
        CasoFallo{"ReadOnlyFileImport",
                  bd_solo_lectura,
                  [] { return fallo_de(store::importacion_csv()); },
                  {"Error 13: línea 1: la base de datos es de solo lectura" + FIN_ERROR_13},
                  "Error 13: línea 1: la base de datos es de solo lectura" + FIN_ERROR_13 + "\n"},
        CasoFallo{"ReadOnlyFolderDeleteAll",
                  carpeta_solo_lectura,
                  [] { return fallo_de(store::borrar_articulos()); },
                  {SIN_ARCHIVO_BD + "el disco es de solo lectura"},
                  "Error 8:  " + SIN_ARCHIVO_BD + "el disco es de solo lectura\n"},
        CasoFallo{"ReadOnlyFolderExport",
                  carpeta_solo_lectura,
                  [] { return fallo_de(store::exportacion_csv()); },
                  {"no se puede escribir dbstock_export.csv: el disco es de solo lectura"},
                  ""},
        CasoFallo{"ReadOnlyFolderSafetyCopy",
                  carpeta_solo_lectura,
                  [] { return fallo_de(store::copia_seguridad()); },
                  {"no se puede crear la carpeta copias: el disco es de solo lectura"},
                  ""},
        CasoFallo{"ReadOnlyFolderCopyToAFile",
                  [] {
                      // Only the destination becomes read-only. The database's own folder stays
                      // writable, so the failure can come from nowhere but the copy's target.
                      fs::create_directory("destino");
                      return std::make_shared<test_support::SoloLectura>("destino");
                  },
                  [] { return fallo_de(store::copiar_bd("destino/copia.db")); },
                  {"no se puede escribir destino/copia.db: el disco es de solo lectura"},
                  ""},
        CasoFallo{"FullDiskNewArticle",
                  disco_lleno,
                  [] {
                      // The family exists and the article is new, so the full disk is the only
                      // thing that can refuse it.
                      return fallo_de(store::insertar_datos_art({"Bebidas", "Zumo", "3", "L", "2.5", "02-12-24", ""}));
                  },
                  {"Error 2: no queda espacio: el disco o la base de datos están llenos" + FIN_ERROR_2},
                  ""},
        CasoFallo{"FullDiskExport",
                  disco_lleno,
                  [] { return fallo_de(store::exportacion_csv()); },
                  {"no se puede escribir dbstock_export.csv: el disco está lleno"},
                  ""},
        CasoFallo{"LinkLoopDatabase",
                  [] { return bucle_en(store::ARCHIVO_BD); },
                  buscar,
                  {SIN_ARCHIVO_BD + BUCLE},
                  "Error 10:  " + SIN_ARCHIVO_BD + BUCLE + "\n"},
        CasoFallo{"LinkLoopExport",
                  [] { return bucle_en(store::ARCHIVO_EXPORTACION); },
                  [] { return fallo_de(store::exportacion_csv()); },
                  {"no se puede escribir dbstock_export.csv: " + BUCLE},
                  ""},
        CasoFallo{"LinkLoopImport",
                  [] { return bucle_en(store::ARCHIVO_IMPORTACION); },
                  [] { return fallo_de(store::importacion_csv()); },
                  {"Error 13: no se puede leer dbstock_import.csv: " + BUCLE + FIN_ERROR_13},
                  "Error 13: no se puede leer dbstock_import.csv: " + BUCLE + FIN_ERROR_13 + "\n"},
        CasoFallo{"AFolderAsTheDatabase",
                  [] {
                      // The file has to go first, because a folder cannot be created under a name
                      // already in use.
                      fs::remove(store::ARCHIVO_BD);
                      fs::create_directory(store::ARCHIVO_BD);
                      return std::shared_ptr<void>();
                  },
                  buscar,
                  {SIN_ARCHIVO_BD + "es una carpeta"},
                  "Error 10:  " + SIN_ARCHIVO_BD + "es una carpeta\n"},
        CasoFallo{"AColumnMore",
                  [] {
                      // con_datos fills eight columns and Extra makes nine, so an insert of eight
                      // values that names no columns no longer fits: hence "9 columnas y se le dan
                      // 8 valores".
                      ejecutar("ALTER TABLE Articulos ADD COLUMN Extra");
                      return std::shared_ptr<void>();
                  },
                  [] {
                      return fallo_de(store::insertar_datos_art({"Bebidas", "Zumo", "3", "L", "2.5", "02-12-24", ""}));
                  },
                  {"Error 2: la tabla Articulos tiene 9 columnas y se le dan 8 valores" + FIN_ERROR_2},
                  ""},
        CasoFallo{"AColumnLessImport",
                  [] {
                      // The table is rebuilt with seven columns, all but Baja. The expected
                      // message has no "línea 1", unlike that of ReadOnlyFileImport: the fault is
                      // the table's, not that of a line in the file.
                      ejecutar(
                          "DROP TABLE Articulos; CREATE TABLE Articulos (id INTEGER PRIMARY KEY, id_familia, "
                          "Nombre, Stock, Unidades, PVP, Alta)");
                      return std::shared_ptr<void>();
                  },
                  [] { return fallo_de(store::importacion_csv()); },
                  {"Error 13: la tabla Articulos no tiene ninguna columna llamada Baja" + FIN_ERROR_13},
                  "Error 13: la tabla Articulos no tiene ninguna columna llamada Baja" + FIN_ERROR_13 + "\n"},
        CasoFallo{
            "ARepeatedFamily",
            [] { return std::shared_ptr<void>(); },
            [] { return fallo_de(store::insertar_datos_fam({"Bebidas"})); },
            {"Error 3: ya hay un valor igual en Familia.Nombre. No se ha creado la familia. Contactar con soporte.",
             store::Causa::ValorRepetido},
            ""}),
    [](const testing::TestParamInfo<CasoFallo>& info) { return std::string(info.param.nombre); });

}  // namespace
