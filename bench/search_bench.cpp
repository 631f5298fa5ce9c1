// One key stroke in the search field with a large catalogue (the realistic
// data set): the suggestion list refilled and repainted, for prefixes from
// every name to one, against the same first 40 names read through the C
// library on the same file by the faster of two plans; then BUSCAR, the whole search written into the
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
#include <functional>
#include <string>
#include <vector>

namespace {

// The floor of a key stroke: the list's first slice, read by either plan.
const char* const PRIMERAS_POR_ID =
    "SELECT Nombre FROM Articulos NOT INDEXED WHERE Nombre LIKE ?1 ORDER BY id LIMIT 40";
const char* const PRIMERAS_POR_INDICE =
    "SELECT Nombre FROM Articulos INDEXED BY Articulos_Nombre_nocase WHERE Nombre LIKE ?1 ORDER BY id LIMIT 40";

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

    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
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
    std::printf("articles %d, median of %d rounds, the key stroke and the floor's two plans taking turns\n", articulos,
                rondas);
    std::printf(
        "floor: the list's first slice, the first 40 matching names in id order, on a fresh connection, by the\n"
        "faster of: %s (a scan in id order that stops at the 40th match)\n"
        "       and %s (every match through the name index, sorted by id), where the text starts with no wildcard\n\n",
        PRIMERAS_POR_ID, PRIMERAS_POR_INDICE);
    std::printf("%-20s %8s %10s %6s %10s %10s %7s %12s %7s %6s\n", "prefix", "matches", "floor", "plan", "key", "shown",
                "ratio", "list filled", "ratio", "load");
    for (const auto& [que, prefijo] : prefijos) {
        campo->setText(QString::fromStdString(prefijo));
        tecla();
        contador.pintadas = 0;
        const store::Row patron = {prefijo + "%"};
        auto suelo = [&](const char* sql) {
            return [&, sql] {
                auto t0 = bench::reloj::now();
                bench::Conexion().filas(sql, patron);
                return bench::ms_desde(t0);
            };
        };
        // A text that starts with a wildcard gives the index no range.
        const bool con_indice = !prefijo.empty() && prefijo.front() != '%' && prefijo.front() != '_';
        std::vector<std::function<double()>> trabajos = {tecla, suelo(PRIMERAS_POR_ID)};
        if (con_indice) trabajos.push_back(suelo(PRIMERAS_POR_INDICE));
        const std::vector<double> t = bench::por_turnos(rondas, trabajos);
        const double t_tecla = t[0];
        const bool por_indice = con_indice && t[2] < t[1];
        const double t_suelo = por_indice ? t[2] : t[1];
        const long coincidencias = bench::Conexion().filas("SELECT Nombre FROM Articulos WHERE Nombre LIKE ?", patron);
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
        std::printf("%-20s %8ld %7.1f ms %6s %7.1f ms %10d %7.2f %9.1f ms %7.2f %6.2f\n", que, coincidencias, t_suelo,
                    por_indice ? "index" : "scan", t_tecla, mostradas, t_tecla / t_suelo, bench::mediana(llenas),
                    bench::mediana(llenas) / t_suelo, bench::carga());
        std::fflush(stdout);
    }
    std::printf(
        "\n\"key\": the key release handled and the list repainted (the names are asked for, not read);\n"
        "\"shown\": names in the list once read; \"list filled\": from the key release until the list shows\n"
        "the names read for it, 40 or all there are (read on the database thread, in slices);\n"
        "each ratio is against the floor.\n");

    // BUSCAR: every match written into the message box in list notation, the
    // boxes filled from the first match, the box repainted.
    QPushButton* buscar = bench::boton(ventana, "BUSCAR");
    auto* caja = ventana->findChild<CajaTextoLargo*>("lblmostrar_buscado");
    std::printf("\nBUSCAR, median of %d rounds, against the bare search stepped with every column\n", rondas);
    std::printf(
        "floor: SELECT * FROM Articulos WHERE Nombre LIKE ? ORDER BY id, every column stepped, then on a\n"
        "fresh connection the article the boxes show: %s\n\n",
        bench::ARTICULO_BUSCADO);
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
                bench::Conexion().filas(bench::ARTICULO_BUSCADO, {prefijo, prefijo + "%"});
                return bench::ms_desde(t0);
            });
        std::printf("%-20s %8ld %7.1f ms %7.1f ms %7.2f %12lld %8.1f MB %6.2f\n", que, coincidencias, t_suelo, t_buscar,
                    t_buscar / t_suelo, static_cast<long long>(caja->longitud()), bench::memoria_kb("VmHWM") / 1024.0,
                    bench::carga());
        std::fflush(stdout);
    }
    return 0;
}
