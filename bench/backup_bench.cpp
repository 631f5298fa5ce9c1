// The safety copy taken before BORRAR, BORRAR BD and IMPORTAR, on the
// realistic data set of 100,000 and of 1,000,000 articles, against its floor,
// a plain copy of the same file flushed to disk:
// - process against process: this program started as a child that makes the
//   safety copy and keeps it as after an action (`backup_bench --copia`),
//   against `cp stockdb.db copias/…` followed by `sync` of the copy;
// - in this process: copia_seguridad and guardar_copia against the same file
//   copied by the kernel into a temporary file, flushed, renamed into copias/
//   and the folder flushed;
// - the peak resident memory of a child making the safety copy, against a
//   child of the same program making the plain copy (`--memoria copia|plana`).
// Each round both take turns at going first; medians; the load printed. Run by hand:
//   backup_bench [ROUNDS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/backup.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts a program and waits for it; its time.
double ejecutar(std::vector<std::string> orden) {
    std::vector<char*> argv;
    for (std::string& a : orden) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto t0 = bench::reloj::now();
    pid_t pid = 0;
    int estado = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &estado, 0) != pid ||
        !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        std::fprintf(stderr, "falló: %s\n", orden[0].c_str());
        std::exit(1);
    }
    return bench::ms_desde(t0);
}

// What a child of this program prints: its own peak memory in kB.
long pico_kb(const std::string& yo, const char* copia) {
    const std::string orden = yo + " --memoria " + copia;
    FILE* hijo = popen(orden.c_str(), "r");
    long kb = 0;
    if (!hijo || std::fscanf(hijo, "%ld", &kb) != 1 || pclose(hijo) != 0) std::exit(1);
    return kb;
}

void sincronizar(const fs::path& ruta, int banderas) {
    const int fd = ::open(ruta.c_str(), banderas | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
    ::close(fd);
}

// The copy before an action, kept as once the action went ahead.
void copia_de_seguridad(std::time_t momento) {
    const auto copia = store::copia_seguridad(momento);
    if (!copia || !*copia) std::exit(1);
    (void)store::guardar_copia(**copia);
}

// The floor: the file copied by the kernel, flushed, put in place, the folder flushed.
void copia_plana() {
    fs::copy_file(store::ARCHIVO_BD, "copias/plana.db.tmp");
    sincronizar("copias/plana.db.tmp", O_RDONLY);
    fs::rename("copias/plana.db.tmp", "copias/plana.db");
    sincronizar(store::CARPETA_COPIAS, O_RDONLY | O_DIRECTORY);
}

// Empties copias/ between two measures, so that every copy starts alike.
void vaciar_copias() {
    for (const fs::directory_entry& e : fs::directory_iterator(store::CARPETA_COPIAS)) fs::remove(e.path());
}

void medir(int articulos, int rondas, const std::string& yo) {
    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
    bench::copiar_conjunto(articulos);
    fs::create_directory(store::CARPETA_COPIAS);
    const double mb = static_cast<double>(fs::file_size(store::ARCHIVO_BD)) / 1e6;
    std::printf("\n%d articles, stockdb.db %.1f MB, %d rounds, medians; load %.2f\n", articulos, mb, rondas,
                bench::carga());

    const auto [proceso, proceso_suelo] = bench::por_turnos(
        rondas,
        [&] {
            const double ms = ejecutar({yo, "--copia"});
            vaciar_copias();
            return ms;
        },
        [&] {
            const double ms =
                ejecutar({"cp", store::ARCHIVO_BD, "copias/plana.db"}) + ejecutar({"sync", "copias/plana.db"});
            vaciar_copias();
            return ms;
        });
    bench::linea("safety copy, whole process", proceso, "cp + sync", proceso_suelo);

    std::time_t momento = std::time(nullptr);
    const auto [en_proceso, en_proceso_suelo] = bench::por_turnos(
        rondas,
        [&] {
            const auto t0 = bench::reloj::now();
            copia_de_seguridad(momento++);
            const double ms = bench::ms_desde(t0);
            vaciar_copias();
            return ms;
        },
        [&] {
            const auto t0 = bench::reloj::now();
            copia_plana();
            const double ms = bench::ms_desde(t0);
            vaciar_copias();
            return ms;
        });
    bench::linea("safety copy, in this process", en_proceso, "file copy + flush", en_proceso_suelo);

    const long pico = pico_kb(yo, "copia");
    vaciar_copias();
    const long pico_suelo = pico_kb(yo, "plana");
    vaciar_copias();
    std::printf("peak memory of a process making it: safety copy %.1f MB, plain copy %.1f MB, ratio %.2f\n",
                static_cast<double>(pico) / 1024, static_cast<double>(pico_suelo) / 1024,
                static_cast<double>(pico) / static_cast<double>(pico_suelo));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The children, in the working directory.
    if (argc > 1 && std::string(argv[1]) == "--copia") {
        copia_de_seguridad(std::time(nullptr));
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--memoria") {
        if (std::string(argv[2]) == "copia")
            copia_de_seguridad(std::time(nullptr));
        else
            copia_plana();
        std::printf("%ld\n", bench::memoria_kb("VmHWM"));
        return 0;
    }
    const int rondas = argc > 1 ? std::atoi(argv[1]) : 7;
    const std::string yo = fs::canonical("/proc/self/exe").string();
    for (int articulos : {100'000, 1'000'000}) medir(articulos, rondas, yo);
    return 0;
}
