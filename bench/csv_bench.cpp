// CSV import and article export of the realistic data set, against the
// sqlite3 shell doing the same work on its own copy of the database, process
// against process: ours runs in a child process of this program (started,
// the file opened, the work, the exit), as the shell does. Run by hand:
//   csv_bench [ARTICLES] [ROUNDS]
// Needs the sqlite3 shell on the PATH.
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/catalogo.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void ejecutar(const std::string& orden) {
    if (std::system(orden.c_str()) != 0) {
        std::cerr << "falló: " << orden << '\n';
        std::exit(1);
    }
}

double ms_de(const std::string& orden) {
    const auto t0 = bench::reloj::now();
    ejecutar(orden);
    return bench::ms_desde(t0);
}

std::int64_t contar_articulos() {
    store::Database db;
    store::Statement st(db, "SELECT count(*) FROM Articulos");
    st.step();
    return st.integer(0);
}

// A fresh directory holding a copy of the given database.
fs::path preparar(const fs::path& raiz, const std::string& nombre, const fs::path& origen) {
    const fs::path dir = raiz / nombre;
    fs::create_directories(dir);
    fs::copy_file(origen, dir / store::ARCHIVO_BD, fs::copy_options::overwrite_existing);
    ::sync();
    return dir;
}

void informe(const char* trabajo, double nuestro, double shell) {
    std::printf("%-8s  ours %9.1f ms   sqlite3 shell %9.1f ms   ratio %.2f   load %.2f\n", trabajo, nuestro, shell,
                nuestro / shell, bench::carga());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The child: one import or export in the working directory.
    if (argc > 1 && std::string(argv[1]) == "--importar")
        return store::importar_csv_bd(store::ARCHIVO_IMPORTACION) == store::IMPORTACION_CORRECTA ? 0 : 1;
    if (argc > 1 && std::string(argv[1]) == "--exportar") return store::exportacion_csv() ? 0 : 1;

    const int articulos = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string yo = fs::canonical("/proc/self/exe").string();
    char patron[] = "/tmp/csv-bench-XXXXXX";
    if (!mkdtemp(patron)) return 1;
    const fs::path raiz = patron;
    fs::current_path(raiz);

    // The data set with the program's indexes, to export; its articles as the
    // import file; an empty database as the program leaves it at start-up.
    bench::copiar_conjunto(articulos);
    (void)store::crear_indices();
    fs::rename(store::ARCHIVO_BD, "completa.db");
    fs::copy_file("completa.db", store::ARCHIVO_BD);
    const fs::path importacion = raiz / "importacion.csv";
    bench::escribir_importacion(importacion);
    fs::remove(store::ARCHIVO_BD);
    (void)store::crear_tablas();
    (void)store::crear_indices();
    fs::rename(store::ARCHIVO_BD, "vacia.db");

    // The shell's way: .import into a table of the same columns, then INSERT…SELECT.
    const fs::path guion = raiz / "importar.sql";
    std::ofstream(guion) << "CREATE TEMP TABLE importacion (id INTEGER, id_familia INTEGER, Nombre TEXT, "
                            "Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT);\n"
                            ".import --csv "
                         << importacion.string()
                         << " importacion\n"
                            "BEGIN;\n"
                            "INSERT INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta) "
                            "SELECT * FROM importacion;\n"
                            "INSERT INTO Familia (Nombre) SELECT DISTINCT id_familia FROM importacion "
                            "WHERE id_familia NOT IN (SELECT Nombre FROM Familia);\n"
                            "COMMIT;\n";

    std::printf("%d articles, %d rounds taking turns, medians, process against process\n", articulos, rondas);
    std::vector<double> imp_nuestro, imp_shell, exp_nuestro, exp_shell;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        for (int turno = 0; turno < 2; ++turno) {
            if ((turno + ronda) % 2 == 0) {
                fs::current_path(preparar(raiz, "nuestro", raiz / "vacia.db"));
                fs::copy_file(importacion, store::ARCHIVO_IMPORTACION, fs::copy_options::overwrite_existing);
                imp_nuestro.push_back(ms_de(yo + " --importar"));
            } else {
                fs::current_path(preparar(raiz, "shell", raiz / "vacia.db"));
                imp_shell.push_back(ms_de("sqlite3 stockdb.db < " + guion.string()));
            }
            if (contar_articulos() != articulos) return 1;
        }
        for (int turno = 0; turno < 2; ++turno) {
            if ((turno + ronda) % 2 == 0) {
                fs::current_path(preparar(raiz, "nuestro", raiz / "completa.db"));
                exp_nuestro.push_back(ms_de(yo + " --exportar"));
            } else {
                fs::current_path(preparar(raiz, "shell", raiz / "completa.db"));
                exp_shell.push_back(ms_de("sqlite3 -csv stockdb.db 'SELECT * FROM Articulos' > shell_export.csv"));
            }
        }
    }
    informe("import", bench::mediana(imp_nuestro), bench::mediana(imp_shell));
    informe("export", bench::mediana(exp_nuestro), bench::mediana(exp_shell));
    std::printf("import file %ju bytes; export sizes: ours %ju bytes, shell %ju bytes\n",
                static_cast<std::uintmax_t>(fs::file_size(importacion)),
                static_cast<std::uintmax_t>(fs::file_size(raiz / "nuestro" / store::ARCHIVO_EXPORTACION)),
                static_cast<std::uintmax_t>(fs::file_size(raiz / "shell" / "shell_export.csv")));
    fs::current_path(raiz.parent_path());
    fs::remove_all(raiz);
    return 0;
}
