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
#include <stdexcept>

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
    lblfam_muestra_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    familias_ = new QStringListModel(this);
    lblfam_muestra_->setModel(familias_);
    connect(estilo::boton(this, "BORRAR", 600, 250), &QPushButton::clicked, this, &VentanaFamilias::borrar_fam);
    estilo::etiqueta(this, "* ATENCIÓN: Se recomienda no eliminar familias cuando tienen artículos asociados", 80, 530);

    // A failed query (its diagnostic is on standard output) leaves the list empty.
    if (auto nombres = nombres_familias()) familias_->setStringList(*nombres);
}

void VentanaFamilias::guardar_fam() {
    // Whatever the outcome, the next family can be typed at once.
    campo_nombre_fam_->setFocus();
    try {
        QString nombre = campo_nombre_fam_->text();
        store::Resultado<std::string> resultado =
            trabajo::esperar([fila = store::Row{nombre.toStdString()}] { return store::insertar_datos_fam(fila); });
        if (!resultado && resultado.fallo().bloqueada()) throw store::Error(mensajes::BLOQUEADA.toStdString());
        principal_.mostrar_info(QString::fromStdString(resultado ? *resultado : resultado.fallo().mensaje));
        campo_nombre_fam_->clear();
        refrescar_lista();
    } catch (const std::exception& e) {
        principal_.mostrar_info("Error al guardar la familia:  " + QString::fromUtf8(e.what()));
    }
}

void VentanaFamilias::borrar_fam() {
    try {
        QString nombre = familia_seleccionada();
        store::Resultado<std::string> resultado =
            trabajo::esperar([texto = nombre.toStdString()] { return store::borrar_familia(texto); });
        principal_.mostrar_info(resultado ? QString::fromStdString(*resultado)
                                          : "Error al borrar familia: no se ha podido borrar la familia " + nombre +
                                                ": " + mensajes::motivo(resultado.fallo()));
        refrescar_lista();
    } catch (const std::exception& e) {
        principal_.mostrar_info("Error al borrar familia: " + QString::fromUtf8(e.what()));
    }
}

void VentanaFamilias::refrescar_lista() {
    store::Resultado<QStringList> nombres = nombres_familias();
    if (!nombres)
        throw store::Error("no se ha podido leer la lista de familias: " +
                           mensajes::motivo(nombres.fallo()).toStdString());
    familias_->setStringList(*nombres);
}

QString VentanaFamilias::familia_seleccionada() const {
    QModelIndexList seleccion = lblfam_muestra_->selectionModel()->selectedRows();
    if (seleccion.isEmpty()) throw std::out_of_range("no hay ninguna familia seleccionada");
    auto arriba = std::min_element(seleccion.begin(), seleccion.end(),
                                   [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return arriba->data().toString();
}
