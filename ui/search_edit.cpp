#include "ui/search_edit.h"

#include "store/stock_db.h"
#include "ui/list_notation.h"
#include "ui/long_text_box.h"
#include "ui/messages.h"
#include "ui/movement_history.h"
#include "ui/name_suggestions.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <iterator>
#include <utility>

namespace {

const QString ERROR_ACTUALIZAR = "Error al actualizar el artículo: ";
const QString ERROR_BORRAR = "Error al borrar el artículo: ";

// What a box holds for MODIFICAR: the stored value itself when the box still
// shows it as written, since a text box cannot hold every stored text (a CR
// becomes a line break, bytes that are not UTF-8 a replacement mark); the
// box's text otherwise, in a box of a number the number it shows.
store::Value valor_editado(const QTextEdit* caja, const store::Value& guardado, bool numero = false) {
    QTextDocument mostrado;
    mostrado.setPlainText(mensajes::texto(guardado));
    const QString tecleado = caja->toPlainText();
    if (tecleado == mostrado.toPlainText()) return guardado;
    if (numero) return store::valor_tecleado(tecleado.toStdString());
    return tecleado.toStdString();
}

// A box that only shows what was found is no stop of Tab; a click still
// puts the cursor in it, to select and copy.
void solo_mostrar(QTextEdit* caja) { caja->setFocusPolicy(Qt::ClickFocus); }

void escribir_solo_lectura(QTextEdit* caja, const QString& texto, bool centrado = false) {
    estilo::escribir(caja, texto, centrado);
    caja->setReadOnly(true);
    solo_mostrar(caja);
}

}  // namespace

VentanaBusqueda::VentanaBusqueda(Principal& principal)
    : VentanaHija(principal, "Búsqueda y edicición de artículo", 800, 600, 400, 100) {
    using namespace estilo;
    setObjectName("ventana_busqueda");

    grupo(this, "BÚSQUEDA, EDICIÓN Y ELIMINACIÓN DE ARTÍCULO", 50, 20, 700, 260);
    box_buscar = campo(etiqueta(this, "Nombre", 80, 70), "box_buscar", 150, 70, 23);
    // Three fields are labelled "Nombre": a screen reader tells them apart by their section.
    box_buscar->setAccessibleName("Nombre (búsqueda)");
    vincular(box_buscar, principal_.retenidos().nombre_art_buscar);
    box_buscar->installEventFilter(this);

    opciones_ = new ModeloNombres(this);
    lista_opciones = lista(this, "lista_opciones", "Artículos que empiezan por el nombre buscado", 150, 90, 20, 10);
    lista_opciones->setModel(opciones_);
    // The list shows when the first names of a search come, also those that
    // a long search finds later, and hides when a search begins with none.
    const auto mostrar_lista = [this](bool mostrar) {
        if (!mostrar) return lista_opciones->hide();
        lista_opciones->move(150, 90);
        lista_opciones->show();
        lista_opciones->raise();
    };
    connect(opciones_, &QAbstractItemModel::modelReset, this,
            [this, mostrar_lista] { mostrar_lista(opciones_->rowCount() > 0); });
    connect(opciones_, &QAbstractItemModel::rowsInserted, this, [mostrar_lista](const QModelIndex&, int primera) {
        if (primera == 0) mostrar_lista(true);
    });
    connect(opciones_, &ModeloNombres::no_leidos, this, [this](const store::Fallo& fallo) {
        principal_.mostrar_info(mensajes::NO_LEIDOS + mensajes::motivo(fallo));
    });
    lista_opciones->setSelectionMode(QAbstractItemView::SingleSelection);
    // Reached from the search field with Down; Tab goes on to BUSCAR.
    lista_opciones->setFocusPolicy(Qt::ClickFocus);
    lista_opciones->installEventFilter(this);
    lista_opciones->viewport()->installEventFilter(this);
    lista_opciones->hide();

    QPushButton* boton_buscar = boton(this, "BUSCAR", 150, 110);
    connect(boton_buscar, &QPushButton::clicked, this, &VentanaBusqueda::buscar_articulo_edicion);
    linea_horizontal(this, 150, 170, 520);
    QPushButton* boton_modificar = boton(this, "MODIFICAR", 150, 190);
    connect(boton_modificar, &QPushButton::clicked, this, &VentanaBusqueda::Actualizar_art);
    QPushButton* baja = boton(this, "DAR DE BAJA", 150, 230);
    fijar_color_texto(baja, ROJO);
    connect(baja, &QPushButton::clicked, this, &VentanaBusqueda::dar_baja_art);

    box_familia = caja_texto(etiqueta(this, "Familia", 400, 90), "box_familia", 480, 90, 23, 1);
    fijar_fondo(box_familia, GRIS_CLARO);
    solo_mostrar(box_familia);
    box_uds = caja_texto(etiqueta(this, "Uds", 400, 130), "box_uds", 480, 130, 23, 1);
    box_nombre = caja_texto(etiqueta(this, "Nombre", 400, 200), "box_nombre", 480, 200, 23, 1);
    box_nombre->setAccessibleName("Nombre (edición)");
    box_precio = caja_texto(etiqueta(this, "Precio/uds", 400, 240), "box_precio", 480, 240, 23, 1);

    grupo(this, "ENTRADAS Y SALIDAS DE STOCK", 50, 300, 700, 170);
    box_nombre_es = caja_texto(etiqueta(this, "Nombre", 80, 340), "box_nombre_es", 150, 340, 17, 1);
    box_nombre_es->setAccessibleName("Nombre (stock)");
    fijar_fondo(box_nombre_es, GRIS_CLARO);
    solo_mostrar(box_nombre_es);
    QPushButton* boton_confirmar = boton(this, "CONFIRMAR", 150, 380);
    connect(boton_confirmar, &QPushButton::clicked, this, &VentanaBusqueda::confirmar);
    QPushButton* boton_ver = boton(this, "VER E/S", 150, 420);
    connect(boton_ver, &QPushButton::clicked, this, &VentanaBusqueda::verES);
    box_entrada_es = campo(etiqueta(this, "Entrada", 400, 340), "box_entrada_es", 480, 340, 10);
    box_salida_es = campo(etiqueta(this, "Salida", 400, 380), "box_salida_es", 480, 380, 10);
    box_precio_es = campo(etiqueta(this, "Precio", 400, 420), "box_precio_es", 480, 420, 10);
    box_cantidad_es = caja_texto(etiqueta(this, "Cantidad actual", 580, 340), "box_cantidad_es", 580, 370, 10, 2);
    fijar_fondo(box_cantidad_es, GRIS_CLARO);
    solo_mostrar(box_cantidad_es);

    lblmostrar_buscado = caja_texto_larga(this, "lblmostrar_buscado", "Resultado de la búsqueda", 50, 500, 87, 4);
    lblmostrar_buscado->escribir("Búsqueda de artículos");

    // Tab and Enter go through a section's fields to its buttons, so that
    // Enter after the last value typed lands on the button that stores it.
    QWidget* const orden[] = {
        box_buscar,    lista_opciones,  boton_buscar, box_familia,     box_uds,           box_nombre,
        box_precio,    boton_modificar, baja,         box_nombre_es,   box_entrada_es,    box_salida_es,
        box_precio_es, boton_confirmar, boton_ver,    box_cantidad_es, lblmostrar_buscado};
    for (std::size_t i = 1; i < std::size(orden); ++i) setTabOrder(orden[i - 1], orden[i]);
    box_buscar->setFocus();
}

QString VentanaBusqueda::busqueda() const { return box_buscar->text(); }

bool VentanaBusqueda::foco_en_busqueda() const {
    return focusWidget() == box_buscar || focusWidget() == lista_opciones;
}

namespace {

// The line of the list nearest to a point of its viewport: the one under it,
// or the first or last line when the point is in the blank part.
QModelIndex linea_cercana(const QListView* lista, QPoint punto) {
    const int filas = lista->model()->rowCount();
    // Without a line both rectangles would be null, with their right edge to the left of their
    // left edge, and std::clamp requires ordered bounds.
    if (filas == 0) return {};
    const QRect primera = lista->visualRect(lista->model()->index(0, 0));
    const QRect ultima = lista->visualRect(lista->model()->index(filas - 1, 0));
    punto.setX(std::clamp(punto.x(), ultima.left(), ultima.right()));
    // The bottom of a QRect is its last pixel row, so the clamped point still falls on a line.
    // With three lines of 20 pixels from y 0, a click at y 90 becomes 59 and gives the third line.
    punto.setY(std::clamp(punto.y(), primera.top(), ultima.bottom()));
    return lista->indexAt(punto);
}

}  // namespace

bool VentanaBusqueda::eventFilter(QObject* objeto, QEvent* evento) {
    const auto tecla = [evento] { return static_cast<QKeyEvent*>(evento)->key(); };
    // The list belongs to the search field: it goes when the focus moves on
    // to anything else of the window, instead of covering the buttons.
    if ((objeto == box_buscar || objeto == lista_opciones) && evento->type() == QEvent::FocusOut) {
        if (!foco_en_busqueda()) cerrar_lista();
        return false;
    }
    if (objeto == box_buscar) {
        // Escape closes the list shown; its release does not list again.
        if (evento->type() == QEvent::KeyPress && tecla() == Qt::Key_Escape && lista_opciones->isVisible()) {
            cerrar_lista();
            cerrada_con_escape_ = true;
            return true;
        }
        if (evento->type() == QEvent::KeyRelease && tecla() == Qt::Key_Escape &&
            std::exchange(cerrada_con_escape_, false))
            return true;
        // Every key release lists again, also keys that leave the text as it was.
        if (evento->type() == QEvent::KeyRelease) actualizar_lista_opciones();
        // Down goes into the list shown with its first line chosen, so that
        // Enter takes it; the release of the key reaches the list then, so
        // the list stays as it is. The focus alone makes the first line the
        // current one without choosing it: it is chosen again here.
        if (evento->type() == QEvent::KeyPress && tecla() == Qt::Key_Down && lista_opciones->isVisible()) {
            lista_opciones->setFocus();
            lista_opciones->setCurrentIndex(lista_opciones->model()->index(0, 0));
            return true;
        }
    } else if (objeto == lista_opciones) {
        // Enter chooses and Escape closes. Both act on the release, in the
        // list: a release in the search field would list again.
        if (evento->type() != QEvent::KeyPress && evento->type() != QEvent::KeyRelease) return false;
        const bool soltada = evento->type() == QEvent::KeyRelease;
        switch (tecla()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (soltada) seleccionar_opcion();
                return true;
            case Qt::Key_Escape:
                if (soltada) {
                    cerrar_lista();
                    box_buscar->setFocus();
                }
                return true;
            default:
                return false;
        }
    } else if (objeto == lista_opciones->viewport() &&
               (evento->type() == QEvent::MouseButtonPress || evento->type() == QEvent::MouseButtonDblClick)) {
        const auto* raton = static_cast<QMouseEvent*>(evento);
        if (raton->button() != Qt::LeftButton) return false;
        if (evento->type() == QEvent::MouseButtonDblClick) {
            seleccionar_opcion();
        } else if (const QPoint punto = raton->position().toPoint(); !lista_opciones->indexAt(punto).isValid()) {
            // A click in the blank part takes the nearest line.
            lista_opciones->setFocus();
            lista_opciones->setCurrentIndex(linea_cercana(lista_opciones, punto));
            return true;
        }
    }
    return false;
}

void VentanaBusqueda::actualizar_lista_opciones() { opciones_->recargar(busqueda()); }

void VentanaBusqueda::cerrar_lista() {
    // Names still on their way would show it again.
    opciones_->detener();
    lista_opciones->hide();
}

void VentanaBusqueda::seleccionar_opcion() {
    const QModelIndexList elegidas = lista_opciones->selectionModel()->selectedIndexes();
    if (elegidas.isEmpty()) return;
    box_buscar->setText(elegidas.front().data().toString());
    cerrar_lista();
    box_buscar->setFocus();
}

void VentanaBusqueda::buscar_articulo_edicion() {
    std::string texto_busqueda = busqueda().toStdString();
    // Every match goes straight into the text: no row is kept, and the last
    // search's text is let go first.
    lblmostrar_buscado->escribir(TextoLargo());
    TextoLargo notacion;
    std::optional<store::Fallo> sin_lista;
    store::Resultado<std::optional<store::Row>> fila = std::optional<store::Row>();
    {
        DialogoProgreso dialogo(this, "Buscando artículos…", DialogoProgreso::Cancelar::Si);
        trabajo::esperar([&] {
            const store::Resultado<std::size_t> leidas = store::buscar_datos(
                texto_busqueda, [&](const store::Statement& st) { anadir_fila_lista(notacion, st); });
            if (!leidas)
                sin_lista = leidas.fallo();
            else
                fila = store::buscar_articulo(texto_busqueda);
        });
    }
    lblmostrar_buscado->escribir(sin_lista ? TextoLargo() : std::move(notacion));
    if (sin_lista) {
        if (sin_lista->causa == store::Causa::Interrumpida) principal_.mostrar_info(mensajes::CANCELADO);
        return;
    }
    if (!fila || !*fila) return;
    using mensajes::texto;
    namespace art = store::art;
    const store::Row& articulo = **fila;
    escribir_solo_lectura(box_familia, texto(articulo[art::FAMILIA]));
    estilo::escribir(box_nombre, texto(articulo[art::NOMBRE]));
    escribir_solo_lectura(box_nombre_es, texto(articulo[art::NOMBRE]));
    escribir_solo_lectura(box_cantidad_es, texto(articulo[art::STOCK]), true);
    escribir_solo_lectura(box_uds, texto(articulo[art::UNIDADES]));
    estilo::escribir(box_precio, texto(articulo[art::PVP]));
}

void VentanaBusqueda::Actualizar_art() {
    namespace art = store::art;
    auto articulo = mensajes::articulo_buscado(busqueda());
    if (auto* motivo = std::get_if<QString>(&articulo)) return principal_.mostrar_info(ERROR_ACTUALIZAR + *motivo);
    const store::Row& a = std::get<store::Row>(articulo);
    const store::Value nombre = valor_editado(box_nombre, a[art::NOMBRE]);
    const store::Value unidades = valor_editado(box_uds, a[art::UNIDADES]);
    const store::Value pvp = valor_editado(box_precio, a[art::PVP], true);
    store::Resultado<std::optional<store::Value>> stock =
        trabajo::esperar([&] { return store::actualizar_art(a[art::ID], nombre, unidades, pvp); });
    if (!stock) return principal_.mostrar_info(ERROR_ACTUALIZAR + mensajes::motivo(stock.fallo()));
    if (!*stock) return principal_.mostrar_info(ERROR_ACTUALIZAR + "otro programa ha borrado el artículo");
    principal_.mostrar_info("El artículo ha sido actualizado con éxito");
    lblmostrar_buscado->escribir("Artículo actualizado con éxito");
    escribir_solo_lectura(box_cantidad_es, mensajes::texto(**stock), true);
    escribir_solo_lectura(box_nombre_es, box_nombre->toPlainText());
    if (store::Resultado<void> refresco = principal_.refrescar_tabla(); !refresco)
        principal_.mostrar_info(ERROR_ACTUALIZAR +
                                "no se ha podido leer la tabla de artículos: " + mensajes::motivo(refresco.fallo()));
}

void VentanaBusqueda::dar_baja_art() {
    auto articulo = mensajes::articulo_buscado(busqueda());
    if (auto* motivo = std::get_if<QString>(&articulo)) return principal_.mostrar_info(ERROR_BORRAR + *motivo);
    store::Resultado<std::string> borrado =
        trabajo::esperar([&] { return store::borrar_articulo(std::get<store::Row>(articulo)[store::art::ID]); });
    if (!borrado) return principal_.mostrar_info(ERROR_BORRAR + mensajes::motivo(borrado.fallo()));
    QString mensaje = "Artículo " + busqueda() + " borrado con éxito";
    principal_.mostrar_info(mensaje);
    lblmostrar_buscado->escribir(mensaje);
    if (store::Resultado<void> refresco = principal_.refrescar_tabla(); !refresco)
        principal_.mostrar_info(ERROR_BORRAR +
                                "no se ha podido leer la tabla de artículos: " + mensajes::motivo(refresco.fallo()));
}

void VentanaBusqueda::verES() {
    auto* ventana = new VentanaES(principal_, busqueda());
    if (ventana->cancelada())
        delete ventana;
    else
        ventana->show();
}
