// The safety copy taken before BORRAR, BORRAR BD and IMPORTAR, at 100,000
// articles, against plain file copies of the same database and against the
// bare backup API. Run by hand:
//   backup_bench [rounds]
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

constexpr int ARTICULOS = 100'000;

void imprimir_carga(const char* cuando) {
    double carga[3] = {};
    if (getloadavg(carga, 3) == 3)
        std::printf("load average %s: %.2f %.2f %.2f\n", cuando, carga[0], carga[1], carga[2]);
}

// fsync acts on the file, not just on what this descriptor wrote, so a read-only descriptor opened
// after the copy still flushes the pages the copy left in the cache. A failure ends the run, since
// the figure would then time less than it claims.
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
    // A step of -1 copies all the pages in one call, so SQLITE_DONE is the one good answer;
    // SQLITE_OK would mean that pages are left. The finish has to come before the closes below, as
    // the backup still uses both connections.
    if (!b || sqlite3_backup_step(b, -1) != SQLITE_DONE || sqlite3_backup_finish(b) != SQLITE_OK) std::exit(1);
    sqlite3_close(copia);
    sqlite3_close(origen);
}

}  // namespace

int main(int argc, char** argv) {
    const int rondas = argc > 1 ? std::atoi(argv[1]) : 15;
    test_support::TempWorkDir trabajo;
    bench::copiar_conjunto(ARTICULOS);
    imprimir_carga("before");

    // Four ways, taking turns so that none always meets a warmer cache.
    std::vector<double> nuestra, archivo, archivo_fsync, desnuda;
    // Read once, then moved on by a second per round, so that no two rounds hand copia_seguridad
    // the same time.
    const std::time_t momento = std::time(nullptr);
    for (int ronda = 0; ronda < rondas; ++ronda) {
        for (int turno = 0; turno < 4; ++turno) {
            const auto t0 = bench::reloj::now();
            // Round 0 runs cases 0, 1, 2, 3 and round 1 runs 1, 2, 3, 0, so over four rounds each
            // way goes first once.
            switch ((turno + ronda) % 4) {
                case 0:
                    if (auto copia = store::copia_seguridad(momento + ronda); !copia || !*copia) return 1;
                    nuestra.push_back(bench::ms_desde(t0));
                    break;
                case 1:
                    fs::copy_file(store::ARCHIVO_BD, "plana.db", fs::copy_options::overwrite_existing);
                    archivo.push_back(bench::ms_desde(t0));
                    break;
                case 2:
                    fs::copy_file(store::ARCHIVO_BD, "plana_fsync.db", fs::copy_options::overwrite_existing);
                    sincronizar("plana_fsync.db");
                    archivo_fsync.push_back(bench::ms_desde(t0));
                    break;
                case 3:
                    // The removal counts in the time. Without it, from the second round on, the
                    // backup would write over the previous round's file instead of starting a new
                    // one.
                    fs::remove("desnuda.db");
                    copia_desnuda("desnuda.db");
                    desnuda.push_back(bench::ms_desde(t0));
                    break;
            }
        }
    }
    imprimir_carga("after");

    // The safety copy is the numerator of the three ratios, so above 1 means it is the slower: 30
    // ms against 20 ms prints 1.50.
    const double a = bench::mediana(nuestra), b = bench::mediana(archivo), c = bench::mediana(archivo_fsync),
                 d = bench::mediana(desnuda);
    std::printf("%d articles, stockdb.db %.1f MB, %d rounds, medians\n", ARTICULOS,
                fs::file_size(store::ARCHIVO_BD) / 1e6, rondas);
    std::printf("safety copy (copia_seguridad)  %7.1f ms\n", a);
    std::printf("plain file copy                %7.1f ms   ratio %.2f\n", b, a / b);
    std::printf("plain file copy + fsync        %7.1f ms   ratio %.2f\n", c, a / c);
    std::printf("bare backup API                %7.1f ms   ratio %.2f\n", d, a / d);
    return 0;
}
