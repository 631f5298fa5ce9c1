#include "store/safe_save.h"

#include "store/motivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

constexpr std::string_view LETRAS_AZAR = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t LARGO_AZAR = 12;
constexpr std::string_view SUFIJO_TEMPORAL = ".tmp";
constexpr int INTENTOS = 100;    // temporary names tried before giving up
constexpr int MAX_ENLACES = 40;  // as the kernel's own limit

std::function<std::string()>& azar_fijado() {
    static std::function<std::string()> azar;
    return azar;
}

std::function<int(int)>& sincronizar_fijado() {
    static std::function<int(int)> sincronizar;
    return sincronizar;
}

std::string azar() {
    if (azar_fijado()) return azar_fijado()();
    std::random_device fuente;
    std::string letras;
    for (std::size_t i = 0; i < LARGO_AZAR; ++i) letras += LETRAS_AZAR[fuente() % LETRAS_AZAR.size()];
    return letras;
}

// `archivo` + "." + twelve random letters + ".tmp": the names this helper gives.
bool es_temporal_de(std::string_view nombre, std::string_view archivo) {
    if (nombre.size() != archivo.size() + 1 + LARGO_AZAR + SUFIJO_TEMPORAL.size()) return false;
    if (!nombre.starts_with(archivo) || nombre[archivo.size()] != '.' || !nombre.ends_with(SUFIJO_TEMPORAL))
        return false;
    const std::string_view letras = nombre.substr(archivo.size() + 1, LARGO_AZAR);
    return letras.find_first_not_of(LETRAS_AZAR) == std::string_view::npos;
}

fs::path carpeta_de(const fs::path& archivo) {
    return archivo.has_parent_path() ? archivo.parent_path() : fs::path(".");
}

// Renames without ever replacing what is at `a`: EEXIST when it is taken.
int renombrar_sin_reemplazar(const fs::path& de, const fs::path& a) {
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename so (a network one) refuses a hard link
    // to a name taken just the same.
    if (::link(de.c_str(), a.c_str()) != 0) return errno;
    ::unlink(de.c_str());
    return 0;
}

struct CierraCarpeta {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Removes the temporary files of `archivo` that earlier runs left in `carpeta`
// when they were killed: only regular files of this user, under a name this
// helper gives, that no running save holds locked (a dead process holds no lock).
void limpiar_restos(const fs::path& carpeta, const std::string& archivo) {
    const std::unique_ptr<DIR, CierraCarpeta> dir(::opendir(carpeta.c_str()));
    if (!dir) return;
    const int dir_fd = ::dirfd(dir.get());
    while (const dirent* entrada = ::readdir(dir.get())) {
        const char* nombre = entrada->d_name;
        struct stat antes {};
        if (!es_temporal_de(nombre, archivo) || ::fstatat(dir_fd, nombre, &antes, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(antes.st_mode) || antes.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(dir_fd, nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat abierto {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &abierto) == 0 && abierto.st_ino == antes.st_ino &&
            abierto.st_dev == antes.st_dev)
            ::unlinkat(dir_fd, nombre, 0);
        ::close(fd);
    }
}

}  // namespace

GuardadoSeguro::GuardadoSeguro(fs::path archivo) : archivo_(std::move(archivo)) {}

GuardadoSeguro::GuardadoSeguro(fs::path carpeta, std::string_view base)
    : archivo_(carpeta), destino_(carpeta / base), nuevo_(true) {}

Fallo GuardadoSeguro::no_se_puede_escribir(int error) const {
    return Fallo{no_se_puede((nuevo_ ? "escribir en " : "escribir ") + archivo_.string(), error)};
}

GuardadoSeguro::~GuardadoSeguro() {
    if (!temporal_.empty()) ::unlink(temporal_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

Resultado<void> GuardadoSeguro::abrir() {
    struct stat actual {};
    bool existe = false;
    if (!nuevo_) {
        // The file a symbolic link names is replaced in its own folder; the link stays.
        destino_ = archivo_;
        for (int saltos = 0;; ++saltos) {
            struct stat st {};
            if (::lstat(destino_.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
            if (saltos == MAX_ENLACES) return no_se_puede_escribir(ELOOP);
            std::error_code ec;
            const fs::path enlace = fs::read_symlink(destino_, ec);
            if (ec) return no_se_puede_escribir(ec.value());
            destino_ = enlace.is_absolute() ? enlace : carpeta_de(destino_) / enlace;
        }

        existe = ::stat(destino_.c_str(), &actual) == 0;
        if (!existe && errno != ENOENT) return no_se_puede_escribir(errno);
        if (existe) {
            if (S_ISDIR(actual.st_mode)) return no_se_puede_escribir(EISDIR);
            if (!S_ISREG(actual.st_mode)) return Fallo{archivo_.string() + " no es un archivo normal"};
            if (::faccessat(AT_FDCWD, destino_.c_str(), W_OK, AT_EACCESS) != 0) {
                if (errno == EACCES || errno == EPERM)
                    return Fallo{archivo_.string() + " está protegido contra escritura"};
                return no_se_puede_escribir(errno);
            }
        }
    }

    const fs::path carpeta = carpeta_de(destino_);
    const std::string nombre = destino_.filename().string();
    limpiar_restos(carpeta, nombre);
    for (int intento = 0; intento < INTENTOS && fd_ < 0; ++intento) {
        const fs::path temporal = carpeta / (nombre + "." + azar() + std::string(SUFIJO_TEMPORAL));
        // O_EXCL never follows a symbolic link, not even one that points nowhere.
        const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return no_se_puede_escribir(errno);
        }
        // Locked while it lives, so that another save's cleaning leaves it;
        // one that removed it before the lock is caught by the link count.
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        temporal_ = temporal;
    }
    if (fd_ < 0)
        return Fallo{"no se ha podido crear un archivo temporal " + std::string(nuevo_ ? "en " : "junto a ") +
                     archivo_.string()};
    if (existe) {
        ::fchmod(fd_, actual.st_mode & 07777);
        // Run by root, the file keeps its owner, as SQLite does with its journals;
        // should that fail, the new file is root's, and nothing is lost.
        if (::geteuid() == 0 && ::fchown(fd_, actual.st_uid, actual.st_gid) != 0) {
        }
    }
    return {};
}

Resultado<void> GuardadoSeguro::escribir(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return no_se_puede_escribir(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Resultado<void> GuardadoSeguro::sincronizar() {
    const int hecho = sincronizar_fijado() ? sincronizar_fijado()(fd_) : ::fsync(fd_);
    if (hecho != 0) return no_se_puede_escribir(errno);
    return {};
}

// The rename itself reaches the disk with the folder. As SQLite does, a
// failure here is ignored: some file systems cannot flush a folder.
void GuardadoSeguro::sincronizar_carpeta() {
    const int carpeta = ::open(carpeta_de(destino_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carpeta >= 0) {
        ::fsync(carpeta);
        ::close(carpeta);
    }
}

Resultado<void> GuardadoSeguro::confirmar() {
    if (Resultado<void> sincronizado = sincronizar(); !sincronizado) return sincronizado;
    // Renamed while still open and locked: no other save's cleaning can take it meanwhile.
    if (::rename(temporal_.c_str(), destino_.c_str()) != 0) return no_se_puede_escribir(errno);
    temporal_.clear();
    sincronizar_carpeta();
    return {};
}

Resultado<std::string> GuardadoSeguro::confirmar_nuevo(const std::function<std::string(int)>& nombre) {
    if (Resultado<void> sincronizado = sincronizar(); !sincronizado) return sincronizado.fallo();
    for (int n = 1;; ++n) {
        std::string libre = nombre(n);
        const int error = renombrar_sin_reemplazar(temporal_, carpeta_de(destino_) / libre);
        if (error == EEXIST) continue;
        if (error != 0) return no_se_puede_escribir(error);
        temporal_.clear();
        sincronizar_carpeta();
        return libre;
    }
}

void fijar_azar_temporal(std::function<std::string()> azar) { azar_fijado() = std::move(azar); }

void fijar_sincronizar(std::function<int(int)> sincronizar) { sincronizar_fijado() = std::move(sincronizar); }

}  // namespace store
