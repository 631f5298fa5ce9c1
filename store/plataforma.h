// What the program asks of the operating system, in one place: files opened,
// locked and flushed, renames that never replace, the local time, the user's
// home, the terminal, the process, a socket's wait and memory taken in pages.
// Where std::filesystem or the standard library does the same job, the
// callers use it directly; this file holds only what needs the system.
//
// The calls are chosen at compile time: POSIX (with Linux's own where it has
// them: renameat2, mremap, large pages), or the standard library alone where
// there is no POSIX, with the fallbacks said at each call. Errors are the
// system's error numbers (errno's values), 0 for none.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace store::plataforma {

// An open file, closed with this object.
class Archivo {
public:
    Archivo() = default;
    ~Archivo();
    Archivo(const Archivo&) = delete;
    Archivo& operator=(const Archivo&) = delete;

    // Opens a file to read it, without waiting should it be a FIFO or a
    // device (then normal() is false). Without POSIX a FIFO's open may wait.
    int abrir_lectura(const std::filesystem::path& ruta);
    // Creates a new file to write: EEXIST when anything, even a symbolic link
    // that points nowhere, has the name.
    int crear(const std::filesystem::path& ruta);
    // A regular file: not a folder, a FIFO or a device.
    bool normal() const { return normal_; }

    // Up to `n` bytes into `datos`; `leidos` is 0 at the end.
    int leer(char* datos, std::size_t n, std::size_t& leidos);
    int al_principio();
    int escribir(std::string_view bytes);
    // The bytes written, on disk. Without POSIX only handed to the system.
    int sincronizar();
    // Locks the file for this object's life, so that quitar_abandonados
    // leaves it: false when it lost its name before the lock (another run's
    // cleaning removed it). Without POSIX there is no lock to take.
    bool bloquear();
    // Gives the file the permission bits of `original` and, to a process run
    // by root, its owner, as SQLite does with its journals. Without POSIX
    // the permissions only.
    void copiar_permisos(const std::filesystem::path& original);
    // The system's descriptor, for tests that act on it; -1 without POSIX.
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::FILE* flujo_ = nullptr;  // without POSIX
    std::filesystem::path ruta_;
    bool normal_ = false;
};

// Renames without ever replacing what is at `a`: EEXIST when it is taken.
int renombrar_sin_reemplazar(const std::filesystem::path& de, const std::filesystem::path& a);
// The renames in a folder reach the disk with it. Some file systems cannot
// flush a folder, so nothing is said; without POSIX nothing is done.
void sincronizar_carpeta(const std::filesystem::path& carpeta);
// Removes from `carpeta` the regular files of this user whose name `es_suyo`
// takes and that no process holds locked (Archivo::bloquear): a killed run
// holds no lock. Without locks nothing tells a running save's file from a
// dead one's, so nothing is removed.
void quitar_abandonados(const std::filesystem::path& carpeta, const std::function<bool(std::string_view)>& es_suyo);
// Whether this process may write `ruta` (for a folder: create files in it),
// by its effective user, as an open would decide: 0 or why not. Without POSIX
// read from the permission bits.
int acceso_escritura(const std::filesystem::path& ruta, bool carpeta);

// A moment in the local time.
std::tm hora_local(std::time_t momento);
// The user's home folder: $HOME, else the system's record of the user.
std::optional<std::string> carpeta_personal();
// Whether the standard input is a terminal, and a line read from it without
// showing what is typed. Without POSIX no terminal is known.
bool entrada_es_terminal();
std::string leer_linea_oculta();
// This process, told from a child made by fork. 0 without POSIX, where no
// child shares its parent's state.
long proceso();
// Waits up to `ms` for `socket` to have something to read: above 0 when it
// has, 0 when the time ran out. Without POSIX a short pause, after which the
// caller reads what may be there without waiting.
int esperar_lectura(int socket, int ms);

// Memory taken from the system in whole pages, for a buffer that grows large.
inline constexpr std::size_t PAGINA = 4096;
inline constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;
// `bytes` (a multiple of PAGINA) of fresh memory; with `grandes`, starting
// on a PAGINA_GRANDE boundary and asked to be given in large pages. Null when
// there is none. Without POSIX plain memory from the heap.
void* pedir_memoria(std::size_t bytes, bool grandes);
void devolver_memoria(void* memoria, std::size_t bytes);
// Moves the `bytes` at `de` to the start of `a` (both pedir_memoria's) by
// the page tables, without copying, and gives `de` back: false when the
// system cannot, and then nothing changed.
bool mover_memoria(void* de, std::size_t bytes, void* a);

}  // namespace store::plataforma
