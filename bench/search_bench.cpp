// One key stroke in the search field with a large catalogue (the realistic
// data set): the suggestion list refilled and repainted, for prefixes from
// every name to one, against the names-only LIKE query stepped through the C
// library on the same file; then BUSCAR, the whole search written into the
// message box, against the same search with every column. Taking turns,
// medians, load beside each figure.
//   QT_QPA_PLATFORM=offscreen search_bench [ARTICLES] [ROUNDS]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "bench/gui_support.h"
#include "store/catalogo.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"
#include "ui/long_text_box.h"
#include "ui/main_window.h"
#include "ui/search_edit.h"
#include "ui/styles.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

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
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 9;

    test_support::TempWorkDir trabajo;
    bench::trabajar_en(trabajo, articulos);

    AppStore app;  // adds the indexes
    app.show();
    QWidget* ventana = app.buscar();
    QApplication::processEvents();
    auto* campo = ventana->findChild<QLineEdit*>("box_buscar");
    auto* lista = ventana->findChild<QListView*>("lista_opciones");
    ContadorPintadas contador;
    lista->viewport()->installEventFilter(&contador);

    // An arrow key: the text stays, so every stroke does the same work. The
    // event loop runs between two strokes, outside the timing: the stroke
    // itself only asks for the names, which the database thread reads.
    auto tecla = [&] {
        QKeyEvent suelta(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        bench::hasta_leidas(lista->viewport());
        auto t0 = bench::reloj::now();
        QApplication::sendEvent(campo, &suelta);
        lista->repaint();
        return bench::ms_desde(t0);
    };
    // From the stroke until the list shows the names read for it: its first
    // screens or all there is. The names are read on the database thread.
    auto hasta_llena = [&] {
        QKeyEvent suelta(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::processEvents();
        auto t0 = bench::reloj::now();
        QApplication::sendEvent(campo, &suelta);
        bench::hasta_leidas(lista->viewport());
        return bench::ms_desde(t0);
    };

    const std::string unico = bench::nombre_de(articulos / 3);
    const std::string cola = unico.substr(unico.find(' '));
    const std::vector<std::pair<const char*, std::string>> prefijos = {
        {"every name", ""},        {"one letter", "a"},
        {"one product", "Jamón"},  {"product and quality", "Jamón ibérico de bellota"},
        {"one whole name", unico}, {"no name", "Zzz"},
        {"wildcard, many", "%de"}, {"wildcard, few", "%" + cola},
    };
    std::printf("articles %d, median of %d rounds, the bare query and the key stroke taking turns\n", articulos,
                rondas);
    std::printf(
        "floor: SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ? (the scan the list did before)\n\n");
    std::printf("%-20s %8s %10s %10s %10s %7s %12s %6s\n", "prefix", "matches", "bare LIKE", "key", "shown", "ratio",
                "list filled", "load");
    for (const auto& [que, prefijo] : prefijos) {
        campo->setText(QString::fromStdString(prefijo));
        tecla();
        contador.pintadas = 0;
        long coincidencias = 0;
        auto [t_tecla, t_suelo] = bench::por_turnos(rondas, tecla, [&] {
            auto t0 = bench::reloj::now();
            coincidencias = bench::Conexion().filas("SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ?",
                                                    {prefijo + "%"});
            return bench::ms_desde(t0);
        });
        bench::hasta_leidas(lista->viewport());
        const int mostradas = lista->model()->rowCount();
        std::vector<double> llenas;
        for (int ronda = 0; ronda < std::max(3, rondas / 3); ++ronda) llenas.push_back(hasta_llena());
        // Every stroke that showed names painted them; the list ends up shown
        // exactly when there are names, also when a scan found them late.
        if ((mostradas > 0 && contador.pintadas < rondas) || (coincidencias > 0) != lista->isVisible()) {
            std::fprintf(stderr, "%s: %d paints in %d rounds, list visible %d for %ld matches\n", que,
                         contador.pintadas, rondas, lista->isVisible(), coincidencias);
            return 1;
        }
        std::printf("%-20s %8ld %7.1f ms %7.1f ms %10d %7.2f %9.1f ms %6.2f\n", que, coincidencias, t_suelo, t_tecla,
                    mostradas, t_tecla / t_suelo, bench::mediana(llenas), bench::carga());
        std::fflush(stdout);
    }
    std::printf(
        "\n\"key\": the key release handled and the list repainted (the names are asked for, not read);\n"
        "\"shown\": names in the list once read; \"list filled\": from the key release until the list shows\n"
        "the names read for it, 40 or all there are (read on the database thread, in slices).\n");

    // BUSCAR: every match written into the message box in list notation, the
    // boxes filled from the first match, the box repainted.
    QPushButton* buscar = bench::boton(ventana, "BUSCAR");
    auto* caja = ventana->findChild<CajaTextoLargo*>("lblmostrar_buscado");
    std::printf("\nBUSCAR, median of %d rounds, against the bare search stepped with every column\n", rondas);
    std::printf("floor: SELECT * FROM Articulos WHERE Nombre LIKE ? ORDER BY id\n\n");
    std::printf("%-20s %8s %10s %10s %7s %12s %11s %6s\n", "prefix", "matches", "bare LIKE", "BUSCAR", "ratio",
                "text chars", "peak RSS", "load");
    for (const auto& [que, prefijo] : std::vector<std::pair<const char*, std::string>>{
             {"every name", ""}, {"one letter", "a"}, {"one product", "Jamón"}, {"no name", "Zzz"}}) {
        campo->setText(QString::fromStdString(prefijo));
        long coincidencias = 0;
        auto [t_buscar, t_suelo] = bench::por_turnos(
            rondas,
            [&] {
                QApplication::processEvents();
                auto t0 = bench::reloj::now();
                buscar->click();
                caja->repaint();
                return bench::ms_desde(t0);
            },
            [&] {
                auto t0 = bench::reloj::now();
                coincidencias =
                    bench::Conexion().filas("SELECT * FROM Articulos WHERE Nombre LIKE ? ORDER BY id", {prefijo + "%"});
                return bench::ms_desde(t0);
            });
        std::printf("%-20s %8ld %7.1f ms %7.1f ms %7.2f %12lld %8.1f MB %6.2f\n", que, coincidencias, t_suelo, t_buscar,
                    t_buscar / t_suelo, static_cast<long long>(caja->longitud()), bench::memoria_kb("VmHWM") / 1024.0,
                    bench::carga());
        std::fflush(stdout);
    }
    return 0;
}
