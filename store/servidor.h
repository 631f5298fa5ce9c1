// The PostgreSQL engine behind Database and Statement, for the store's own
// files only. The store's SQL is SQLite's; each statement is translated once
// (placeholders, LIKE, the few statements that differ) and every value is
// stored as SQLite's column affinity would store it, so that both engines
// give the same values, types and rows.
#pragma once

#include "store/stock_db.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store::servidor {

// How SQLite would store a value in a column, by the column's declared type:
// ids are bigint; the other columns are text, holding numbers in a canonical
// form that tells their type back.
enum class Afinidad : std::uint8_t { Ninguna, Clave, Entero, Real, Texto };

// A statement of the store in the server's SQL, and the affinity of the
// column each of its parameters goes to or is compared with.
struct Traduccion {
    std::string sql;
    std::vector<Afinidad> parametros;
};
const Traduccion& traducir(const char* sql);

// The text a value is stored as in a column of affinity `a` (none for NULL),
// and whether it goes as a bigint or a double precision rather than as text
// (an id, a LIMIT, a value compared with no column).
struct Parametro {
    std::optional<std::string> texto;
    bool entero = false;
    bool real = false;
};
Parametro parametro(const Value& v, Afinidad a);
// A stored text read back with its type, from its column's affinity.
Statement::Celda celda_de_texto(std::string_view texto, Afinidad a);
// The affinity of one of the program's columns, by its name in any case.
Afinidad afinidad_columna(std::string_view nombre);
// How SQLite writes a real as text, in a TEXT column or read as text.
std::string texto_sqlite(double x);

// The operation's use of the thread's open connection to the server.
class Sesion {
public:
    // Connects when the thread has no connection to `uri` yet, or lost it.
    explicit Sesion(const std::string& uri);
    ~Sesion();
    Sesion(const Sesion&) = delete;
    Sesion& operator=(const Sesion&) = delete;

    void exec(const char* sql);
    [[noreturn]] void fallar() const;
    void deshacer() noexcept;

    // The connection, free for a new statement: a statement still being read
    // keeps its remaining rows in memory first.
    pg_conn* libre(bool interrumpible = true);
    // Waits for the next result, handing the lock notices on and sending a
    // cancel on Cancelar; frees nothing.
    pg_result* siguiente_resultado();
    // The engine's failure in `r` (or the lost connection's), in Spanish;
    // after a lock that ran out, further locks fail at once.
    Error error(const pg_result* r);
    void dejar_de_leer(Consulta* c);
    // Fails as Interrumpida once Cancelar asked, as SQLite's statements do.
    void comprobar_interrupcion() const;
    void empezar_a_leer(Consulta* c);

private:
    void poner_espera();
    bool esperando_bloqueo();

    struct Hilo* hilo_;
    bool agotada_ = false;
    bool esperando_ = false;
};

class Consulta {
public:
    Consulta(Sesion& sesion, const char* sql);
    ~Consulta();
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    void bind(int index, const Value& v);
    int parametros() const { return static_cast<int>(traduccion_.parametros.size()); }
    bool step();
    void reset();
    int columns() const;
    Statement::Celda celda(int col) const;
    std::int64_t integer(int col) const;
    double real(int col) const;
    std::string_view text(int col) const;
    // Reads the rest of the rows into memory: another statement needs the connection.
    void guardar_resto();

private:
    void terminar();
    bool tomar(pg_result* r);

    Sesion& sesion_;
    const Traduccion& traduccion_;
    std::vector<Value> valores_;
    enum class Estado : std::uint8_t { Nueva, Leyendo, Guardada, Terminada } estado_ = Estado::Nueva;
    pg_result* fila_ = nullptr;
    std::deque<pg_result*> guardadas_;
    std::optional<Error> error_guardado_;
    std::vector<std::uint8_t> columnas_;  // how each result column is read
    mutable std::vector<std::string> textos_;
};

// Hooks of stock_db.cpp for the engine: Cancelar, the lock notice.
bool interrupcion_pedida();
bool aviso_pedido();
void avisar_espera(bool esperando);

}  // namespace store::servidor
