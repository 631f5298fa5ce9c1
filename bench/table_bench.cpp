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

const char* const MAS_NUEVOS = "SELECT * FROM Articulos ORDER BY id DESC LIMIT 25";

// ---- Start-up, in a process of its own ------------------------------------

// Run as a child: builds the main window (or, for the floor, reads the 25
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
        bench::Conexion().filas(MAS_NUEVOS);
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
    auto t0 = bench::reloj::now();
    hijo.start(QCoreApplication::applicationFilePath(), {"--arranque", que});
    hijo.waitForReadyRead(60000);
    double ms = bench::ms_desde(t0);
    long kb = hijo.readAllStandardOutput().trimmed().toLong();
    hijo.waitForFinished(60000);
    return {ms, kb};
}

// ---- In the main window ----------------------------------------------------

// Counts the shows of a progress dialog and the paints while one is shown.
struct Progresos : QObject {
    int mostrados = 0, pintadas = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) ++mostrados;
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

    test_support::TempWorkDir trabajo;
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
    bench::linea("start-up", bench::mediana(t_grande), "Qt window + 25 newest rows", bench::mediana(t_suelo));
    bench::linea("start-up, empty database", bench::mediana(t_vacia), "Qt window + 25 newest rows",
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
    // The floor of an action: its one write, committed, and the 25 newest rows.
    auto escribir_y_leer = [](const char* sql, const store::Row& valores) {
        bench::Conexion c;
        c.exec("BEGIN");
        c.filas(sql, valores);
        c.exec("COMMIT");
        c.filas(MAS_NUEVOS);
    };

    std::printf("%-34s %12s   %-34s %12s   %6s\n", "work", "ours", "floor", "", "ratio");
    auto [refresco, mas_nuevos] = bench::por_turnos(
        rondas, [&] { return medir([&] { (void)app.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero); }); },
        [&] { return suelo([] { bench::Conexion().filas(MAS_NUEVOS); }); });
    bench::linea("refresh newest first + repaint", refresco, "25 newest rows", mas_nuevos);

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
    bench::linea("GUARDAR + repaint", guardar, "insert, commit, 25 newest", guardar_suelo);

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
                escribir_y_leer("UPDATE Articulos SET Nombre = ?, Stock = ?, Unidades = ?, PVP = ? WHERE Nombre = ?",
                                {"Bench suelo 1", 5.0, "Ud", "1.5", "Bench suelo 1"});
            });
        });
    bench::linea("MODIFICAR + repaint", modificar, "update, commit, 25 newest", modificar_suelo);

    busqueda->findChild<QLineEdit*>("box_entrada_es")->setText("1");
    auto [confirmar, confirmar_suelo] = bench::por_turnos(
        rondas, [&] { return medir([&] { bench::boton(busqueda, "CONFIRMAR")->click(); }); },
        [&] {
            return suelo([&] {
                bench::Conexion c;
                c.exec("BEGIN");
                c.filas("INSERT INTO EntSal VALUES (null, 1, 5.0, '1', 0, 0, '14-12-24')");
                c.filas(
                    "UPDATE Articulos SET Nombre = Nombre, Stock = 6.0, Unidades = Unidades, PVP = PVP WHERE id = 1");
                c.exec("COMMIT");
                c.filas(MAS_NUEVOS);
            });
        });
    bench::linea("CONFIRMAR + repaint", confirmar, "movement, stock, commit, 25 newest", confirmar_suelo);

    int baja = 0, baja_suelo = 0;
    auto [dar_baja, dar_baja_suelo] = bench::por_turnos(
        rondas,
        [&] {
            app.retenidos().nombre_art_buscar.fijar(QString("Bench guardar %1").arg(++baja));
            return medir([&] { bench::boton(busqueda, "DAR DE BAJA")->click(); });
        },
        [&] {
            return suelo([&] {
                escribir_y_leer("DELETE FROM Articulos WHERE Nombre = ?",
                                {"Bench suelo " + std::to_string(++baja_suelo)});
            });
        });
    bench::linea("DAR DE BAJA + repaint", dar_baja, "delete, commit, 25 newest", dar_baja_suelo);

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
                c.filas("SELECT * FROM Articulos ORDER BY id LIMIT 25");
            });
        });
    bench::linea("Ctrl+End + repaint", fin, "count, 25 oldest rows", fin_suelo);

    auto* antiguos = app.findChild<QCheckBox*>("check_presentar");
    auto [oldest, oldest_suelo] = bench::por_turnos(
        rondas,
        [&] {
            double ms = medir([&] { antiguos->click(); });
            antiguos->click();
            return ms;
        },
        [&] { return suelo([] { bench::Conexion().filas("SELECT * FROM Articulos ORDER BY id LIMIT 25"); }); });
    bench::linea("\"Más antiguos primero\" + repaint", oldest, "25 oldest rows", oldest_suelo);

    Progresos progresos;
    aplicacion.installEventFilter(&progresos);
    int ordenaciones = 0;
    auto [orden, orden_suelo] = bench::por_turnos(
        std::max(3, rondas / 2),
        [&] { return medir([&] { tabla->sortby(ModeloArticulos::Columna::Familia, ++ordenaciones % 2); }); },
        [&] { return suelo([] { bench::Conexion().filas("SELECT id, id_familia FROM Articulos"); }); });
    aplicacion.removeEventFilter(&progresos);
    bench::linea("family sort + repaint", orden, "every row's id and family", orden_suelo);
    std::printf("  progress dialog shown %d times in %d sorts, %d paints while shown\n", progresos.mostrados,
                ordenaciones, progresos.pintadas);
    std::printf("\nresident memory of this process now: %.1f MB\n", bench::memoria_kb("VmRSS") / 1024.0);
    return 0;
}
