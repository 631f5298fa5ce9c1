// Refreshing the article table with 100,000 articles (query, model, repaint)
// against the bare SELECT stepped through the C library on the same file.
//   QT_QPA_PLATFORM=offscreen table_bench [ARTICLES]
#include "bench/bench_support.h"
#include "store/stock_db.h"
#include "ui/main_window.h"
#include "ui/styles.h"

#include <sqlite3.h>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

long rss_kb() {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmRSS:", 0) == 0) return std::stol(linea.substr(6));
    return 0;
}

// The floor: every row of the same query stepped, columns read by type.
void select_bare() {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store::ARCHIVO_BD, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Articulos", -1, &st, nullptr);
    long bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 8; ++c)
            if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += sqlite3_column_bytes(st, c);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    if (bytes < 0) std::puts("");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    estilo::registrar_fuentes();
    int articulos = argc > 1 ? std::atoi(argv[1]) : 100000;

    QTemporaryDir trabajo;
    std::filesystem::copy(std::filesystem::path(SOURCE_DIR) / "imagenes",
                          std::filesystem::path(trabajo.path().toStdString()) / "imagenes");
    QDir::setCurrent(trabajo.path());
    bench::llenar_articulos(articulos);

    long rss_antes = rss_kb();
    AppStore app;
    app.show();
    QApplication::processEvents();
    long rss_despues = rss_kb();

    std::vector<double> floor_ms, refresh_ms;
    for (int ronda = 0; ronda < 9; ++ronda) {
        auto t0 = bench::reloj::now();
        select_bare();
        floor_ms.push_back(bench::ms_desde(t0));

        t0 = bench::reloj::now();
        app.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);
        app.tabla->viewport()->repaint();
        refresh_ms.push_back(bench::ms_desde(t0));
    }
    std::vector<double> sort_ms;
    for (int ronda = 0; ronda < 5; ++ronda) {
        auto t0 = bench::reloj::now();
        app.tabla->sortby(ModeloArticulos::Columna::Familia, ronda % 2);
        app.tabla->viewport()->repaint();
        sort_ms.push_back(bench::ms_desde(t0));
    }

    double f = bench::mediana(floor_ms), r = bench::mediana(refresh_ms);
    std::printf("articles                 %d\n", articulos);
    std::printf("bare SELECT stepped      %.1f ms (median of %zu)\n", f, floor_ms.size());
    std::printf("table refresh + repaint  %.1f ms\n", r);
    std::printf("ratio                    %.2f (target <= 2)\n", r / f);
    std::printf("family sort + repaint    %.1f ms\n", bench::mediana(sort_ms));
    std::printf("main window with table   %.1f MB resident more than before it\n", (rss_despues - rss_antes) / 1024.0);
    return 0;
}
