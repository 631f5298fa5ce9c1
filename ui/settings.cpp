#include "ui/settings.h"

#include "store/backup.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"
#include "ui/messages.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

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
    l->adjustSize();
}

}  // namespace

VentanaAjustes::VentanaAjustes(Principal& principal) : VentanaHija(principal, "Ajustes", 800, 600, 400, 100) {
    setObjectName("ventana_ajustes");
    const QFont arial9 = estilo::fuente("Arial", 9);

    estilo::etiqueta(this, "AJUSTES GENERALES", 320, 30);
    estilo::linea_horizontal(this, 50, 70, 700);

    QWidget* base = grupo_arial(this, "grupo_base_datos", "Base de datos", 80, 80, 640, 210);
    etiqueta(base, "Seleccionar Base de Datos (Próximamente)", 10, 20, arial9, estilo::NEGRO);
    QPushButton* seleccionar = estilo::boton(base, "SELECCIONAR", 370, 20);
    etiqueta(base, "Copia de seguridad de la Base de datos (Próximamente)", 10, 60, arial9, estilo::NEGRO);
    QPushButton* backup = estilo::boton(base, "BACKUP", 370, 60);
    etiqueta(base, "Borrar todos los artículos", 10, 100, arial9, estilo::ROJO);
    QPushButton* borrar = estilo::boton(base, "BORRAR", 370, 100);
    etiqueta(base, "Borrar Base de Datos", 10, 140, estilo::fuente("Arial", 10, true), estilo::ROJO);
    QPushButton* borrar_bd = estilo::boton(base, "BORRAR BD", 370, 140);
    // Features still to come.
    seleccionar->setEnabled(false);
    backup->setEnabled(false);
    estilo::fijar_color_texto(borrar, estilo::ROJO);
    estilo::fijar_color_texto(borrar_bd, estilo::ROJO);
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

std::optional<QString> VentanaAjustes::copia_previa() {
    store::Resultado<std::optional<std::string>> copia = trabajo::esperar([] { return store::copia_seguridad(); });
    if (!copia) {
        principal_.mostrar_info("No se ha hecho nada: no se ha podido guardar la copia de seguridad: " +
                                mensajes::motivo(copia.fallo()));
        return std::nullopt;
    }
    if (!*copia) return QString();
    return "\nCopia de seguridad: " + QString::fromStdString(**copia);
}

void VentanaAjustes::borrar_todos_art() {
    DialogoProgreso dialogo(this, "Borrando artículos…");
    const std::optional<QString> copia = copia_previa();
    if (!copia) return;
    // Emptied first, whatever the outcome below.
    principal_.vaciar_tabla();
    store::Resultado<std::string> resultado = trabajo::esperar([] { return store::borrar_articulos(); });
    principal_.mostrar_info((resultado
                                 ? QString::fromStdString(*resultado)
                                 : "No se han podido borrar los artículos: " + mensajes::motivo(resultado.fallo())) +
                            *copia);
}

void VentanaAjustes::borrar_BData() {
    DialogoProgreso dialogo(this, "Borrando la base de datos…");
    const std::optional<QString> copia = copia_previa();
    if (!copia) return;
    store::Resultado<std::string> resultado = trabajo::esperar([] { return store::borrar_BD(); });
    principal_.mostrar_info((resultado
                                 ? QString::fromStdString(*resultado)
                                 : "No se ha podido borrar la base de datos: " + mensajes::motivo(resultado.fallo())) +
                            *copia);
}

void VentanaAjustes::importacion_csv() {
    DialogoProgreso dialogo(this, "Importando artículos…");
    const std::optional<QString> copia = copia_previa();
    if (!copia) return;
    store::Resultado<std::string> resultado =
        trabajo::esperar([progreso = dialogo.progreso()] { return store::importacion_csv(progreso); });
    const QString texto = QString::fromStdString(resultado ? *resultado : resultado.fallo().mensaje) + *copia;
    if (store::Resultado<void> refresco = principal_.refrescar_tabla(); !refresco)
        return principal_.mostrar_info(
            texto + "\nNo se ha podido leer la tabla de artículos: " + mensajes::motivo(refresco.fallo()));
    principal_.mostrar_info(texto);
}

void VentanaAjustes::exportacion_csv() {
    DialogoProgreso dialogo(this, "Exportando artículos…", DialogoProgreso::Cancelar::Si);
    const store::Resultado<void> exportado =
        trabajo::esperar([progreso = dialogo.progreso()] { return store::exportacion_csv(progreso); });
    if (!exportado) principal_.mostrar_info(mensajes::fracaso(NO_EXPORTADO, exportado.fallo()));
}
