#include "ui/search_edit.h"

#include "ui/list_notation.h"
#include "ui/main_window.h"
#include "ui/movement_history.h"
#include "ui/name_suggestions.h"
#include "ui/styles.h"

#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>

namespace {

const QString ERROR_ACTUALIZAR = "Error al actualizar el artículo: : ";
const QString ERROR_BORRAR = "Error al borrar el artículo: ";
const QString TABLA_NO_LEIDA = "no se ha podido leer la tabla de artículos";

// Writes into one of the boxes that only show what was found.
void escribir_solo_lectura(QTextEdit* caja, const QString& texto, bool centrado = false) {
    estilo::escribir(caja, texto, centrado);
    caja->setReadOnly(true);
}

}  // namespace

QWidget* buscar(AppStore& app) {
    QWidget* ventana = estilo::ventana_hija(&app, "Búsqueda y edicición de artículo", 800, 600, 400, 100);
    ventana->setObjectName("ventana_busqueda");
    new VentanaBusqueda(app, ventana);
    ventana->show();
    return ventana;
}

VentanaBusqueda::VentanaBusqueda(AppStore& app, QWidget* ventana) : QObject(ventana), app_(app) {
    using namespace estilo;

    grupo(ventana, "BÚSQUEDA, EDICIÓN Y ELIMINACIÓN DE ARTÍCULO", 50, 20, 700, 260);
    etiqueta(ventana, "Nombre", 80, 70);
    box_buscar = campo(ventana, "box_buscar", "Nombre a buscar", 150, 70, 23);
    vincular(box_buscar, app.nombre_art_buscar);
    box_buscar->installEventFilter(this);

    opciones_ = new ModeloNombres(this);
    lista_opciones = lista(ventana, "lista_opciones", "Artículos que empiezan por el nombre buscado", 150, 90, 20, 10);
    lista_opciones->setModel(opciones_);
    // The first names of a search show the list, also those that a long
    // search finds after the key stroke.
    connect(opciones_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int primera) {
        if (primera > 0) return;
        lista_opciones->move(150, 90);
        lista_opciones->show();
        lista_opciones->raise();
    });
    lista_opciones->setSelectionMode(QAbstractItemView::SingleSelection);
    lista_opciones->viewport()->installEventFilter(this);
    lista_opciones->hide();

    connect(boton(ventana, "BUSCAR", 150, 110), &QPushButton::clicked, this, &VentanaBusqueda::buscar_articulo_edicion);
    linea_horizontal(ventana, 150, 170, 520);
    connect(boton(ventana, "MODIFICAR", 150, 190), &QPushButton::clicked, this, &VentanaBusqueda::Actualizar_art);
    QPushButton* baja = boton(ventana, "DAR DE BAJA", 150, 230);
    fijar_color_texto(baja, ROJO);
    connect(baja, &QPushButton::clicked, this, &VentanaBusqueda::dar_baja_art);

    etiqueta(ventana, "Familia", 400, 90);
    box_familia = caja_texto(ventana, "box_familia", "Familia", 480, 90, 23, 1);
    fijar_fondo(box_familia, GRIS_CLARO);
    etiqueta(ventana, "Uds", 400, 130);
    box_uds = caja_texto(ventana, "box_uds", "Uds", 480, 130, 23, 1);
    etiqueta(ventana, "Nombre", 400, 200);
    box_nombre = caja_texto(ventana, "box_nombre", "Nombre", 480, 200, 23, 1);
    etiqueta(ventana, "Precio/uds", 400, 240);
    box_precio = caja_texto(ventana, "box_precio", "Precio/uds", 480, 240, 23, 1);

    grupo(ventana, "ENTRADAS Y SALIDAS DE STOCK", 50, 300, 700, 170);
    etiqueta(ventana, "Nombre", 80, 340);
    box_nombre_es = caja_texto(ventana, "box_nombre_es", "Nombre del artículo", 150, 340, 17, 1);
    fijar_fondo(box_nombre_es, GRIS_CLARO);
    connect(boton(ventana, "CONFIRMAR", 150, 380), &QPushButton::clicked, this,
            [this] { confirmar(app_, stock_, busqueda()); });
    connect(boton(ventana, "VER E/S", 150, 420), &QPushButton::clicked, this, [this] { verES(app_, busqueda()); });
    etiqueta(ventana, "Entrada", 400, 340);
    stock_.box_entrada_es = campo(ventana, "box_entrada_es", "Entrada", 480, 340, 10);
    etiqueta(ventana, "Salida", 400, 380);
    stock_.box_salida_es = campo(ventana, "box_salida_es", "Salida", 480, 380, 10);
    etiqueta(ventana, "Precio", 400, 420);
    stock_.box_precio_es = campo(ventana, "box_precio_es", "Precio", 480, 420, 10);
    etiqueta(ventana, "Cantidad actual", 580, 340);
    stock_.box_cantidad_es = caja_texto(ventana, "box_cantidad_es", "Cantidad actual", 580, 370, 10, 2);
    fijar_fondo(stock_.box_cantidad_es, GRIS_CLARO);

    stock_.lblmostrar_buscado = caja_texto(ventana, "lblmostrar_buscado", "Resultado de la búsqueda", 50, 500, 87, 4);
    escribir(stock_.lblmostrar_buscado, "Búsqueda de artículos");

    box_buscar->setFocus();
}

QString VentanaBusqueda::busqueda() const { return box_buscar->text(); }

bool VentanaBusqueda::eventFilter(QObject* objeto, QEvent* evento) {
    // Every key release lists again, also keys that leave the text as it was.
    if (objeto == box_buscar && evento->type() == QEvent::KeyRelease) actualizar_lista_opciones();
    if (objeto == lista_opciones->viewport() && evento->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton)
        seleccionar_opcion();
    return false;
}

void VentanaBusqueda::actualizar_lista_opciones() {
    opciones_->recargar(busqueda());
    if (opciones_->rowCount() == 0) lista_opciones->hide();
}

void VentanaBusqueda::seleccionar_opcion() {
    const QModelIndexList elegidas = lista_opciones->selectionModel()->selectedIndexes();
    if (elegidas.isEmpty()) return;
    box_buscar->setText(elegidas.front().data().toString());
    lista_opciones->hide();
}

void VentanaBusqueda::buscar_articulo_edicion() {
    std::string texto_busqueda = busqueda().toStdString();
    auto filas = store::buscar_datos(texto_busqueda);
    estilo::escribir(stock_.lblmostrar_buscado, filas ? QString::fromStdString(notacion_lista(*filas)) : QString());
    const store::Row* fila = filas ? store::primera_coincidencia(*filas, texto_busqueda) : nullptr;
    if (!fila) return;
    const store::Row& articulo = *fila;
    escribir_solo_lectura(box_familia, texto(articulo[art::FAMILIA]));
    estilo::escribir(box_nombre, texto(articulo[art::NOMBRE]));
    escribir_solo_lectura(box_nombre_es, texto(articulo[art::NOMBRE]));
    escribir_solo_lectura(stock_.box_cantidad_es, texto(articulo[art::STOCK]), true);
    escribir_solo_lectura(box_uds, texto(articulo[art::UNIDADES]));
    estilo::escribir(box_precio, texto(articulo[art::PVP]));
}

void VentanaBusqueda::Actualizar_art() {
    auto articulo = articulo_buscado(busqueda());
    if (!articulo) return app_.mostrar_info(ERROR_ACTUALIZAR + sin_articulo(busqueda()));
    QString nombre = estilo::texto_de(box_nombre);
    const store::Value& stock = (*articulo)[art::STOCK];
    store::Row valores{nombre.toStdString(), stock, estilo::texto_de(box_uds).toStdString(),
                       estilo::texto_de(box_precio).toStdString(), (*articulo)[art::ID]};
    if (auto fallo = store::actualizar_art(valores))
        return app_.mostrar_info(ERROR_ACTUALIZAR + QString::fromStdString(*fallo));
    app_.mostrar_info("El artículo ha sido actualizado con éxito");
    estilo::escribir(stock_.lblmostrar_buscado, "Artículo actualizado con éxito");
    escribir_solo_lectura(stock_.box_cantidad_es, texto(stock), true);
    escribir_solo_lectura(box_nombre_es, nombre);
    if (!app_.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero))
        app_.mostrar_info(ERROR_ACTUALIZAR + TABLA_NO_LEIDA);
}

void VentanaBusqueda::dar_baja_art() {
    auto articulo = articulo_buscado(busqueda());
    if (!articulo) return app_.mostrar_info(ERROR_BORRAR + sin_articulo(busqueda()));
    if (!store::borrar_articulo((*articulo)[art::ID]))
        return app_.mostrar_info(ERROR_BORRAR + "la base de datos no lo ha borrado");
    QString mensaje = "Artículo " + busqueda() + " borrado con éxito";
    app_.mostrar_info(mensaje);
    estilo::escribir(stock_.lblmostrar_buscado, mensaje);
    if (!app_.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero))
        app_.mostrar_info(ERROR_BORRAR + TABLA_NO_LEIDA);
}
