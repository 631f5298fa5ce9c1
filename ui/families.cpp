/*
 * Lists the stored families and lets the user add one or delete one. Queries and changes run
 * through trabajo::esperar, and their outcome is shown with the main window's mostrar_info. After
 * an insert or a delete the list is read again from the database rather than patched, so it shows
 * what is stored there; an insert stopped by a locked database skips that step. The constructor
 * and refrescar_lista share the same read.
 */
#include "ui/families.h"

#include "store/stock_db.h"
#include "ui/messages.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <algorithm>

// The first column of a row is the name. A failed query's error is passed on unchanged, so the
// caller words the message.
store::Resultado<QStringList> nombres_familias() {
    store::Resultado<store::Rows> filas = trabajo::esperar([] { return store::seleccionar_familia_nombre(); });
    if (!filas) return filas.fallo();
    QStringList nombres;
    for (const store::Row& fila : *filas) nombres << mensajes::texto(fila.at(0));
    return nombres;
}

VentanaFamilias::VentanaFamilias(Principal& principal)
    : VentanaHija(principal, "Alta nuevo familia", 800, 600, 400, 100) {
    setObjectName("ventana_familias");

    estilo::etiqueta(this, "EDICIÓN Y ALTA DE FAMILIAS", 320, 30);
    estilo::linea_horizontal(this, 50, 70, 700);
    estilo::etiqueta(this, "ALTA NUEVA FAMILIA", 140, 100);
    campo_nombre_fam_ = estilo::campo(estilo::etiqueta(this, "Nombre", 80, 180), "campo_nombre_fam", 150, 180, 23);
    vincular(campo_nombre_fam_, principal_.retenidos().nombre_fam);
    campo_nombre_fam_->setFocus();
    connect(estilo::boton(this, "GUARDAR", 150, 250), &QPushButton::clicked, this, &VentanaFamilias::guardar_fam);
    estilo::linea_vertical(this, 360, 110, 380, 1);
    lblfam_muestra_ =
        estilo::lista(estilo::etiqueta(this, "Seleccionar familia:", 430, 140), "lblfam_muestra", 390, 170, 30, 20);
    // Several rows can be marked, but BORRAR acts on the topmost one alone.
    lblfam_muestra_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    familias_ = new QStringListModel(this);
    lblfam_muestra_->setModel(familias_);
    connect(estilo::boton(this, "BORRAR", 600, 250), &QPushButton::clicked, this, &VentanaFamilias::borrar_fam);
    estilo::etiqueta(this, "* ATENCIÓN: Se recomienda no eliminar familias cuando tienen artículos asociados", 80, 530);

    // A failed query (its diagnostic is on standard output) leaves the list empty.
    if (auto nombres = nombres_familias()) familias_->setStringList(*nombres);
}

void VentanaFamilias::guardar_fam() {
    const QString error = "Error al guardar la familia:  ";
    // Whatever the outcome, the next family can be typed at once.
    campo_nombre_fam_->setFocus();
    QString nombre = campo_nombre_fam_->text();
    // The task gets its own UTF-8 copy of the name, so it does not touch the field.
    store::Resultado<std::string> resultado =
        trabajo::esperar([fila = store::Row{nombre.toStdString()}] { return store::insertar_datos_fam(fila); });
    // With the database locked the typed name stays in the field, ready to be tried again; after
    // other failures it is cleared below.
    if (!resultado && resultado.fallo().bloqueada()) return principal_.mostrar_info(error + mensajes::BLOQUEADA);
    principal_.mostrar_info(QString::fromStdString(resultado ? *resultado : resultado.fallo().mensaje));
    // Emptying the field also empties the held value bound to it, so a reopened window starts
    // blank.
    campo_nombre_fam_->clear();
    if (std::optional<QString> motivo = refrescar_lista()) principal_.mostrar_info(error + *motivo);
}

void VentanaFamilias::borrar_fam() {
    const QString error = "Error al borrar familia: ";
    const std::optional<QString> nombre = familia_seleccionada();
    if (!nombre) return principal_.mostrar_info(error + "no hay ninguna familia seleccionada");
    store::Resultado<std::string> resultado =
        trabajo::esperar([texto = nombre->toStdString()] { return store::borrar_familia(texto); });
    principal_.mostrar_info(resultado ? QString::fromStdString(*resultado)
                                      : error + "no se ha podido borrar la familia " + *nombre + ": " +
                                            mensajes::motivo(resultado.fallo()));
    // Read again after a failure too, so the list agrees with the database either way.
    if (std::optional<QString> motivo = refrescar_lista()) principal_.mostrar_info(error + *motivo);
}

std::optional<QString> VentanaFamilias::refrescar_lista() {
    store::Resultado<QStringList> nombres = nombres_familias();
    // The old list stays on screen when the read fails.
    if (!nombres) return "no se ha podido leer la lista de familias: " + mensajes::motivo(nombres.fallo());
    familias_->setStringList(*nombres);
    return std::nullopt;
}

std::optional<QString> VentanaFamilias::familia_seleccionada() const {
    QModelIndexList seleccion = lblfam_muestra_->selectionModel()->selectedRows();
    if (seleccion.isEmpty()) return std::nullopt;
    // The selection's order need not be the list's: with rows 4 and 2 marked, in that order, row 2
    // is taken.
    auto arriba = std::min_element(seleccion.begin(), seleccion.end(),
                                   [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return arriba->data().toString();
}
