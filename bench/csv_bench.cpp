// CSV import and article export of 100,000 articles, against the sqlite3
// shell doing the same work on its own copy of the database. Run by hand:
//   csv_bench [rounds]
// Needs the sqlite3 shell on the PATH.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "store/catalogo.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"

namespace fs = std::filesystem;

namespace {

constexpr int ARTICULOS = 100'000;

using Reloj = std::chrono::steady_clock;

template <typename F>
double segundos(F&& trabajo) {
    const auto inicio = Reloj::now();
    trabajo();
    return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

// Seven fields per record; every 50th name needs quotes.
void generar_importacion(const fs::path& archivo) {
    std::string texto;
    for (int id = 1; id <= ARTICULOS; ++id) {
        char nombre[64];
        if (id % 50 == 0)
            std::snprintf(nombre, sizeof nombre, "\"Tornillo, M6 \"\"largo\"\" %06d\"", id);
        else
            std::snprintf(nombre, sizeof nombre, "Articulo %06d", id);
        char linea[160];
        std::snprintf(linea, sizeof linea, "%d,Familia %02d,%s,%d,%s,%d.%02d,%02d-12-24\r\n", id, id % 40, nombre,
                      id % 997, id % 3 ? "Ud" : "Kg", id % 200, id % 100, id % 28 + 1);
        texto += linea;
    }
    std::ofstream(archivo, std::ios::binary) << texto;
}

void ejecutar(const std::string& orden) {
    if (std::system(orden.c_str()) != 0) {
        std::cerr << "falló: " << orden << '\n';
        std::exit(1);
    }
}

std::int64_t contar_articulos() {
    store::Database db;
    store::Statement st(db, "SELECT count(*) FROM Articulos");
    st.step();
    return st.integer(0);
}

// A fresh directory holding a copy of the empty database.
fs::path preparar(const fs::path& raiz, const std::string& nombre, const fs::path& plantilla) {
    const fs::path dir = raiz / nombre;
    fs::create_directories(dir);
    fs::copy_file(plantilla, dir / store::ARCHIVO_BD, fs::copy_options::overwrite_existing);
    return dir;
}

void informe(const char* trabajo, const std::vector<double>& nuestro, const std::vector<double>& shell) {
    const double a = bench::mediana(nuestro), b = bench::mediana(shell);
    std::printf("%-8s  ours %7.1f ms   sqlite3 shell %7.1f ms   ratio %.2f\n", trabajo, a * 1000, b * 1000, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    const int rondas = argc > 1 ? std::atoi(argv[1]) : 7;
    char patron[] = "/tmp/csv-bench-XXXXXX";
    if (!mkdtemp(patron)) return 1;
    const fs::path raiz = patron;
    const fs::path importacion = raiz / "importacion.csv";
    generar_importacion(importacion);

    const fs::path plantilla = raiz / "vacia.db";
    fs::current_path(raiz);
    // As the program leaves it at start-up: the tables and the name index.
    (void)store::crear_tablas();
    (void)store::crear_indices();
    fs::rename(raiz / store::ARCHIVO_BD, plantilla);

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

    std::vector<double> imp_nuestro, imp_shell, exp_nuestro, exp_shell;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        const fs::path nuestro = preparar(raiz, "nuestro", plantilla);
        const fs::path shell = preparar(raiz, "shell", plantilla);
        // Alternate who goes first, so neither always meets a colder cache.
        for (int turno = 0; turno < 2; ++turno) {
            if ((turno + ronda) % 2 == 0) {
                fs::current_path(nuestro);
                imp_nuestro.push_back(segundos([&] {
                    if (store::importar_csv_bd(importacion.string()) != store::IMPORTACION_CORRECTA) std::exit(1);
                }));
                if (contar_articulos() != ARTICULOS) return 1;
            } else {
                fs::current_path(shell);
                imp_shell.push_back(segundos([&] { ejecutar("sqlite3 stockdb.db < " + guion.string()); }));
                if (contar_articulos() != ARTICULOS) return 1;
            }
        }
        fs::current_path(nuestro);
        for (int turno = 0; turno < 2; ++turno) {
            if ((turno + ronda) % 2 == 0) {
                exp_nuestro.push_back(segundos([] {
                    if (store::exportacion_csv()) std::exit(1);
                }));
            } else {
                exp_shell.push_back(
                    segundos([] { ejecutar("sqlite3 -csv stockdb.db 'SELECT * FROM Articulos' > shell_export.csv"); }));
            }
        }
    }

    std::printf("%d articles, %d rounds, medians\n", ARTICULOS, rondas);
    informe("import", imp_nuestro, imp_shell);
    informe("export", exp_nuestro, exp_shell);
    std::printf("export sizes: ours %ju bytes, shell %ju bytes\n",
                static_cast<std::uintmax_t>(fs::file_size(raiz / "nuestro" / store::ARCHIVO_EXPORTACION)),
                static_cast<std::uintmax_t>(fs::file_size(raiz / "nuestro" / "shell_export.csv")));
    fs::current_path(raiz.parent_path());
    fs::remove_all(raiz);
    return 0;
}
