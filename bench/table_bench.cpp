// Refreshing the article table with 100,000 articles (query, model, repaint)
// against the bare SELECT stepped through the C library on the same file.
//   QT_QPA_PLATFORM=offscreen table_bench [ARTICLES]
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

using reloj = std::chrono::steady_clock;

double ms_desde(reloj::time_point t0) { return std::chrono::duration<double, std::milli>(reloj::now() - t0).count(); }

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long rss_kb() {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmRSS:", 0) == 0) return std::stol(linea.substr(6));
    return 0;
}

void llenar(int articulos) {
    store::crear_tablas();
    store::Database db;
    store::Database::Transaction t(db);
    store::Statement st(db, "INSERT INTO Articulos VALUES (null, ?, ?, ?, ?, ?, ?, ?)");
    const char* familias[] = {"Bebidas", "Frutas", "Limpieza", "Droguería", "Frutas secas"};
    for (int i = 0; i < articulos; ++i) {
        char nombre[32];
        std::snprintf(nombre, sizeof nombre, "articulo %06d", i);
        st.bind_all({std::string(familias[i % 5]), std::string(nombre), double(i % 97), std::string("Ud"), 0.5 + i % 13,
                     std::string("14-12-24"), std::string()});
        st.step();
        st.reset();
    }
    t.commit();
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
    llenar(articulos);

    long rss_antes = rss_kb();
    AppStore app;
    app.show();
    QApplication::processEvents();
    long rss_despues = rss_kb();

    std::vector<double> floor_ms, refresh_ms;
    for (int ronda = 0; ronda < 9; ++ronda) {
        auto t0 = reloj::now();
        select_bare();
        floor_ms.push_back(ms_desde(t0));

        t0 = reloj::now();
        app.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);
        app.tabla->viewport()->repaint();
        refresh_ms.push_back(ms_desde(t0));
    }
    std::vector<double> sort_ms;
    for (int ronda = 0; ronda < 5; ++ronda) {
        auto t0 = reloj::now();
        app.tabla->sortby("Familia", ronda % 2);
        app.tabla->viewport()->repaint();
        sort_ms.push_back(ms_desde(t0));
    }

    double f = mediana(floor_ms), r = mediana(refresh_ms);
    std::printf("articles                 %d\n", articulos);
    std::printf("bare SELECT stepped      %.1f ms (median of %zu)\n", f, floor_ms.size());
    std::printf("table refresh + repaint  %.1f ms\n", r);
    std::printf("ratio                    %.2f (target <= 2)\n", r / f);
    std::printf("family sort + repaint    %.1f ms\n", mediana(sort_ms));
    std::printf("main window with table   %.1f MB resident more than before it\n", (rss_despues - rss_antes) / 1024.0);
    return 0;
}
