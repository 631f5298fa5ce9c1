// Every failure the engine or the system gives is told in Spanish.
#include "store/motivos.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <string>

#include "tests/support/real_faults.h"

namespace {

using test_support::texto_en_ingles;

const std::string BLOQUEADA = store::TEXTO_BLOQUEADA;

TEST(MotivoSistema, EveryErrnoIsToldInSpanish) {
    for (int error = 1; error < 134; ++error) {
        const std::string motivo = store::motivo_sistema(error);
        EXPECT_NE(motivo, "") << error;
        EXPECT_EQ(texto_en_ingles(motivo), "") << error << ": " << motivo;
    }
}

TEST(MotivoMotor, EveryResultCodeIsToldInSpanishAndEveryLockAsALock) {
    for (int codigo = 1; codigo < (64 << 8); ++codigo) {
        if ((codigo & 0xff) == SQLITE_ROW || (codigo & 0xff) == SQLITE_DONE) continue;
        // A trigger's message is its author's, in whatever language.
        if (codigo == SQLITE_CONSTRAINT_TRIGGER) continue;
        const std::string motivo = store::motivo_motor(codigo, sqlite3_errstr(codigo), EIO);
        EXPECT_EQ(texto_en_ingles(motivo), "") << codigo << ": " << motivo;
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
    for (const Caso& c : casos) EXPECT_EQ(store::motivo_motor(c.codigo, c.ingles, EIO), c.espanol) << c.ingles;
}

}  // namespace
