/*
 * Builds the settings window and runs its actions on the database: choosing it, copying it,
 * emptying or deleting it, and CSV import and export. Store work goes through trabajo::esperar,
 * whose result comes back here to be shown in the info panel. The two deletions and the import
 * share one path: copia_previa makes a safety copy, con_copia runs the action and settles what
 * becomes of that copy, and the outcome is shown with the lines about copies added. In those three
 * a failed copy ends the action before anything is changed. The DialogoProgreso is declared first,
 * so it covers both the copy and the action.
 */
#include "ui/settings.h"

#include "store/backup.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"
#include "ui/database_dialog.h"
#include "ui/messages.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <ctime>
#include <filesystem>

namespace {

// A group box with its caption in "Arial" 9 bold; the widgets go inside it.
QWidget* grupo_arial(QWidget* padre, const char* nombre, const QString& titulo, int x, int y, int ancho, int alto) {
    QGroupBox* g = estilo::grupo(padre, titulo, x, y, ancho, alto);
    g->setObjectName(nombre);
    g->setFont(estilo::fuente("Arial", 9, true));
    return estilo::interior(g);
}

void etiqueta(QWidget* padre, const QString& texto, int x, int y, const QFont& fuente, const QColor& color) {
    QLabel* l = estilo::etiqueta(padre, texto, x, y);
    l->setFont(fuente);
    estilo::fijar_color_texto(l, color);
    // The size depends on the font, so this has to follow setFont.
    l->adjustSize();
}

}  // namespace

VentanaAjustes::VentanaAjustes(Principal& principal) : VentanaHija(principal, "Ajustes", 800, 600, 400, 100) {
    setObjectName("ventana_ajustes");
    const QFont arial9 = estilo::fuente("Arial", 9);

    estilo::etiqueta(this, "AJUSTES GENERALES", 320, 30);
    estilo::linea_horizontal(this, 50, 70, 700);

    QWidget* base = grupo_arial(this, "grupo_base_datos", "Base de datos", 80, 80, 640, 210);
    etiqueta(base, "Seleccionar Base de Datos", 10, 20, arial9, estilo::NEGRO);
    QPushButton* seleccionar = estilo::boton(base, "SELECCIONAR", 370, 20);
    etiqueta(base, "Copia de seguridad de la Base de datos", 10, 60, arial9, estilo::NEGRO);
    QPushButton* backup = estilo::boton(base, "BACKUP", 370, 60);
    etiqueta(base, "Borrar todos los artículos", 10, 100, arial9, estilo::ROJO);
    QPushButton* borrar = estilo::boton(base, "BORRAR", 370, 100);
    etiqueta(base, "Borrar Base de Datos", 10, 140, estilo::fuente("Arial", 10, true), estilo::ROJO);
    QPushButton* borrar_bd = estilo::boton(base, "BORRAR BD", 370, 140);
    estilo::fijar_color_texto(seleccionar, estilo::NEGRO);
    estilo::fijar_color_texto(backup, estilo::NEGRO);
    estilo::fijar_color_texto(borrar, estilo::ROJO);
    estilo::fijar_color_texto(borrar_bd, estilo::ROJO);
    connect(seleccionar, &QPushButton::clicked, this, &VentanaAjustes::seleccionar_base);
    connect(backup, &QPushButton::clicked, this, &VentanaAjustes::copia_de_seguridad);
    connect(borrar, &QPushButton::clicked, this, &VentanaAjustes::borrar_todos_art);
    connect(borrar_bd, &QPushButton::clicked, this, &VentanaAjustes::borrar_BData);

    QWidget* csv = grupo_arial(this, "grupo_importacion_exportacion", "Importación/Exportación", 80, 320, 640, 150);
    estilo::etiqueta(csv, "Importar datos desde (csv/excel) a la base de datos", 10, 20);
    QPushButton* importar = estilo::boton(csv, "IMPORTAR", 370, 20);
    estilo::etiqueta(csv, "Exportar (csv/excel) informe completo de artículos y stock", 10, 60);
    QPushButton* exportar = estilo::boton(csv, "EXPORTAR", 370, 60);
    connect(importar, &QPushButton::clicked, this, &VentanaAjustes::importacion_csv);
    connect(exportar, &QPushButton::clicked, this, &VentanaAjustes::exportacion_csv);
    foco_en_la_ventana();
}

void VentanaAjustes::seleccionar_base() { (new DialogoBaseDatos(this, principal_))->open(); }

void VentanaAjustes::copia_de_seguridad() {
    // The save dialog opens in the safety copies' folder.
    trabajo::esperar([] {
        // With an error code the call does not throw: a folder that exists already is no error,
        // and when it cannot be made the dialog opens all the same.
        std::error_code ec;
        std::filesystem::create_directories(store::CARPETA_COPIAS, ec);
    });
    QFileDialog* dialogo = estilo::dialogo_archivo(
        this, "dialogo_copia", "Guardar la copia de seguridad",
        QString(store::CARPETA_COPIAS) + "/" + QString::fromStdString(store::nombre_de_copia(std::time(nullptr))),
        "Bases de datos (*.db);;Todos los archivos (*)");
    dialogo->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: "tienda" becomes "tienda.db".
    dialogo->setDefaultSuffix("db");
    // The copy once the dialog has gone.
    connect(dialogo, &QFileDialog::fileSelected, this,
            [this](const QString& ruta) { QTimer::singleShot(0, this, [this, ruta] { copiar_en(ruta); }); });
    // open() returns at once, so this method ends while the dialog is still up; the chosen path
    // arrives later through fileSelected, and a cancelled dialog copies nothing.
    dialogo->open();
}

void VentanaAjustes::copiar_en(const QString& ruta) {
    DialogoProgreso dialogo(this, "Copiando la base de datos…");
    // The path is turned into a std::string here and the work holds its own copy of it, so it
    // shares no QString with the interface.
    const store::Resultado<void> copiada =
        trabajo::esperar([destino = ruta.toStdString()] { return store::copiar_bd(destino); });
    principal_.mostrar_info(copiada
                                ? "Copia de seguridad guardada en " + ruta
                                : "No se ha podido hacer la copia de seguridad: " + mensajes::motivo(copiada.fallo()));
}

// The two levels of optional tell three outcomes apart. An empty outer value means that the copy
// failed, the reason is already in the info panel and the caller must stop. An outer value holding
// an empty one means that there was no failure but no copy was made either, and the action goes on
// without one. Otherwise the inner string names the copy, to be handed to con_copia.
std::optional<std::optional<std::string>> VentanaAjustes::copia_previa() {
    store::Resultado<std::optional<std::string>> copia = trabajo::esperar([] { return store::copia_seguridad(); });
    if (!copia) {
        principal_.mostrar_info("No se ha hecho nada: no se ha podido guardar la copia de seguridad: " +
                                mensajes::motivo(copia.fallo()));
        return std::nullopt;
    }
    return *copia;
}

// Runs the action and decides the fate of the copy in a single piece of work. `accion` therefore
// runs inside trabajo::esperar and should not touch widgets. The captures by reference hold
// because esperar gives back the result of the finished work before this method goes on.
VentanaAjustes::Hecho VentanaAjustes::con_copia(const std::optional<std::string>& copia,
                                                const std::function<store::Resultado<std::string>()>& accion) {
    struct Fin {
        store::Resultado<std::string> resultado;
        std::size_t por_espacio = 0;
    };
    Fin fin = trabajo::esperar([&] {
        // The action comes first because its result decides about the copy: success passes it to
        // guardar_copia, failure to descartar_copia. With no copy neither is called and
        // por_espacio stays 0.
        Fin f{accion()};
        if (copia && f.resultado) f.por_espacio = store::guardar_copia(*copia);
        if (copia && !f.resultado) store::descartar_copia(*copia);
        return f;
    });
    QString lineas;
    // The lines begin with a line break because callers append them to their own message. After a
    // failed action they stay empty, so a caller can append them whatever the outcome.
    if (copia && fin.resultado) lineas = "\nCopia de seguridad: " + QString::fromStdString(*copia);
    // A count above 0 comes only from guardar_copia, so the line naming the copy is already there.
    // A count of 1 gives "Se ha borrado 1 copia antigua", a count of 3 "Se han borrado 3 copias
    // antiguas".
    if (fin.por_espacio > 0)
        lineas += (fin.por_espacio == 1 ? QString("\nSe ha borrado 1 copia antigua")
                                        : "\nSe han borrado " + QString::number(fin.por_espacio) + " copias antiguas") +
                  ": las copias no pueden ocupar más de " + QString::number(store::VECES_ESPACIO_COPIAS) +
                  " veces lo que ocupa la base de datos";
    return {std::move(fin.resultado), lineas};
}

// The table is read before anything is written, because mostrar_info replaces the whole panel.
// When the reading fails, its reason is added under `texto`, so the outcome of the action itself
// is not lost.
void VentanaAjustes::mostrar_y_refrescar(const QString& texto) {
    if (store::Resultado<void> refresco = principal_.refrescar_tabla(); !refresco)
        return principal_.mostrar_info(
            texto + "\nNo se ha podido leer la tabla de artículos: " + mensajes::motivo(refresco.fallo()));
    principal_.mostrar_info(texto);
}

void VentanaAjustes::borrar_todos_art() {
    DialogoProgreso dialogo(this, "Borrando artículos…");
    const auto copia = copia_previa();
    // Leaving here keeps the article table filled, since it is emptied only once the copy step has
    // succeeded.
    if (!copia) return;
    // Emptied first, whatever the outcome below.
    principal_.vaciar_tabla();
    const Hecho hecho = con_copia(*copia, [] { return store::borrar_articulos(); });
    // After a successful deletion the table stays empty as it is, and no refresh is needed.
    if (hecho.resultado) return principal_.mostrar_info(QString::fromStdString(*hecho.resultado) + hecho.lineas);
    // Nothing was deleted: the table shows the articles again.
    mostrar_y_refrescar("No se han podido borrar los artículos: " + mensajes::motivo(hecho.resultado.fallo()));
}

void VentanaAjustes::borrar_BData() {
    DialogoProgreso dialogo(this, "Borrando la base de datos…");
    const auto copia = copia_previa();
    if (!copia) return;
    // The inner optional is passed on as it is: when it is empty the deletion still runs, and the
    // message names no copy.
    const Hecho hecho = con_copia(*copia, [] { return store::borrar_BD(); });
    principal_.mostrar_info(
        (hecho.resultado ? QString::fromStdString(*hecho.resultado)
                         : "No se ha podido borrar la base de datos: " + mensajes::motivo(hecho.resultado.fallo())) +
        hecho.lineas);
}

void VentanaAjustes::importacion_csv() {
    DialogoProgreso dialogo(this, "Importando artículos…");
    const auto copia = copia_previa();
    if (!copia) return;
    // The callback is made here, on the interface's thread, and moved into the action, which calls
    // it from the work. It points into `dialogo`, which outlives the call to con_copia.
    const Hecho hecho = con_copia(*copia, [progreso = dialogo.progreso()] { return store::importacion_csv(progreso); });
    // The table is read again after a failure as well as after a success. The text is the store's
    // own in both cases: its summary, or the message of the failure.
    mostrar_y_refrescar(QString::fromStdString(hecho.resultado ? *hecho.resultado : hecho.resultado.fallo().mensaje) +
                        hecho.lineas);
}

void VentanaAjustes::exportacion_csv() {
    // Among the actions of this window that show a DialogoProgreso, this is the one that offers
    // Cancelar. It makes no safety copy first.
    DialogoProgreso dialogo(this, "Exportando artículos…", DialogoProgreso::Cancelar::Si);
    const store::Resultado<void> exportado =
        trabajo::esperar([progreso = dialogo.progreso()] { return store::exportacion_csv(progreso); });
    // From here the panel is written only on failure; a successful export leaves its text as it
    // was.
    if (!exportado) principal_.mostrar_info(mensajes::fracaso(NO_EXPORTADO, exportado.fallo()));
}
