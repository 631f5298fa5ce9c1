// The two engines the store's tests run on: the test's own stockdb.db, or a
// database of the private test server that scripts/test.sh starts and names
// in TARVELLO_PRUEBAS_SERVIDOR.
#pragma once

#include "store/stock_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "tests/support/temp_dir.h"

struct sqlite3;
struct pg_conn;

namespace test_support {

enum class Motor { Archivo, Servidor };
void PrintTo(Motor m, std::ostream* os);

inline const auto AMBOS_MOTORES = testing::Values(Motor::Archivo, Motor::Servidor);
// "Archivo" or "Servidor", for the names of parameterised tests.
std::string nombre_motor(const testing::TestParamInfo<Motor>& info);
// The same, followed by the case's number in its table.
template <class Caso>
std::string nombre_motor_y_numero(const testing::TestParamInfo<std::tuple<Motor, Caso>>& info) {
    return std::string(std::get<0>(info.param) == Motor::Archivo ? "Archivo_" : "Servidor_") +
           std::to_string(info.index);
}

// The same, followed by the case's own name, its member `nombre`.
template <class Caso>
std::string nombre_motor_y_nombre(const testing::TestParamInfo<std::tuple<Motor, Caso>>& info) {
    return std::string(std::get<0>(info.param) == Motor::Archivo ? "Archivo_" : "Servidor_") +
           std::get<1>(info.param).nombre;
}

// The URI of the test server's database, or empty when the test command did
// not start one.
std::string uri_pruebas();
// Why the server's tests cannot run, for a failing test to say so loudly.
inline constexpr const char* SIN_SERVIDOR_DE_PRUEBAS =
    "TARVELLO_PRUEBAS_SERVIDOR is not set: the server engine's tests did not run. Run scripts/test.sh, which "
    "starts a private PostgreSQL server for them.";

// Puts the store on an empty database of `motor` for the object's life: the
// working directory's stockdb.db, or a schema of its own on the test server
// (its URI selects it through search_path), dropped at the end. Without the
// test server the test fails, saying why, and runs on the file.
class BaseDePrueba {
public:
    explicit BaseDePrueba(Motor motor);
    ~BaseDePrueba();
    BaseDePrueba(const BaseDePrueba&) = delete;
    BaseDePrueba& operator=(const BaseDePrueba&) = delete;
    const store::Destino& destino() const { return destino_; }
    bool en_servidor() const { return destino_.es_servidor(); }
    // SQL straight to the server as another till would send it, bypassing
    // the store; rows as OtraConexion::texto gives them, without its help.
    std::string servidor(const std::string& sql) const;

private:
    std::string esquema_;
    store::Destino destino_;
};

// A connection of the test's own to the store's database, as another program
// has it, taking SQLite's SQL: on a server each statement goes through the
// store's translation, BEGIN IMMEDIATE and BEGIN EXCLUSIVE take the tables'
// locks that keep out other writers, or everyone, and typeof() and quote() of
// a column are answered from what the column holds.
class OtraConexion {
public:
    OtraConexion();
    ~OtraConexion();
    OtraConexion(const OtraConexion&) = delete;
    OtraConexion& operator=(const OtraConexion&) = delete;
    sqlite3* db() const { return db_; }  // null on a server
    void exec(const std::string& sql);
    // Columns joined by one space, rows by "|"; NULL reads "NULL".
    std::string texto(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
    pg_conn* pg_ = nullptr;
};

// A fixture of what only a file has, in its own working folder.
class EnArchivo : public testing::Test {
protected:
    TempWorkDir dir;
};

// A fixture whose tests run on each engine, each in its own working folder.
class EnCadaMotor : public testing::TestWithParam<Motor> {
protected:
    EnCadaMotor() : base(GetParam()) {}
    bool en_servidor() const { return base.en_servidor(); }
    TempWorkDir dir;
    BaseDePrueba base;
};

// The same for a table of cases, each run on each engine.
template <class Caso>
class CasosEnCadaMotor : public testing::TestWithParam<std::tuple<Motor, Caso>> {
protected:
    CasosEnCadaMotor() : base(std::get<0>(this->GetParam())) {}
    const Caso& caso() const { return std::get<1>(this->GetParam()); }
    bool en_servidor() const { return base.en_servidor(); }
    TempWorkDir dir;
    BaseDePrueba base;
};

}  // namespace test_support
