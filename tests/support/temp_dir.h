#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace test_support {

// Moves the process into a fresh temporary directory and back again, so every
// test has its own stockdb.db and CSV files.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }
    // Copies the program's images into ./imagenes, as the program needs them.
    void copy_images() const;

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// A moment in local time, for fixing the program's clock.
std::time_t hora_local(int anio, int mes, int dia, int h = 12, int m = 0, int s = 0);

}  // namespace test_support
