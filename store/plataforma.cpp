/*
 * Gives every system service of this namespace two bodies, one on POSIX calls and one on the
 * standard library, and the preprocessor keeps one of them. An Archivo is opened once, by
 * abrir_lectura or crear, and its other methods use the handle without checking it, so they need
 * an open that returned 0. The lock taken by bloquear and the cleaning in quitar_abandonados work
 * as a pair: each looks at the file again after locking it. Memory follows a similar pairing,
 * where what pedir_memoria gives goes back through devolver_memoria with the same size.
 */
#include "store/plataforma.h"

// TARVELLO_PLATAFORMA_PORTABLE builds the standard library's fallbacks on a
// POSIX system too, so that they are tested there.
#if !defined(TARVELLO_PLATAFORMA_PORTABLE) && (defined(__unix__) || defined(__APPLE__))
#define TARVELLO_POSIX 1
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
// Set only within the POSIX branch, so a portable build on Linux takes none of the Linux calls
// either.
#define TARVELLO_LINUX 1
#endif
#else
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace store::plataforma {

namespace {

// The error of a call that failed, never 0.
int ultimo_error() { return errno != 0 ? errno : EIO; }

}  // namespace

#if TARVELLO_POSIX

Archivo::~Archivo() {
    // Closing also drops the lock of bloquear, unless a forked child still has the descriptor
    // open.
    if (fd_ >= 0) ::close(fd_);
}

int Archivo::abrir_lectura(const fs::path& ruta) {
    // O_NONBLOCK lets the open of a FIFO with no writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    fd_ = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return errno;
    struct stat st {};
    // On failure here fd_ stays set, and the destructor closes it.
    if (::fstat(fd_, &st) != 0) return errno;
    normal_ = S_ISREG(st.st_mode);
    ruta_ = ruta;
    return 0;
}

// The mode 0666 is cut by the process's umask: with 022 the file starts as 0644.
int Archivo::crear(const fs::path& ruta) {
    // O_EXCL never follows a symbolic link, not even one that points nowhere.
    fd_ = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno;
    normal_ = true;
    ruta_ = ruta;
    return 0;
}

int Archivo::leer(char* datos, std::size_t n, std::size_t& leidos) {
    ssize_t hecho;
    do {
        // May give fewer than `n` bytes before the end, so only a count of 0 means the end. A
        // signal that arrives before any byte just repeats the call.
        hecho = ::read(fd_, datos, n);
    } while (hecho < 0 && errno == EINTR);
    if (hecho < 0) return errno;
    leidos = static_cast<std::size_t>(hecho);
    return 0;
}

int Archivo::al_principio() { return ::lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno; }

int Archivo::escribir(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take only part: of 10 bytes with 4 taken, the loop goes on with the last 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int Archivo::sincronizar() { return ::fsync(fd_) == 0 ? 0 : ultimo_error(); }

bool Archivo::bloquear() {
    // One removed before the lock is caught by the link count.
    struct stat st {};
    // The order matters: quitar_abandonados unlinks while it holds the lock, so once the lock is
    // ours the file has either lost its name already, with a link count of 0, or can no longer be
    // taken by it.
    return ::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

void Archivo::copiar_permisos(const fs::path& original) {
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0) return;
    ::fchmod(fd_, st.st_mode & 07777);
    // Should the owner fail to change, the new file is root's, and nothing is lost.
    if (::geteuid() == 0 && ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
    }
}

int renombrar_sin_reemplazar(const fs::path& de, const fs::path& a) {
#if TARVELLO_LINUX
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the file system or the kernel lacks the call, and the hard link is
    // tried. Another error, EEXIST among them, is the answer itself.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system that cannot rename so (a network one) refuses a hard link
    // to a name taken just the same.
    if (::link(de.c_str(), a.c_str()) != 0) return errno;
    ::unlink(de.c_str());
    return 0;
}

void sincronizar_carpeta(const fs::path& carpeta) {
    const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

namespace {
struct CierraCarpeta {
    void operator()(DIR* d) const { ::closedir(d); }
};
}  // namespace

void quitar_abandonados(const fs::path& carpeta, const std::function<bool(std::string_view)>& es_suyo) {
    const std::unique_ptr<DIR, CierraCarpeta> dir(::opendir(carpeta.c_str()));
    if (!dir) return;
    // Names are resolved against the open folder, so they stay in it even if its path changes
    // meanwhile. The descriptor belongs to `dir` and is not closed apart.
    const int dir_fd = ::dirfd(dir.get());
    while (const dirent* entrada = ::readdir(dir.get())) {
        const char* nombre = entrada->d_name;
        struct stat antes {};
        // The status is taken without following links, so a symbolic link fails the regular file
        // test and is left alone.
        if (!es_suyo(nombre) || ::fstatat(dir_fd, nombre, &antes, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(antes.st_mode) || antes.st_uid != ::geteuid())
            continue;
        const int fd = ::openat(dir_fd, nombre, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat abierto {};
        // LOCK_NB gives up at once on a file that a running process holds. Inode and device are
        // compared because the name may have passed to another file between the first look and the
        // open.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &abierto) == 0 && abierto.st_ino == antes.st_ino &&
            abierto.st_dev == antes.st_dev)
            ::unlinkat(dir_fd, nombre, 0);
        ::close(fd);
    }
}

int acceso_escritura(const fs::path& ruta, bool carpeta) {
    // AT_EACCESS checks the effective user, where the default is the real one. Creating a file in
    // a folder takes search permission as well as write.
    return ::faccessat(AT_FDCWD, ruta.c_str(), carpeta ? W_OK | X_OK : W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::tm hora_local(std::time_t momento) {
    std::tm tm{};
    localtime_r(&momento, &tm);
    return tm;
}

std::optional<std::string> carpeta_personal() {
    // An empty HOME counts as unset.
    if (const char* casa = std::getenv("HOME"); casa && *casa) return casa;
    const passwd* usuario = ::getpwuid(::getuid());
    if (usuario && usuario->pw_dir) return usuario->pw_dir;
    return std::nullopt;
}

bool entrada_es_terminal() { return ::isatty(STDIN_FILENO); }

std::string leer_linea_oculta() {
    termios antes{};
    ::tcgetattr(STDIN_FILENO, &antes);
    termios sin_eco = antes;
    // Only the echo is turned off, so the terminal's line editing stays as it was.
    sin_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sin_eco);
    std::string linea;
    std::getline(std::cin, linea);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    return linea;
}

long proceso() { return static_cast<long>(::getpid()); }

int esperar_lectura(int socket, int ms) {
    pollfd p{socket, POLLIN, 0};
    // Above 0 also for a hang-up or an error on the socket, not only for data; below 0 when poll
    // itself fails, as when a signal interrupts it.
    return ::poll(&p, 1, ms);
}

void* pedir_memoria(std::size_t bytes, bool grandes) {
    if (!grandes) {
        void* memoria = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return memoria == MAP_FAILED ? nullptr : memoria;
    }
    // A page more than asked, then what lies outside the boundary given back.
    void* reservado =
        ::mmap(nullptr, bytes + PAGINA_GRANDE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reservado == MAP_FAILED) return nullptr;
    auto* inicio = static_cast<char*>(reservado);
    // Rounds up to the boundary: from 0x301000, adding 0x1FFFFF gives 0x500FFF, and the mask
    // leaves 0x400000. Then 0xFF000 bytes go back in front and 0x101000 behind.
    auto* alineado = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(inicio) + PAGINA_GRANDE - 1) &
                                             ~(std::uintptr_t{PAGINA_GRANDE} - 1));
    // An address already on the boundary leaves nothing in front, and munmap refuses a length of
    // 0.
    if (alineado > inicio) ::munmap(inicio, static_cast<std::size_t>(alineado - inicio));
    ::munmap(alineado + bytes, static_cast<std::size_t>(inicio + bytes + PAGINA_GRANDE - (alineado + bytes)));
#if TARVELLO_LINUX
    ::madvise(alineado, bytes, MADV_HUGEPAGE);
#endif
    return alineado;
}

void devolver_memoria(void* memoria, std::size_t bytes) { ::munmap(memoria, bytes); }

bool mover_memoria(void* de, std::size_t bytes, void* a) {
#if TARVELLO_LINUX
    // MREMAP_FIXED replaces whatever was mapped in the first `bytes` of `a`. After success `de` is
    // no longer mapped and must not go to devolver_memoria.
    return ::mremap(de, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED, a) != MAP_FAILED;
#else
    (void)de, (void)bytes, (void)a;
    return false;
#endif
}

#else  // the standard library alone

Archivo::~Archivo() {
    if (flujo_) std::fclose(flujo_);
}

namespace {
int abrir(std::FILE*& flujo, const fs::path& ruta, const char* modo) {
    // The C standard does not oblige fopen to set errno, so an old value is cleared first and a
    // silent failure becomes EIO.
    errno = 0;
    flujo = std::fopen(ruta.string().c_str(), modo);
    return flujo ? 0 : ultimo_error();
}
}  // namespace

int Archivo::abrir_lectura(const fs::path& ruta) {
    std::error_code ec;
    const bool es_normal = fs::is_regular_file(ruta, ec);
    if (const int error = abrir(flujo_, ruta, "rb")) return error;
    normal_ = es_normal;
    ruta_ = ruta;
    return 0;
}

int Archivo::crear(const fs::path& ruta) {
    // "x": fails where anything has the name, as O_EXCL.
    if (const int error = abrir(flujo_, ruta, "wbx")) {
        std::error_code ec;
        // The name is looked up without following links, so a link that points nowhere also gives
        // EEXIST, whatever error fopen left.
        return fs::exists(fs::symlink_status(ruta, ec)) ? EEXIST : error;
    }
    normal_ = true;
    ruta_ = ruta;
    return 0;
}

int Archivo::leer(char* datos, std::size_t n, std::size_t& leidos) {
    leidos = std::fread(datos, 1, n, flujo_);
    // A short count means either the end or a failure, and ferror tells them apart.
    return std::ferror(flujo_) ? EIO : 0;
}

int Archivo::al_principio() { return std::fseek(flujo_, 0, SEEK_SET) == 0 ? 0 : ultimo_error(); }

int Archivo::escribir(std::string_view bytes) {
    errno = 0;
    // Success may only mean that the bytes are in the stream's buffer; a later failure to write
    // them shows in sincronizar.
    return std::fwrite(bytes.data(), 1, bytes.size(), flujo_) == bytes.size() ? 0 : ultimo_error();
}

int Archivo::sincronizar() {
    errno = 0;
    return std::fflush(flujo_) == 0 ? 0 : ultimo_error();
}

bool Archivo::bloquear() {
    std::error_code ec;
    return fs::exists(ruta_, ec);
}

void Archivo::copiar_permisos(const fs::path& original) {
    std::error_code ec;
    const fs::perms permisos = fs::status(original, ec).permissions();
    if (!ec) fs::permissions(ruta_, permisos, ec);
}

int renombrar_sin_reemplazar(const fs::path& de, const fs::path& a) {
    std::error_code ec;
    // A hard link fails when `a` exists, where fs::rename could replace it.
    fs::create_hard_link(de, a, ec);
    if (ec) return ec.value();
    fs::remove(de, ec);
    return 0;
}

void sincronizar_carpeta(const fs::path&) {}

void quitar_abandonados(const fs::path&, const std::function<bool(std::string_view)>&) {}

int acceso_escritura(const fs::path& ruta, bool) {
    std::error_code ec;
    const fs::perms permisos = fs::status(ruta, ec).permissions();
    if (ec) return ec.value();
    constexpr fs::perms escritura = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // One write bit of the three is enough: 0444 gives EACCES, 0644 gives 0.
    return (permisos & escritura) == fs::perms::none ? EACCES : 0;
}

std::tm hora_local(std::time_t momento) {
    // std::localtime's result is shared by every thread.
    static std::mutex cerrojo;
    // Held until the result has been copied out of the shared buffer.
    const std::lock_guard<std::mutex> cerrado(cerrojo);
    const std::tm* tm = std::localtime(&momento);
    return tm ? *tm : std::tm{};
}

std::optional<std::string> carpeta_personal() {
    for (const char* variable : {"HOME", "USERPROFILE"})
        if (const char* casa = std::getenv(variable); casa && *casa) return casa;
    return std::nullopt;
}

bool entrada_es_terminal() { return false; }

std::string leer_linea_oculta() {
    std::string linea;
    std::getline(std::cin, linea);
    return linea;
}

long proceso() { return 0; }

int esperar_lectura(int, int ms) {
    // Sleeps at most 1 ms: `ms` of 250 becomes 1, and 0 does not pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 1)));
    return 1;
}

// nothrow gives null on failure, as the POSIX body does, instead of throwing.
void* pedir_memoria(std::size_t bytes, bool) { return ::operator new(bytes, std::nothrow); }

void devolver_memoria(void* memoria, std::size_t) { ::operator delete(memoria); }

bool mover_memoria(void*, std::size_t, void*) { return false; }

#endif

}  // namespace store::plataforma
