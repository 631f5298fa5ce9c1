#include "store/backup.h"

#include "store/motivos.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
    std::string motivo;
};

std::string texto_carpeta(const fs::path& archivo) {
    fs::path carpeta = archivo.parent_path();
    return carpeta.empty() ? "la carpeta actual" : carpeta.string();
}

// "no se puede escribir en copias: el disco está lleno"
[[noreturn]] void fallo_sistema(const std::string& accion, int e) { throw FalloCopia{no_se_puede(accion, e)}; }

[[noreturn]] void no_se_puede_escribir(const fs::path& archivo, int e) {
    fallo_sistema("escribir en " + texto_carpeta(archivo), e);
}

// A failure of the engine in the user's words.
Fallo fallo_motor(const Error& e) {
    const std::string bd = ARCHIVO_BD;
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

// stockdb.db held in one read transaction from the first read on, so what is
// looked at and what is copied are the same state; other programs may still
// read, and their writes wait (at most their own 5 s) until it is released.
class Origen {
public:
    // A copy never creates stockdb.db.
    Origen() : db_(ARCHIVO_BD, Database::Apertura::Existente) {
        // Pages read through a mapping instead of one read call each: a
        // quarter less time for the copy.
        db_.exec("PRAGMA mmap_size = 1073741824; BEGIN");
        // The first read takes the lock, waiting up to 5 s for a writer.
        tablas_ = textos(db_, SQL_TABLAS);
    }
    ~Origen() { sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr); }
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

    sqlite3* db() const { return db_.handle(); }

private:
    Database db_;
    std::vector<std::string> tablas_;
};

// A file that is deleted on the way out unless it was kept.
class ArchivoTemporal {
public:
    explicit ArchivoTemporal(fs::path ruta) : ruta_(std::move(ruta)) {}
    ~ArchivoTemporal() {
        std::error_code ec;
        if (!ruta_.empty()) fs::remove(ruta_, ec);
    }
    ArchivoTemporal(const ArchivoTemporal&) = delete;
    ArchivoTemporal& operator=(const ArchivoTemporal&) = delete;
    const fs::path& ruta() const { return ruta_; }
    void conservar() { ruta_.clear(); }

private:
    fs::path ruta_;
};

// Creates `archivo` (0666 less the umask); false when it already exists.
bool crear_archivo(const fs::path& archivo, bool exclusivo) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusivo ? O_EXCL : O_TRUNC);
    int fd = ::open(archivo.c_str(), flags, 0666);
    if (fd < 0) {
        if (exclusivo && errno == EEXIST) return false;
        no_se_puede_escribir(archivo, errno);
    }
    ::close(fd);
    return true;
}

// The copy is written to a hidden file beside `destino`, named after this
// process so that two programs copying at once never share one.
fs::path temporal_para(const fs::path& destino) {
    return destino.parent_path() / ("." + destino.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
}

// Copies the whole database in one step, while the source's read lock holds.
void volcar(Origen& origen, const ArchivoTemporal& temporal) {
    crear_archivo(temporal.ruta(), false);
    Database destino(temporal.ruta(), Database::Apertura::Existente);
    // Nobody else opens the file before it is renamed, so it needs no journal.
    destino.exec("PRAGMA journal_mode = OFF");
    sqlite3_backup* copia = sqlite3_backup_init(destino.handle(), "main", origen.db(), "main");
    if (!copia) destino.fallar();
    int rc = sqlite3_backup_step(copia, -1);
    int fin = sqlite3_backup_finish(copia);
    if (rc == SQLITE_DONE) rc = fin;
    if (rc == SQLITE_OK) return;
    if ((rc & 0xff) == SQLITE_FULL) no_se_puede_escribir(temporal.ruta(), ENOSPC);
    if ((rc & 0xff) == SQLITE_IOERR && sqlite3_system_errno(destino.handle()) != 0)
        no_se_puede_escribir(temporal.ruta(), sqlite3_system_errno(destino.handle()));
    destino.fallar();
}

void publicar(ArchivoTemporal& temporal, const fs::path& destino) {
    if (::rename(temporal.ruta().c_str(), destino.c_str()) != 0) no_se_puede_escribir(destino, errno);
    temporal.conservar();
}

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

// Takes the first free name of the second `momento` by creating it, empty,
// so that no other copy, of ours or of another program, takes it too.
fs::path reservar_nombre(const fs::path& carpeta, std::time_t momento) {
    std::tm tm{};
    localtime_r(&momento, &tm);
    char sello[32];
    std::strftime(sello, sizeof sello, "%Y%m%d-%H%M%S", &tm);
    for (int n = 1;; ++n) {
        fs::path nombre = carpeta / nombre_copia(sello, n);
        if (crear_archivo(nombre, true)) return nombre;
    }
}

// Deletes the oldest copies, by the time and number in their names, so that
// COPIAS_GUARDADAS remain with `nueva` among them whatever the clock said.
// A copy that cannot be deleted stays until the next one.
void rotar(const fs::path& carpeta, const fs::path& nueva) {
    struct Copia {
        std::string sello;
        unsigned long n;
        fs::path ruta;
    };
    std::vector<Copia> viejas;
    std::error_code ec;
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::string nombre = it->path().filename().string();
        std::smatch m;
        if (nombre == nueva.filename() || !std::regex_match(nombre, m, patron_copias())) continue;
        std::error_code ec_tipo;
        if (it->symlink_status(ec_tipo).type() != fs::file_type::regular) continue;
        viejas.push_back({m[1], m[2].matched ? std::stoul(m[2]) : 1, it->path()});
    }
    std::sort(viejas.begin(), viejas.end(),
              [](const Copia& a, const Copia& b) { return std::tie(a.sello, a.n) > std::tie(b.sello, b.n); });
    for (std::size_t i = COPIAS_GUARDADAS - 1; i < viejas.size(); ++i) fs::remove(viejas[i].ruta, ec);
}

}  // namespace

Resultado<void> copiar_bd(const fs::path& destino) {
    std::error_code ec;
    if (!fs::exists(ARCHIVO_BD, ec)) return Fallo{"no existe " + fs::absolute(ARCHIVO_BD).string()};
    if (fs::is_directory(destino, ec)) return Fallo{destino.string() + " es una carpeta"};
    if (fs::equivalent(destino, ARCHIVO_BD, ec)) return Fallo{destino.string() + " es la propia base de datos"};
    try {
        ArchivoTemporal temporal(temporal_para(destino));
        {
            Origen origen;
            volcar(origen, temporal);
        }
        publicar(temporal, destino);
        return {};
    } catch (const FalloCopia& f) {
        return Fallo{f.motivo};
    } catch (const Error& e) {
        return fallo_motor(e);
    }
}

Resultado<std::optional<std::string>> copia_seguridad(std::time_t momento) {
    const std::optional<std::string> sin_copia;
    std::error_code ec;
    auto tamanio = fs::file_size(ARCHIVO_BD, ec);
    if (ec == std::errc::no_such_file_or_directory || (!ec && tamanio == 0)) return sin_copia;
    try {
        const fs::path carpeta = CARPETA_COPIAS;
        ArchivoTemporal temporal(temporal_para(carpeta / ARCHIVO_BD));
        {
            Origen origen;
            if (!origen.tiene_filas()) return sin_copia;
            if (fs::create_directories(carpeta, ec); ec)
                fallo_sistema("crear la carpeta " + carpeta.string(), ec.value());
            volcar(origen, temporal);
        }
        fs::path copia = reservar_nombre(carpeta, momento);
        ArchivoTemporal reservado(copia);
        publicar(temporal, copia);
        reservado.conservar();
        rotar(carpeta, copia);
        return std::optional<std::string>(copia.generic_string());
    } catch (const FalloCopia& f) {
        return Fallo{f.motivo};
    } catch (const Error& e) {
        return fallo_motor(e);
    }
}

}  // namespace store
