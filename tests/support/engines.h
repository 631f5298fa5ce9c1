// The two engines the store's tests run on: the test's own stockdb.db, or a
// database of the private test server that scripts/test.sh starts and names
// in TARVELLO_PRUEBAS_SERVIDOR.
#pragma once

#include "store/stock_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace test_support {

enum class Motor { Archivo, Servidor };

// "Archivo" or "Servidor", for the names of parameterised tests.
std::string nombre_motor(const testing::TestParamInfo<Motor>& info);
inline const auto AMBOS_MOTORES = testing::Values(Motor::Archivo, Motor::Servidor);

// The URI of the test server's database, or empty when the test command did
// not start one.
std::string uri_pruebas();
// Why the server's tests cannot run, for a failing test to say so loudly.
inline constexpr const char* SIN_SERVIDOR_DE_PRUEBAS =
    "TARVELLO_PRUEBAS_SERVIDOR is not set: the server engine's tests did not run. Run scripts/test.sh, which "
    "starts a private PostgreSQL server for them.";

// Puts the store on an empty database of `motor` for the object's life: the
// working directory's stockdb.db, or a schema of its own on the test server
// (its URI selects it through search_path), dropped at the end.
class BaseDePrueba {
public:
    explicit BaseDePrueba(Motor motor);
    ~BaseDePrueba();
    BaseDePrueba(const BaseDePrueba&) = delete;
    BaseDePrueba& operator=(const BaseDePrueba&) = delete;
    const store::Destino& destino() const { return destino_; }
    // SQL straight to the server as another till would send it, bypassing the store.
    std::string servidor(const std::string& sql) const;

private:
    std::string esquema_;
    store::Destino destino_;
};

// A fixture whose tests run on each engine.
class EnCadaMotor : public testing::TestWithParam<Motor> {
protected:
    void SetUp() override;
    void TearDown() override;
    bool en_servidor() const { return GetParam() == Motor::Servidor; }
    TempWorkDir dir;
    std::unique_ptr<BaseDePrueba> base;
};

}  // namespace test_support
