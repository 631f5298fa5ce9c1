#include "ui/new_article.h"

#include "store/stock_db.h"
#include "ui/families.h"
#include "ui/main_window.h"
#include "ui/styles.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>

namespace {

// An editable drop-down box whose text area is `caracteres` wide. The user's
// text is taken as typed: no completion, and Enter adds no choice.
QComboBox* desplegable(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y, int caracteres,
                       const QStringList& opciones) {
    auto* d = new QComboBox(padre);
    d->setObjectName(nombre);
    d->setAccessibleName(descripcion);
    d->setEditable(true);
    d->setCompleter(nullptr);
    d->setInsertPolicy(QComboBox::NoInsert);
    d->addItems(opciones);
    QFontMetrics medida(d->font());
    QStyleOptionComboBox opcion;
    opcion.initFrom(d);
    opcion.editable = true;
    QSize texto(medida.horizontalAdvance(QLatin1Char('0')) * caracteres, medida.height());
    d->move(x, y);
    d->resize(d->style()->sizeFromContents(QStyle::CT_ComboBox, &opcion, texto, d).width(), d->sizeHint().height());
    return d;
}

// A panel with a grooved border 2 px wide.
QFrame* panel_ranurado(QWidget* padre, int x, int y, int ancho, int alto, const QColor& fondo) {
    auto* p = new QFrame(padre);
    p->setFrameStyle(QFrame::Box | QFrame::Sunken);
    p->setLineWidth(1);
    p->setGeometry(x, y, ancho, alto);
    estilo::fijar_fondo(p, fondo);
    return p;
}

}  // namespace

VentanaNuevoArticulo::VentanaNuevoArticulo(AppStore& app) : app_(app) {
    ventana_ = estilo::ventana_hija(&app_, "Alta nuevo artículo", 800, 600, 400, 100);
    ventana_->setObjectName("ventana_nuevo_articulo");
    setParent(ventana_);

    estilo::etiqueta(ventana_, "ALTA DE ARTÍCULOS", 320, 30);
    estilo::etiqueta(ventana_, "Familia", 80, 100);
    // Without the family list the user can still type a family.
    desplegable_familia_ = desplegable(ventana_, "desplegable_familia", "Familia", 150, 100, 20,
                                       nombres_familias().value_or(QStringList()));
    vincular(desplegable_familia_, app_.sfamilia);
    desplegable_familia_->setFocus();
    campo_nombre_ = estilo::campo(ventana_, "campo_nombre", "Nombre", 150, 140, 23);
    vincular(campo_nombre_, app_.nombre);
    estilo::etiqueta(ventana_, "Nombre", 80, 140);
    campo_cantidad_ = estilo::campo(ventana_, "campo_cantidad", "Cantidad", 150, 180, 23);
    vincular(campo_cantidad_, app_.cantidad);
    estilo::etiqueta(ventana_, "Cantidad", 80, 180);
    desplegable_uds_ = desplegable(ventana_, "desplegable_uds", "Unidades", 150, 220, 20, {"Ud", "Kg", "L", "m"});
    vincular(desplegable_uds_, app_.suds);
    estilo::etiqueta(ventana_, "Unidades", 80, 220);
    campo_precio_ = estilo::campo(ventana_, "campo_precio", "Precio", 150, 260, 23);
    vincular(campo_precio_, app_.precio);
    estilo::etiqueta(ventana_, "Precio", 80, 260);
    connect(estilo::boton(ventana_, "GUARDAR", 150, 300), &QPushButton::clicked, this,
            &VentanaNuevoArticulo::guardar_art);
    estilo::linea_horizontal(ventana_, 50, 70, 700);
    estilo::linea_vertical(ventana_, 370, 100, 250);
    QFrame* foto = panel_ranurado(ventana_, 450, 100, 250, 250, estilo::GRIS_CLARO);
    foto->setObjectName("panel_foto");
    estilo::fijar_fondo(estilo::etiqueta(foto, "Foto en próximas versiones...", 40, 100), estilo::GRIS_CLARO);
    estilo::etiqueta(ventana_,
                     "* No se pueden crear articulos con el mismo nombre aunque pertenezcan a distintas familias", 120,
                     530);
}

void VentanaNuevoArticulo::guardar_art() {
    std::string hoy = store::fecha();
    store::Row valores{desplegable_familia_->currentText().toStdString(),
                       campo_nombre_->text().toStdString(),
                       campo_cantidad_->text().toStdString(),
                       desplegable_uds_->currentText().toStdString(),
                       campo_precio_->text().toStdString(),
                       hoy,
                       app_.fbaja->valor().toStdString()};
    std::string resultado = store::insertar_datos_art(valores);
    if (!app_.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero)) return;
    app_.mostrar_info("Artículo " + QString::fromStdString(resultado));
    campo_nombre_->clear();
    campo_precio_->clear();
    campo_cantidad_->clear();
    desplegable_familia_->clearEditText();
}

QWidget* articulo(AppStore& app) {
    QWidget* ventana = (new VentanaNuevoArticulo(app))->ventana();
    ventana->show();
    return ventana;
}
