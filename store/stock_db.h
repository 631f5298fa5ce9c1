// The stock database: one SQLite file, stockdb.db, in the working directory,
// or another file or a PostgreSQL server chosen for the run (fijar_destino).
// One operation per SQL statement or small group of them; every operation
// opens its own connection (on a server: takes the thread's open one) and is
// done with it when it returns. Every operation returns a Resultado; on
// failure it has written its numbered diagnostic line to standard output,
// where the operation has one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "store/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

namespace servidor {
class Sesion;
class Consulta;
}  // namespace servidor

inline constexpr const char* ARCHIVO_BD = "stockdb.db";
// The maker's web site, and its contact page opened by AYUDA of the support window.
inline constexpr const char* WEB_FABRICANTE = "www.tarvello.example";
inline constexpr const char* URL_CONTACTO = "https://www.tarvello.example/contacto/";

// One SQLite value as stored: NULL, integer, real or text.
struct Nulo {
    bool operator==(const Nulo&) const = default;
};
using Value = std::variant<Nulo, std::int64_t, double, std::string>;
// The stored type of a column's value.
enum class Tipo : std::uint8_t { Nulo, Entero, Real, Texto };
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// Positions of the fields in an Article row and in a Movement row.
namespace art {
enum : std::size_t { ID, FAMILIA, NOMBRE, STOCK, UNIDADES, PVP, ALTA, BAJA };
}
namespace mov {
enum : std::size_t { ID, ARTICULO, CANTIDAD, ENTRADA, SALIDA, PRECIO, FECHA };
}

inline bool es_nulo(const Value& v) { return std::holds_alternative<Nulo>(v); }
inline bool es_texto(const Value& v) { return std::holds_alternative<std::string>(v); }

// A value that a calculation needs as a number and that is not one.
struct NoNumerico {
    enum class Dato { Entrada, Salida, Precio, StockAnterior, Stock, StockNuevo };
    Dato dato;
    Value valor;
    // The movement it belongs to; NULL when it is the article's or typed.
    Value movimiento = Nulo{};
    bool operator==(const NoNumerico&) const = default;
};

// A figure, or the value that stopped its calculation.
template <class T>
using Calculado = std::variant<T, NoNumerico>;

// ---- Texts of numbers and dates -------------------------------------------

// A real in the shortest form that reads back to the same double, always with
// a fractional part (5.0, 2.5, 0.30000000000000004); exponent form below 1e-4
// and from 1e16 up (1e-05, 1e+16), as spreadsheets and most languages read it.
std::string texto_real(double x);
// The same into a buffer of LARGO_TEXTO_REAL characters, without allocating;
// returns the end of what was written.
constexpr std::size_t LARGO_TEXTO_REAL = 32;
char* escribir_real(double x, char* salida);
// How a stored value is shown: integers in digits, reals as texto_real, texts
// as stored, NULL as empty text.
std::string texto_valor(const Value& v);
// A typed text read as a real: decimal point, optional sign and exponent,
// spaces around allowed. A decimal comma, inf, nan, empty text or a number
// too large for a double (1e999) is no number; one too small is 0.
std::optional<double> leer_real(std::string_view texto);
// A number typed into a quantity or price box, as a person in Spain means it:
// "2,5", "2,50 €" and "1.234,5" are the reals they show (leer_numero under
// Convencion::Coma). Anything else, "2.5" among it, stays the typed text, for
// each window to treat as it always has.
Value valor_tecleado(const std::string& texto);
// Whether a REAL column would store the value as an infinity: a real that is
// one, or a text that reads as a number too large for a double (1e999).
bool infinito_al_guardar(const Value& v);
// A stored value as a real: integers and reals as they are, texts through
// leer_real, NULL as no number.
std::optional<double> como_real(const Value& v);

// Today's date dd-mm-yy and the time HH:MM:SS, local time.
std::string fecha();
std::string hora();
// Tests fix the clock; an empty function brings back the system clock.
void fijar_reloj(std::function<std::time_t()> reloj);

// ---- The database of the run ---------------------------------------------

// A server as a dialog asks for it. An empty field is libpq's default: this
// computer, port 5432, a database named as the user, the system's user.
struct DatosServidor {
    std::string equipo;  // a name, an address, or the folder of the server's socket (from /)
    std::string puerto;
    std::string base;
    std::string usuario;
    // sslmode=require: a server that does not encrypt is refused.
    bool cifrada = false;
    // The URI's other settings, kept as they were (sslrootcert=…, options=…).
    std::vector<std::pair<std::string, std::string>> otras;
    bool operator==(const DatosServidor&) const = default;
};

// Where the program keeps its data: a database file, or a PostgreSQL
// database given by a postgresql:// URI without a password (libpq finds it
// in ~/.pgpass or a service file, or the program asks for it).
struct Destino {
    enum class Motor : std::uint8_t { Archivo, Servidor };
    Motor motor = Motor::Archivo;
    std::string texto = ARCHIVO_BD;  // the file's path, or the URI

    // A command line's or a dialog's text: a URI beginning with
    // postgresql:// or postgres:// is a server, anything else a file. A URI
    // that libpq cannot read or that holds a password is refused.
    static Resultado<Destino> de_texto(std::string_view texto);
    // The URI of a server's fields, each encoded as a URI needs it. A port
    // that is no number from 1 to 65535 is refused, in Spanish.
    static Resultado<Destino> de_servidor(const DatosServidor& datos);
    // A server's fields read back from its URI; none for a file.
    std::optional<DatosServidor> datos_servidor() const;
    bool es_servidor() const { return motor == Motor::Servidor; }
    bool operator==(const Destino&) const = default;
};
// The database every operation works on from now on; ARCHIVO_BD below
// stands for it. Safe to call from any thread while no operation runs.
void fijar_destino(Destino destino);
Destino destino();
// Whether the program can work on `destino`: the file opens as a database
// (it is not created), or the server answers and accepts the program's role.
// Why not, in Spanish.
Resultado<void> comprobar_destino(const Destino& destino);
// The password libpq asks for when ~/.pgpass and the service file have none:
// `pedir` is told the URI and gives the password, or nothing to give up. The
// password is kept in memory for the run, never written anywhere.
void fijar_pedir_contrasena(std::function<std::optional<std::string>(const std::string& uri)> pedir);

// ---- Connections ----------------------------------------------------------

// An open connection to the run's database (ARCHIVO_BD), or to another
// database file. It waits
// for another program's lock up to the store's wait (5 s), once per
// connection: after one wait has run out, every further lock fails at once,
// so one operation never waits twice.
class Database {
public:
    enum class Apertura {
        Crear,      // an empty file is created when there is none
        Existente,  // a missing file is a failure
    };
    // ARCHIVO_BD is the run's database, whichever it is. Throws Error when
    // it cannot be opened.
    explicit Database(const std::filesystem::path& archivo = ARCHIVO_BD, Apertura apertura = Apertura::Crear);
    Database(const Destino& destino, Apertura apertura);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();
    sqlite3* handle() const { return db_; }  // null on a server
    bool es_servidor() const { return servidor_ != nullptr; }
    // Runs SQL without parameters; throws Error.
    void exec(const char* sql);
    // The rows written by the last INSERT, UPDATE or DELETE to end, also one
    // that failed; on SQLite's connections only.
    std::int64_t changes() const;
    // Throws the engine's last failure on this connection, with its cause.
    [[noreturn]] void fallar() const;
    // Undoes the open transaction, if any; never fails.
    void deshacer() noexcept;

    // A write transaction; a guard destroyed without commit rolls it back.
    // Inmediata takes the write lock at once, so that what the transaction
    // reads cannot be changed by another writer before it writes.
    class Transaction {
    public:
        enum class Tipo { Diferida, Inmediata };
        explicit Transaction(Database& db, Tipo tipo = Tipo::Diferida);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& db_;
        bool open_ = true;
    };

private:
    friend class Statement;
    static int esperar_bloqueo(void* db, int veces);
    // After every call into the engine: a wait it made is over, whether it
    // got the lock or gave up.
    void espera_terminada() {
        if (esperando_) avisar_fin_espera();
    }
    void avisar_fin_espera();

    sqlite3* db_ = nullptr;
    std::unique_ptr<servidor::Sesion> servidor_;
    std::optional<std::chrono::steady_clock::time_point> fin_espera_;  // set by the first wait
    bool esperando_ = false;                                           // told `true`, not yet `false`
};

// How long a connection waits for another program's lock; tests shorten it.
void fijar_limite_espera(std::chrono::milliseconds limite);
std::chrono::milliseconds limite_de_espera();
// Told `true` every few hundredths of a second while a connection of the
// calling thread waits for another program's lock, and `false` once when the
// statement that waited has the lock or has given up: a connection kept open
// may wait and then go on for long. An empty function is told nothing. Each
// thread has its own: the program's database thread hands the notice on to
// the windows. Returns the function it replaces.
std::function<void(bool esperando)> fijar_aviso_espera(std::function<void(bool esperando)> aviso);
// Statements of the calling thread's connections stop, failing with
// Causa::Interrumpida, once `*pedida` is true: checked every thousand or so
// of the engine's instructions and at every retry of a wait for a lock. A
// null pointer stops nothing.
void fijar_interrupcion(const std::atomic<bool>* pedida);

// A prepared statement; values bound by their real type.
class Statement {
public:
    Statement(Database& db, const char* sql);  // throws Error
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const Value& v);  // 1-based; throws Error
    // The same without copying a text: `v` must stay as it is until reset().
    void bind_sin_copia(int index, const Value& v);
    void bind_all(const Row& values);  // binds values in placeholder order
    bool step();                       // true when a row came; throws Error
    void reset();                      // ready to bind and step again

    int columns() const;
    Value value(int col) const;
    Row row() const;
    // The current row into `fila`, reusing its room: a reader that keeps one
    // row for every step allocates nothing once the texts fit.
    void leer_fila(Row& fila) const;
    // Zero-copy access for bulk readers; valid until the next step.
    Tipo tipo(int col) const;
    std::int64_t integer(int col) const;
    double real(int col) const;
    std::string_view text(int col) const;
    // A column's type and value, looked up once.
    struct Celda {
        Tipo tipo;
        std::int64_t entero = 0;
        double real = 0;
        std::string_view texto;
    };
    Celda celda(int col) const;
    // Hands the column's value to `f` as Nulo, std::int64_t, double or
    // std::string_view (no text is copied); returns what `f` returns.
    template <class F>
    decltype(auto) visitar(int col, F&& f) const {
        const Celda c = celda(col);
        switch (c.tipo) {
            case Tipo::Entero:
                return f(c.entero);
            case Tipo::Real:
                return f(c.real);
            case Tipo::Texto:
                return f(c.texto);
            case Tipo::Nulo:
                break;
        }
        return f(Nulo{});
    }

private:
    void bind(int index, const Value& v, bool copiar);

    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::unique_ptr<servidor::Consulta> consulta_;
};

// Reading operations hand each row to a Lector as it comes, so that no caller
// holds more rows than it needs; juntar collects them.
using Lector = std::function<void(const Statement&)>;
Lector juntar(Rows& filas);
// Binds `valores` to `sql` and hands every row to `fila` as it is stepped;
// the number of rows. Throws Error. Every read of many rows goes through it.
std::size_t recorrer(Database& db, const char* sql, const Row& valores, const Lector& fila);

// The only writer of standard output: one diagnostic line.
void diagnostico(std::string_view linea);
// A failure with its numbered diagnostic written: the label (which ends in a
// space), one more space and the engine's message.
Fallo fallo_numerado(std::string_view etiqueta, const Error& e);

// ---- Operations on the whole database ------------------------------------

// The movements of one article without reading every movement (the history
// and the monthly report): entries of equal article follow their id, so the
// movements still come in the order they were recorded. Added at start-up
// with the name index (crear_indices), and built anew by borrar_articulos.
inline constexpr const char* SQL_INDICE_MOVIMIENTOS =
    "CREATE INDEX IF NOT EXISTS EntSal_id_articulo ON EntSal (id_articulo)";

// Creates whichever of the three tables is missing; "Error 1: " on failure.
Resultado<void> crear_tablas();
// The same on an open connection; throws Error.
void crear_esquema(Database& db);

// An open result over all article rows, ascending id, stepped by the caller;
// it keeps its connection until destroyed. The article export reads it.
class Cursor {
public:
    Cursor();  // throws Error
    bool paso() { return stmt_->step(); }
    const Statement& actual() const { return *stmt_; }

private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<Statement> stmt_;
};
Resultado<Cursor> BDConn();  // "Error: " on failure

// Deletes stockdb.db (on a server: empties its tables and restarts their
// ids); the two-line message asking for a restart.
Resultado<std::string> borrar_BD();

// ---- Articles ----------------------------------------------------------

// The failure's message is the whole "Error 2: …" text; nothing is written.
// A quantity or price that would be stored as an infinity is refused.
Resultado<std::string> insertar_datos_art(const Row& valores);
// The articles whose name begins with `texto` (the engine's LIKE), ascending
// id; the number of rows. "Error 10: " on failure.
Resultado<std::size_t> buscar_datos(const std::string& texto, const Lector& fila);
// The article every action on a search text works on, looked up afresh:
// among the matches of buscar_datos, the one named exactly as the search
// text, else the first (lowest id); found through the indexes without reading the
// other matches. No row when none matches. "Error 10: " on failure.
Resultado<std::optional<Row>> buscar_articulo(const std::string& texto);
// Rewrites an article's name, unit and price, and its stock as stored: the
// stock is read in the same write transaction, so that a movement another
// program records meanwhile is never undone. The stock written; no value
// when no article has the id. "Error 11: " on failure of the engine; a price
// that would be stored as an infinity is refused before.
Resultado<std::optional<Value>> actualizar_art(const Value& id, const Value& nombre, const Value& unidades,
                                               const Value& pvp);
Resultado<std::string> borrar_articulo(const Value& id);  // "Error 7: "
// Deletes every article, restarts their ids from 1 and detaches the
// movements, which would otherwise pass to the new articles that take the
// old ids. "Error 8: " on failure; nothing takes effect then.
Resultado<std::string> borrar_articulos();

// ---- Families ----------------------------------------------------------

// The failure's message is the whole "Error 3: …" text; nothing is written.
Resultado<std::string> insertar_datos_fam(const Row& valores);
Resultado<Rows> seleccionar_familia_nombre();                      // "Error 5: "
Resultado<std::string> borrar_familia(const std::string& nombre);  // "Error 6: "

// ---- Movements ----------------------------------------------------------

// A stock entry or exit of one article, as one write transaction that holds
// the write lock from the reading of the stock to the commit, so that two
// programs recording at once never both start from the same stock: reads
// the article's stored stock, stores the movement with it as the stock
// before (entry, exit and price as given: the typed text, or the number 0),
// and writes the new stock, (stock before + entry) − exit. Both or neither.
// The new stock on success, or the value that is no number (nothing stored
// then). The failure of the movement's insert writes and returns the
// "Error 12: " text; that of the update writes "Error 11: ".
Resultado<Calculado<double>> entradas_stock(const Value& id_articulo, const Value& entrada, const Value& salida,
                                            const Value& precio, const std::string& fecha);
// The movements of one article in recording order, named so that its query
// plan can be checked: through the index crear_indices adds, when it is there.
inline constexpr const char* SQL_CONSULTA_ES = "SELECT * FROM EntSal WHERE id_articulo = ? ORDER BY id";
// The movements of one article in recording order; the number of rows. Runs
// crear_tablas first; "Error 14: " on failure.
Resultado<std::size_t> consulta_ES(const Value& id_articulo, const Lector& fila);

// ---- Web ----------------------------------------------------------------

// The program hands the store the function that opens a web address.
void fijar_navegador(std::function<void(const std::string&)> abrir);
void abrir_web(const std::string& url);
// Opens the maker's contact page.
void urlweb();

}  // namespace store
