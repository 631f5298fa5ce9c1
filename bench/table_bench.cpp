// The article table with a large catalogue (the realistic data set): start-up
// to the first painted rows, the refresh that GUARDAR, MODIFICAR, DAR DE BAJA
// and CONFIRMAR do, those actions whole, Ctrl+End, "Más antiguos primero" and
// the family sort, each against bare SQLite doing the least the same work
// needs, taking turns, medians, load average beside each figure.
//   QT_QPA_PLATFORM=offscreen table_bench [ARTICLES] [ROUNDS]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "bench/gui_support.h"
#include "store/catalogo.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/new_article.h"
#include "ui/search_edit.h"
#include "ui/styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const MAS_ANTIGUOS = "SELECT * FROM Articulos ORDER BY id LIMIT 64";

// ---- Start-up, in a process of its own ------------------------------------

// Run as a child: builds the main window (or, for the floor, reads the 64
// newest rows and shows a bare window of the same size), and at its first
// paint prints the peak memory, then ends.
int arrancar(int argc, char** argv, const std::string& que) {
    QApplication aplicacion(argc, argv);
    auto pintada = [] {
        std::printf("%ld\n", bench::memoria_kb("VmHWM"));
        std::fflush(stdout);
        QApplication::quit();
    };
    struct AlPintar : QObject {
        std::function<void()> hecho;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && hecho) QTimer::singleShot(0, std::exchange(hecho, {}));
            return false;
        }
    } al_pintar;
    al_pintar.hecho = pintada;
    std::unique_ptr<QWidget> ventana;
    if (que == "suelo") {
        bench::Conexion().filas(bench::PRIMERA_PAGINA);
        ventana = std::make_unique<QWidget>();
        ventana->resize(1280, 840);
        ventana->installEventFilter(&al_pintar);
    } else {
        estilo::registrar_fuentes();
        auto app = std::make_unique<AppStore>();
        app->tabla().viewport()->installEventFilter(&al_pintar);
        ventana = std::move(app);
    }
    ventana->show();
    return QApplication::exec();
}

// Starts this program as a child in `carpeta`; the time until its line came
// (ms) and the peak memory it printed (kB).
std::pair<double, long> medir_arranque(const QString& carpeta, const char* que) {
    QProcess hijo;
    hijo.setWorkingDirectory(carpeta);
    // The clock starts before the process does, so the figure includes loading the program and its
    // libraries. The child runs this same executable, and its two arguments are what the first
    // test in main looks for.
    auto t0 = bench::reloj::now();
    hijo.start(QCoreApplication::applicationFilePath(), {"--arranque", que});
    hijo.waitForReadyRead(60000);
    double ms = bench::ms_desde(t0);
    // When no line came, the text is empty and toLong() gives 0, which leaves the peak that main
    // keeps with std::max as it was.
    long kb = hijo.readAllStandardOutput().trimmed().toLong();
    // The time is already taken, so the child's shutdown stays out of it. Waiting here keeps a
    // child that is still closing from overlapping the next one measured.
    hijo.waitForFinished(60000);
    return {ms, kb};
}

// ---- In the main window ----------------------------------------------------

// Counts the shows of a progress dialog and the paints while one is shown.
struct Progresos : QObject {
    int mostrados = 0, pintadas = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) ++mostrados;
        // The filter is installed on the application and sees events of objects that are not
        // widgets, so isWidgetType() must come before the cast. window() climbs to the top level,
        // so the label and the bar inside a dialog count too, and one refresh of the dialog may
        // add several paints.
        if (e->type() == QEvent::Paint && o->isWidgetType() &&
            qobject_cast<QProgressDialog*>(static_cast<QWidget*>(o)->window()))
            ++pintadas;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--arranque") return arrancar(argc, argv, argv[2]);
    QApplication aplicacion(argc, argv);
    estilo::registrar_fuentes();
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 7;
    bench::conjunto_realista(articulos);

    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
    const fs::path grande = trabajo.path() / "grande";
    const fs::path vacia = trabajo.path() / "vacia";
    test_support::copy_images(grande);
    test_support::copy_images(vacia);
    QDir::setCurrent(QString::fromStdString(vacia.string()));
    (void)store::crear_tablas();
    (void)store::crear_indices();
    QDir::setCurrent(QString::fromStdString(grande.string()));
    bench::copiar_conjunto(articulos);
    // The first start of this version on the file of an earlier one.
    auto t0 = bench::reloj::now();
    (void)store::crear_indices();
    const double indexar = bench::ms_desde(t0);

    std::printf("articles %d, median of %d rounds taking turns; ratio = ours / floor\n\n", articulos, rondas);
    std::printf("first start on an earlier version's file: indexes added in %.0f ms (once), load %.2f\n\n", indexar,
                bench::carga());

    // Start-up: the program on this file, on an empty one, and the floor.
    std::vector<double> t_grande, t_vacia, t_suelo;
    long kb_grande = 0, kb_vacia = 0, kb_suelo = 0;
    for (int ronda = 0; ronda < rondas; ++ronda) {
        for (int i = 0; i < 3; ++i) {
            switch ((ronda + i) % 3) {
                case 0: {
                    auto [ms, kb] = medir_arranque(QString::fromStdString(grande.string()), "programa");
                    t_grande.push_back(ms), kb_grande = std::max(kb_grande, kb);
                    break;
                }
                case 1: {
                    auto [ms, kb] = medir_arranque(QString::fromStdString(vacia.string()), "programa");
                    t_vacia.push_back(ms), kb_vacia = std::max(kb_vacia, kb);
                    break;
                }
                default: {
                    auto [ms, kb] = medir_arranque(QString::fromStdString(grande.string()), "suelo");
                    t_suelo.push_back(ms), kb_suelo = std::max(kb_suelo, kb);
                }
            }
        }
    }
    std::printf("start-up to the first painted rows (whole process, peak memory)\n");
    bench::linea("start-up", bench::mediana(t_grande), "Qt window + 64 newest rows", bench::mediana(t_suelo));
    bench::linea("start-up, empty database", bench::mediana(t_vacia), "Qt window + 64 newest rows",
                 bench::mediana(t_suelo));
    std::printf(
        "start-up / start-up with an empty database: %.2f; peak memory %.1f MB (empty %.1f MB, floor %.1f MB)\n\n",
        bench::mediana(t_grande) / bench::mediana(t_vacia), kb_grande / 1024.0, kb_vacia / 1024.0, kb_suelo / 1024.0);

    AppStore app;
    app.show();
    QApplication::processEvents();
    TablaArticulos* tabla = &app.tabla();
    auto repintar = [&] { tabla->viewport()->repaint(); };
    // Times a piece of work on the window, the pending events run first.
    auto medir = [&](auto&& trabajo) {
        QApplication::processEvents();
        auto t = bench::reloj::now();
        trabajo();
        repintar();
        return bench::ms_desde(t);
    };
    auto suelo = [](auto&& trabajo) {
        auto t = bench::reloj::now();
        trabajo();
        return bench::ms_desde(t);
    };
    // The floor of an action: the article looked up by its name on a
    // connection of its own when the action starts from the search window,
    // its write committed, and the table's first page.
    auto escribir_y_leer = [](const char* sql, const store::Row& valores, const std::string& buscado = {}) {
        if (!buscado.empty()) bench::Conexion().filas(bench::ARTICULO_BUSCADO, {buscado, buscado + "%"});
        bench::Conexion c;
        c.exec("BEGIN IMMEDIATE");
        c.filas(sql, valores);
        c.exec("COMMIT");
        c.filas(bench::PRIMERA_PAGINA);
    };

    std::printf("%-34s %12s   %-34s %12s   %6s\n", "work", "ours", "floor", "", "ratio");
    auto [refresco, mas_nuevos] = bench::por_turnos(
        rondas, [&] { return medir([&] { (void)app.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero); }); },
        [&] { return suelo([] { bench::Conexion().filas(bench::PRIMERA_PAGINA); }); });
    bench::linea("refresh newest first + repaint", refresco, "64 newest rows", mas_nuevos);

    // GUARDAR: new articles through the new-article window.
    QWidget* alta = app.articulo();
    int nuevos = 0, nuevos_suelo = 0;
    auto [guardar, guardar_suelo] = bench::por_turnos(
        rondas,
        [&] {
            app.retenidos().sfamilia.fijar("Bebidas");
            app.retenidos().nombre.fijar(QString("Bench guardar %1").arg(++nuevos));
            app.retenidos().cantidad.fijar("5");
            app.retenidos().suds.fijar("Ud");
            app.retenidos().precio.fijar("1.5");
            return medir([&] { bench::boton(alta, "GUARDAR")->click(); });
        },
        [&] {
            return suelo([&] {
                escribir_y_leer("INSERT INTO Articulos VALUES (null, 'Bebidas', ?, '5', 'Ud', '1.5', '14-12-24', '')",
                                {"Bench suelo " + std::to_string(++nuevos_suelo)});
            });
        });
    bench::linea("GUARDAR + repaint", guardar, "insert, commit, 64 newest", guardar_suelo);

    // The ids of the floor's own articles, read before the timing: the floor
    // looks each up by its name as the program does, and writes by id.
    std::vector<store::Value> ids_suelo(static_cast<std::size_t>(nuevos_suelo) + 1);
    {
        store::Database db;
        store::Statement st(db, "SELECT id FROM Articulos WHERE Nombre = ?");
        for (int n = 1; n <= nuevos_suelo; ++n) {
            st.reset();
            const store::Value nombre = "Bench suelo " + std::to_string(n);
            st.bind(1, nombre);
            if (st.step()) ids_suelo[static_cast<std::size_t>(n)] = st.integer(0);
        }
    }

    // MODIFICAR and CONFIRMAR on one of them, DAR DE BAJA on each in turn.
    QWidget* busqueda = app.buscar();
    auto buscar_nombre = [&](const QString& nombre) {
        app.retenidos().nombre_art_buscar.fijar(nombre);
        bench::boton(busqueda, "BUSCAR")->click();
    };
    buscar_nombre("Bench guardar 1");
    auto [modificar, modificar_suelo] = bench::por_turnos(
        rondas, [&] { return medir([&] { bench::boton(busqueda, "MODIFICAR")->click(); }); },
        [&] {
            return suelo([&] {
                // The stock read in the same transaction, as the program keeps it.
                escribir_y_leer(
                    "UPDATE Articulos SET Nombre = ?1, Stock = (SELECT Stock FROM Articulos WHERE id = ?4), "
                    "Unidades = ?2, PVP = ?3 WHERE id = ?4",
                    {"Bench suelo 1", "Ud", "1.5", ids_suelo[1]}, "Bench suelo 1");
            });
        });
    bench::linea("MODIFICAR + repaint", modificar, "look-up, update, commit, 64 newest", modificar_suelo);

    busqueda->findChild<QLineEdit*>("box_entrada_es")->setText("1");
    auto [confirmar, confirmar_suelo] = bench::por_turnos(
        rondas, [&] { return medir([&] { bench::boton(busqueda, "CONFIRMAR")->click(); }); },
        [&] {
            return suelo([&] {
                const store::Value& id = ids_suelo[1];
                bench::Conexion().filas(bench::ARTICULO_BUSCADO, {"Bench suelo 1", "Bench suelo 1%"});
                bench::Conexion c;
                c.exec("BEGIN IMMEDIATE");
                c.filas("SELECT Stock FROM Articulos WHERE id = ?", {id});
                c.filas("INSERT INTO EntSal VALUES (null, ?, 5.0, '1', 0, 0, '14-12-24')", {id});
                c.filas("UPDATE Articulos SET Stock = 6.0 WHERE id = ?", {id});
                c.exec("COMMIT");
                c.filas(bench::PRIMERA_PAGINA);
            });
        });
    bench::linea("CONFIRMAR + repaint", confirmar, "look-up, stock, movement, commit, 64", confirmar_suelo);

    int baja = 0, baja_suelo = 0;
    auto [dar_baja, dar_baja_suelo] = bench::por_turnos(
        rondas,
        [&] {
            app.retenidos().nombre_art_buscar.fijar(QString("Bench guardar %1").arg(++baja));
            return medir([&] { bench::boton(busqueda, "DAR DE BAJA")->click(); });
        },
        [&] {
            return suelo([&] {
                const std::string nombre = "Bench suelo " + std::to_string(++baja_suelo);
                escribir_y_leer("DELETE FROM Articulos WHERE id = ?", {ids_suelo[baja_suelo]}, nombre);
            });
        });
    bench::linea("DAR DE BAJA + repaint", dar_baja, "look-up, delete, commit, 64 newest", dar_baja_suelo);

    // Ctrl+End right after a refresh: the articles counted, the last page read.
    auto [fin, fin_suelo] = bench::por_turnos(
        rondas,
        [&] {
            (void)app.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);
            // Until the rows there are painted: the count and their page are
            // read on the database thread.
            return medir([&] {
                QKeyEvent tecla(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
                QApplication::sendEvent(tabla, &tecla);
                bench::hasta_leidas(tabla->viewport());
            });
        },
        [&] {
            return suelo([] {
                bench::Conexion c;
                c.filas("SELECT count(*) FROM Articulos");
                c.filas(MAS_ANTIGUOS);
            });
        });
    bench::linea("Ctrl+End + repaint", fin, "count, 64 oldest rows", fin_suelo);

    auto* antiguos = app.findChild<QCheckBox*>("check_presentar");
    auto [oldest, oldest_suelo] = bench::por_turnos(
        rondas,
        [&] {
            double ms = medir([&] { antiguos->click(); });
            antiguos->click();
            return ms;
        },
        [&] { return suelo([] { bench::Conexion().filas(MAS_ANTIGUOS); }); });
    bench::linea("\"Más antiguos primero\" + repaint", oldest, "64 oldest rows", oldest_suelo);

    Progresos progresos;
    aplicacion.installEventFilter(&progresos);
    int ordenaciones = 0;
    auto [orden, orden_suelo] = bench::por_turnos(
        std::max(3, rondas / 2),
        [&] { return medir([&] { tabla->sortby(ModeloArticulos::Columna::Familia, ++ordenaciones % 2); }); },
        [&] {
            return suelo([] {
                // Every row's family read to order them, and the first page in that order.
                bench::Conexion().filas("SELECT * FROM Articulos ORDER BY id_familia, id LIMIT 64");
            });
        });
    aplicacion.removeEventFilter(&progresos);
    bench::linea("family sort + repaint", orden, "first 64 rows by family", orden_suelo);
    std::printf("  progress dialog shown %d times in %d sorts, %d paints while shown\n", progresos.mostrados,
                ordenaciones, progresos.pintadas);
    std::printf("\nresident memory of this process now: %.1f MB\n", bench::memoria_kb("VmRSS") / 1024.0);
    return 0;
}
