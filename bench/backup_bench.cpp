// The safety copy taken before BORRAR, BORRAR BD and IMPORTAR of the realistic
// data set, against a plain file copy that takes the same steps (a synced
// temporary file renamed, the oldest copy deleted), plain
// file copies, and the bare backup API. Run by hand:
//   backup_bench [ARTICLES] [ROUNDS]
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/backup.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void imprimir_carga(const char* cuando) {
    double carga[3] = {};
    if (getloadavg(carga, 3) == 3)
        std::printf("load average %s: %.2f %.2f %.2f\n", cuando, carga[0], carga[1], carga[2]);
}

void sincronizar(const fs::path& archivo) {
    int fd = ::open(archivo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) std::exit(1);
    ::close(fd);
}

// The backup API alone, defaults everywhere: no check, no rename, no rotation.
void copia_desnuda(const char* destino) {
    sqlite3* origen = nullptr;
    sqlite3* copia = nullptr;
    sqlite3_open(store::ARCHIVO_BD, &origen);
    sqlite3_open(destino, &copia);
    sqlite3_backup* b = sqlite3_backup_init(copia, "main", origen, "main");
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE || sqlite3_backup_finish(b) != SQLITE_OK) std::exit(1);
    sqlite3_close(copia);
    sqlite3_close(origen);
}

}  // namespace

int main(int argc, char** argv) {
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 15;
    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
    bench::copiar_conjunto(articulos);
    imprimir_carga("before");

    // Five ways, taking turns so that none always meets a warmer cache.
    const std::time_t momento = std::time(nullptr);
    int copias = 0, suelos = 0;
    fs::create_directories("copias_suelo");
    auto ms = [](auto&& trabajo) {
        const auto t0 = bench::reloj::now();
        trabajo();
        return bench::ms_desde(t0);
    };
    const std::vector<double> m = bench::por_turnos(
        rondas,
        {[&] {
             return ms([&] {
                 if (auto copia = store::copia_seguridad(momento + copias++); !copia || !*copia) std::exit(1);
             });
         },
         [&] {
             // The same steps with a plain copy of the file: a temporary file
             // synced, renamed to its own name, the eleventh newest deleted.
             return ms([&] {
                 const fs::path temporal = "copias_suelo/.copia.tmp";
                 fs::copy_file(store::ARCHIVO_BD, temporal, fs::copy_options::overwrite_existing);
                 sincronizar(temporal);
                 fs::rename(temporal, "copias_suelo/" + std::to_string(++suelos) + ".db");
                 fs::remove("copias_suelo/" + std::to_string(suelos - store::COPIAS_GUARDADAS) + ".db");
             });
         },
         [&] { return ms([] { fs::copy_file(store::ARCHIVO_BD, "plana.db", fs::copy_options::overwrite_existing); }); },
         [&] {
             return ms([] {
                 fs::copy_file(store::ARCHIVO_BD, "plana_fsync.db", fs::copy_options::overwrite_existing);
                 sincronizar("plana_fsync.db");
             });
         },
         [&] {
             return ms([] {
                 fs::remove("desnuda.db");
                 copia_desnuda("desnuda.db");
             });
         }});
    imprimir_carga("after");

    std::printf("%d articles, stockdb.db %.1f MB, %d rounds taking turns, medians\n", articulos,
                fs::file_size(store::ARCHIVO_BD) / 1e6, rondas);
    std::printf("safety copy (copia_seguridad)                %8.1f ms                load %.2f\n", m[0],
                bench::carga());
    const char* const otras[] = {"plain copy, synced, renamed, rotated", "plain file copy", "plain file copy + fsync",
                                 "bare backup API"};
    for (int i = 0; i < 4; ++i)
        std::printf("%-44s %8.1f ms   ratio %.2f   load %.2f\n", otras[i], m[i + 1], m[0] / m[i + 1], bench::carga());
    return 0;
}
