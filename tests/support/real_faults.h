// Real faults for tests, as the machine makes them (the tests run as root,
// which permission bits do not stop), the texts the engine and the system
// would give for them in English, and the whole-file save's seams for the
// faults the machine does not make on demand.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace test_support {

// The first of the engine's and the system's English messages (every result
// code's text, the errno texts of the C locale, and the messages that name a
// table or column) found in `texto`, in any case; empty when there is none.
std::string texto_en_ingles(std::string_view texto);

// A file or folder bound read-only over itself for the object's life: writes
// fail with EROFS, whatever the permission bits. `escribible` stays writable
// inside a read-only folder. The working directory is entered again, so that
// relative paths go through the new mounts.
class SoloLectura {
public:
    explicit SoloLectura(const std::filesystem::path& ruta, const std::filesystem::path& escribible = {});
    ~SoloLectura();
    SoloLectura(const SoloLectura&) = delete;
    SoloLectura& operator=(const SoloLectura&) = delete;

private:
    std::filesystem::path ruta_;
    std::filesystem::path escribible_;
};

// A small tmpfs mounted over `carpeta` for the object's life.
class DiscoPequeno {
public:
    explicit DiscoPequeno(const std::filesystem::path& carpeta, const char* tamanio = "1m");
    ~DiscoPequeno();
    DiscoPequeno(const DiscoPequeno&) = delete;
    DiscoPequeno& operator=(const DiscoPequeno&) = delete;

private:
    std::filesystem::path carpeta_;
};

// A second connection to stockdb.db holding its exclusive lock, as another
// program in the middle of a write does, until it is destroyed.
class BloqueoAjeno {
public:
    BloqueoAjeno();
    ~BloqueoAjeno();
    BloqueoAjeno(const BloqueoAjeno&) = delete;
    BloqueoAjeno& operator=(const BloqueoAjeno&) = delete;

private:
    sqlite3* db_ = nullptr;
};

// Another process: a fork of this one that runs `hacer` and exits with what
// it returns. Fork only while no other thread runs. Killed and waited for
// when the object goes, if it has not ended.
class OtroProceso {
public:
    explicit OtroProceso(const std::function<int()>& hacer);
    ~OtroProceso();
    OtroProceso(const OtroProceso&) = delete;
    OtroProceso& operator=(const OtroProceso&) = delete;
    // Waits at most `limite` for its end: its wait status (as waitpid gives
    // it), or none while it still runs.
    std::optional<int> esperar(std::chrono::milliseconds limite);

private:
    pid_t pid_ = -1;
};

// The random part of the names of the whole-file save's temporary files,
// fixed while the object lives: the names given in turn, the last one again
// once they run out.
class AzarFijo {
public:
    explicit AzarFijo(std::vector<std::string> nombres);
    ~AzarFijo();
    AzarFijo(const AzarFijo&) = delete;
    AzarFijo& operator=(const AzarFijo&) = delete;

private:
    std::vector<std::string> nombres_;
    std::size_t i_ = 0;
};

// The whole-file save's flush before its rename replaced while the object
// lives: to make it fail, or to plant a fault at that moment.
class Sincronizar {
public:
    explicit Sincronizar(std::function<int(int fd)> sincronizar);
    ~Sincronizar();
    Sincronizar(const Sincronizar&) = delete;
    Sincronizar& operator=(const Sincronizar&) = delete;
};

// A server that takes connections and never answers, as one whose machine
// hangs does: a socket on the loopback that listens and accepts no one.
class ServidorMudo {
public:
    ServidorMudo();
    ~ServidorMudo();
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;
    int puerto() const { return puerto_; }

protected:
    int fd_ = -1;
    int puerto_ = 0;
};

// A server without encryption: it answers a client's request for TLS with
// no, as PostgreSQL's protocol has it, and closes the connection.
class ServidorSinCifrado : public ServidorMudo {
public:
    ServidorSinCifrado();
    ~ServidorSinCifrado();

private:
    std::atomic<bool> fin_{false};
    std::thread hilo_;
};

// Fills what is left of the disk that holds `carpeta` with one file in it.
void llenar_disco(const std::filesystem::path& carpeta);

// Two symbolic links that point at each other, one of them at `ruta`.
void bucle_de_enlaces(const std::filesystem::path& ruta);

}  // namespace test_support
