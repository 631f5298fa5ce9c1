#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace test_support {

// Moves the process into a fresh temporary directory and back again, so every
// test, benchmark and rendering has its own stockdb.db and CSV files.
class TempWorkDir {
public:
    enum class Soporte {
        // A tmpfs (/dev/shm) when there is one, else the system's temporary
        // folder: syncs and writes cost nothing, and no test can tell a synced
        // file from one in memory.
        Memoria,
        // The system's temporary folder, on disk: for benchmarks, whose
        // figures include the syncs a user's disk makes.
        Disco,
    };
    explicit TempWorkDir(Soporte soporte = Soporte::Memoria);
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// Copies the program's images into FOLDER/imagenes, where the program looks
// for them when started in FOLDER.
void copy_images(const std::filesystem::path& folder);
// The same for the help manual, into FOLDER/manual.
void copy_manual(const std::filesystem::path& folder);

// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// A moment in local time, for fixing the program's clock.
std::time_t hora_local(int anio, int mes, int dia, int h = 12, int m = 0, int s = 0);

}  // namespace test_support
