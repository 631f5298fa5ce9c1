#include "store/servidor.h"

#include "store/motivos.h"
#include "store/numeros.h"
#include "store/plataforma.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <unordered_map>

namespace store::servidor {

namespace {

// Type ids of the server's catalogue (pg_type), fixed since its first versions.
constexpr Oid OID_BOOL = 16;
constexpr Oid OID_INT8 = 20;
constexpr Oid OID_INT2 = 21;
constexpr Oid OID_INT4 = 23;
constexpr Oid OID_OID = 26;
constexpr Oid OID_FLOAT4 = 700;
constexpr Oid OID_FLOAT8 = 701;
constexpr Oid OID_NUMERIC = 1700;
constexpr Oid OID_TEXT = 25;

// SQLite's LIKE folds case for A-Z only, whatever the server's locale.
constexpr const char* MAYUSCULAS = "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'";
constexpr const char* MINUSCULAS = "'abcdefghijklmnopqrstuvwxyz'";

// The tables as the server keeps them: ids given by the trigger dar_id from
// contador_ids, SQLite's sqlite_sequence (a counter that rolls back with its
// transaction, and that BORRAR restarts), and moved on past ids given
// explicitly by contar_ids at the commit: there the first row past the
// counter sets it to the largest id, and the rest find nothing to do, where
// an update per row would make a long import's every update slower than the
// one before. Every other column is text. Created
// under a lock, so that two tills starting on an empty database do not both
// create them.
constexpr const char* SQL_ESQUEMA = R"sql(DO $tarvello$
DECLARE
  tabla text;
BEGIN
  PERFORM pg_advisory_xact_lock(8271504);
  CREATE TABLE IF NOT EXISTS familia (id bigint PRIMARY KEY, nombre text NOT NULL UNIQUE);
  CREATE TABLE IF NOT EXISTS articulos (id bigint PRIMARY KEY, id_familia text, nombre text UNIQUE,
    stock text, unidades text, pvp text, alta text, baja text);
  CREATE TABLE IF NOT EXISTS entsal (id bigint PRIMARY KEY, id_articulo text, cantidad text,
    entrada text, salida text, precio text, fecha text);
  CREATE TABLE IF NOT EXISTS contador_ids (tabla text PRIMARY KEY, seq bigint NOT NULL);
  IF to_regprocedure('dar_id()') IS NULL THEN
    CREATE FUNCTION dar_id() RETURNS trigger LANGUAGE plpgsql AS $f$
    DECLARE
      ultimo bigint;
      mayor bigint;
    BEGIN
      SELECT seq INTO ultimo FROM contador_ids WHERE tabla = TG_TABLE_NAME FOR UPDATE;
      IF NOT FOUND THEN
        INSERT INTO contador_ids VALUES (TG_TABLE_NAME, 0) ON CONFLICT (tabla) DO NOTHING;
        SELECT seq INTO ultimo FROM contador_ids WHERE tabla = TG_TABLE_NAME FOR UPDATE;
      END IF;
      EXECUTE format('SELECT max(id) FROM %I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO mayor;
      NEW.id := greatest(ultimo, coalesce(mayor, 0)) + 1;
      UPDATE contador_ids SET seq = NEW.id WHERE tabla = TG_TABLE_NAME;
      RETURN NEW;
    END $f$;
    CREATE FUNCTION contar_ids() RETURNS trigger LANGUAGE plpgsql AS $f$
    DECLARE
      mayor bigint;
    BEGIN
      IF NEW.id > coalesce((SELECT seq FROM contador_ids WHERE tabla = TG_TABLE_NAME), 0) THEN
        EXECUTE format('SELECT max(id) FROM %I.%I', TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO mayor;
        INSERT INTO contador_ids AS c VALUES (TG_TABLE_NAME, greatest(mayor, NEW.id))
          ON CONFLICT (tabla) DO UPDATE SET seq = greatest(c.seq, excluded.seq);
      END IF;
      RETURN NULL;
    END $f$;
  END IF;
  FOREACH tabla IN ARRAY ARRAY['familia', 'articulos', 'entsal'] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgname = 'dar_id' AND tgrelid = tabla::regclass) THEN
      EXECUTE format('CREATE TRIGGER dar_id BEFORE INSERT ON %I FOR EACH ROW WHEN (NEW.id IS NULL) '
                     'EXECUTE FUNCTION dar_id()', tabla);
      EXECUTE format('CREATE CONSTRAINT TRIGGER contar_ids AFTER INSERT ON %I DEFERRABLE INITIALLY DEFERRED '
                     'FOR EACH ROW EXECUTE FUNCTION contar_ids()', tabla);
    END IF;
  END LOOP;
END $tarvello$)sql";

// The statements that differ on the server, by their SQLite text; what they
// become is translated like any other statement. An empty text runs nothing.
struct Distinta {
    const char* sqlite;
    const char* servidor;
    bool esquema = false;  // run once per connection
};
const Distinta DISTINTAS[] = {
    {"CREATE TABLE IF NOT EXISTS Familia (id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT NOT NULL UNIQUE)",
     SQL_ESQUEMA, true},
    {"CREATE TABLE IF NOT EXISTS Articulos (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia INTEGER, "
     "Nombre TEXT UNIQUE, Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT, "
     "FOREIGN KEY (id_familia) REFERENCES Familia (id))",
     ""},
    {"CREATE TABLE IF NOT EXISTS EntSal (id INTEGER PRIMARY KEY AUTOINCREMENT, id_articulo INTEGER, "
     "Cantidad REAL REFERENCES Articulos(Stock), Entrada REAL, Salida REAL, Precio REAL, Fecha TEXT, "
     "FOREIGN KEY (id_articulo) REFERENCES Articulos(id))",
     ""},
    // A file gives its rows in id order when nothing else is asked for.
    {"SELECT * FROM Articulos", "SELECT * FROM Articulos ORDER BY id"},
    {"SELECT Nombre FROM Familia", "SELECT Nombre FROM Familia ORDER BY id"},
    // A transaction that writes what it read holds the row from the read on.
    {"SELECT Stock FROM Articulos WHERE id = ?", "SELECT Stock FROM Articulos WHERE id = ? FOR UPDATE"},
    {"UPDATE sqlite_sequence set seq=0 WHERE name=\"Articulos\"",
     "UPDATE contador_ids SET seq = 0 WHERE tabla = 'articulos'"},
    {"DELETE FROM Articulos; DELETE FROM Familia; DELETE FROM EntSal; DELETE FROM sqlite_sequence",
     "DELETE FROM articulos; DELETE FROM familia; DELETE FROM entsal; DELETE FROM contador_ids"},
    {"SELECT name, seq FROM sqlite_sequence",
     "SELECT CASE tabla WHEN 'articulos' THEN 'Articulos' WHEN 'familia' THEN 'Familia' WHEN 'entsal' THEN 'EntSal' "
     "ELSE tabla END, seq FROM contador_ids ORDER BY tabla"},
    {"INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)",
     "INSERT INTO contador_ids AS c (tabla, seq) VALUES (lower(?), ?) "
     "ON CONFLICT (tabla) DO UPDATE SET seq = excluded.seq"},
    // Under the schema's lock, held to the commit: two tills starting on a
    // database without the indexes would otherwise both create them, and one fail.
    {"CREATE INDEX IF NOT EXISTS Articulos_Nombre_nocase ON Articulos (Nombre COLLATE NOCASE)",
     "SELECT pg_advisory_xact_lock(8271504); CREATE INDEX IF NOT EXISTS articulos_nombre_nocase ON articulos "
     "(translate(nombre, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') text_pattern_ops)"},
    {"SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
     "('Articulos_Nombre_nocase', 'EntSal_id_articulo')",
     "SELECT count(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname IN "
     "('articulos_nombre_nocase', 'entsal_id_articulo')"},
    {"BEGIN IMMEDIATE", "BEGIN"},
    // A copy reads one state of the whole database.
    {"BEGIN DEFERRED", "BEGIN ISOLATION LEVEL REPEATABLE READ"},
    {"DELETE FROM sqlite_sequence", "DELETE FROM contador_ids"},
    {"SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
     "SELECT CASE tablename WHEN 'articulos' THEN 'Articulos' WHEN 'familia' THEN 'Familia' WHEN 'entsal' "
     "THEN 'EntSal' ELSE tablename END FROM pg_tables WHERE schemaname = current_schema() "
     "AND tablename <> 'contador_ids'"},
};

// The columns of each table in their order, for INSERT … VALUES without names.
const std::map<std::string, std::vector<std::string>>& columnas_tabla() {
    static const std::map<std::string, std::vector<std::string>> tablas = {
        {"articulos", {"id", "id_familia", "nombre", "stock", "unidades", "pvp", "alta", "baja"}},
        {"familia", {"id", "nombre"}},
        {"entsal", {"id", "id_articulo", "cantidad", "entrada", "salida", "precio", "fecha"}},
        {"sqlite_sequence", {"name", "seq"}},
    };
    return tablas;
}

std::string minusculas(std::string_view t) {
    std::string s(t);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool es_palabra(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word that ends just before `fin` in `sql`, skipping blanks.
std::string palabra_antes(const std::string& sql, std::size_t fin) {
    while (fin > 0 && std::isspace(static_cast<unsigned char>(sql[fin - 1]))) --fin;
    std::size_t ini = fin;
    while (ini > 0 && es_palabra(sql[ini - 1])) --ini;
    return sql.substr(ini, fin - ini);
}

// The column of "<column> LIKE ?" whose LIKE ends at `fin`: where it starts.
std::size_t inicio_columna_de_like(const std::string& sql, std::size_t fin) {
    while (fin > 0 && es_palabra(sql[fin - 1])) --fin;  // LIKE
    while (fin > 0 && std::isspace(static_cast<unsigned char>(sql[fin - 1]))) --fin;
    while (fin > 0 && es_palabra(sql[fin - 1])) --fin;
    return fin;
}

// Translates one statement in SQLite's SQL: $N for ?N and ?, SQLite's LIKE,
// DEFAULT for the id in VALUES (null, …), and each parameter's affinity from
// the column before its operator, its place in an INSERT, or none.
Traduccion traducir_sentencia(const std::string& sql) {
    Traduccion t;
    static const std::regex insercion(R"(^\s*INSERT\s+INTO\s+(\w+)\s*(?:AS\s+\w+\s*)?(?:\(([^)]*)\))?\s*VALUES\s*)",
                                      std::regex::icase);
    std::vector<std::string> columnas;
    std::size_t inicio_valores = std::string::npos;
    std::smatch m;
    if (std::regex_search(sql, m, insercion)) {
        if (m[2].matched) {
            std::string lista = m[2];
            std::string col;
            for (char c : lista + ",") {
                if (c == ',') {
                    columnas.push_back(minusculas(col));
                    col.clear();
                } else if (!std::isspace(static_cast<unsigned char>(c))) {
                    col += c;
                }
            }
        } else if (auto it = columnas_tabla().find(minusculas(m[1].str())); it != columnas_tabla().end()) {
            columnas = it->second;
        }
        inicio_valores = static_cast<std::size_t>(m.length(0));
    }

    std::string salida;
    int siguiente = 0;
    int profundidad = 0;
    std::size_t campo = 0;  // the value's place in its row of VALUES
    bool en_valores = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (i == inicio_valores) en_valores = true;
        if (c == '\'') {  // a literal goes as it is
            std::size_t fin = sql.find('\'', i + 1);
            while (fin != std::string::npos && fin + 1 < sql.size() && sql[fin + 1] == '\'')
                fin = sql.find('\'', fin + 2);
            if (fin == std::string::npos) fin = sql.size() - 1;
            salida.append(sql, i, fin - i + 1);
            i = fin;
            continue;
        }
        if (en_valores) {
            if (c == '(') {
                if (++profundidad == 1) campo = 0;
            } else if (c == ')') {
                --profundidad;
            } else if (c == ',' && profundidad == 1) {
                ++campo;
            }
            // VALUES (null, …): the engine gives the id.
            if (profundidad == 1 && campo == 0 && (c == 'n' || c == 'N') && i > 0 && !es_palabra(sql[i - 1]) &&
                minusculas(sql.substr(i, 4)) == "null" && (i + 4 >= sql.size() || !es_palabra(sql[i + 4])) &&
                !columnas.empty() && columnas[0] == "id") {
                salida += "DEFAULT";
                i += 3;
                continue;
            }
        }
        if (c != '?') {
            salida += c;
            continue;
        }
        int numero = 0;
        std::size_t j = i + 1;
        while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])))
            numero = numero * 10 + (sql[j++] - '0');
        if (j == i + 1) numero = siguiente + 1;
        siguiente = std::max(siguiente, numero);

        // The affinity: the column compared with, the INSERT's column, or none.
        Afinidad a = Afinidad::Ninguna;
        std::size_t antes = i;
        while (antes > 0 && std::isspace(static_cast<unsigned char>(sql[antes - 1]))) --antes;
        std::size_t op = antes;
        while (op > 0 && std::strchr("=<>!", sql[op - 1])) --op;
        const std::string previa = minusculas(palabra_antes(sql, antes));
        const bool como = op == antes && previa == "like";
        std::string columna_como;
        if (op < antes) {
            a = afinidad_columna(palabra_antes(sql, op));
        } else if (como) {
            const std::size_t inicio = inicio_columna_de_like(sql, antes);
            std::size_t fin = inicio;
            while (fin < sql.size() && es_palabra(sql[fin])) ++fin;
            columna_como = sql.substr(inicio, fin - inicio);
            a = afinidad_columna(columna_como);
            // `salida` ends with "<column> LIKE " as written: it is written anew.
            salida.resize(salida.size() - (i - inicio));
        } else if (en_valores && profundidad == 1 && !columnas.empty()) {
            a = afinidad_columna(columnas[campo % columnas.size()]);
        }
        if (static_cast<int>(t.parametros.size()) < numero) t.parametros.resize(numero, Afinidad::Ninguna);
        if (t.parametros[numero - 1] == Afinidad::Ninguna) t.parametros[numero - 1] = a;
        const std::string marca = "$" + std::to_string(numero);
        if (como) {
            // SQLite's LIKE: A-Z folded, no escape character.
            salida += "translate(" + columna_como + ", " + MAYUSCULAS + ", " + MINUSCULAS + ") LIKE translate(" +
                      marca + "::text, " + MAYUSCULAS + ", " + MINUSCULAS + ") ESCAPE ''";
        } else {
            salida += marca;
            if (a == Afinidad::Clave || (a == Afinidad::Ninguna && (previa == "limit" || previa == "offset")))
                salida += "::bigint";
        }
        i = j - 1;
    }
    t.sql = std::move(salida);
    return t;
}

// A script of statements separated by ";" (none of the store's has one inside a literal).
std::vector<std::string> partes(std::string_view sql) {
    std::vector<std::string> p;
    std::size_t ini = 0;
    while (ini <= sql.size()) {
        std::size_t fin = sql.find(';', ini);
        if (fin == std::string_view::npos) fin = sql.size();
        std::string_view s = sql.substr(ini, fin - ini);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        if (!s.empty()) p.emplace_back(s);
        ini = fin + 1;
    }
    return p;
}

struct TraduccionGuardada {
    Traduccion traduccion;
    bool esquema = false;
};

TraduccionGuardada traducir_texto(const std::string& sql) {
    for (const Distinta& d : DISTINTAS)
        if (sql == d.sqlite) {
            if (d.esquema) return {{d.servidor, {}}, true};
            return {traducir_sentencia(d.servidor), false};
        }
    // A script: each statement on its own; SQLite's settings mean nothing here.
    if (sql.find(';') != std::string::npos) {
        TraduccionGuardada g;
        for (const std::string& p : partes(sql)) {
            const TraduccionGuardada una = traducir_texto(p);
            if (una.traduccion.sql.empty()) continue;
            if (!g.traduccion.sql.empty()) g.traduccion.sql += "; ";
            g.traduccion.sql += una.traduccion.sql;
        }
        return g;
    }
    if (minusculas(sql.substr(0, 6)) == "pragma") return {};
    return {traducir_sentencia(sql), false};
}

const TraduccionGuardada& traduccion_guardada(const char* sql) {
    static std::mutex m;
    static std::unordered_map<std::string, TraduccionGuardada> guardadas;
    std::lock_guard<std::mutex> cerrojo(m);
    auto it = guardadas.find(sql);
    if (it == guardadas.end()) it = guardadas.emplace(sql, traducir_texto(sql)).first;
    return it->second;  // nodes of an unordered_map stay where they are
}

// ---- Values as stored -----------------------------------------------------

std::string_view sin_blancos(std::string_view t) {
    auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!t.empty() && blanco(t.front())) t.remove_prefix(1);
    while (!t.empty() && blanco(t.back())) t.remove_suffix(1);
    return t;
}

// An integer literal (sign, digits, spaces around) that fits in 64 bits.
std::optional<std::int64_t> leer_entero(std::string_view t) {
    t = sin_blancos(t);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return std::nullopt;
    std::int64_t x = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    if (ec != std::errc() || fin != t.data() + t.size()) return std::nullopt;
    return x;
}

// A real that is a whole number within 64 bits, as SQLite turns it into an integer.
std::optional<std::int64_t> entero_exacto(double x) {
    constexpr double LIMITE = 9223372036854775808.0;  // 2^63
    if (!(x >= -LIMITE && x < LIMITE) || x != std::floor(x)) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

// How a real is kept in a text column that holds numbers: the shortest text
// that reads back the same, with a point or an exponent so that it never
// reads as an integer; an infinity as a literal too large for a double,
// which is how SQLite reads such a text.
std::string real_guardado(double x) {
    if (std::isinf(x)) return x > 0 ? "1e999" : "-1e999";
    return texto_real(x);
}

}  // namespace

const Traduccion& traducir(const char* sql) { return traduccion_guardada(sql).traduccion; }

Afinidad afinidad_columna(std::string_view nombre) {
    const std::string n = minusculas(nombre);
    if (n == "id" || n == "seq") return Afinidad::Clave;
    if (n == "id_familia" || n == "id_articulo") return Afinidad::Entero;
    if (n == "stock" || n == "pvp" || n == "cantidad" || n == "entrada" || n == "salida" || n == "precio")
        return Afinidad::Real;
    if (n == "nombre" || n == "unidades" || n == "alta" || n == "baja" || n == "fecha" || n == "name" || n == "tabla")
        return Afinidad::Texto;
    return Afinidad::Ninguna;
}

std::string texto_sqlite(double x) {
    if (std::isnan(x)) return "";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    std::string t = buf;
    const std::size_t e = t.find('e');
    if (e != std::string::npos) {
        if (t.find('.') == std::string::npos) t.insert(e, ".0");
    } else if (t.find('.') == std::string::npos) {
        t += ".0";
    }
    if (t == "-0.0") t = "0.0";
    return t;
}

Parametro parametro(const Value& v, Afinidad a) {
    if (es_nulo(v)) return {};
    const auto* entero = std::get_if<std::int64_t>(&v);
    const auto* real = std::get_if<double>(&v);
    const auto* texto = std::get_if<std::string>(&v);
    if (real && std::isnan(*real)) return {};  // SQLite stores NaN as NULL
    switch (a) {
        case Afinidad::Clave: {
            std::optional<std::int64_t> id;
            if (entero) id = *entero;
            if (real) id = entero_exacto(*real);
            if (texto) {
                id = leer_entero(*texto);
                if (!id) {
                    if (std::optional<double> x = leer_cifras(*texto)) id = entero_exacto(*x);
                }
            }
            // An id that is no whole number matches no row.
            if (!id) return {};
            return {std::to_string(*id), true};
        }
        case Afinidad::Entero:
            if (entero) return {std::to_string(*entero)};
            if (real) {
                if (std::optional<std::int64_t> i = entero_exacto(*real)) return {std::to_string(*i)};
                return {real_guardado(*real)};
            }
            if (std::optional<std::int64_t> i = leer_entero(*texto)) return {std::to_string(*i)};
            if (std::optional<double> x = leer_cifras(*texto)) {
                if (std::optional<std::int64_t> i = entero_exacto(*x)) return {std::to_string(*i)};
                return {real_guardado(*x)};
            }
            return {*texto};
        case Afinidad::Real:
            if (entero) return {real_guardado(static_cast<double>(*entero))};
            if (real) return {real_guardado(*real)};
            if (std::optional<double> x = leer_cifras(*texto)) return {real_guardado(*x)};
            return {*texto};
        case Afinidad::Texto:
            if (entero) return {std::to_string(*entero)};
            if (real) return {texto_sqlite(*real)};
            return {*texto};
        case Afinidad::Ninguna:
            break;
    }
    if (entero) return {std::to_string(*entero), true};
    if (real) return {real_guardado(*real), false, true};
    return {*texto};
}

Statement::Celda celda_de_texto(std::string_view t, Afinidad a) {
    if (a == Afinidad::Entero) {
        if (t.find_first_of(".eE") == std::string_view::npos) {
            if (std::optional<std::int64_t> i = leer_entero(t)) return {Tipo::Entero, *i, 0, {}};
        }
    }
    if (a == Afinidad::Entero || a == Afinidad::Real) {
        if (std::optional<double> x = leer_cifras(t)) return {Tipo::Real, 0, *x, {}};
    }
    return {Tipo::Texto, 0, 0, t};
}

// ---- Connections ----------------------------------------------------------

namespace {

// How a result column is read.
enum Lectura : std::uint8_t { L_TEXTO, L_ENTERO, L_REAL, L_BOOL, L_MIXTO_ENTERO, L_MIXTO_REAL };

// Lock retries and the checks of a statement that takes long are this far apart.
constexpr int PAUSA_MS = 20;
// A statement still running after this long may be waiting for a lock: the
// second connection asks the server what it waits for.
constexpr auto MIRAR_BLOQUEO = std::chrono::milliseconds(100);

std::mutex& mutex_contrasenas() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& contrasenas() {
    static std::map<std::string, std::string> c;
    return c;
}
std::function<std::optional<std::string>(const std::string&)>& pedir_contrasena() {
    static std::function<std::optional<std::string>(const std::string&)> p;
    return p;
}

void sin_avisos(void*, const char*) {}

std::string sin_servidor(const std::string& motivo) { return TEXTO_SIN_SERVIDOR + motivo; }

// A connection to `uri` with the program's settings: TLS when the server
// offers it (unless the URI or PGSSLMODE asks otherwise), a dead link
// noticed within about 6 s, and the password kept for the run when one was
// asked for. Null and the reason when it fails.
PGconn* conectar(const std::string& uri, std::string& motivo) {
    for (int intento = 0; intento < 2; ++intento) {
        std::vector<const char*> claves = {"connect_timeout",     "keepalives",       "keepalives_idle",
                                           "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                                           "application_name",    "client_encoding"};
        std::vector<const char*> valores = {"5", "1", "2", "1", "2", "5000", "tarvello", "UTF8"};
        if (!std::getenv("PGSSLMODE")) {
            claves.push_back("sslmode");
            valores.push_back("prefer");
        }
        claves.push_back("dbname");
        valores.push_back(uri.c_str());
        std::string contrasena;
        {
            std::lock_guard<std::mutex> cerrojo(mutex_contrasenas());
            if (auto it = contrasenas().find(uri); it != contrasenas().end()) contrasena = it->second;
        }
        if (!contrasena.empty()) {
            claves.push_back("password");
            valores.push_back(contrasena.c_str());
        }
        claves.push_back(nullptr);
        valores.push_back(nullptr);
        PGconn* pg = PQconnectdbParams(claves.data(), valores.data(), 1);
        if (pg && PQstatus(pg) == CONNECTION_OK) {
            PQsetNoticeProcessor(pg, sin_avisos, nullptr);
            return pg;
        }
        motivo = pg ? PQerrorMessage(pg) : "";
        const bool pide = pg && PQconnectionNeedsPassword(pg);
        const bool rechazada = pg && !contrasena.empty() && PQconnectionUsedPassword(pg);
        PQfinish(pg);
        // A password refused is not kept: the next connection asks again.
        if (rechazada) {
            std::lock_guard<std::mutex> cerrojo(mutex_contrasenas());
            contrasenas().erase(uri);
        }
        if (!pide || intento > 0 || !pedir_contrasena()) break;
        std::optional<std::string> dada = pedir_contrasena()(uri);
        if (!dada) break;
        std::lock_guard<std::mutex> cerrojo(mutex_contrasenas());
        contrasenas()[uri] = *dada;
    }
    return nullptr;
}

}  // namespace

// The thread's connection, kept for the run: connecting costs a round trip
// and the TLS handshake, and each action would pay them again.
struct Hilo {
    PGconn* pg = nullptr;
    long proceso = 0;  // that made the connection
    std::string uri;
    long espera_ms = -1;  // the lock_timeout set, -1 when not known
    bool esquema = false;
    Consulta* leyendo = nullptr;
    PGconn* vigia = nullptr;  // asks what `pg` waits for
    bool vigia_fallida = false;

    ~Hilo() { cerrar(); }
    void cerrar() {
        if (pg) PQfinish(pg);
        if (vigia) PQfinish(vigia);
        pg = vigia = nullptr;
        espera_ms = -1;
        esquema = false;
        leyendo = nullptr;
        vigia_fallida = false;
    }
};

namespace {
Hilo& hilo_actual() {
    thread_local Hilo h;
    return h;
}
}  // namespace

Sesion::Sesion(const std::string& uri) : hilo_(&hilo_actual()) {
    if (hilo_->pg && hilo_->proceso != plataforma::proceso()) {
        // A child of fork shares the parent's socket: ending the connection
        // would end the parent's, so the child leaves it and makes its own.
        hilo_->pg = hilo_->vigia = nullptr;
        hilo_->cerrar();
    }
    if (hilo_->pg && hilo_->uri == uri && !hilo_->leyendo) {
        // An idle connection that has something to read may have been ended
        // by the server (a restart, a stop): its last words, then the end,
        // read here, give a new connection rather than a failed action.
        for (int lecturas = 0; lecturas < 4 && PQstatus(hilo_->pg) == CONNECTION_OK; ++lecturas) {
            if (plataforma::esperar_lectura(PQsocket(hilo_->pg), 0) <= 0 || !PQconsumeInput(hilo_->pg)) break;
        }
    }
    if (hilo_->pg && (hilo_->uri != uri || PQstatus(hilo_->pg) != CONNECTION_OK)) hilo_->cerrar();
    if (hilo_->pg) return;
    std::string motivo;
    hilo_->pg = conectar(uri, motivo);
    if (!hilo_->pg) throw Error(sin_servidor(motivo_conexion(motivo)));
    hilo_->uri = uri;
    hilo_->proceso = plataforma::proceso();
}

Sesion::~Sesion() {
    if (esperando_) avisar_espera(false);
}

pg_conn* Sesion::libre(bool interrumpible) {
    if (interrumpible) comprobar_interrupcion();
    if (!hilo_->pg) throw Error(sin_servidor(motivo_conexion("")));
    if (hilo_->leyendo) hilo_->leyendo->guardar_resto();
    poner_espera();
    return hilo_->pg;
}

void Sesion::empezar_a_leer(Consulta* c) { hilo_->leyendo = c; }
void Sesion::dejar_de_leer(Consulta* c) {
    if (hilo_->leyendo == c) hilo_->leyendo = nullptr;
}

void Sesion::poner_espera() {
    const long deseada = agotada_ ? 1 : static_cast<long>(limite_de_espera().count());
    if (hilo_->espera_ms == deseada || PQtransactionStatus(hilo_->pg) == PQTRANS_INERROR) return;
    const std::string sql = "SET lock_timeout = " + std::to_string(std::max(deseada, 1L));
    PGresult* r = PQexec(hilo_->pg, sql.c_str());
    const bool bien = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!bien) throw error(nullptr);
    // Set inside a transaction, the value goes back with a rollback.
    hilo_->espera_ms = PQtransactionStatus(hilo_->pg) == PQTRANS_IDLE ? deseada : -1;
}

bool Sesion::esperando_bloqueo() {
    if (!hilo_->vigia && !hilo_->vigia_fallida) {
        std::string motivo;
        hilo_->vigia = conectar(hilo_->uri, motivo);
        hilo_->vigia_fallida = hilo_->vigia == nullptr;
    }
    if (!hilo_->vigia) return false;
    const std::string pid = std::to_string(PQbackendPID(hilo_->pg));
    const char* valores[] = {pid.c_str()};
    PGresult* r =
        PQexecParams(hilo_->vigia, "SELECT wait_event_type = 'Lock' FROM pg_stat_activity WHERE pid = $1::int", 1,
                     nullptr, valores, nullptr, nullptr, 0);
    const bool espera =
        PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        PQfinish(hilo_->vigia);
        hilo_->vigia = nullptr;
    }
    PQclear(r);
    return espera;
}

pg_result* Sesion::siguiente_resultado() {
    PGconn* pg = hilo_->pg;
    if (!pg) return nullptr;
    const auto inicio = std::chrono::steady_clock::now();
    auto mirar = inicio + MIRAR_BLOQUEO;
    bool cancelada = false;
    while (PQisBusy(pg)) {
        plataforma::esperar_lectura(PQsocket(pg), PAUSA_MS);
        if (!cancelada && interrupcion_pedida()) {
            // Cancelar stops the server's work too; the statement then fails.
            if (PGcancel* c = PQgetCancel(pg)) {
                char motivo[256];
                PQcancel(c, motivo, sizeof motivo);
                PQfreeCancel(c);
            }
            cancelada = true;
        }
        const auto ahora = std::chrono::steady_clock::now();
        if (ahora >= mirar && aviso_pedido()) {
            if (esperando_bloqueo()) {
                esperando_ = true;
                avisar_espera(true);
            }
            mirar = ahora + MIRAR_BLOQUEO;
        }
        if (!PQconsumeInput(pg)) break;
    }
    PGresult* r = PQgetResult(pg);
    if (esperando_) {
        esperando_ = false;
        avisar_espera(false);
    }
    return r;
}

Error Sesion::error(const pg_result* r) {
    PGconn* pg = hilo_->pg;
    if (!pg || PQstatus(pg) == CONNECTION_BAD) {
        const std::string mensaje = pg ? PQerrorMessage(pg) : "";
        hilo_->cerrar();
        return Error(sin_servidor(motivo_conexion(mensaje)));
    }
    const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!estado) {
        // Nothing came back from a connection that still looks good: the link broke.
        std::string mensaje = PQerrorMessage(pg);
        hilo_->cerrar();
        return Error(sin_servidor(motivo_conexion(mensaje)));
    }
    const std::string sqlstate = estado;
    auto campo = [&](int c) {
        const char* v = PQresultErrorField(r, c);
        return std::string(v ? v : "");
    };
    if (sqlstate == "55P03") agotada_ = true;
    Causa causa = causa_servidor(sqlstate, campo(PG_DIAG_CONSTRAINT_NAME));
    if (sqlstate == "57014" && interrupcion_pedida()) causa = Causa::Interrumpida;
    return Error(motivo_servidor(sqlstate, campo(PG_DIAG_MESSAGE_PRIMARY), campo(PG_DIAG_TABLE_NAME),
                                 campo(PG_DIAG_COLUMN_NAME), campo(PG_DIAG_CONSTRAINT_NAME)),
                 causa);
}

void Sesion::fallar() const {
    PGconn* pg = hilo_->pg;
    throw Error(sin_servidor(motivo_conexion(pg ? PQerrorMessage(pg) : "")));
}

void Sesion::exec(const char* sql) {
    const TraduccionGuardada& t = traduccion_guardada(sql);
    if (t.traduccion.sql.empty()) return;
    if (t.esquema && hilo_->esquema) return;
    // Beginning and ending a transaction are never stopped, as in SQLite.
    const std::string_view inicio = std::string_view(t.traduccion.sql).substr(0, 6);
    PGconn* pg = libre(inicio != "BEGIN" && inicio != "COMMIT" && inicio != "ROLLBA");
    if (!PQsendQuery(pg, t.traduccion.sql.c_str())) throw error(nullptr);
    std::optional<Error> fallo;
    bool alguno = false;
    while (PGresult* r = siguiente_resultado()) {
        alguno = true;
        const ExecStatusType s = PQresultStatus(r);
        if (!fallo && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fallo = error(r);
        PQclear(r);
        if (!hilo_->pg) break;
    }
    if (!alguno && !fallo) fallo = error(nullptr);
    if (fallo) throw *fallo;
    if (t.esquema) hilo_->esquema = true;
}

void Sesion::deshacer() noexcept {
    PGconn* pg = hilo_->pg;
    if (!pg || PQstatus(pg) != CONNECTION_OK) return;
    try {
        if (hilo_->leyendo) hilo_->leyendo->guardar_resto();
    } catch (...) {
    }
    if (PQtransactionStatus(pg) == PQTRANS_IDLE) return;
    PQclear(PQexec(pg, "ROLLBACK"));
    hilo_->espera_ms = -1;
}

// ---- Statements -----------------------------------------------------------

Consulta::Consulta(Sesion& sesion, const char* sql)
    : sesion_(sesion), traduccion_(traducir(sql)), valores_(traduccion_.parametros.size()) {}

Consulta::~Consulta() {
    try {
        terminar();
    } catch (...) {
    }
    if (fila_) PQclear(fila_);
    for (PGresult* r : guardadas_) PQclear(r);
}

void Consulta::bind(int index, const Value& v) {
    if (index < 1 || index > parametros()) throw Error("no hay parámetro " + std::to_string(index));
    valores_[index - 1] = v;
}

void Consulta::terminar() {
    if (estado_ != Estado::Leyendo) return;
    estado_ = Estado::Terminada;
    sesion_.dejar_de_leer(this);
    while (PGresult* r = sesion_.siguiente_resultado()) PQclear(r);
}

bool Consulta::tomar(pg_result* r) {
    if (fila_) {
        PQclear(fila_);
        fila_ = nullptr;
    }
    const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (s == PGRES_SINGLE_TUPLE) {
        fila_ = r;
        if (columnas_.empty()) {
            const int n = PQnfields(r);
            columnas_.resize(n);
            for (int c = 0; c < n; ++c) {
                const Oid tipo = PQftype(r, c);
                std::uint8_t l = L_TEXTO;
                if (tipo == OID_INT8 || tipo == OID_INT4 || tipo == OID_INT2 || tipo == OID_OID)
                    l = L_ENTERO;
                else if (tipo == OID_FLOAT8 || tipo == OID_FLOAT4 || tipo == OID_NUMERIC)
                    l = L_REAL;
                else if (tipo == OID_BOOL)
                    l = L_BOOL;
                else if (tipo == OID_TEXT && PQftable(r, c) != InvalidOid) {
                    // A column of a table keeps its numbers as text.
                    const Afinidad a = afinidad_columna(PQfname(r, c));
                    if (a == Afinidad::Entero) l = L_MIXTO_ENTERO;
                    if (a == Afinidad::Real) l = L_MIXTO_REAL;
                }
                columnas_[c] = l;
            }
            textos_.resize(n);
        }
        return true;
    }
    // A statement that has nothing to do on a server (a PRAGMA) gives no row.
    if (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK || s == PGRES_EMPTY_QUERY) {
        PQclear(r);
        terminar();
        return false;
    }
    Error e = sesion_.error(r);
    PQclear(r);
    try {
        terminar();
    } catch (...) {
    }
    estado_ = Estado::Terminada;
    throw e;
}

void Sesion::comprobar_interrupcion() const {
    if (interrupcion_pedida()) throw Error("la operación se ha interrumpido", Causa::Interrumpida);
}

bool Consulta::step() {
    if (estado_ == Estado::Leyendo && interrupcion_pedida()) {
        // Rows already on their way would still come: the statement stops here.
        terminar();
        sesion_.comprobar_interrupcion();
    }
    switch (estado_) {
        case Estado::Terminada:
            return false;
        case Estado::Guardada:
            if (fila_) {
                PQclear(fila_);
                fila_ = nullptr;
            }
            if (!guardadas_.empty()) {
                fila_ = guardadas_.front();
                guardadas_.pop_front();
                return true;
            }
            estado_ = Estado::Terminada;
            if (error_guardado_) throw *error_guardado_;
            return false;
        case Estado::Nueva: {
            PGconn* pg = sesion_.libre();
            const int n = parametros();
            std::vector<Parametro> p(n);
            std::vector<const char*> textos(n);
            std::vector<Oid> tipos(n);
            for (int i = 0; i < n; ++i) {
                p[i] = parametro(valores_[i], traduccion_.parametros[i]);
                textos[i] = p[i].texto ? p[i].texto->c_str() : nullptr;
                tipos[i] = p[i].entero ? OID_INT8 : p[i].real ? OID_FLOAT8 : p[i].texto ? OID_TEXT : 0;
            }
            if (!PQsendQueryParams(pg, traduccion_.sql.c_str(), n, tipos.data(), textos.data(), nullptr, nullptr, 0))
                throw sesion_.error(nullptr);
            PQsetSingleRowMode(pg);
            estado_ = Estado::Leyendo;
            sesion_.empezar_a_leer(this);
            [[fallthrough]];
        }
        case Estado::Leyendo:
            break;
    }
    return tomar(sesion_.siguiente_resultado());
}

void Consulta::guardar_resto() {
    if (estado_ != Estado::Leyendo) return;
    sesion_.dejar_de_leer(this);
    estado_ = Estado::Guardada;
    while (PGresult* r = sesion_.siguiente_resultado()) {
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_SINGLE_TUPLE) {
            guardadas_.push_back(r);
            continue;
        }
        if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK && s != PGRES_EMPTY_QUERY && !error_guardado_)
            error_guardado_ = sesion_.error(r);
        PQclear(r);
    }
}

void Consulta::reset() {
    terminar();
    if (fila_) PQclear(fila_);
    fila_ = nullptr;
    for (PGresult* r : guardadas_) PQclear(r);
    guardadas_.clear();
    error_guardado_.reset();
    std::fill(valores_.begin(), valores_.end(), Value{});
    estado_ = Estado::Nueva;
}

int Consulta::columns() const { return fila_ ? PQnfields(fila_) : static_cast<int>(columnas_.size()); }

Statement::Celda Consulta::celda(int col) const {
    if (!fila_ || col < 0 || col >= PQnfields(fila_) || PQgetisnull(fila_, 0, col)) return {Tipo::Nulo, 0, 0, {}};
    const std::string_view t(PQgetvalue(fila_, 0, col), static_cast<std::size_t>(PQgetlength(fila_, 0, col)));
    switch (columnas_[col]) {
        case L_ENTERO: {
            std::int64_t x = 0;
            std::from_chars(t.data(), t.data() + t.size(), x);
            return {Tipo::Entero, x, 0, {}};
        }
        case L_BOOL:
            return {Tipo::Entero, t == "t" ? 1 : 0, 0, {}};
        case L_REAL: {
            if (t == "Infinity" || t == "-Infinity") return {Tipo::Real, 0, t[0] == '-' ? -HUGE_VAL : HUGE_VAL, {}};
            return {Tipo::Real, 0, std::strtod(std::string(t).c_str(), nullptr), {}};
        }
        case L_MIXTO_ENTERO:
            return celda_de_texto(t, Afinidad::Entero);
        case L_MIXTO_REAL:
            return celda_de_texto(t, Afinidad::Real);
        default:
            return {Tipo::Texto, 0, 0, t};
    }
}

std::int64_t Consulta::integer(int col) const {
    const Statement::Celda c = celda(col);
    switch (c.tipo) {
        case Tipo::Entero:
            return c.entero;
        case Tipo::Real:
            return entero_exacto(std::trunc(c.real))
                .value_or(c.real < 0 ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max());
        case Tipo::Texto:
            return std::strtoll(std::string(c.texto).c_str(), nullptr, 10);
        case Tipo::Nulo:
            break;
    }
    return 0;
}

double Consulta::real(int col) const {
    const Statement::Celda c = celda(col);
    switch (c.tipo) {
        case Tipo::Entero:
            return static_cast<double>(c.entero);
        case Tipo::Real:
            return c.real;
        case Tipo::Texto:
            return std::strtod(std::string(c.texto).c_str(), nullptr);
        case Tipo::Nulo:
            break;
    }
    return 0;
}

std::string_view Consulta::text(int col) const {
    const Statement::Celda c = celda(col);
    switch (c.tipo) {
        case Tipo::Texto:
            return c.texto;
        case Tipo::Entero:
            return textos_[col] = std::to_string(c.entero);
        case Tipo::Real:
            return textos_[col] = texto_sqlite(c.real);
        case Tipo::Nulo:
            break;
    }
    return {};
}

}  // namespace store::servidor

namespace store {

Resultado<Destino> Destino::de_texto(std::string_view texto) {
    if (texto.empty()) return Fallo{"falta la base de datos"};
    if (!texto.starts_with("postgresql://") && !texto.starts_with("postgres://"))
        return Destino{Motor::Archivo, std::string(texto)};
    const std::string uri(texto);
    char* error = nullptr;
    PQconninfoOption* opciones = PQconninfoParse(uri.c_str(), &error);
    if (!opciones) {
        std::string motivo = error ? error : "";
        PQfreemem(error);
        return Fallo{"la dirección del servidor no es válida: " + motivo_conexion(motivo)};
    }
    bool con_contrasena = false;
    for (PQconninfoOption* o = opciones; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) con_contrasena = true;
    PQconninfoFree(opciones);
    if (con_contrasena)
        return Fallo{
            "la dirección del servidor no debe llevar la contraseña: póngala en ~/.pgpass, o el "
            "programa la pedirá"};
    return Destino{Motor::Servidor, uri};
}

namespace {

// The text with every byte but letters, digits, -._~ and those of `tambien`
// percent-encoded, as a part of a URI.
std::string codificado(std::string_view texto, std::string_view tambien = {}) {
    std::string salida;
    for (const char c : texto) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || std::string_view("-._~").find(c) != std::string_view::npos ||
            tambien.find(c) != std::string_view::npos) {
            salida += c;
            continue;
        }
        char byte[4];
        std::snprintf(byte, sizeof byte, "%%%02X", u);
        salida += byte;
    }
    return salida;
}

bool exige_cifrado(std::string_view sslmode) {
    return sslmode == "require" || sslmode == "verify-ca" || sslmode == "verify-full";
}

}  // namespace

Resultado<Destino> Destino::de_servidor(const DatosServidor& datos) {
    if (!datos.puerto.empty()) {
        int puerto = 0;
        const auto [fin, ec] = std::from_chars(datos.puerto.data(), datos.puerto.data() + datos.puerto.size(), puerto);
        if (ec != std::errc() || fin != datos.puerto.data() + datos.puerto.size() || puerto < 1 || puerto > 65535)
            return Fallo{"el puerto debe ser un número entre 1 y 65535"};
    }
    std::vector<std::pair<std::string, std::string>> ajustes;
    std::string uri = "postgresql://";
    if (!datos.usuario.empty()) uri += codificado(datos.usuario) + "@";
    if (datos.equipo.starts_with('/')) {
        // A socket's folder has no place in the authority part.
        ajustes.emplace_back("host", datos.equipo);
        if (!datos.puerto.empty()) ajustes.emplace_back("port", datos.puerto);
    } else {
        // An IPv6 address goes in brackets.
        uri += datos.equipo.find(':') != std::string::npos ? "[" + datos.equipo + "]" : codificado(datos.equipo);
        if (!datos.puerto.empty()) uri += ":" + datos.puerto;
    }
    uri += "/" + codificado(datos.base);
    bool con_modo = false;
    for (const auto& [clave, valor] : datos.otras) {
        if (clave == "sslmode" && !(datos.cifrada && exige_cifrado(valor))) continue;
        con_modo = con_modo || clave == "sslmode";
        ajustes.emplace_back(clave, valor);
    }
    if (datos.cifrada && !con_modo) ajustes.emplace_back("sslmode", "require");
    for (std::size_t i = 0; i < ajustes.size(); ++i)
        uri += (i == 0 ? "?" : "&") + codificado(ajustes[i].first) + "=" + codificado(ajustes[i].second, "/");
    return de_texto(uri);
}

std::optional<DatosServidor> Destino::datos_servidor() const {
    if (!es_servidor()) return std::nullopt;
    PQconninfoOption* opciones = PQconninfoParse(texto.c_str(), nullptr);
    if (!opciones) return std::nullopt;
    DatosServidor datos;
    const std::map<std::string, std::string*> campos = {
        {"host", &datos.equipo}, {"port", &datos.puerto}, {"dbname", &datos.base}, {"user", &datos.usuario}};
    for (PQconninfoOption* o = opciones; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string clave = o->keyword;
        if (auto campo = campos.find(clave); campo != campos.end()) {
            *campo->second = o->val;
            continue;
        }
        if (clave == "sslmode") {
            datos.cifrada = exige_cifrado(o->val);
            // require is the box; a stricter mode is kept as it was.
            if (std::string_view(o->val) == "require" || !datos.cifrada) continue;
        }
        datos.otras.emplace_back(clave, o->val);
    }
    PQconninfoFree(opciones);
    return datos;
}

void fijar_pedir_contrasena(std::function<std::optional<std::string>(const std::string& uri)> pedir) {
    servidor::pedir_contrasena() = std::move(pedir);
}

}  // namespace store
