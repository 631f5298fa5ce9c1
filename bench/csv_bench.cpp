// CSV import and article export of the realistic data set, against the
// sqlite3 shell doing the same work on its own copy of the database, process
// against process: ours runs in a child process of this program (started,
// the file opened, the work, the exit), as the shell does. Both sides get
// the same page cache (the import's 64 MB, the export's memory mapping) and
// the same extra steps (the export's synced temporary file and rename). The
// safety copy IMPORTAR takes first is timed on its own, and with the import.
// Run by hand:
//   csv_bench [ARTICLES] [ROUNDS]
// Needs the sqlite3 shell on the PATH.
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/backup.h"
#include "store/catalogo.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The import's page cache, as the program's import connection sets it.
constexpr const char* CACHE_IMPORTACION = "PRAGMA cache_size = -65536";
// The export's memory mapping, as the program's article cursor sets it.
constexpr const char* MAPA_EXPORTACION = "PRAGMA mmap_size = 1073741824";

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

// What an import stored, to tell that both sides did the same.
std::string huella() {
    store::Database db;
    store::Statement st(
        db,
        "SELECT (SELECT count(*) FROM Articulos) || ' ' || (SELECT printf('%.2f', total(Stock) + total(PVP)) FROM "
        "Articulos) || ' ' || (SELECT sum(length(Nombre)) FROM Articulos) || ' ' || (SELECT "
        "count(*) FROM Familia) || ' ' || (SELECT count(*) FROM Articulos WHERE typeof(Stock) != "
        "'real' OR typeof(id_familia) NOT IN ('text', 'integer', 'null'))");
    st.step();
    return std::string(st.text(0));
}

// A fresh directory holding a copy of the given database, on disk.
fs::path preparar(const fs::path& raiz, const std::string& nombre, const fs::path& origen) {
    const fs::path dir = raiz / nombre;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(origen, dir / store::ARCHIVO_BD);
    ::sync();
    return dir;
}

void informe(const char* trabajo, double nuestro, const char* suelo, double ms_suelo) {
    std::printf("%-48s ours %9.1f ms   %-14s %9.1f ms   ratio %.2f   load %.2f\n", trabajo, nuestro, suelo, ms_suelo,
                nuestro / ms_suelo, bench::carga());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The child: one piece of work in the working directory, as the program does it.
    const store::Progreso progreso = [](std::size_t) {};
    const std::string modo = argc > 1 ? argv[1] : "";
    if (modo == "--importar") return store::importacion_csv(progreso) ? 0 : 1;
    // IMPORTAR's safety copy, kept as once the action went ahead; and
    // IMPORTAR: the copy, the import, then the copy kept.
    const auto copiar = [](const std::function<bool()>& accion) {
        const store::Resultado<std::optional<std::string>> copia = store::copia_seguridad();
        if (!copia || !*copia || !accion()) return 1;
        (void)store::guardar_copia(**copia);
        return 0;
    };
    if (modo == "--copia") return copiar([] { return true; });
    if (modo == "--copia-e-importar") return copiar([&] { return bool(store::importacion_csv(progreso)); });
    if (modo == "--exportar") return store::exportacion_csv(progreso) ? 0 : 1;

    const int articulos = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string yo = fs::canonical("/proc/self/exe").string();
    char patron[] = "/tmp/csv-bench-XXXXXX";
    if (!mkdtemp(patron)) return 1;
    const fs::path raiz = patron;
    fs::current_path(raiz);

    // The data set with the program's indexes, to export; its articles as the
    // two import files; and the database they are imported into: the same
    // after BORRAR (its families and movements, no article), which IMPORTAR
    // copies first.
    bench::copiar_conjunto(articulos);
    (void)store::crear_indices();
    const fs::path dispersos = raiz / "dispersos.csv", por_id = raiz / "por_id.csv";
    bench::escribir_importacion(dispersos, bench::OrdenNombres::Dispersos);
    bench::escribir_importacion(por_id, bench::OrdenNombres::PorId);
    fs::copy_file(store::ARCHIVO_BD, "completa.db");
    if (!store::borrar_articulos()) return 1;
    fs::rename(store::ARCHIVO_BD, "destino.db");

    // The shell's way: .import into a table of the same columns, then
    // INSERT…SELECT into Articulos and the new names into Familia.
    auto guion = [&](const fs::path& csv) {
        const fs::path sql = raiz / (csv.stem().string() + ".sql");
        std::ofstream(sql) << CACHE_IMPORTACION
                           << ";\n"
                              "CREATE TEMP TABLE importacion (id INTEGER, id_familia INTEGER, Nombre TEXT, "
                              "Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT);\n"
                              ".import --csv "
                           << csv.string()
                           << " importacion\n"
                              "BEGIN IMMEDIATE;\n"
                              "INSERT INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta) "
                              "SELECT * FROM importacion;\n"
                              "INSERT INTO Familia (Nombre) SELECT DISTINCT id_familia FROM importacion "
                              "WHERE id_familia NOT IN (SELECT Nombre FROM Familia);\n"
                              "COMMIT;\n";
        return sql;
    };
    const fs::path destino = raiz / "destino.db", completa = raiz / "completa.db";
    std::string huella_nuestra, huella_shell;
    auto nuestra = [&](const fs::path& csv, const char* orden) {
        return [&, csv, orden] {
            fs::current_path(preparar(raiz, "nuestro", destino));
            fs::copy_file(csv, store::ARCHIVO_IMPORTACION);
            const double ms = ms_de(yo + " " + orden);
            huella_nuestra = huella();
            return ms;
        };
    };
    auto del_shell = [&](const fs::path& csv) {
        return [&, sql = guion(csv)] {
            fs::current_path(preparar(raiz, "shell", destino));
            const double ms = ms_de("sqlite3 stockdb.db < " + sql.string());
            huella_shell = huella();
            if (huella_shell != huella_nuestra && !huella_nuestra.empty()) {
                std::cerr << "the two imports differ: ours " << huella_nuestra << ", shell " << huella_shell << '\n';
                std::exit(1);
            }
            return ms;
        };
    };
    const std::vector<std::function<double()>> importaciones = {
        nuestra(dispersos, "--importar"),
        del_shell(dispersos),
        nuestra(por_id, "--importar"),
        del_shell(por_id),
        [&] {
            fs::current_path(preparar(raiz, "copia", destino));
            return ms_de(yo + " --copia");
        },
        nuestra(dispersos, "--copia-e-importar"),
    };
    const std::vector<std::function<double()>> exportaciones = {
        [&] {
            fs::current_path(preparar(raiz, "nuestro", completa));
            return ms_de(yo + " --exportar");
        },
        [&] {
            fs::current_path(preparar(raiz, "shell", completa));
            // The file written beside, synced, renamed over the old one and
            // the folder synced, as the program's export does.
            return ms_de(std::string("sqlite3 -csv -cmd '.output /dev/null' -cmd '") + MAPA_EXPORTACION +
                         "' -cmd '.output stdout' stockdb.db 'SELECT * FROM Articulos' > shell_export.tmp && "
                         "sync shell_export.tmp && mv shell_export.tmp shell_export.csv && sync .");
        },
    };

    std::printf("%d articles, %d rounds taking turns, medians, process against process\n", articulos, rondas);
    std::printf("imported into the data set after BORRAR (%.1f MB: its families and movements)\n",
                fs::file_size(destino) / 1048576.0);
    const std::vector<double> imp = bench::por_turnos(rondas, importaciones);
    const std::vector<double> exp = bench::por_turnos(rondas, exportaciones);
    informe("import, names scattered along the ids", imp[0], "sqlite3 shell", imp[1]);
    informe("import, names in id order", imp[2], "sqlite3 shell", imp[3]);
    std::printf("%-48s ours %9.1f ms   load %.2f\n", "safety copy before IMPORTAR, alone", imp[4], bench::carga());
    informe("IMPORTAR: safety copy, then import (scattered)", imp[5], "sqlite3 shell", imp[1]);
    informe("export", exp[0], "sqlite3 shell", exp[1]);
    std::printf("import files %ju and %ju bytes; export sizes: ours %ju bytes, shell %ju bytes\n",
                static_cast<std::uintmax_t>(fs::file_size(dispersos)),
                static_cast<std::uintmax_t>(fs::file_size(por_id)),
                static_cast<std::uintmax_t>(fs::file_size(raiz / "nuestro" / store::ARCHIVO_EXPORTACION)),
                static_cast<std::uintmax_t>(fs::file_size(raiz / "shell" / "shell_export.csv")));
    fs::current_path(raiz.parent_path());
    fs::remove_all(raiz);
    return 0;
}
