// The stock database: one SQLite file, stockdb.db, in the working directory.
// One operation per SQL statement; every operation opens its own connection
// and is done with it when it returns. Failures are reported, not raised.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

inline constexpr const char* ARCHIVO_BD = "stockdb.db";
// The maker's contact page, opened by AYUDA of the support window.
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

// ---- Texts of numbers and dates -------------------------------------------

// A real in the shortest form that reads back to the same double, always with
// a fractional part (5.0, 2.5, 0.30000000000000004); exponent form below 1e-4
// and from 1e16 up (1e-05, 1e+16), as spreadsheets and most languages read it.
std::string texto_real(double x);
// How a stored value is shown: integers in digits, reals as texto_real, texts
// as stored, NULL as empty text.
std::string texto_valor(const Value& v);
// A typed text read as a real: decimal point, optional sign and exponent,
// spaces around allowed. A decimal comma, inf, nan or empty text is no number.
std::optional<double> leer_real(std::string_view texto);
// A stored value as a real: integers and reals as they are, texts through
// leer_real, NULL as no number.
std::optional<double> como_real(const Value& v);

// Today's date dd-mm-yy and the time HH:MM:SS, local time.
std::string fecha();
std::string hora();
// Tests fix the clock; an empty function brings back the system clock.
void fijar_reloj(std::function<std::time_t()> reloj);

// ---- Connections ----------------------------------------------------------

// An open connection to stockdb.db with a 5 s wait for another process's lock.
class Database {
public:
    Database();  // throws Error when the file cannot be opened
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* handle() const { return db_; }
    // Runs SQL without parameters; throws Error.
    void exec(const char* sql);
    // Opens the transaction that ends in commit(); a guard destroyed without
    // commit rolls it back.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& db_;
        bool open_ = true;
    };

private:
    sqlite3* db_ = nullptr;
};

// The engine's failure, carrying its own message.
struct Error {
    std::string message;
};

// A prepared statement; values bound by their real type.
class Statement {
public:
    Statement(Database& db, const char* sql);  // throws Error
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const Value& v);  // 1-based; throws Error
    void bind_all(const Row& values);      // binds values in placeholder order
    bool step();                           // true when a row came; throws Error
    void reset();                          // ready to bind and step again

    int columns() const;
    Value value(int col) const;
    Row row() const;
    // Zero-copy access for bulk readers; valid until the next step.
    Tipo tipo(int col) const;
    std::int64_t integer(int col) const;
    double real(int col) const;
    std::string_view text(int col) const;
    // Hands the column's value to `f` as Nulo, std::int64_t, double or
    // std::string_view (no text is copied); returns what `f` returns.
    template <class F>
    decltype(auto) visitar(int col, F&& f) const {
        switch (tipo(col)) {
            case Tipo::Entero:
                return f(integer(col));
            case Tipo::Real:
                return f(real(col));
            case Tipo::Texto:
                return f(text(col));
            case Tipo::Nulo:
                break;
        }
        return f(Nulo{});
    }

private:
    Database& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Writes a numbered diagnostic ("Error 4: " + " " + message) to standard output.
void diagnostico(std::string_view etiqueta, std::string_view mensaje);

// ---- Operations on the whole database ------------------------------------

void crear_tablas();

// The three outcomes of seleccionar_datos: no result, the number 0 (no
// article at all), or the rows.
struct Seleccion {
    enum class Tipo { Fallo, Cero, Filas };
    Tipo tipo = Tipo::Fallo;
    Rows filas;
};
Seleccion seleccionar_datos();

// Streams every article row, ascending id, to `fila` without copying the
// rows. Same statement, same outcomes and diagnostic as seleccionar_datos;
// the article table fills itself this way.
Seleccion::Tipo recorrer_articulos(const std::function<void(const Statement&)>& fila);

// An open result over all article rows; it keeps its connection until destroyed.
class Cursor {
public:
    Cursor();  // throws Error
    bool siguiente(Row& fila);
    const Statement& actual() const { return *stmt_; }
    bool paso() { return stmt_->step(); }

private:
    std::unique_ptr<Database> db_;
    std::unique_ptr<Statement> stmt_;
};
std::unique_ptr<Cursor> BDConn();  // null on failure, after "Error: "

std::optional<std::string> borrar_BD();

// ---- Articles ----------------------------------------------------------

std::string insertar_datos_art(const Row& valores);
std::optional<Rows> buscar_datos(const std::string& texto);
// Streams the rows of buscar_datos to `fila` without copying them; false on
// failure, after the same diagnostic. The suggestion list fills itself this way.
bool recorrer_busqueda(const std::string& texto, const std::function<void(const Statement&)>& fila);
// The article every action works on: the one named exactly as the search
// text, else the lowest id whose name begins with it. Null when none.
const Row* primera_coincidencia(const Rows& filas, const std::string& texto);
// No value on success; the engine's message on failure.
using Fallo = std::optional<std::string>;

// Writes "Error 11: " on failure, and tells its caller too.
Fallo actualizar_art(const Row& valores);
std::optional<std::string> borrar_articulo(const Value& id);
std::optional<std::string> borrar_articulos();

// ---- Families ----------------------------------------------------------

std::string insertar_datos_fam(const Row& valores);
std::optional<Rows> seleccionar_familia_nombre();
std::optional<std::string> borrar_familia(const std::string& nombre);

// ---- Movements ----------------------------------------------------------

std::string entradas_stock(const Row& valores);
std::optional<Rows> consulta_ES(const Value& id_articulo);
// Records a movement (entradas_stock's six values) and writes the article's
// new stock (actualizar_art's five values) in one transaction: both or
// neither.
Fallo registrar_movimiento(const Row& movimiento, const Row& articulo);

// ---- Web ----------------------------------------------------------------

// The program hands the store the function that opens a web address.
void fijar_navegador(std::function<void(const std::string&)> abrir);
void abrir_web(const std::string& url);
// Opens the maker's contact page.
void urlweb();

}  // namespace store
