/*
 * Lets the same tests run against a SQLite file or a PostgreSQL server. BaseDePrueba points the
 * store at a destination, on the server a schema of its own, and undoes it when destroyed.
 * OtraConexion opens a second connection to whatever destination is set at that moment, so it has
 * to be created after the base. It takes SQL in SQLite's dialect, translates it for the server,
 * and writes rows in one text form so that both engines can be compared with the same expected
 * string.
 */
#include "tests/support/engines.h"

#include "store/servidor.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>

namespace test_support {

namespace {

// The caller owns the connection and must close it with PQfinish.
PGconn* conectar(const std::string& uri) {
    PGconn* pg = PQconnectdb(uri.c_str());
    if (PQstatus(pg) != CONNECTION_OK) {
        // Copied first, because the message belongs to the connection that PQfinish frees.
        const std::string motivo = PQerrorMessage(pg);
        PQfinish(pg);
        throw std::runtime_error("test server: " + motivo);
    }
    // By default libpq prints notices to stderr, and dropping a schema with CASCADE raises them.
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    return pg;
}

// Returns a result that the caller must release with PQclear; on failure it is released here
// before throwing. With several statements in one string, PQexec gives back the result of the last
// one run.
PGresult* ejecutar_en(PGconn* pg, const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        const std::string motivo = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(sql + ": " + motivo);
    }
    return r;
}

// Opens and closes a connection for each call and sends the SQL untranslated. Rows are joined with
// a bar and columns with a space: rows (1, NULL) and (2, x) give "1 NULL|2 x", and no rows give an
// empty string.
std::string sql_directo(const std::string& uri, const std::string& sql) {
    PGconn* pg = conectar(uri);
    std::string salida;
    try {
        PGresult* r = ejecutar_en(pg, sql);
        for (int f = 0; f < PQntuples(r); ++f) {
            if (f) salida += '|';
            for (int c = 0; c < PQnfields(r); ++c)
                salida += (c ? " " : "") + std::string(PQgetisnull(r, f, c) ? "NULL" : PQgetvalue(r, f, c));
        }
        PQclear(r);
    } catch (...) {
        PQfinish(pg);
        throw;
    }
    PQfinish(pg);
    return salida;
}

// quote() of a real, as SQLite writes it: 15 digits when they read back the
// same, else 20 in exponent form.
std::string real_citado(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    // 0.1 reads back the same from "0.1" and takes this path. 0.1 + 0.2 prints as "0.3", which
    // reads back as another number, so it goes on to give 3.00000000000000044409e-01.
    if (std::strtod(buf, nullptr) == x) return store::servidor::texto_sqlite(x);
    std::snprintf(buf, sizeof buf, "%.20e", x);
    return buf;
}

}  // namespace

void PrintTo(Motor m, std::ostream* os) { *os << (m == Motor::Archivo ? "Archivo" : "Servidor"); }

std::string nombre_motor(const testing::TestParamInfo<Motor>& info) {
    return info.param == Motor::Archivo ? "Archivo" : "Servidor";
}

// An unset variable and an empty one both mean that there is no test server.
std::string uri_pruebas() {
    const char* uri = std::getenv("TARVELLO_PRUEBAS_SERVIDOR");
    return uri ? uri : "";
}

BaseDePrueba::BaseDePrueba(Motor motor) {
    // Marks the test as failed but does not stop it, so the constructor goes on with the store's
    // default destination.
    if (motor == Motor::Servidor && uri_pruebas().empty()) ADD_FAILURE() << SIN_SERVIDOR_DE_PRUEBAS;
    if (motor == Motor::Archivo || uri_pruebas().empty()) {
        store::fijar_destino({});
        destino_ = store::destino();
        return;
    }
    // The process number keeps apart test programs running at once, and the counter the bases
    // within one of them: prueba_4321_1, then prueba_4321_2.
    static int cuenta = 0;
    esquema_ = "prueba_" + std::to_string(::getpid()) + "_" + std::to_string(++cuenta);
    sql_directo(uri_pruebas(), "CREATE SCHEMA " + esquema_);
    // %3D is an equals sign escaped for the URI, so each connection opened with it starts with
    // search_path set to this schema. The ampersand requires the configured URI to have a query
    // part already.
    destino_ = {store::Destino::Motor::Servidor, uri_pruebas() + "&options=-csearch_path%3D" + esquema_};
    store::fijar_destino(destino_);
}

// An empty esquema_ means no schema was created. Dropping it waits for locks held on its tables,
// so a connection with an open transaction on them must be gone first. Errors are turned into test
// failures because an exception leaving a destructor would end the program.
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

// Sets either pg_ or db_, and the other methods tell the engine by which one is set.
OtraConexion::OtraConexion() {
    const store::Destino d = store::destino();
    if (d.es_servidor()) {
        pg_ = conectar(d.texto);
        // A lock it cannot take fails, as the file's connection does at once.
        PQclear(ejecutar_en(pg_, "SET lock_timeout = 1000"));
        return;
    }
    if (sqlite3_open(d.texto.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
}

OtraConexion::~OtraConexion() {
    if (pg_) PQfinish(pg_);
    if (db_) sqlite3_close_v2(db_);
}

// On the server the two lock requests are recognised by their exact text; any other spelling goes
// to the translator. They leave the transaction open until a later call ends it, and the three
// tables must already exist.
void OtraConexion::exec(const std::string& sql) {
    if (db_) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return;
    }
    // SQLite's write lock keeps out other writers, its exclusive lock everyone.
    if (sql == "BEGIN IMMEDIATE")
        PQclear(ejecutar_en(pg_, "BEGIN; LOCK TABLE articulos, familia, entsal IN EXCLUSIVE MODE"));
    else if (sql == "BEGIN EXCLUSIVE")
        PQclear(ejecutar_en(pg_, "BEGIN; LOCK TABLE articulos, familia, entsal IN ACCESS EXCLUSIVE MODE"));
    else
        PQclear(ejecutar_en(pg_, store::servidor::traducir(sql.c_str()).sql));
}

std::string OtraConexion::texto(const std::string& sql) {
    std::string salida;
    if (db_) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        bool primera = true;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (!primera) salida += "|";
            primera = false;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c > 0) salida += " ";
                const auto* t = sqlite3_column_text(st, c);
                salida += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
        }
        sqlite3_finalize(st);
        return salida;
    }
    // typeof(c) and quote(c) read the column under a name that says which.
    static const std::regex funcion(R"((typeof|quote)\(([A-Za-z_][A-Za-z_0-9.]*)\))");
    // "SELECT typeof(precio)" becomes "SELECT precio AS "tv_typeof"", so the function reaches the
    // loop below as the column's name. Only a plain column name, with or without a table, is
    // matched, and it must stand in the select list, where an alias is allowed.
    const std::string sin_funciones = std::regex_replace(sql, funcion, "$2 AS \"tv_$1\"");
    PGresult* r = ejecutar_en(pg_, store::servidor::traducir(sin_funciones.c_str()).sql);
    // Kept by table and column number, since each lookup opens a connection of its own; many rows
    // then cost one lookup per column.
    std::map<std::pair<Oid, int>, store::servidor::Afinidad> afinidades;
    for (int f = 0; f < PQntuples(r); ++f) {
        if (f) salida += '|';
        for (int c = 0; c < PQnfields(r); ++c) {
            if (c) salida += ' ';
            const std::string nombre = PQfname(r, c);
            const bool tipo = nombre == "tv_typeof";
            const bool citado = nombre == "tv_quote";
            if (PQgetisnull(r, f, c)) {
                salida += tipo ? "null" : "NULL";
                continue;
            }
            const std::string valor = PQgetvalue(r, f, c);
            const Oid t = PQftype(r, c);
            store::Statement::Celda celda{store::Tipo::Texto, 0, 0, valor};
            if (t == 20 || t == 21 || t == 23 || t == 16) {
                // Type 16 sends its values as letters, so "t" becomes the integer 1 and anything
                // else 0.
                celda = {store::Tipo::Entero, t == 16 ? (valor == "t" ? 1 : 0) : std::stoll(valor), 0, {}};
            } else if (t == 700 || t == 701 || t == 1700) {
                // A computed column belongs to no table; unless its type was handled above, it
                // stays text.
                celda = {store::Tipo::Real, 0, std::stod(valor), {}};
            } else if (PQftable(r, c) != InvalidOid) {
                const std::pair<Oid, int> columna{PQftable(r, c), PQftablecol(r, c)};
                if (!afinidades.count(columna)) {
                    // The name is read from the catalogue because the result may carry an alias,
                    // such as tv_quote, in place of the real column name.
                    const std::string nombre_columna = sql_directo(
                        store::destino().texto,
                        "SELECT attname FROM pg_attribute WHERE attrelid = " + std::to_string(columna.first) +
                            " AND attnum = " + std::to_string(columna.second));
                    afinidades[columna] = store::servidor::afinidad_columna(nombre_columna);
                }
                celda = store::servidor::celda_de_texto(valor, afinidades[columna]);
            }
            switch (celda.tipo) {
                case store::Tipo::Entero:
                    salida += tipo ? "integer" : std::to_string(celda.entero);
                    break;
                case store::Tipo::Real:
                    salida += tipo     ? "real"
                              : citado ? real_citado(celda.real)
                                       : store::servidor::texto_sqlite(celda.real);
                    break;
                default:
                    if (tipo) {
                        salida += "text";
                    } else if (citado) {
                        // Quotes inside are doubled as in an SQL literal: it's becomes 'it''s'.
                        salida += "'" + std::regex_replace(std::string(celda.texto), std::regex("'"), "''") + "'";
                    } else {
                        salida += celda.texto;
                    }
            }
        }
    }
    PQclear(r);
    return salida;
}

}  // namespace test_support
