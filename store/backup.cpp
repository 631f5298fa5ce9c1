#include "store/backup.h"

#include "store/motivos.h"
#include "store/safe_save.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

namespace store {

namespace {

namespace fs = std::filesystem;

// The tables of the program; a copy is worth taking when one of them, or any
// table the program does not know, holds a row. sqlite_sequence only numbers.
constexpr const char* SQL_TABLAS =
    "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
// Every row of each table, ids kept, in the order the file keeps them.
constexpr std::pair<const char*, const char*> SQL_COPIA[] = {
    {"SELECT * FROM Familia ORDER BY id", "INSERT INTO Familia (id, Nombre) VALUES (?, ?)"},
    {"SELECT * FROM Articulos ORDER BY id",
     "INSERT INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta, Baja) VALUES (?, ?, ?, ?, ?, ?, ?, "
     "?)"},
    {"SELECT * FROM EntSal ORDER BY id",
     "INSERT INTO EntSal (id, id_articulo, Cantidad, Entrada, Salida, Precio, Fecha) VALUES (?, ?, ?, ?, ?, ?, ?)"},
};
struct TablaPropia {
    const char* nombre;
    const char* sql_hay_filas;
};
constexpr TablaPropia TABLAS_PROPIAS[] = {
    {"Articulos", "SELECT EXISTS (SELECT 1 FROM Articulos)"},
    {"Familia", "SELECT EXISTS (SELECT 1 FROM Familia)"},
    {"EntSal", "SELECT EXISTS (SELECT 1 FROM EntSal)"},
};

// Why a copy was not made, in Spanish; thrown inside this file only.
struct FalloCopia {
    Fallo fallo;
};

void exigir(Resultado<void> hecho) {
    if (!hecho) throw FalloCopia{hecho.fallo()};
}

// The run's database as the user knows it.
std::string nombre_bd() {
    const Destino d = destino();
    return d.es_servidor() ? "la base de datos del servidor" : d.texto;
}

// A failure of the engine in the user's words.
Fallo fallo_motor(const Error& e) {
    const std::string bd = nombre_bd();
    switch (e.causa()) {
        case Causa::Bloqueada:
            return {bd + " está bloqueada por otro programa; se ha esperado " +
                        std::to_string(limite_de_espera().count() / 1000) + " s",
                    e.causa()};
        case Causa::NoEsBaseDeDatos:
            return {bd + " no es una base de datos", e.causa()};
        case Causa::Danada:
            return {bd + " está dañada", e.causa()};
        default:
            if (destino().es_servidor()) return {e.mensaje(), e.causa()};
            return {"error de SQLite: " + e.mensaje(), e.causa()};
    }
}

// Every row's first column as text.
std::vector<std::string> textos(Database& db, const char* sql) {
    std::vector<std::string> filas;
    recorrer(db, sql, {}, [&](const Statement& st) { filas.emplace_back(st.text(0)); });
    return filas;
}

bool hay_filas(Database& db, const char* sql) {
    Statement st(db, sql);
    return st.step() && st.integer(0) != 0;
}

// The bytes of the file copied at a time: memory stays the same whatever the
// database's size.
constexpr std::size_t TAM_TROZO = 1 << 20;

// stockdb.db held in one read transaction from the first read on, so what is
// looked at and what is copied are the same state; other programs may still
// read, and their writes wait (at most their own 5 s) until it is released.
class Origen {
public:
    // A copy never creates stockdb.db.
    Origen() : db_(ARCHIVO_BD, Database::Apertura::Existente) {
        // On a server: one snapshot of every table for the whole copy.
        db_.exec("BEGIN DEFERRED");
        // The first read takes the lock, waiting up to 5 s for a writer, and
        // rolls back what a writer that died left half done.
        tablas_ = textos(db_, SQL_TABLAS);
        wal_ = !db_.es_servidor() && textos(db_, "PRAGMA journal_mode") == std::vector<std::string>{"wal"};
    }
    ~Origen() { soltar(); }
    Origen(const Origen&) = delete;
    Origen& operator=(const Origen&) = delete;

    bool tiene_filas() {
        for (const std::string& tabla : tablas_) {
            auto propia = std::find_if(std::begin(TABLAS_PROPIAS), std::end(TABLAS_PROPIAS),
                                       [&](const TablaPropia& t) { return tabla == t.nombre; });
            if (propia == std::end(TABLAS_PROPIAS) || hay_filas(db_, propia->sql_hay_filas)) return true;
        }
        return false;
    }

    // Writes the whole database to `copia`, while the read lock holds.
    void volcar(GuardadoSeguro& copia) {
        if (db_.es_servidor())
            escribir_filas(copia);
        else if (wal_)
            respaldar(copia);
        else
            copiar_bytes(copia);
    }

    // Lets other programs write again; the copy's flush need not keep them waiting.
    void soltar() {
        if (db_.es_servidor())
            db_.deshacer();
        else if (!sqlite3_get_autocommit(db_.handle()))
            sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }

    Database& conexion() { return db_; }

private:
    // In rollback-journal mode a writer must take the exclusive lock before it
    // changes the file, and our read lock keeps it from that: the file's bytes
    // are the state read. They are read through SQLite's own handle of the
    // file: a descriptor of our own, once closed, would drop every lock this
    // process holds on it (POSIX locks are the process's).
    void copiar_bytes(GuardadoSeguro& copia) {
        sqlite3_file* archivo = nullptr;
        sqlite3_int64 tamanio = 0;
        if (sqlite3_file_control(db_.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &archivo) != SQLITE_OK ||
            archivo->pMethods->xFileSize(archivo, &tamanio) != SQLITE_OK)
            no_se_puede_leer();
        const std::unique_ptr<char[]> trozo(new char[TAM_TROZO]);
        for (sqlite3_int64 desde = 0; desde < tamanio;) {
            const int n = static_cast<int>(std::min<sqlite3_int64>(TAM_TROZO, tamanio - desde));
            if (archivo->pMethods->xRead(archivo, trozo.get(), n, desde) != SQLITE_OK) no_se_puede_leer();
            exigir(copia.escribir({trozo.get(), static_cast<std::size_t>(n)}));
            desde += n;
        }
    }

    // The engine keeps the system's reason to itself here.
    [[noreturn]] static void no_se_puede_leer() {
        throw FalloCopia{Fallo{no_se_puede("leer " + destino().texto, EIO)}};
    }

    // In WAL mode the file changes under a reader as the log is written back
    // into it; SQLite's backup reads the pages of the state this transaction sees.
    void respaldar(GuardadoSeguro& copia) {
        Database destino(copia.temporal(), Database::Apertura::Existente);
        // Nobody else opens the file before it is renamed, so it needs no journal.
        destino.exec("PRAGMA journal_mode = OFF");
        sqlite3_backup* respaldo = sqlite3_backup_init(destino.handle(), "main", db_.handle(), "main");
        if (!respaldo) destino.fallar();
        int rc = sqlite3_backup_step(respaldo, -1);
        const int fin = sqlite3_backup_finish(respaldo);
        if (rc == SQLITE_DONE) rc = fin;
        if (rc == SQLITE_OK) return;
        if ((rc & 0xff) == SQLITE_FULL) throw FalloCopia{copia.no_se_puede_escribir(ENOSPC)};
        if ((rc & 0xff) == SQLITE_IOERR && sqlite3_system_errno(destino.handle()) != 0)
            throw FalloCopia{copia.no_se_puede_escribir(sqlite3_system_errno(destino.handle()))};
        destino.fallar();
    }

    // A server's rows go into a new file with the program's tables.
    void escribir_filas(GuardadoSeguro& copia) {
        Database destino(copia.temporal(), Database::Apertura::Existente);
        destino.exec("PRAGMA journal_mode = OFF");
        Database::Transaction t(destino);
        crear_esquema(destino);
        copiar_filas(db_, destino);
        t.commit();
    }

    Database db_;
    std::vector<std::string> tablas_;
    bool wal_ = false;
};

// Copies of ours: stockdb-AAAAMMDD-HHMMSS.db, or -N.db with N from 2 for the
// second and later copy of one second.
const std::regex& patron_copias() {
    static const std::regex patron("^" + fs::path(ARCHIVO_BD).stem().string() +
                                   R"(-(\d{8}-\d{6})(?:-([2-9]|[1-9]\d{1,8}))?\.db$)");
    return patron;
}

std::string nombre_copia(const std::string& sello, int n) {
    return fs::path(ARCHIVO_BD).stem().string() + "-" + sello + (n > 1 ? "-" + std::to_string(n) : "") + ".db";
}

std::string sello_de(std::time_t momento) {
    std::tm tm{};
    localtime_r(&momento, &tm);
    char sello[32];
    std::strftime(sello, sizeof sello, "%Y%m%d-%H%M%S", &tm);
    return sello;
}

// Writes the state `origen` holds to `copia`, and lets the source go before
// the flush.
void escribir_copia(Origen& origen, GuardadoSeguro& copia) {
    exigir(copia.abrir());
    origen.volcar(copia);
    origen.soltar();
}

}  // namespace

void copiar_filas(Database& origen, Database& destino) {
    for (const auto& [leer, escribir] : SQL_COPIA) {
        Statement de(origen, leer);
        Statement a(destino, escribir);
        Row fila;
        while (de.step()) {
            de.leer_fila(fila);
            a.bind_all(fila);
            a.step();
            a.reset();
        }
    }
    // The counters as they were, also those above the largest id left.
    destino.exec("DELETE FROM sqlite_sequence");
    Statement de(origen, "SELECT name, seq FROM sqlite_sequence");
    Statement a(destino, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
    while (de.step()) {
        a.bind_all(de.row());
        a.step();
        a.reset();
    }
}

Resultado<void> copiar_a(const Destino& destino) {
    if (!destino.es_servidor()) return copiar_bd(destino.texto);
    if (store::destino().es_servidor()) return Fallo{"no se copia de un servidor a otro: copie antes a un archivo"};
    try {
        Origen origen;
        Database servidor(destino, Database::Apertura::Crear);
        crear_esquema(servidor);
        Database::Transaction t(servidor, Database::Transaction::Tipo::Inmediata);
        // A database with data is left as it is.
        for (const TablaPropia& tabla : TABLAS_PROPIAS)
            if (hay_filas(servidor, tabla.sql_hay_filas))
                return Fallo{"la base de datos del servidor ya tiene datos; no se ha copiado nada"};
        copiar_filas(origen.conexion(), servidor);
        t.commit();
        return {};
    } catch (const FalloCopia& f) {
        return f.fallo;
    } catch (const Error& e) {
        return Fallo::de(e);
    }
}

Resultado<void> copiar_bd(const fs::path& destino) {
    std::error_code ec;
    const Destino bd = store::destino();
    if (!bd.es_servidor() && !fs::exists(bd.texto, ec)) return Fallo{"no existe " + fs::absolute(bd.texto).string()};
    if (!bd.es_servidor() && fs::equivalent(destino, bd.texto, ec))
        return Fallo{destino.string() + " es la propia base de datos"};
    try {
        Origen origen;
        GuardadoSeguro copia(destino);
        escribir_copia(origen, copia);
        return copia.confirmar();
    } catch (const FalloCopia& f) {
        return f.fallo;
    } catch (const Error& e) {
        return fallo_motor(e);
    }
}

std::string nombre_de_copia(std::time_t momento) { return nombre_copia(sello_de(momento), 1); }

Resultado<std::optional<std::string>> copia_seguridad(std::time_t momento) {
    const std::optional<std::string> sin_copia;
    std::error_code ec;
    if (const Destino bd = destino(); !bd.es_servidor()) {
        auto tamanio = fs::file_size(bd.texto, ec);
        if (ec == std::errc::no_such_file_or_directory || (!ec && tamanio == 0)) return sin_copia;
    }
    try {
        const fs::path carpeta = CARPETA_COPIAS;
        Origen origen;
        if (!origen.tiene_filas()) return sin_copia;
        if (fs::create_directories(carpeta, ec); ec)
            return Fallo{no_se_puede("crear la carpeta " + carpeta.string(), ec.value())};
        GuardadoSeguro copia(carpeta, ARCHIVO_BD);
        escribir_copia(origen, copia);
        const std::string sello = sello_de(momento);
        Resultado<std::string> nombre = copia.confirmar_nuevo([&](int n) { return nombre_copia(sello, n); });
        if (!nombre) return nombre.fallo();
        return std::optional<std::string>((carpeta / *nombre).generic_string());
    } catch (const FalloCopia& f) {
        return f.fallo;
    } catch (const Error& e) {
        return fallo_motor(e);
    }
}

std::size_t guardar_copia(const std::string& copia) {
    struct Copia {
        std::string sello;
        unsigned long n;
        fs::path ruta;
        std::uintmax_t tamanio;
    };
    const fs::path nueva = copia;
    std::vector<Copia> viejas;
    std::error_code ec;
    for (fs::directory_iterator it(nueva.parent_path(), ec), fin; !ec && it != fin; it.increment(ec)) {
        std::string nombre = it->path().filename().string();
        std::smatch m;
        if (nombre == nueva.filename() || !std::regex_match(nombre, m, patron_copias())) continue;
        std::error_code ec_copia;
        if (it->symlink_status(ec_copia).type() != fs::file_type::regular) continue;
        const std::uintmax_t tamanio = it->file_size(ec_copia);
        // An empty one is the name an earlier version took before its copy
        // was done, left by a copy that never was: no copy, and nothing to keep.
        if (!ec_copia && tamanio == 0) {
            fs::remove(it->path(), ec_copia);
            continue;
        }
        viejas.push_back({m[1], m[2].matched ? std::stoul(m[2]) : 1, it->path(), ec_copia ? 0 : tamanio});
    }
    std::sort(viejas.begin(), viejas.end(),
              [](const Copia& a, const Copia& b) { return std::tie(a.sello, a.n) > std::tie(b.sello, b.n); });

    const std::uintmax_t tamanio_nueva = fs::file_size(nueva, ec);
    const std::uintmax_t limite = VECES_ESPACIO_COPIAS * (ec ? 0 : tamanio_nueva);
    std::uintmax_t ocupado = ec ? 0 : tamanio_nueva;
    // Places counted from the new copy, the newest whatever the clock said;
    // once one copy does not fit, no older one is kept.
    bool sin_sitio = false;
    std::size_t por_espacio = 0;
    for (std::size_t i = 0; i < viejas.size(); ++i) {
        const std::size_t puesto = i + 1;
        if (puesto < static_cast<std::size_t>(COPIAS_GUARDADAS)) {
            sin_sitio = sin_sitio || (puesto >= static_cast<std::size_t>(COPIAS_SIEMPRE_GUARDADAS) &&
                                      ocupado + viejas[i].tamanio > limite);
            if (!sin_sitio) {
                ocupado += viejas[i].tamanio;
                continue;
            }
            ++por_espacio;
        }
        fs::remove(viejas[i].ruta, ec);
    }
    return por_espacio;
}

void descartar_copia(const std::string& copia) {
    std::error_code ec;
    fs::remove(copia, ec);
}

}  // namespace store
