/*
 * Gives a test a fresh working directory and small helpers for files and times. TempWorkDir makes
 * the folder and enters it, so relative paths such as the database's land there, and its
 * destructor returns to the previous directory and deletes the folder. The working directory
 * belongs to the whole process, so nested objects must end in reverse order.
 */
#include "tests/support/temp_dir.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {

namespace {

fs::path carpeta_temporal(TempWorkDir::Soporte soporte) {
    struct statfs fs_info {};
    // Memory is used only if /dev/shm is really a tmpfs and can be written and entered; otherwise
    // the usual temporary folder serves.
    if (soporte == TempWorkDir::Soporte::Memoria && ::statfs("/dev/shm", &fs_info) == 0 &&
        fs_info.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

}  // namespace

TempWorkDir::TempWorkDir(Soporte soporte) : previous_(fs::current_path()) {
    // mkdtemp writes the unique name over the six X's in this string, so it must be modifiable.
    std::string pattern = (carpeta_temporal(soporte) / "tarvello-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::current_path(dir_);
}

TempWorkDir::~TempWorkDir() {
    std::error_code ec;
    // Leaves the folder before deleting it; errors are dropped, as a destructor must not throw.
    fs::current_path(previous_, ec);
    fs::remove_all(dir_, ec);
}

namespace {

void copy_folder(const fs::path& folder, const char* name) {
    fs::create_directories(folder);
    fs::copy(fs::path(TARVELLO_SOURCE_DIR) / name, folder / name, fs::copy_options::recursive);
}

}  // namespace

void copy_images(const fs::path& folder) { copy_folder(folder, "imagenes"); }

void copy_manual(const fs::path& folder) { copy_folder(folder, "manual"); }

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::time_t hora_local(int anio, int mes, int dia, int h, int m, int s) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    t.tm_year = anio - 1900;
    t.tm_mon = mes - 1;
    t.tm_mday = dia;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    // Lets mktime work out whether summer time applies on that date.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace test_support
