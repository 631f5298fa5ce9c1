#include "tests/support/engines.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

namespace {

std::string sql_directo(const std::string& uri, const std::string& sql) {
    PGconn* pg = PQconnectdb(uri.c_str());
    if (PQstatus(pg) != CONNECTION_OK) {
        const std::string motivo = PQerrorMessage(pg);
        PQfinish(pg);
        throw std::runtime_error("test server: " + motivo);
    }
    PQsetNoticeProcessor(pg, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(pg, sql.c_str());
    std::string salida;
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        const std::string motivo = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(pg);
        throw std::runtime_error(sql + ": " + motivo);
    }
    for (int f = 0; f < PQntuples(r); ++f) {
        if (f) salida += '|';
        for (int c = 0; c < PQnfields(r); ++c)
            salida += (c ? " " : "") + std::string(PQgetisnull(r, f, c) ? "NULL" : PQgetvalue(r, f, c));
    }
    PQclear(r);
    PQfinish(pg);
    return salida;
}

}  // namespace

std::string nombre_motor(const testing::TestParamInfo<Motor>& info) {
    return info.param == Motor::Archivo ? "Archivo" : "Servidor";
}

std::string uri_pruebas() {
    const char* uri = std::getenv("TARVELLO_PRUEBAS_SERVIDOR");
    return uri ? uri : "";
}

BaseDePrueba::BaseDePrueba(Motor motor) {
    if (motor == Motor::Archivo) {
        store::fijar_destino({});
        destino_ = store::destino();
        return;
    }
    static int cuenta = 0;
    esquema_ = "prueba_" + std::to_string(::getpid()) + "_" + std::to_string(++cuenta);
    sql_directo(uri_pruebas(), "CREATE SCHEMA " + esquema_);
    destino_ = {store::Destino::Motor::Servidor, uri_pruebas() + "&options=-csearch_path%3D" + esquema_};
    store::fijar_destino(destino_);
}

BaseDePrueba::~BaseDePrueba() {
    store::fijar_destino({});
    if (esquema_.empty()) return;
    try {
        sql_directo(uri_pruebas(), "DROP SCHEMA " + esquema_ + " CASCADE");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

std::string BaseDePrueba::servidor(const std::string& sql) const { return sql_directo(destino_.texto, sql); }

void EnCadaMotor::SetUp() {
    if (en_servidor() && uri_pruebas().empty()) GTEST_FAIL() << SIN_SERVIDOR_DE_PRUEBAS;
    base = std::make_unique<BaseDePrueba>(GetParam());
}

void EnCadaMotor::TearDown() { base.reset(); }

}  // namespace test_support
