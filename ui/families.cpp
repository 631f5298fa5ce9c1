#include "ui/families.h"

#include "store/stock_db.h"
#include "ui/main_window.h"
#include "ui/styles.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <algorithm>
#include <stdexcept>

std::optional<QStringList> nombres_familias() {
    std::optional<store::Rows> filas = store::seleccionar_familia_nombre();
    if (!filas) return std::nullopt;
    QStringList nombres;
    for (const store::Row& fila : *filas) nombres << QString::fromStdString(store::texto_valor(fila.at(0)));
    return nombres;
}

VentanaFamilias::VentanaFamilias(AppStore& app) : app_(app) {
    ventana_ = estilo::ventana_hija(&app_, "Alta nuevo familia", 800, 600, 400, 100);
    ventana_->setObjectName("ventana_familias");
    setParent(ventana_);

    estilo::etiqueta(ventana_, "EDICIÓN Y ALTA DE FAMILIAS", 320, 30);
    estilo::linea_horizontal(ventana_, 50, 70, 700);
    estilo::etiqueta(ventana_, "ALTA NUEVA FAMILIA", 140, 100);
    estilo::etiqueta(ventana_, "Nombre", 80, 180);
    campo_nombre_fam_ = estilo::campo(ventana_, "campo_nombre_fam", "Nombre", 150, 180, 23);
    vincular(campo_nombre_fam_, app_.nombre_fam);
    campo_nombre_fam_->setFocus();
    connect(estilo::boton(ventana_, "GUARDAR", 150, 250), &QPushButton::clicked, this, &VentanaFamilias::guardar_fam);
    estilo::linea_vertical(ventana_, 360, 110, 380, 1);
    estilo::etiqueta(ventana_, "Seleccionar familia:", 430, 140);
    lblfam_muestra_ = estilo::lista(ventana_, "lblfam_muestra", "Seleccionar familia", 390, 170, 30, 20);
    lblfam_muestra_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lblfam_muestra_->setModel(familias_);
    connect(estilo::boton(ventana_, "BORRAR", 600, 250), &QPushButton::clicked, this, &VentanaFamilias::borrar_fam);
    estilo::etiqueta(ventana_, "* ATENCIÓN: Se recomienda no eliminar familias cuando tienen artículos asociados", 80,
                     530);

    // A failed query (its diagnostic is on standard output) leaves the list empty.
    if (auto nombres = nombres_familias()) familias_->setStringList(*nombres);
}

void VentanaFamilias::guardar_fam() {
    try {
        QString nombre = campo_nombre_fam_->text();
        std::string resultado = store::insertar_datos_fam({nombre.toStdString()});
        app_.mostrar_info(QString::fromStdString(resultado));
        campo_nombre_fam_->clear();
        refrescar_lista();
    } catch (const std::exception& e) {
        app_.mostrar_info("Error al guardar la familia:  " + QString::fromUtf8(e.what()));
    }
}

void VentanaFamilias::borrar_fam() {
    try {
        QString nombre = familia_seleccionada();
        std::optional<std::string> resultado = store::borrar_familia(nombre.toStdString());
        app_.mostrar_info(resultado ? QString::fromStdString(*resultado)
                                    : "Error al borrar familia: no se ha podido borrar la familia " + nombre);
        refrescar_lista();
    } catch (const std::exception& e) {
        app_.mostrar_info("Error al borrar familia: " + QString::fromUtf8(e.what()));
    }
}

void VentanaFamilias::refrescar_lista() {
    std::optional<QStringList> nombres = nombres_familias();
    if (!nombres) throw std::runtime_error("no se ha podido leer la lista de familias");
    familias_->setStringList(*nombres);
}

QString VentanaFamilias::familia_seleccionada() const {
    QModelIndexList seleccion = lblfam_muestra_->selectionModel()->selectedRows();
    if (seleccion.isEmpty()) throw std::out_of_range("no hay ninguna familia seleccionada");
    auto arriba = std::min_element(seleccion.begin(), seleccion.end(),
                                   [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return arriba->data().toString();
}

QWidget* familia(AppStore& app) {
    QWidget* ventana = (new VentanaFamilias(app))->ventana();
    ventana->show();
    return ventana;
}
