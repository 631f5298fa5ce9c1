/*
 * Saves a file by writing a temporary one beside it and renaming that into place. abrir has to
 * succeed first, since it works out destino_ and creates the open, locked temporary file that the
 * later steps use. escribir may then run many times, and confirmar or confirmar_nuevo ends the
 * save by flushing and renaming. temporal_ carries the state between them: while it is not empty
 * there is a file the destructor must remove, and a successful rename clears it.
 */
#include "store/safe_save.h"

#include "store/motivos.h"
#include "store/plataforma.h"

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

constexpr std::string_view LETRAS_AZAR = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t LARGO_AZAR = 12;
constexpr std::string_view SUFIJO_TEMPORAL = ".tmp";
constexpr int INTENTOS = 100;    // temporary names tried before giving up
constexpr int MAX_ENLACES = 40;  // as the kernel's own limit

// Held by reference in a function-local static, so azar and the setter at the end share one
// object, empty until set.
std::function<std::string()>& azar_fijado() {
    static std::function<std::string()> azar;
    return azar;
}

std::function<int(int)>& sincronizar_fijado() {
    static std::function<int(int)> sincronizar;
    return sincronizar;
}

std::string azar() {
    // A fixed text is used unchecked; with another length or other characters, es_temporal_de
    // would not recognise the name.
    if (azar_fijado()) return azar_fijado()();
    std::random_device fuente;
    std::string letras;
    for (std::size_t i = 0; i < LARGO_AZAR; ++i) letras += LETRAS_AZAR[fuente() % LETRAS_AZAR.size()];
    return letras;
}

// `archivo` + "." + twelve random letters + ".tmp": the names this helper gives.
bool es_temporal_de(std::string_view nombre, std::string_view archivo) {
    // For "datos.db" the length must be 8 + 1 + 12 + 4 = 25. Checking it first also keeps the
    // index and the substr below within the name.
    if (nombre.size() != archivo.size() + 1 + LARGO_AZAR + SUFIJO_TEMPORAL.size()) return false;
    if (!nombre.starts_with(archivo) || nombre[archivo.size()] != '.' || !nombre.ends_with(SUFIJO_TEMPORAL))
        return false;
    const std::string_view letras = nombre.substr(archivo.size() + 1, LARGO_AZAR);
    // "datos.db.copia-manual.tmp" has the right length and ending, but its hyphen is not in
    // LETRAS_AZAR, so cleaning leaves it alone.
    return letras.find_first_not_of(LETRAS_AZAR) == std::string_view::npos;
}

// A bare "stock.db" has an empty parent path, which names no folder, so "." stands in for it.
fs::path carpeta_de(const fs::path& archivo) {
    return archivo.has_parent_path() ? archivo.parent_path() : fs::path(".");
}

}  // namespace

GuardadoSeguro::GuardadoSeguro(fs::path archivo) : archivo_(std::move(archivo)) {}

GuardadoSeguro::GuardadoSeguro(fs::path carpeta, std::string_view base)
    : archivo_(carpeta), destino_(carpeta / base), nuevo_(true) {}

Fallo GuardadoSeguro::no_se_puede_escribir(int error) const {
    return Fallo{no_se_puede((nuevo_ ? "escribir en " : "escribir ") + archivo_.string(), error)};
}

// Removed while still open and locked, so that no other save's cleaning meets it.
GuardadoSeguro::~GuardadoSeguro() {
    // The error is dropped because a destructor has nobody to report it to and must not throw.
    std::error_code ec;
    if (!temporal_.empty()) fs::remove(temporal_, ec);
}

Resultado<void> GuardadoSeguro::abrir() {
    bool existe = false;
    if (!nuevo_) {
        // The file a symbolic link names is replaced in its own folder; the link stays.
        destino_ = archivo_;
        for (int saltos = 0;; ++saltos) {
            std::error_code ec;
            // A failed lookup also ends the loop, and fs::status below then reports its error.
            if (!fs::is_symlink(fs::symlink_status(destino_, ec))) break;
            // Forty links are followed; a forty-first, or a circle of links, ends here with ELOOP.
            if (saltos == MAX_ENLACES) return no_se_puede_escribir(ELOOP);
            const fs::path enlace = fs::read_symlink(destino_, ec);
            if (ec) return no_se_puede_escribir(ec.value());
            // A relative target counts from the link's own folder: "datos/a.db" pointing to "b.db"
            // gives "datos/b.db", not "b.db" in the working folder.
            destino_ = enlace.is_absolute() ? enlace : carpeta_de(destino_) / enlace;
        }

        std::error_code ec;
        const fs::file_status actual = fs::status(destino_, ec);
        existe = !ec;
        // A missing file is no failure: it will be created, with no permissions to copy.
        if (!existe && ec.value() != ENOENT) return no_se_puede_escribir(ec.value());
        if (existe) {
            if (fs::is_directory(actual)) return no_se_puede_escribir(EISDIR);
            if (!fs::is_regular_file(actual)) return Fallo{archivo_.string() + " no es un archivo normal"};
            // A rename needs permission on the folder, not on the file, so without this check a
            // read-only file would be replaced.
            if (const int error = plataforma::acceso_escritura(destino_, false); error != 0) {
                if (error == EACCES || error == EPERM)
                    return Fallo{archivo_.string() + " está protegido contra escritura"};
                return no_se_puede_escribir(error);
            }
        }
    }

    const fs::path carpeta = carpeta_de(destino_);
    const std::string nombre = destino_.filename().string();
    // Only the temporary files of this file's name, left by killed runs.
    plataforma::quitar_abandonados(carpeta, [&](std::string_view otro) { return es_temporal_de(otro, nombre); });
    for (int intento = 0; intento < INTENTOS && temporal_.empty(); ++intento) {
        const fs::path temporal = carpeta / (nombre + "." + azar() + std::string(SUFIJO_TEMPORAL));
        auto archivo = std::make_unique<plataforma::Archivo>();
        if (const int error = archivo->crear(temporal); error != 0) {
            // Only a name already taken is worth another try; other errors go straight to the
            // caller.
            if (error == EEXIST) continue;
            return no_se_puede_escribir(error);
        }
        // Locked while it lives, so that another save's cleaning leaves it.
        if (!archivo->bloquear()) continue;
        archivo_temporal_ = std::move(archivo);
        temporal_ = temporal;
    }
    if (temporal_.empty())
        return Fallo{"no se ha podido crear un archivo temporal " + std::string(nuevo_ ? "en " : "junto a ") +
                     archivo_.string()};
    if (existe) archivo_temporal_->copiar_permisos(destino_);
    return {};
}

Resultado<void> GuardadoSeguro::escribir(std::string_view bytes) {
    if (const int error = archivo_temporal_->escribir(bytes); error != 0) return no_se_puede_escribir(error);
    return {};
}

Resultado<void> GuardadoSeguro::sincronizar() {
    int error;
    // The replacement follows fsync's convention, so its result is turned into the error number, 0
    // for success, that the real flush returns.
    if (sincronizar_fijado())
        error = sincronizar_fijado()(archivo_temporal_->descriptor()) == 0 ? 0 : errno;
    else
        error = archivo_temporal_->sincronizar();
    if (error != 0) return no_se_puede_escribir(error);
    return {};
}

Resultado<void> GuardadoSeguro::confirmar() {
    // The content goes to disk before the rename; otherwise a power cut could leave the final name
    // on a file with missing data.
    if (Resultado<void> sincronizado = sincronizar(); !sincronizado) return sincronizado;
    // Renamed while still open and locked: no other save's cleaning can take it meanwhile.
    std::error_code ec;
    fs::rename(temporal_, destino_, ec);
    if (ec) return no_se_puede_escribir(ec.value());
    // The temporary name is gone, so the destructor has nothing to remove. After a failed rename
    // it stays set and the file is deleted.
    temporal_.clear();
    // The rename itself reaches the disk with the folder.
    plataforma::sincronizar_carpeta(carpeta_de(destino_));
    return {};
}

Resultado<std::string> GuardadoSeguro::confirmar_nuevo(const std::function<std::string(int)>& nombre) {
    if (Resultado<void> sincronizado = sincronizar(); !sincronizado) return sincronizado.fallo();
    // There is no upper limit on n, so nombre must give a different name for each number.
    for (int n = 1;; ++n) {
        std::string libre = nombre(n);
        const int error = plataforma::renombrar_sin_reemplazar(temporal_, carpeta_de(destino_) / libre);
        // The rename itself finds out whether the name is taken, leaving no gap between a check
        // and the move in which another program could take it.
        if (error == EEXIST) continue;
        if (error != 0) return no_se_puede_escribir(error);
        temporal_.clear();
        plataforma::sincronizar_carpeta(carpeta_de(destino_));
        return libre;
    }
}

void fijar_azar_temporal(std::function<std::string()> azar) { azar_fijado() = std::move(azar); }

void fijar_sincronizar(std::function<int(int)> sincronizar) { sincronizar_fijado() = std::move(sincronizar); }

}  // namespace store
