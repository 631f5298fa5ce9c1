// Renders every window of the program to PNG files, for reviewers:
//   render_windows OUTPUT_DIR
// Runs in a temporary working directory with a few sample articles.
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"
#include "ui/families.h"
#include "ui/language.h"
#include "ui/main_window.h"
#include "ui/monthly_report.h"
#include "ui/new_article.h"
#include "ui/password_dialog.h"
#include "ui/search_edit.h"
#include "ui/settings.h"
#include "ui/styles.h"
#include "ui/support.h"
#include "ui/worker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace {

// A null widget is skipped, so callers can pass a window getter's result directly. Pending events
// are processed between show() and grab(), so that layout and painting queued by show() or by an
// earlier click are done before the picture is taken.
void guardar(QWidget* w, const QString& carpeta, const QString& nombre) {
    if (!w) return;
    w->show();
    QApplication::processEvents();
    w->grab().save(carpeta + "/" + nombre + ".png");
    std::printf("%s\n", qPrintable(carpeta + "/" + nombre + ".png"));
}

// Serves both as the article name inserted by datos_largos and as the search name set near the end
// of main; the two must stay identical.
const char* const SIN_BLANCOS =
    "Pimentón_de_la_Vera_ahumado_dulce_con_denominación_de_origen_protegida_en_lata_de_setenta_y_cinco_gramos_cosecha_"
    "de_este_año";
// Compared exactly with each window's title in guardar_y_cerrar; if the two differ, no history
// picture is written.
const QString HISTORIAL = "Entradas y Salidas de stock por artículo";

// Insertion order matters, because movements refer to articles by number. In an empty database
// Agua mineral, the first row, is article 1, and these five rows leave number 6 for the first
// article of datos_largos.
void datos_de_ejemplo() {
    const char* articulos[][5] = {
        {"Bebidas", "Agua mineral", "10", "Ud", "0.5"}, {"Bebidas", "Agua", "4", "L", "1.2"},
        {"Frutas", "Manzana", "25", "Kg", "2.3"},       {"Limpieza", "Lejía", "12", "L", "1.1"},
        {"Frutas secas", "Nueces", "3.5", "Kg", "9.9"},
    };
    for (auto& a : articulos)
        (void)store::insertar_datos_art({a[0], a[1], a[2], a[3], a[4], store::fecha(), std::string()});
    // Five articles share four families, so each family is listed once here instead of being
    // inserted along with its articles.
    for (const char* f : {"Bebidas", "Frutas", "Frutas secas", "Limpieza"}) (void)store::insertar_datos_fam({f});
    (void)store::entradas_stock(std::int64_t(1), std::string("5"), std::int64_t(0), std::string("0.4"), store::fecha());
    (void)store::entradas_stock(std::int64_t(1), std::int64_t(0), std::string("3"), std::string("0.5"), store::fecha());
}

// Long values and names, to see every box cut at a character: an article
// whose stock and totals have many digits, and one whose name has no blank
// and no movement.
void datos_largos() {
    (void)store::insertar_datos_art({"Conservas y encurtidos artesanales",
                                     "Pepinillos en vinagre de Jerez, tarro grande", "3.3000000000000003", "Ud", "0.1",
                                     store::fecha(), std::string()});
    (void)store::entradas_stock(std::int64_t(6), std::string("1"), std::int64_t(0), std::string("0.1"), store::fecha());
    (void)store::insertar_datos_art({"Especias", SIN_BLANCOS, "1", "Ud", "2", store::fecha(), std::string()});
}

// The first button of that text; a click may delete other widgets.
void pulsar(QWidget* ventana, const QString& texto) {
    for (auto* b : ventana->findChildren<QPushButton*>())
        if (b->text() == texto) return b->click();
}

// Saves the one open window of this title and closes it, so that the next
// one of the title is the only one again.
void guardar_y_cerrar(const QString& titulo, const QString& carpeta, const QString& nombre) {
    // topLevelWidgets() returns a list by value, so closing a window does not disturb the
    // iteration.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == titulo) {
            guardar(w, carpeta, nombre);
            w->close();
        }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    idioma::poner_espanol();
    estilo::registrar_fuentes();
    QString carpeta = QDir(argc > 1 ? argv[1] : "shots").absolutePath();
    QDir().mkpath(carpeta);

    test_support::TempWorkDir trabajo;
    test_support::copy_images(trabajo.path());
    datos_de_ejemplo();

    AppStore app;
    guardar(&app, carpeta, "main_window");
    guardar(app.familia(), carpeta, "families");
    guardar(app.articulo(), carpeta, "new_article");
    app.retenidos().nombre_art_buscar.fijar("Agua");
    QWidget* busqueda = app.buscar();
    guardar(busqueda, carpeta, "search_edit");
    pulsar(busqueda, "BUSCAR");
    guardar(busqueda, carpeta, "search_edit_found");
    // A key release in the search field shows the suggestion list, once its
    // names are read on the database thread.
    if (auto* campo = busqueda->findChild<QLineEdit*>("box_buscar")) {
        QKeyEvent tecla(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(campo, &tecla);
        while (trabajo::lecturas_pendientes() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        guardar(busqueda, carpeta, "search_edit_suggestions");
    }
    // Agua mineral is the article with movements.
    app.retenidos().nombre_art_buscar.fijar("Agua mineral");
    pulsar(busqueda, "VER E/S");
    guardar_y_cerrar(HISTORIAL, carpeta, "movement_history");
    QWidget* informe = app.informes();
    guardar(informe, carpeta, "monthly_report");
    app.retenidos().nombre_art_buscar.fijar("Agua mineral");
    for (auto* c : informe->findChildren<QCheckBox*>()) c->setChecked(true);
    pulsar(informe, "BUSCAR");
    guardar(informe, carpeta, "monthly_report_found");

    datos_largos();
    app.retenidos().nombre_art_buscar.fijar("Pepinillos");
    QWidget* larga = app.buscar();
    pulsar(larga, "BUSCAR");
    guardar(larga, carpeta, "search_edit_long");
    pulsar(larga, "VER E/S");
    guardar_y_cerrar(HISTORIAL, carpeta, "movement_history_long");
    QWidget* informe_largo = app.informes();
    for (auto* c : informe_largo->findChildren<QCheckBox*>()) c->setChecked(true);
    pulsar(informe_largo, "BUSCAR");
    guardar(informe_largo, carpeta, "monthly_report_long");
    app.retenidos().nombre_art_buscar.fijar(SIN_BLANCOS);
    pulsar(larga, "VER E/S");
    guardar_y_cerrar(HISTORIAL, carpeta, "movement_history_without_movements");

    QWidget* ajustes = app.ajustes();
    guardar(ajustes, carpeta, "settings");
    pulsar(ajustes, "SELECCIONAR");
    if (auto* eleccion = ajustes->findChild<QDialog*>("dialogo_base_datos")) {
        // A shop's folder rather than the renderer's temporary one.
        if (auto* archivo = eleccion->findChild<QLineEdit*>("campo_archivo"))
            archivo->setText("/home/tienda/Tarvello/stockdb.db");
        guardar(eleccion, carpeta, "select_database");
        if (auto* servidor = eleccion->findChild<QRadioButton*>("opcion_servidor")) servidor->setChecked(true);
        for (const auto& [campo, valor] :
             {std::pair{"campo_equipo", "servidor.tienda"}, {"campo_base", "tienda"}, {"campo_usuario", "caja"}})
            if (auto* c = eleccion->findChild<QLineEdit*>(campo)) c->setText(valor);
        guardar(eleccion, carpeta, "select_database_server");
        // A server that is not there: the reason, whole in its box.
        if (auto* equipo = eleccion->findChild<QLineEdit*>("campo_equipo")) equipo->setText("/no/hay/servidor");
        pulsar(eleccion, "ACEPTAR");
        guardar(eleccion, carpeta, "select_database_refused");
        eleccion->close();
    }
    pulsar(ajustes, "BACKUP");
    if (auto* copia = ajustes->findChild<QDialog*>("dialogo_copia")) {
        guardar(copia, carpeta, "backup_save");
        copia->close();
    }
    DialogoContrasena contrasena(nullptr, "postgresql://caja@servidor.tienda/tienda");
    guardar(&contrasena, carpeta, "password");
    guardar(app.soporte(), carpeta, "support");
    return 0;
}
