// One key stroke in the search field with 100,000 articles (the query, the
// suggestion list's model refilled, the list view repainted) against the bare
// LIKE query stepped through the C library on the same file.
//   QT_QPA_PLATFORM=offscreen search_bench [ROUNDS]
#include "bench/bench_support.h"
#include "store/stock_db.h"
#include "ui/main_window.h"
#include "ui/search_edit.h"
#include "ui/styles.h"

#include <sqlite3.h>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int ARTICULOS = 100'000;

// The floor: the store's statement and connection flags, every matching row
// stepped and its columns read by type. Returns the rows found.
int like_bare(const std::string& prefijo) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(store::ARCHIVO_BD, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM Articulos WHERE Nombre LIKE ?", -1, &st, nullptr);
    std::string patron = prefijo + "%";
    sqlite3_bind_text(st, 1, patron.data(), static_cast<int>(patron.size()), SQLITE_TRANSIENT);
    int filas = 0;
    long bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++filas;
        for (int c = 0; c < 8; ++c)
            if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += sqlite3_column_bytes(st, c);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return bytes < 0 ? -1 : filas;
}

// Counts the paints of the list, so the figures are known to include one.
class ContadorPintadas : public QObject {
public:
    int pintadas = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++pintadas;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    estilo::registrar_fuentes();
    int rondas = argc > 1 ? std::atoi(argv[1]) : 15;

    QTemporaryDir trabajo;
    std::filesystem::copy(std::filesystem::path(SOURCE_DIR) / "imagenes",
                          std::filesystem::path(trabajo.path().toStdString()) / "imagenes");
    QDir::setCurrent(trabajo.path());
    bench::llenar_articulos(ARTICULOS);

    AppStore app;
    app.show();
    QWidget* ventana = app.buscar();
    QApplication::processEvents();
    auto* campo = ventana->findChild<QLineEdit*>("box_buscar");
    auto* lista = ventana->findChild<QListView*>("lista_opciones");
    ContadorPintadas contador;
    lista->viewport()->installEventFilter(&contador);

    // An arrow key: the text stays, so every stroke does the same work.
    auto tecla = [&] {
        QKeyEvent suelta(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::processEvents();  // the event loop runs between two strokes
        auto t0 = bench::reloj::now();
        QApplication::sendEvent(campo, &suelta);
        lista->repaint();
        return bench::ms_desde(t0);
    };

    std::printf("articles %d, median of %d rounds, queries and key stroke taking turns\n\n", ARTICULOS, rondas);
    std::printf("%-18s %6s %11s %13s %11s %7s %11s\n", "prefix", "rows", "bare LIKE", "buscar_datos", "key stroke",
                "ratio", "first key");
    for (const char* prefijo : {"articulo 00012", ""}) {
        campo->setText(prefijo);
        double primera = tecla();
        contador.pintadas = 0;
        std::vector<double> suelo, busqueda, teclas;
        int filas = 0;
        for (int ronda = 0; ronda < rondas; ++ronda) {
            auto consultar = [&] {
                auto t0 = bench::reloj::now();
                filas = like_bare(prefijo);
                suelo.push_back(bench::ms_desde(t0));
                // The store's query alone: the same scan, rows copied into values.
                t0 = bench::reloj::now();
                store::Rows filas_leidas;
                (void)store::buscar_datos(prefijo, store::juntar(filas_leidas));
                busqueda.push_back(bench::ms_desde(t0));
            };
            if (ronda % 2) {
                teclas.push_back(tecla());
                consultar();
            } else {
                consultar();
                teclas.push_back(tecla());
            }
        }
        if (lista->model()->rowCount() != filas || contador.pintadas < rondas) {
            std::fprintf(stderr, "the list shows %d rows for %d found, %d paints in %d rounds\n",
                         lista->model()->rowCount(), filas, contador.pintadas, rondas);
            return 1;
        }
        double s = bench::mediana(suelo), t = bench::mediana(teclas);
        std::printf("%-18s %6d %8.1f ms %10.1f ms %8.1f ms %7.2f %8.1f ms\n",
                    (std::string("\"") + prefijo + "\"").c_str(), filas, s, bench::mediana(busqueda), t, t / s,
                    primera);
    }
    std::printf("\ntarget: ratio <= 1.3\n");
    return 0;
}
