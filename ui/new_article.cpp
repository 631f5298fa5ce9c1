#include "ui/new_article.h"

#include "store/stock_db.h"
#include "ui/families.h"
#include "ui/messages.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>

namespace {

// Qt on Linux announces a drop-down by its current text; this one is
// announced by its name, as every field is, and tells its text as its value.
// Its text field, a child, keeps the text readable too.
class DesplegableAccesible : public QAccessibleWidget {
public:
    explicit DesplegableAccesible(QComboBox* d) : QAccessibleWidget(d, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return static_cast<QComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* interfaz_desplegable(const QString& clase, QObject* objeto) {
    if (clase == QLatin1String("QComboBox") && objeto->isWidgetType())
        return new DesplegableAccesible(static_cast<QComboBox*>(objeto));
    return nullptr;
}

// An editable drop-down box whose text area is `caracteres` wide, named by
// its label. The user's text is taken as typed: no completion, and Enter adds
// no choice.
QComboBox* desplegable(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres,
                       const QStringList& opciones) {
    [[maybe_unused]] static const bool instalada = (QAccessible::installFactory(interfaz_desplegable), true);
    auto* d = new QComboBox(etiqueta->parentWidget());
    d->setObjectName(nombre);
    d->setEditable(true);
    d->setCompleter(nullptr);
    d->setInsertPolicy(QComboBox::NoInsert);
    d->addItems(opciones);
    estilo::rotular(etiqueta, d);
    // The text field takes the focus for the drop-down: a screen reader announces it.
    d->lineEdit()->setAccessibleName(d->accessibleName());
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

VentanaNuevoArticulo::VentanaNuevoArticulo(Principal& principal)
    : VentanaHija(principal, "Alta nuevo artículo", 800, 600, 400, 100) {
    setObjectName("ventana_nuevo_articulo");
    ValoresRetenidos& valores = principal_.retenidos();

    estilo::etiqueta(this, "ALTA DE ARTÍCULOS", 320, 30);
    // Without the family list the user can still type a family.
    desplegable_familia_ = desplegable(estilo::etiqueta(this, "Familia", 80, 100), "desplegable_familia", 150, 100, 20,
                                       nombres_familias().valor_o({}));
    vincular(desplegable_familia_, valores.sfamilia);
    desplegable_familia_->setFocus();
    campo_nombre_ = estilo::campo(estilo::etiqueta(this, "Nombre", 80, 140), "campo_nombre", 150, 140, 23);
    vincular(campo_nombre_, valores.nombre);
    campo_cantidad_ = estilo::campo(estilo::etiqueta(this, "Cantidad", 80, 180), "campo_cantidad", 150, 180, 23);
    vincular(campo_cantidad_, valores.cantidad);
    desplegable_uds_ = desplegable(estilo::etiqueta(this, "Unidades", 80, 220), "desplegable_uds", 150, 220, 20,
                                   {"Ud", "Kg", "L", "m"});
    vincular(desplegable_uds_, valores.suds);
    campo_precio_ = estilo::campo(estilo::etiqueta(this, "Precio", 80, 260), "campo_precio", 150, 260, 23);
    vincular(campo_precio_, valores.precio);
    connect(estilo::boton(this, "GUARDAR", 150, 300), &QPushButton::clicked, this, &VentanaNuevoArticulo::guardar_art);
    estilo::linea_horizontal(this, 50, 70, 700);
    estilo::linea_vertical(this, 370, 100, 250);
    QFrame* foto = panel_ranurado(this, 450, 100, 250, 250, estilo::GRIS_CLARO);
    foto->setObjectName("panel_foto");
    estilo::fijar_fondo(estilo::etiqueta(foto, "Foto en próximas versiones...", 40, 100), estilo::GRIS_CLARO);
    estilo::etiqueta(this, "* No se pueden crear articulos con el mismo nombre aunque pertenezcan a distintas familias",
                     120, 530);
}

void VentanaNuevoArticulo::guardar_art() {
    // Whatever the outcome, the next article can be typed at once.
    desplegable_familia_->setFocus();
    std::string hoy = store::fecha();
    store::Row valores{desplegable_familia_->currentText().toStdString(),
                       campo_nombre_->text().toStdString(),
                       store::valor_tecleado(campo_cantidad_->text().toStdString()),
                       desplegable_uds_->currentText().toStdString(),
                       store::valor_tecleado(campo_precio_->text().toStdString()),
                       hoy,
                       principal_.retenidos().fbaja.valor().toStdString()};
    store::Resultado<std::string> resultado =
        trabajo::esperar([&valores] { return store::insertar_datos_art(valores); });
    // After a lock the table is not read: that would wait for it again.
    if (!resultado && resultado.fallo().bloqueada())
        return principal_.mostrar_info("Artículo no guardado: " + mensajes::BLOQUEADA);
    QString mensaje = "Artículo " + QString::fromStdString(resultado ? *resultado : resultado.fallo().mensaje);
    // The message says whether the article was stored even when the table
    // cannot be read back; the fields are kept then.
    if (store::Resultado<void> refresco = principal_.refrescar_tabla(); !refresco)
        return principal_.mostrar_info(
            mensaje + "\nNo se ha podido leer la tabla de artículos: " + mensajes::motivo(refresco.fallo()));
    principal_.mostrar_info(mensaje);
    campo_nombre_->clear();
    campo_precio_->clear();
    campo_cantidad_->clear();
    desplegable_familia_->clearEditText();
}
