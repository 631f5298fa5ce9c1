// How long the window went without answering during each long action on the
// realistic data set: a heartbeat timer on the window's thread, every 1 ms,
// records the longest gap between two of its ticks while the real window
// does the action (the goal: none over 100 ms). Then the first start on a
// file of an earlier version, VER E/S, the monthly report, BUSCAR and Ctrl+C
// of BUSCAR's whole result against floors doing the same work, taking
// turns, medians, load beside each figure. First of all, the program's first
// window: a new process of this benchmark started as the program starts,
// timed until the table has painted its first rows, on that file against an
// empty database.
//   QT_QPA_PLATFORM=offscreen responsiveness_bench [ARTICLES] [ROUNDS]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "bench/gui_support.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"
#include "ui/language.h"
#include "ui/long_text_box.h"
#include "ui/main_window.h"
#include "ui/styles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The longest time the window's thread let pass between two ticks, and the
// most that thread itself worked between two ticks: the gap is that work
// plus the time the machine's other work kept the thread waiting, so the
// work is the part that does not grow with the load. A tick every
// millisecond, so that the work of one stretch is told from that of the
// next even when the thread is busy with one short event after another.
class Latido {
public:
    Latido() {
        QObject::connect(&reloj_, &QTimer::timeout, [this] { marcar(); });
        reloj_.setTimerType(Qt::PreciseTimer);
    }
    void empezar() {
        mayor_ = 0;
        mayor_trabajo_ = 0;
        desde_.start();
        cpu_ = cpu_del_hilo();
        reloj_.start(1);
    }
    // The longest gap and the most work between two ticks, in ms.
    std::pair<double, double> parar() {
        marcar();
        reloj_.stop();
        return {mayor_, mayor_trabajo_};
    }

private:
    static double cpu_del_hilo() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    void marcar() {
        mayor_ = std::max(mayor_, static_cast<double>(desde_.nsecsElapsed()) / 1e6);
        desde_.restart();
        const double cpu = cpu_del_hilo();
        mayor_trabajo_ = std::max(mayor_trabajo_, cpu - cpu_);
        cpu_ = cpu;
    }
    QTimer reloj_;
    QElapsedTimer desde_;
    double cpu_ = 0;
    double mayor_ = 0;
    double mayor_trabajo_ = 0;
};

// Runs the window's events for this long, the thread asleep when there are
// none: a loop that polls instead would keep it busy, and a busy thread is
// the one a loaded machine makes wait.
void dormir(int ms) {
    QEventLoop bucle;
    QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
    bucle.exec();
}

// Whether the working directory's database has both of the program's
// indexes; read without waiting for a lock, so that the heartbeat is not held up.
bool con_indices() {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    bool con = false;
    if (sqlite3_open_v2(store::ARCHIVO_BD, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM sqlite_master WHERE name IN ('Articulos_Nombre_nocase', "
                           "'EntSal_id_articulo')",
                           -1, &st, nullptr) == SQLITE_OK)
        con = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 2;
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return con;
}

struct Medida {
    double ms;
    std::pair<double, double> hueco;  // the longest gap, the most work between two ticks
    double dialogo;                   // when the progress dialog showed, or -1
};

// When a progress dialog first shows, in ms since `desde`.
class AlMostrarse : public QObject {
public:
    explicit AlMostrarse(bench::reloj::time_point desde) : desde_(desde) { qApp->installEventFilter(this); }
    double ms = -1;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (ms < 0 && evento->type() == QEvent::Show && qobject_cast<QProgressDialog*>(objeto))
            ms = bench::ms_desde(desde_);
        return false;
    }

private:
    bench::reloj::time_point desde_;
};

// Runs an action with the heartbeat on.
Medida con_latido(Latido& latido, const std::function<void()>& accion) {
    QApplication::processEvents();
    latido.empezar();
    const auto t0 = bench::reloj::now();
    AlMostrarse dialogo(t0);
    accion();
    const double ms = bench::ms_desde(t0);
    return {ms, latido.parar(), dialogo.ms};
}

void hueco(const char* que, Medida m) {
    std::printf("%-34s %9.1f ms   longest gap %7.1f ms (work %6.1f ms)", que, m.ms, m.hueco.first, m.hueco.second);
    if (m.dialogo >= 0) std::printf("   dialog at %.0f ms", m.dialogo);
    std::printf("   load %.2f\n", bench::carga());
    std::fflush(stdout);
}

// The child: starts as the program does, in the working directory it was
// given, and writes a line once the table's first paint is on screen.
constexpr std::string_view PRIMERA_VENTANA = "--primera-ventana";

int primera_ventana(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    idioma::poner_espanol();
    estilo::registrar_fuentes();
    AppStore ventana;
    struct AlPintar : QObject {
        bool eventFilter(QObject* vista, QEvent* e) override {
            if (e->type() != QEvent::Paint) return false;
            vista->removeEventFilter(this);
            // Once this paint is over.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::puts("pintada");
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
            return false;
        }
    } al_pintar;
    ventana.tabla().viewport()->installEventFilter(&al_pintar);
    ventana.show();
    return QApplication::exec();
}

// From starting that child until the line comes, in ms; the child is then stopped.
double hasta_la_primera_ventana(const char* programa) {
    int tubo[2];
    if (pipe(tubo) != 0) return -1;
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    std::string opcion(PRIMERA_VENTANA);
    char* args[] = {const_cast<char*>(programa), opcion.data(), nullptr};
    const auto t0 = bench::reloj::now();
    pid_t hijo = 0;
    const int lanzado = posix_spawn(&hijo, programa, &acciones, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&acciones);
    close(tubo[1]);
    char c = 0;
    ssize_t leido = 0;
    while (lanzado == 0 && (leido = read(tubo[0], &c, 1)) == 1 && c != '\n') {
    }
    const double ms = bench::ms_desde(t0);
    close(tubo[0]);
    if (lanzado != 0) return -1;
    kill(hijo, SIGKILL);
    waitpid(hijo, nullptr, 0);
    return leido == 1 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1] == PRIMERA_VENTANA) return primera_ventana(argc, argv);
    QApplication aplicacion(argc, argv);
    estilo::registrar_fuentes();
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 5;
    Latido latido;

    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
    test_support::copy_images(trabajo.path());
    std::printf("articles %d, median of %d rounds taking turns with each floor\n\n", articulos, rondas);

    // ---- The program's first window, in a process of its own: on the data
    // set's file (no index of the program's own yet) and on no file at all.
    const std::string programa = std::filesystem::read_symlink("/proc/self/exe").string();
    auto ventana_con = [&](bool con_datos) {
        return [&, con_datos] {
            // The child stopped in the middle of the indexes left its journal.
            std::filesystem::remove(store::ARCHIVO_BD);
            std::filesystem::remove(std::string(store::ARCHIVO_BD) + "-journal");
            if (con_datos) bench::copiar_conjunto(articulos);
            return hasta_la_primera_ventana(programa.c_str());
        };
    };
    auto [t_ventana, t_ventana_vacia] = bench::por_turnos(rondas, ventana_con(true), ventana_con(false));
    bench::linea("first window, its rows painted", t_ventana, "the same on an empty database", t_ventana_vacia);

    // ---- The first start on a file without the program's indexes.
    std::unique_ptr<AppStore> app;
    double ventana_ms = 0;
    auto arranque = [&] {
        bench::copiar_conjunto(articulos);
        app.reset();
        QApplication::processEvents();
        latido.empezar();
        const auto t0 = bench::reloj::now();
        AlMostrarse dialogo(t0);
        app = std::make_unique<AppStore>();
        app->show();
        ventana_ms = bench::ms_desde(t0);
        while (!con_indices()) dormir(5);
        // The table is refreshed right after, in the same handler.
        QApplication::processEvents();
        const double ms = bench::ms_desde(t0);
        const auto [gap, trabajo_ms] = latido.parar();
        std::printf(
            "  first start: window up %.1f ms, indexes built %.1f ms, longest gap %.1f ms (work %.1f ms), dialog at "
            "%.0f ms\n",
            ventana_ms, ms, gap, trabajo_ms, dialogo.ms);
        return ms;
    };
    auto indices_suelo = [&] {
        bench::copiar_conjunto(articulos);
        const auto t0 = bench::reloj::now();
        bench::Conexion c;
        c.exec("BEGIN");
        c.exec("CREATE INDEX Articulos_Nombre_nocase ON Articulos (Nombre COLLATE NOCASE)");
        c.exec("CREATE INDEX EntSal_id_articulo ON EntSal (id_articulo)");
        c.exec("COMMIT");
        c.filas(bench::PRIMERA_PAGINA);
        return bench::ms_desde(t0);
    };
    auto [t_arranque, t_indices] = bench::por_turnos(std::min(rondas, 3), arranque, indices_suelo);
    bench::linea("first start, indexes built", t_arranque, "the two CREATE INDEX, first page", t_indices);
    if (!app) return 1;
    std::printf("\n");

    // ---- Every long action once, with the heartbeat on.
    const std::int64_t id = bench::articulo_con_historial(articulos);
    const QString nombre = QString::fromStdString(bench::nombre_de(id));
    app->retenidos().nombre_art_buscar.fijar(nombre);
    QWidget* busqueda = app->buscar();
    QWidget* informes = app->informes();
    QWidget* ajustes = app->ajustes();
    for (auto* casilla : informes->findChildren<QCheckBox*>()) casilla->setChecked(true);
    QApplication::processEvents();
    auto cerrar_es = [&] {
        for (QWidget* w : app->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isWindow() && w->windowTitle() == "Entradas y Salidas de stock por artículo") delete w;
    };

    hueco("VER E/S", con_latido(latido, [&] { bench::boton(busqueda, "VER E/S")->click(); }));
    cerrar_es();
    hueco("monthly report, BUSCAR", con_latido(latido, [&] { bench::boton(informes, "BUSCAR")->click(); }));
    hueco("report, EXPORTAR (Excel)", con_latido(latido, [&] { bench::boton(informes, "EXPORTAR (Excel)")->click(); }));
    hueco("EXPORTAR", con_latido(latido, [&] { bench::boton(ajustes, "EXPORTAR")->click(); }));
    // Until the view has every row: it gets them a slice at a time.
    auto hasta_tenerlas = [&] {
        while (app->tabla().modelo().por_contar()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bench::hasta_leidas(app->tabla().viewport());
    };
    hueco("family sort", con_latido(latido, [&] {
              app->tabla().sortby(ModeloArticulos::Columna::Familia, false);
              hasta_tenerlas();
          }));
    hueco("refresh", con_latido(latido, [&] { (void)app->refrescar_tabla(); }));
    hueco("count (Ctrl+End)", con_latido(latido, [&] {
              app->tabla().modelo().fetchMore({});
              hasta_tenerlas();
          }));
    app->retenidos().nombre_art_buscar.fijar("");
    hueco("BUSCAR, every name", con_latido(latido, [&] { bench::boton(busqueda, "BUSCAR")->click(); }));
    auto* caja = busqueda->findChild<CajaTextoLargo*>("lblmostrar_buscado");
    caja->seleccionar_todo();
    QKeyEvent copiar(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    hueco("Ctrl+C of every name", con_latido(latido, [&] { QApplication::sendEvent(caja, &copiar); }));
    app->retenidos().nombre_art_buscar.fijar(nombre);
    hueco("GUARDAR (stock entry, CONFIRMAR)", con_latido(latido, [&] {
              busqueda->findChild<QLineEdit*>("box_entrada_es")->setText("1");
              bench::boton(busqueda, "CONFIRMAR")->click();
          }));
    bench::escribir_importacion(store::ARCHIVO_IMPORTACION);
    hueco("BORRAR (with its safety copy)", con_latido(latido, [&] { bench::boton(ajustes, "BORRAR")->click(); }));
    hueco("IMPORTAR (with its safety copy)", con_latido(latido, [&] { bench::boton(ajustes, "IMPORTAR")->click(); }));
    hueco("BORRAR BD (with its safety copy)", con_latido(latido, [&] { bench::boton(ajustes, "BORRAR BD")->click(); }));
    std::printf("\n");

    // ---- VER E/S, the report, BUSCAR and Ctrl+C against their floors.
    app.reset();
    bench::copiar_conjunto(articulos);
    app = std::make_unique<AppStore>();
    app->show();
    while (!con_indices()) dormir(5);
    QApplication::processEvents();
    app->retenidos().nombre_art_buscar.fijar(nombre);
    busqueda = app->buscar();
    informes = app->informes();
    for (auto* casilla : informes->findChildren<QCheckBox*>()) casilla->setChecked(true);
    QApplication::processEvents();
    const std::string texto = nombre.toStdString();
    auto historial_suelo = [&] {
        const auto t0 = bench::reloj::now();
        (void)bench::Conexion().filas(bench::ARTICULO_BUSCADO, {texto, texto + "%"});
        (void)bench::Conexion().filas(store::SQL_CONSULTA_ES, {id});
        return bench::ms_desde(t0);
    };
    auto historial = [&] {
        QApplication::processEvents();
        const auto t0 = bench::reloj::now();
        bench::boton(busqueda, "VER E/S")->click();
        const double ms = bench::ms_desde(t0);
        cerrar_es();
        return ms;
    };
    auto [t_historial, t_historial_suelo] = bench::por_turnos(rondas, historial, historial_suelo);
    bench::linea("VER E/S", t_historial, "look-up, its rows stepped", t_historial_suelo);
    auto informe = [&] {
        QApplication::processEvents();
        const auto t0 = bench::reloj::now();
        bench::boton(informes, "BUSCAR")->click();
        return bench::ms_desde(t0);
    };
    auto [t_informe, t_informe_suelo] = bench::por_turnos(rondas, informe, historial_suelo);
    bench::linea("monthly report, BUSCAR", t_informe, "look-up, its rows stepped", t_informe_suelo);

    app->retenidos().nombre_art_buscar.fijar("");
    auto buscar_suelo = [&] {
        const auto t0 = bench::reloj::now();
        (void)bench::Conexion().filas("SELECT * FROM Articulos WHERE Nombre LIKE ? ORDER BY id", {std::string("%")});
        (void)bench::Conexion().filas(bench::ARTICULO_BUSCADO, {std::string(), std::string("%")});
        return bench::ms_desde(t0);
    };
    auto buscar = [&] {
        QApplication::processEvents();
        const auto t0 = bench::reloj::now();
        bench::boton(busqueda, "BUSCAR")->click();
        return bench::ms_desde(t0);
    };
    auto [t_buscar, t_buscar_suelo] = bench::por_turnos(rondas, buscar, buscar_suelo);
    bench::linea("BUSCAR, every name", t_buscar, "its rows stepped, look-up", t_buscar_suelo);

    // Ctrl+C, and another program asking for the text; the floor converts
    // the same bytes once and sets the clipboard.
    caja = busqueda->findChild<CajaTextoLargo*>("lblmostrar_buscado");
    const std::string bytes = caja->texto().toStdString();
    std::printf("  BUSCAR's result: %.1f MB of UTF-8\n", static_cast<double>(bytes.size()) / 1048576.0);
    auto copia = [&] {
        QApplication::clipboard()->clear();
        QApplication::processEvents();
        caja->seleccionar_todo();
        const auto t0 = bench::reloj::now();
        QApplication::sendEvent(caja, &copiar);
        const qsizetype largo = QApplication::clipboard()->text().size();
        const double ms = bench::ms_desde(t0);
        return largo > 0 ? ms : -1;
    };
    auto copia_suelo = [&] {
        QApplication::clipboard()->clear();
        QApplication::processEvents();
        const auto t0 = bench::reloj::now();
        QApplication::clipboard()->setText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        const qsizetype largo = QApplication::clipboard()->text().size();
        const double ms = bench::ms_desde(t0);
        return largo > 0 ? ms : -1;
    };
    auto [t_copia, t_copia_suelo] = bench::por_turnos(rondas, copia, copia_suelo);
    bench::linea("Ctrl+C, then the text asked for", t_copia, "fromUtf8 + setText + text", t_copia_suelo);

    // The box's own decoding of its whole text, piece by piece (as a screen
    // reader or a part asked for gets it), against the library's of the same bytes.
    auto leido = [&] {
        const auto t0 = bench::reloj::now();
        const qsizetype largo = caja->texto().size();
        const double ms = bench::ms_desde(t0);
        return largo > 0 ? ms : -1;
    };
    auto leido_suelo = [&] {
        const auto t0 = bench::reloj::now();
        const qsizetype largo = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).size();
        const double ms = bench::ms_desde(t0);
        return largo > 0 ? ms : -1;
    };
    auto [t_leido, t_leido_suelo] = bench::por_turnos(rondas, leido, leido_suelo);
    bench::linea("the box's whole text, decoded", t_leido, "fromUtf8 of its bytes", t_leido_suelo);
    return 0;
}
