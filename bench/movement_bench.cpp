// The history (VER E/S) and the monthly report of the article with 100,000
// movements in the realistic data set, in the real windows, each against its
// floor: the article looked up by its name and the same rows read through the
// C library with every column, on the same file with the program's indexes. Taking turns, medians, load beside
// each figure; then the memory the history window takes against the rows'
// own size (8 bytes a number, a text's bytes).
//   QT_QPA_PLATFORM=offscreen movement_bench [ARTICLES] [ROUNDS]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "bench/gui_support.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/movement_history.h"
#include "ui/styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The rows' own size: 8 bytes a number, the bytes of a text, nothing for NULL.
long tamano_propio(std::int64_t articulo) {
    store::Database db;
    store::Statement st(db, store::SQL_CONSULTA_ES);
    st.bind_all({articulo});
    long bytes = 0;
    while (st.step())
        for (int c = 0; c < st.columns(); ++c) {
            const store::Value v = st.value(c);
            if (const auto* t = std::get_if<std::string>(&v))
                bytes += static_cast<long>(t->size());
            else if (!store::es_nulo(v))
                bytes += 8;
        }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    estilo::registrar_fuentes();
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 7;

    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
    bench::trabajar_en(trabajo, articulos);

    AppStore app;  // adds the indexes
    app.show();
    const std::int64_t id = bench::articulo_con_historial(articulos);
    const QString nombre = QString::fromStdString(bench::nombre_de(id));
    app.retenidos().nombre_art_buscar.fijar(nombre);
    QWidget* informes = app.informes();
    for (auto* casilla : informes->findChildren<QCheckBox*>()) casilla->setChecked(true);
    QApplication::processEvents();

    std::printf("articles %d, article %lld, median of %d rounds taking turns with the floor\n", articulos,
                static_cast<long long>(id), rondas);
    std::printf(
        "floor: the article looked up by its name, then %s, every column stepped, each on a fresh "
        "connection\n\n",
        store::SQL_CONSULTA_ES);
    // Memory first, while nothing freed is there to reuse: the resident size
    // with one history window open, against before.
    const long propio = tamano_propio(id);
    QApplication::processEvents();
    const long antes = bench::memoria_kb("VmRSS");
    auto primera = std::make_unique<VentanaES>(app, nombre);
    primera->show();
    QApplication::processEvents();
    const long con = bench::memoria_kb("VmRSS");
    primera.reset();
    std::printf("rows' own size %.1f MB; resident size grew %.1f MB with the history window open (%.2f)\n\n",
                propio / 1048576.0, (con - antes) / 1024.0, (con - antes) * 1024.0 / static_cast<double>(propio));
    long filas = 0;
    const std::string texto = nombre.toStdString();
    auto suelo = [&] {
        auto t0 = bench::reloj::now();
        bench::Conexion().filas(bench::ARTICULO_BUSCADO, {texto, texto + "%"});
        filas = bench::Conexion().filas(store::SQL_CONSULTA_ES, {id});
        return bench::ms_desde(t0);
    };
    // The window built, shown and its table painted.
    auto historial = [&] {
        QApplication::processEvents();
        auto t0 = bench::reloj::now();
        auto ventana = std::make_unique<VentanaES>(app, nombre);
        ventana->show();
        ventana->findChild<QTableView*>("tablaes")->viewport()->repaint();
        const double ms = bench::ms_desde(t0);
        return ms;
    };
    auto informe = [&] {
        QApplication::processEvents();
        auto t0 = bench::reloj::now();
        bench::boton(informes, "BUSCAR")->click();
        informes->findChild<QTableView*>("tablain")->viewport()->repaint();
        return bench::ms_desde(t0);
    };

    auto [t_historial, t_suelo1] = bench::por_turnos(rondas, historial, suelo);
    std::printf("%-24s %8ld rows %9.1f ms   floor %9.1f ms   %6.2f   load %.2f\n", "VER E/S (history)", filas,
                t_historial, t_suelo1, t_historial / t_suelo1, bench::carga());
    std::fflush(stdout);
    auto [t_informe, t_suelo2] = bench::por_turnos(rondas, informe, suelo);
    std::printf("%-24s %8ld rows %9.1f ms   floor %9.1f ms   %6.2f   load %.2f\n", "monthly report (all months)", filas,
                t_informe, t_suelo2, t_informe / t_suelo2, bench::carga());

    return 0;
}
