// What the program's indexes cost and save on the realistic data set: adding
// them to an earlier version's file, the file's size, and the store's
// operations that write or read what they index, each on a copy of the file
// without them and on one with them, taking turns, medians, load beside each.
//   index_bench [ARTICLES] [ROUNDS]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/catalogo.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A fresh copy of the data set, with the program's indexes or without, its
// pages written out before anything is timed.
void copia(int articulos, bool con_indices) {
    bench::copiar_conjunto(articulos);
    if (con_indices) (void)store::crear_indices();
    ::sync();
}

template <class F>
double ms(F&& trabajo) {
    auto t0 = bench::reloj::now();
    trabajo();
    return bench::ms_desde(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 5;
    bench::conjunto_realista(articulos);
    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);

    std::printf("articles %d, median of %d rounds taking turns; ratio = with / without the indexes\n\n", articulos,
                rondas);
    std::vector<double> indexar;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        copia(articulos, false);
        indexar.push_back(ms([] { (void)store::crear_indices(); }));
    }
    const auto sin = fs::file_size(bench::conjunto_realista(articulos)), con = fs::file_size(store::ARCHIVO_BD);
    std::printf("indexes added to an earlier file   %9.1f ms   load %.2f\n", bench::mediana(indexar), bench::carga());
    std::printf("file size                          %9.1f MB without, %.1f MB with (+%.0f %%)\n\n", sin / 1048576.0,
                con / 1048576.0, 100.0 * (double(con) / double(sin) - 1));

    // The same operation on a copy without the indexes and on one with them.
    auto comparar = [&](const char* que, auto&& preparar, auto&& operacion) {
        auto medir = [&](bool con_indices) {
            preparar(con_indices);
            return ms(operacion);
        };
        auto [con_i, sin_i] = bench::por_turnos(
            rondas, [&] { return medir(true); }, [&] { return medir(false); });
        std::printf("%-36s %9.1f ms with, %9.1f ms without   %6.2f   load %.2f\n", que, con_i, sin_i, con_i / sin_i,
                    bench::carga());
        std::fflush(stdout);
    };
    const store::Value con_historial = bench::articulo_con_historial(articulos);
    comparar(
        "BORRAR (all articles)", [&](bool c) { copia(articulos, c); }, [] { (void)store::borrar_articulos(); });
    int nuevos = 0;
    comparar(
        "movements of a typical article", [&](bool c) { copia(articulos, c); },
        [&] { (void)store::consulta_ES(std::int64_t{articulos / 3}, [](const store::Statement&) {}); });
    comparar(
        "movements of the one with 100,000", [&](bool c) { copia(articulos, c); },
        [&] { (void)store::consulta_ES(con_historial, [](const store::Statement&) {}); });
    comparar(
        "one new article (GUARDAR's write)", [&](bool c) { copia(articulos, c); },
        [&] {
            (void)store::insertar_datos_art({std::string("Bebidas"), "Nuevo " + std::to_string(++nuevos),
                                             std::string("5"), std::string("Ud"), std::string("1.5"),
                                             std::string("14-12-24"), std::string()});
        });

    // The import of every article into an empty file.
    copia(articulos, false);
    bench::escribir_importacion(store::ARCHIVO_IMPORTACION);
    comparar(
        "import of every article (CSV)",
        [&](bool c) {
            fs::remove(store::ARCHIVO_BD);
            (void)store::crear_tablas();
            if (c) (void)store::crear_indices();
            ::sync();
        },
        [] { (void)store::importacion_csv(); });
    return 0;
}
