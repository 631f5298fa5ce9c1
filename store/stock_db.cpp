#include "store/stock_db.h"

#include "store/motivos.h"
#include "store/movements.h"
#include "store/numeros.h"
#include "store/servidor.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>

namespace store {

namespace {

constexpr const char* SQL_CREAR_FAMILIA =
    "CREATE TABLE IF NOT EXISTS Familia (id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT NOT NULL UNIQUE)";
constexpr const char* SQL_CREAR_ARTICULOS =
    "CREATE TABLE IF NOT EXISTS Articulos (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia INTEGER, "
    "Nombre TEXT UNIQUE, Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT, "
    "FOREIGN KEY (id_familia) REFERENCES Familia (id))";
constexpr const char* SQL_CREAR_ENTSAL =
    "CREATE TABLE IF NOT EXISTS EntSal (id INTEGER PRIMARY KEY AUTOINCREMENT, id_articulo INTEGER, "
    "Cantidad REAL REFERENCES Articulos(Stock), Entrada REAL, Salida REAL, Precio REAL, Fecha TEXT, "
    "FOREIGN KEY (id_articulo) REFERENCES Articulos(id))";

constexpr const char* SQL_TODOS_ARTICULOS = "SELECT * FROM Articulos";
constexpr const char* SQL_INSERTAR_ART = "INSERT INTO Articulos VALUES (null, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* SQL_BUSCAR_ART = "SELECT * FROM Articulos WHERE Nombre LIKE ? ORDER BY id";
// The article named exactly ?1 (names are unique), else the lowest id LIKE
// ?2: the equality is a search of the name's unique index; a pattern that
// begins with literal text is a range of the name index, any other a scan in
// id order that stops at the first match. One statement, so both look at the
// same state.
constexpr const char* SQL_PRIMERA_COINCIDENCIA =
    "SELECT * FROM Articulos WHERE id = coalesce("
    "(SELECT id FROM Articulos WHERE Nombre = ?1), "
    "(SELECT id FROM Articulos WHERE Nombre LIKE ?2 ORDER BY id LIMIT 1))";
constexpr const char* SQL_ACTUALIZAR_ART =
    "UPDATE Articulos SET Nombre = ?, Stock = ?, Unidades = ?, PVP = ? WHERE id = ?";
constexpr const char* SQL_BORRAR_ART = "DELETE FROM Articulos WHERE id= ?";
constexpr const char* SQL_BORRAR_ARTICULOS = "DELETE FROM Articulos";
constexpr const char* SQL_REINICIAR_CONTADOR = "UPDATE sqlite_sequence set seq=0 WHERE name=\"Articulos\"";
// Ids are reused after the counter reset; orphaned movements must not pass
// to the new articles that take those ids.
constexpr const char* SQL_SOLTAR_MOVIMIENTOS = "UPDATE EntSal SET id_articulo = NULL";
// Rewriting every entry of the movements' index in place takes four times as
// long as dropping it and building it anew on keys that are all NULL.
constexpr const char* SQL_SOLTAR_INDICE_MOVIMIENTOS = "DROP INDEX IF EXISTS EntSal_id_articulo";
constexpr const char* SQL_INSERTAR_FAM = "INSERT INTO Familia VALUES (null, ?)";
constexpr const char* SQL_NOMBRES_FAM = "SELECT Nombre FROM Familia";
constexpr const char* SQL_BORRAR_FAM = "DELETE FROM Familia WHERE Nombre= ?";
constexpr const char* SQL_INSERTAR_ES = "INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)";
constexpr const char* SQL_STOCK_ART = "SELECT Stock FROM Articulos WHERE id = ?";
constexpr const char* SQL_ACTUALIZAR_STOCK = "UPDATE Articulos SET Stock = ? WHERE id = ?";

// BORRAR BD on a server: what deleting the file does to the data, and nothing
// else of the server's. Only the server runs it.
constexpr const char* SQL_VACIAR_BD =
    "DELETE FROM Articulos; DELETE FROM Familia; DELETE FROM EntSal; DELETE FROM sqlite_sequence";

constexpr const char* LINEA_BORRAR_BD = "Error general o desconocido, posible base de datos bloqueada por otro proceso";

constexpr const char* GUARDADO = "Datos guardados correctamente";
constexpr const char* SUFIJO_ERROR_ART = "Posible articulo ya existe o los datos introducidos no son correctos.";

std::function<std::time_t()>& reloj() {
    static std::function<std::time_t()> r;
    return r;
}

std::function<void(const std::string&)>& navegador() {
    static std::function<void(const std::string&)> n;
    return n;
}

std::tm ahora() {
    std::time_t t = reloj() ? reloj()() : std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string formato_hora(const char* formato) {
    std::tm tm = ahora();
    char buf[32];
    std::strftime(buf, sizeof buf, formato, &tm);
    return buf;
}

}  // namespace

// ---- Texts of numbers and dates -------------------------------------------

namespace {

// Prices and quantities have a few decimals: the fewest k for which
// x = m / 10^k exactly (a correctly rounded division, as reading the text
// back is) gives the shortest digits without the general search. Below
// m = 2^52 the doubles lie closer together than 10^-k, so no other number of
// k decimals reads back as x. Nullptr when x has more decimals or lies
// outside that range.
char* escribir_pocos_decimales(double x, char* p) {
    const double a = std::fabs(x);
    if (!(a >= 1e-4 && a < 1e15)) return nullptr;
    std::int64_t potencia = 1;
    for (int k = 0; k <= 4; ++k, potencia *= 10) {
        const auto m = static_cast<std::int64_t>(std::llround(a * static_cast<double>(potencia)));
        if (m >= (std::int64_t{1} << 52)) return nullptr;
        if (static_cast<double>(m) / static_cast<double>(potencia) != a) continue;
        if (std::signbit(x)) *p++ = '-';
        p = std::to_chars(p, p + 20, m / potencia).ptr;
        *p++ = '.';
        if (k == 0) {
            *p++ = '0';
            return p;
        }
        std::int64_t resto = m % potencia;
        for (std::int64_t d = potencia / 10; d > 0; d /= 10) {
            *p++ = static_cast<char>('0' + resto / d);
            resto %= d;
        }
        return p;
    }
    return nullptr;
}

}  // namespace

char* escribir_real(double x, char* salida) {
    if (char* fin = escribir_pocos_decimales(x, salida)) return fin;
    const auto copiar = [&](std::string_view t) { return std::copy(t.begin(), t.end(), salida); };
    if (x != x) return copiar("nan");
    if (x == std::numeric_limits<double>::infinity()) return copiar("inf");
    if (x == -std::numeric_limits<double>::infinity()) return copiar("-inf");

    // Shortest round-trip digits as d.ddde±X, then laid out as fixed or exponent form.
    char buf[LARGO_TEXTO_REAL];
    const char* fin = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
    const char* s = buf;
    char* p = salida;
    if (*s == '-') {
        *p++ = '-';
        ++s;
    }
    const char* e = std::find(s, fin, 'e');
    char digitos[LARGO_TEXTO_REAL];
    int n = 0;
    for (const char* c = s; c < e; ++c)
        if (*c != '.') digitos[n++] = *c;
    int exponente = 0;
    const char* e_txt = e + 1;
    if (*e_txt == '+') ++e_txt;
    std::from_chars(e_txt, fin, exponente);

    if (exponente < -4 || exponente >= 16) {
        *p++ = digitos[0];
        if (n > 1) {
            *p++ = '.';
            p = std::copy(digitos + 1, digitos + n, p);
        }
        *p++ = 'e';
        *p++ = exponente < 0 ? '-' : '+';
        if (std::abs(exponente) < 10) *p++ = '0';
        return std::to_chars(p, p + 4, std::abs(exponente)).ptr;
    }
    if (exponente < 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -exponente - 1, '0');
        return std::copy(digitos, digitos + n, p);
    }
    const int enteros = exponente + 1;
    if (n <= enteros) {
        p = std::copy(digitos, digitos + n, p);
        p = std::fill_n(p, enteros - n, '0');
        *p++ = '.';
        *p++ = '0';
        return p;
    }
    p = std::copy(digitos, digitos + enteros, p);
    *p++ = '.';
    return std::copy(digitos + enteros, digitos + n, p);
}

std::string texto_real(double x) {
    char texto[LARGO_TEXTO_REAL];
    return std::string(texto, escribir_real(x, texto));
}

std::string texto_valor(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return texto_real(*d);
    if (auto* t = std::get_if<std::string>(&v)) return *t;
    return {};
}

std::optional<double> leer_real(std::string_view texto) {
    const std::optional<double> x = leer_cifras(texto);
    if (!x || std::isinf(*x)) return std::nullopt;
    return x;
}

Value valor_tecleado(const std::string& texto) {
    const Numero n = leer_numero(texto, Convencion::Coma);
    if (n.clase == Numero::Clase::Numero && std::isfinite(n.valor)) return n.valor;
    return texto;
}

bool infinito_al_guardar(const Value& v) {
    if (const auto* x = std::get_if<double>(&v)) return std::isinf(*x);
    if (const auto* t = std::get_if<std::string>(&v)) {
        const std::optional<double> x = leer_cifras(*t);
        return x && std::isinf(*x);
    }
    return false;
}

std::optional<double> como_real(const Value& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* t = std::get_if<std::string>(&v)) return leer_real(*t);
    return std::nullopt;
}

std::string fecha() { return formato_hora("%d-%m-%y"); }
std::string hora() { return formato_hora("%H:%M:%S"); }
void fijar_reloj(std::function<std::time_t()> r) { reloj() = std::move(r); }

// ---- The database of the run ---------------------------------------------

namespace {

std::mutex& mutex_destino() {
    static std::mutex m;
    return m;
}

Destino& destino_guardado() {
    static Destino d;
    return d;
}

}  // namespace

void fijar_destino(Destino d) {
    std::lock_guard<std::mutex> cerrojo(mutex_destino());
    destino_guardado() = std::move(d);
}

Destino destino() {
    std::lock_guard<std::mutex> cerrojo(mutex_destino());
    return destino_guardado();
}

// ---- Connections ----------------------------------------------------------

namespace {

std::chrono::milliseconds& limite_guardado() {
    static std::chrono::milliseconds limite{5000};
    return limite;
}

std::function<void(bool)>& aviso_espera() {
    thread_local std::function<void(bool)> aviso;
    return aviso;
}

// Lock retries are this far apart; the program is told at each of them.
constexpr int PAUSA_ESPERA_MS = 20;

// The engine calls the progress handler after this many of its instructions.
constexpr int INSTRUCCIONES_INTERRUPCION = 1000;

thread_local const std::atomic<bool>* interrupcion = nullptr;

bool interrupcion_pedida() { return interrupcion && interrupcion->load(std::memory_order_relaxed); }

int interrumpir(void*) { return interrupcion_pedida() ? 1 : 0; }

// The engine's last try at a file it cannot create is a read-only open, so
// it tells "no such file", or nothing, when the folder refused the file; and
// what it tells is the thread's errno when asked, which a later call may have
// changed. The path and its folder say why first.
int error_al_abrir(const std::filesystem::path& archivo, int error_sistema) {
    struct stat st {};
    if (::stat(archivo.c_str(), &st) != 0 && errno != ENOENT) return errno;
    if (error_sistema != 0 && error_sistema != ENOENT) return error_sistema;
    const std::filesystem::path carpeta = archivo.has_parent_path() ? archivo.parent_path() : ".";
    if (::faccessat(AT_FDCWD, carpeta.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return error_sistema;
}

// The engine's failure on `db` (null when not even the connection could be
// made), in the user's words.
Error error_motor(sqlite3* db, int codigo, const std::filesystem::path& archivo) {
    const std::string mensaje = db ? sqlite3_errmsg(db) : sqlite3_errstr(codigo);
    int error_sistema = db ? sqlite3_system_errno(db) : 0;
    if ((codigo & 0xff) == SQLITE_CANTOPEN) error_sistema = error_al_abrir(archivo, error_sistema);
    // A wait stopped like a statement fails as the lock it met.
    const bool interrumpida = codigo == SQLITE_INTERRUPT || ((codigo & 0xff) == SQLITE_BUSY && interrupcion_pedida());
    return Error(motivo_motor(codigo, mensaje, error_sistema),
                 interrumpida ? Causa::Interrumpida : causa_motor(codigo));
}

}  // namespace

void fijar_limite_espera(std::chrono::milliseconds limite) { limite_guardado() = limite; }
std::function<void(bool)> fijar_aviso_espera(std::function<void(bool)> aviso) {
    return std::exchange(aviso_espera(), std::move(aviso));
}

void fijar_interrupcion(const std::atomic<bool>* pedida) { interrupcion = pedida; }

bool servidor::interrupcion_pedida() { return store::interrupcion_pedida(); }
bool servidor::aviso_pedido() { return static_cast<bool>(aviso_espera()); }
void servidor::avisar_espera(bool esperando) {
    if (aviso_espera()) aviso_espera()(esperando);
}

Resultado<void> comprobar_destino(const Destino& d) {
    try {
        if (d.es_servidor()) {
            servidor::Sesion sesion(d.texto);
            sesion.exec("SELECT 1");
            return {};
        }
        // The engine's words for these name neither the file nor what is wrong.
        std::error_code ec;
        const std::filesystem::file_status archivo = std::filesystem::status(d.texto, ec);
        if (archivo.type() == std::filesystem::file_type::not_found) return Fallo{"no existe " + d.texto};
        if (std::filesystem::is_directory(archivo)) return Fallo{d.texto + " es una carpeta"};
        Database db(d.texto, Database::Apertura::Existente);
        Statement st(db, "SELECT count(*) FROM sqlite_master");
        st.step();
        return {};
    } catch (const Error& e) {
        return Fallo::de(e);
    }
}

std::chrono::milliseconds limite_de_espera() { return limite_guardado(); }

Database::Database(const std::filesystem::path& ruta, Apertura apertura)
    : Database(ruta == ARCHIVO_BD ? destino() : Destino{Destino::Motor::Archivo, ruta.string()}, apertura) {}

Database::Database(const Destino& d, Apertura apertura) {
    if (d.es_servidor()) {
        servidor_ = std::make_unique<servidor::Sesion>(d.texto);
        return;
    }
    const std::filesystem::path archivo = d.texto;
    // One thread uses each connection, so the library's own mutex is not needed.
    const int modo =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (apertura == Apertura::Crear ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(archivo.c_str(), &db_, modo, nullptr);
    if (rc != SQLITE_OK) {
        Error error = error_motor(db_, db_ ? sqlite3_extended_errcode(db_) : rc, archivo);
        sqlite3_close_v2(db_);
        throw error;
    }
    sqlite3_busy_handler(db_, &Database::esperar_bloqueo, this);
    sqlite3_progress_handler(db_, INSTRUCCIONES_INTERRUPCION, interrumpir, nullptr);
}

Database::~Database() {
    // The _v2 variant lets statements still alive finish before the handle goes.
    if (db_) sqlite3_close_v2(db_);
    espera_terminada();
}

int Database::esperar_bloqueo(void* datos, int /*veces*/) {
    // A wait is stopped like a statement.
    if (interrupcion_pedida()) return 0;
    auto* db = static_cast<Database*>(datos);
    const auto ahora = std::chrono::steady_clock::now();
    if (!db->fin_espera_) db->fin_espera_ = ahora + limite_guardado();
    if (ahora >= *db->fin_espera_) return 0;
    db->esperando_ = true;
    if (aviso_espera()) aviso_espera()(true);
    sqlite3_sleep(PAUSA_ESPERA_MS);
    return 1;
}

void Database::fallar() const {
    if (servidor_) servidor_->fallar();
    throw error_motor(db_, sqlite3_extended_errcode(db_), sqlite3_db_filename(db_, "main"));
}

void Database::avisar_fin_espera() {
    esperando_ = false;
    if (aviso_espera()) aviso_espera()(false);
}

void Database::exec(const char* sql) {
    if (servidor_) return servidor_->exec(sql);
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    espera_terminada();
    if (rc != SQLITE_OK) fallar();
}

std::int64_t Database::changes() const { return sqlite3_changes64(db_); }

Database::Transaction::Transaction(Database& db, Tipo tipo) : db_(db) {
    db_.exec(tipo == Tipo::Inmediata ? "BEGIN IMMEDIATE" : "BEGIN");
}

void Database::deshacer() noexcept {
    if (servidor_)
        servidor_->deshacer();
    else
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Database::Transaction::~Transaction() {
    if (open_) db_.deshacer();
}

void Database::Transaction::commit() {
    db_.exec("COMMIT");
    open_ = false;
}

Statement::Statement(Database& db, const char* sql) : db_(db) {
    if (db_.servidor_) {
        consulta_ = std::make_unique<servidor::Consulta>(*db_.servidor_, sql);
        return;
    }
    const int rc = sqlite3_prepare_v2(db_.handle(), sql, -1, &stmt_, nullptr);
    db_.espera_terminada();  // the schema is read under the lock
    if (rc != SQLITE_OK) db_.fallar();
}

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

void Statement::bind(int index, const Value& v) { bind(index, v, true); }

void Statement::bind_sin_copia(int index, const Value& v) { bind(index, v, false); }

void Statement::bind(int index, const Value& v, bool copiar) {
    if (consulta_) return consulta_->bind(index, v);
    int rc = std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Nulo>)
                return sqlite3_bind_null(stmt_, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(stmt_, index, x);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt_, index, x);
            else  // an empty text binds as '', never as NULL
                return sqlite3_bind_text(stmt_, index, x.data(), static_cast<int>(x.size()),
                                         copiar ? SQLITE_TRANSIENT : SQLITE_STATIC);
        },
        v);
    if (rc != SQLITE_OK) db_.fallar();
}

void Statement::bind_all(const Row& valores) {
    int esperados = consulta_ ? consulta_->parametros() : sqlite3_bind_parameter_count(stmt_);
    if (static_cast<int>(valores.size()) != esperados)
        throw Error("se esperaban " + std::to_string(esperados) + " valores y hay " + std::to_string(valores.size()));
    for (int i = 0; i < esperados; ++i) bind(i + 1, valores[i]);
}

bool Statement::step() {
    if (consulta_) return consulta_->step();
    int rc = sqlite3_step(stmt_);
    db_.espera_terminada();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fallar();
}

void Statement::reset() {
    if (consulta_) return consulta_->reset();
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::columns() const { return consulta_ ? consulta_->columns() : sqlite3_column_count(stmt_); }

Statement::Celda Statement::celda(int col) const {
    if (consulta_) return consulta_->celda(col);
    // The value itself rather than one call for the type and another for the
    // value: every connection is used by one thread only, so reading it is safe.
    sqlite3_value* v = sqlite3_column_value(stmt_, col);
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return {Tipo::Entero, sqlite3_value_int64(v), 0, {}};
        case SQLITE_FLOAT:
            return {Tipo::Real, 0, sqlite3_value_double(v), {}};
        case SQLITE_NULL:
            return {Tipo::Nulo, 0, 0, {}};
        default: {  // blobs are never stored; read as text they keep their bytes
            auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            return {Tipo::Texto, 0, 0, p ? std::string_view(p, sqlite3_value_bytes(v)) : std::string_view()};
        }
    }
}

Tipo Statement::tipo(int col) const { return celda(col).tipo; }

std::int64_t Statement::integer(int col) const {
    return consulta_ ? consulta_->integer(col) : sqlite3_column_int64(stmt_, col);
}
double Statement::real(int col) const { return consulta_ ? consulta_->real(col) : sqlite3_column_double(stmt_, col); }

std::string_view Statement::text(int col) const {
    if (consulta_) return consulta_->text(col);
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string_view(p, sqlite3_column_bytes(stmt_, col)) : std::string_view();
}

namespace {

// A column's value into `valor`, reusing the room of a text it held.
void leer_columna(const Statement& st, int col, Value& valor) {
    st.visitar(col, [&](auto x) {
        if constexpr (std::is_same_v<decltype(x), std::string_view>) {
            if (auto* t = std::get_if<std::string>(&valor))
                t->assign(x);
            else
                valor = std::string(x);
        } else {
            valor = x;
        }
    });
}

}  // namespace

Value Statement::value(int col) const {
    Value v;
    leer_columna(*this, col, v);
    return v;
}

Row Statement::row() const {
    Row r;
    leer_fila(r);
    return r;
}

void Statement::leer_fila(Row& fila) const {
    const int n = columns();
    fila.resize(n);
    for (int i = 0; i < n; ++i) leer_columna(*this, i, fila[i]);
}

Lector juntar(Rows& filas) {
    return [&filas](const Statement& st) { filas.push_back(st.row()); };
}

std::size_t recorrer(Database& db, const char* sql, const Row& valores, const Lector& fila) {
    Statement st(db, sql);
    st.bind_all(valores);
    std::size_t n = 0;
    for (; st.step(); ++n) fila(st);
    return n;
}

void diagnostico(std::string_view linea) { std::cout << linea << std::endl; }

Fallo fallo_numerado(std::string_view etiqueta, const Error& e) {
    diagnostico(std::string(etiqueta) + " " + e.mensaje());
    return Fallo::de(e);
}

namespace {

// One statement with its values, in a transaction of its own.
void escribir(const char* sql, const Row& valores) {
    Database db;
    Database::Transaction t(db);
    Statement st(db, sql);
    st.bind_all(valores);
    st.step();
    t.commit();
}

}  // namespace

void crear_esquema(Database& db) {
    for (const char* sql : {SQL_CREAR_FAMILIA, SQL_CREAR_ARTICULOS, SQL_CREAR_ENTSAL}) db.exec(sql);
}

// ---- Operations on the whole database ------------------------------------

Resultado<void> crear_tablas() {
    try {
        Database db;
        crear_esquema(db);
        return {};
    } catch (const Error& e) {
        return fallo_numerado("Error 1: ", e);
    }
}

namespace {

// Operations that create the tables first stop when that met a lock: going
// on would wait for it a second time.
std::optional<Fallo> tablas_bloqueadas() {
    Resultado<void> creadas = crear_tablas();
    if (!creadas && creadas.fallo().bloqueada()) return creadas.fallo();
    return std::nullopt;
}

}  // namespace

Cursor::Cursor() : db_(std::make_unique<Database>()) {
    // Pages read through a mapping instead of one read call each: every page
    // of the table is read, in order.
    db_->exec("PRAGMA mmap_size = 1073741824");
    stmt_ = std::make_unique<Statement>(*db_, SQL_TODOS_ARTICULOS);
}

Resultado<Cursor> BDConn() {
    try {
        return Cursor();
    } catch (const Error& e) {
        return fallo_numerado("Error: ", e);
    }
}

Resultado<std::string> borrar_BD() {
    const Destino d = destino();
    if (d.es_servidor()) {
        try {
            Database db;
            db.exec(SQL_VACIAR_BD);
            return std::string("Base de datos del servidor vaciada con exito. \n") +
                   "Reinicie la aplicacion para que se apliquen los cambios.";
        } catch (const Error& e) {
            diagnostico(LINEA_BORRAR_BD);
            return Fallo::de(e);
        }
    }
    std::error_code ec;
    try {
        // Deleted under the database's exclusive lock: no other program is
        // then in the middle of a write, whose end would go to a file gone.
        std::optional<Database> db;
        if (std::filesystem::symlink_status(d.texto, ec).type() != std::filesystem::file_type::not_found) {
            db.emplace(d, Database::Apertura::Existente);
            db->exec("BEGIN EXCLUSIVE");
        }
        if (!std::filesystem::remove(d.texto, ec)) {
            diagnostico(LINEA_BORRAR_BD);
            return Fallo{ec ? motivo_sistema(ec.value()) : "no existe el archivo " + d.texto};
        }
    } catch (const Error& e) {
        diagnostico(LINEA_BORRAR_BD);
        return Fallo::de(e);
    }
    return std::string("Base de datos ") + d.texto + " borrada con exito. \n" +
           "Reinicie la aplicacion para que se apliquen los cambios.";
}

// ---- Articles ----------------------------------------------------------

Resultado<std::string> insertar_datos_art(const Row& valores) {
    // A quantity or price the column would store as an infinity is refused.
    for (auto [campo, que] : {std::pair{art::STOCK - 1, "la cantidad"}, std::pair{art::PVP - 1, "el precio"}})
        if (campo < valores.size() && infinito_al_guardar(valores[campo]))
            return Fallo{"Error 2: " + std::string(que) + " «" + texto_valor(valores[campo]) + "» es demasiado grande" +
                         SUFIJO_ERROR_ART};
    if (auto bloqueo = tablas_bloqueadas()) return *bloqueo;
    try {
        escribir(SQL_INSERTAR_ART, valores);
        return std::string(GUARDADO);
    } catch (const Error& e) {
        return Fallo{"Error 2: " + e.mensaje() + SUFIJO_ERROR_ART, e.causa()};
    }
}

Resultado<std::size_t> buscar_datos(const std::string& texto, const Lector& fila) {
    try {
        Database db;
        return recorrer(db, SQL_BUSCAR_ART, {texto + "%"}, fila);
    } catch (const Error& e) {
        return fallo_numerado("Error 10: ", e);
    }
}

Resultado<std::optional<Row>> buscar_articulo(const std::string& texto) {
    try {
        std::optional<Row> articulo;
        Database db;
        recorrer(db, SQL_PRIMERA_COINCIDENCIA, {texto, texto + "%"}, [&](const Statement& st) { articulo = st.row(); });
        return articulo;
    } catch (const Error& e) {
        return fallo_numerado("Error 10: ", e);
    }
}

Resultado<std::optional<Value>> actualizar_art(const Value& id, const Value& nombre, const Value& unidades,
                                               const Value& pvp) {
    if (infinito_al_guardar(pvp)) return Fallo{"el precio «" + texto_valor(pvp) + "» es demasiado grande"};
    try {
        Database db;
        Database::Transaction t(db, Database::Transaction::Tipo::Inmediata);
        Statement leer(db, SQL_STOCK_ART);
        leer.bind(1, id);
        if (!leer.step()) return std::optional<Value>();
        const Value stock = leer.value(0);
        Statement actualizar(db, SQL_ACTUALIZAR_ART);
        actualizar.bind_all({nombre, stock, unidades, pvp, id});
        actualizar.step();
        t.commit();
        return std::optional<Value>(stock);
    } catch (const Error& e) {
        return fallo_numerado("Error 11: ", e);
    }
}

Resultado<std::string> borrar_articulo(const Value& id) {
    try {
        escribir(SQL_BORRAR_ART, {id});
        return "Articulo " + texto_valor(id) + " borrado con éxito";
    } catch (const Error& e) {
        return fallo_numerado("Error 7: ", e);
    }
}

Resultado<std::string> borrar_articulos() {
    try {
        Database db;
        Database::Transaction t(db);
        for (const char* sql : {SQL_BORRAR_ARTICULOS, SQL_REINICIAR_CONTADOR, SQL_SOLTAR_INDICE_MOVIMIENTOS,
                                SQL_SOLTAR_MOVIMIENTOS, SQL_INDICE_MOVIMIENTOS})
            db.exec(sql);
        t.commit();
        return std::string("Articulos borrados con éxito");
    } catch (const Error& e) {
        return fallo_numerado("Error 8: ", e);
    }
}

// ---- Families ----------------------------------------------------------

Resultado<std::string> insertar_datos_fam(const Row& valores) {
    if (auto bloqueo = tablas_bloqueadas()) return *bloqueo;
    try {
        escribir(SQL_INSERTAR_FAM, valores);
        return std::string(GUARDADO);
    } catch (const Error& e) {
        return Fallo{"Error 3: " + e.mensaje() + ". No se ha creado la familia. Contactar con soporte.", e.causa()};
    }
}

Resultado<Rows> seleccionar_familia_nombre() {
    try {
        Rows filas;
        Database db;
        recorrer(db, SQL_NOMBRES_FAM, {}, juntar(filas));
        return filas;
    } catch (const Error& e) {
        return fallo_numerado("Error 5: ", e);
    }
}

Resultado<std::string> borrar_familia(const std::string& nombre) {
    try {
        escribir(SQL_BORRAR_FAM, {nombre});
        return "Familia " + nombre + " borrada con éxito";
    } catch (const Error& e) {
        return fallo_numerado("Error 6: ", e);
    }
}

// ---- Movements ----------------------------------------------------------

Resultado<Calculado<double>> entradas_stock(const Value& id_articulo, const Value& entrada, const Value& salida,
                                            const Value& precio, const std::string& fecha) {
    if (auto bloqueo = tablas_bloqueadas()) return *bloqueo;
    // Every failure but the update's is the movement's.
    const auto error_12 = [](const Error& e) {
        Fallo fallo{"Error 12: " + e.mensaje() + SUFIJO_ERROR_ART, e.causa()};
        diagnostico(fallo.mensaje);
        return fallo;
    };
    try {
        Database db;
        Database::Transaction t(db, Database::Transaction::Tipo::Inmediata);
        Statement leer(db, SQL_STOCK_ART);
        leer.bind(1, id_articulo);
        if (!leer.step()) return Fallo{"el artículo " + texto_valor(id_articulo) + " ya no existe"};
        const Value antes = leer.value(0);
        Calculado<double> nuevo = stock_tras_movimiento(antes, entrada, salida, precio);
        if (std::holds_alternative<NoNumerico>(nuevo)) return nuevo;

        Statement insertar(db, SQL_INSERTAR_ES);
        insertar.bind_all({id_articulo, antes, entrada, salida, precio, fecha});
        insertar.step();
        try {
            Statement actualizar(db, SQL_ACTUALIZAR_STOCK);
            actualizar.bind_all({std::get<double>(nuevo), id_articulo});
            actualizar.step();
        } catch (const Error& e) {
            return fallo_numerado("Error 11: ", e);
        }
        t.commit();
        return nuevo;
    } catch (const Error& e) {
        return error_12(e);
    }
}

Resultado<std::size_t> consulta_ES(const Value& id_articulo, const Lector& fila) {
    if (auto bloqueo = tablas_bloqueadas()) return *bloqueo;
    try {
        Database db;
        return recorrer(db, SQL_CONSULTA_ES, {id_articulo}, fila);
    } catch (const Error& e) {
        return fallo_numerado("Error 14: ", e);
    }
}

// ---- Web ----------------------------------------------------------------

void fijar_navegador(std::function<void(const std::string&)> abrir) { navegador() = std::move(abrir); }

void abrir_web(const std::string& url) {
    if (navegador()) navegador()(url);
}

void urlweb() { abrir_web(URL_CONTACTO); }

}  // namespace store
