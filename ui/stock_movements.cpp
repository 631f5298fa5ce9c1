#include "ui/stock_movements.h"

#include "store/stock_db.h"
#include "ui/article_lookup.h"
#include "ui/main_window.h"
#include "ui/styles.h"

#include <QLineEdit>
#include <QTextEdit>

namespace {

// A field as the movement stores it: the typed text, or the number 0 when empty.
store::Value valor_campo(const QString& campo) {
    if (campo.isEmpty()) return std::int64_t{0};
    return campo.toStdString();
}

// A field's quantity: 0 when empty, none when the text is no number.
std::optional<double> cantidad_campo(const QString& campo) {
    if (campo.isEmpty()) return 0.0;
    return store::leer_real(campo.toStdString());
}

// The stored stock as a number: empty or missing counts as 0.
std::optional<double> stock_guardado(const store::Value& stock) {
    if (store::es_nulo(stock) || stock == store::Value(std::string())) return 0.0;
    return store::como_real(stock);
}

const QString NO_REGISTRADO = "No se ha registrado el movimiento: ";

QString no_es_numero(const QString& que, const QString& texto) { return que + " «" + texto + "» no es un número"; }

}  // namespace

ResultadoEntradas entradas(const QString& busqueda, const QString& entrada, const QString& salida,
                           const QString& precio) {
    std::string hoy = store::fecha();
    auto cantidad_entrada = cantidad_campo(entrada);
    if (!cantidad_entrada) return no_es_numero("La entrada", entrada);
    auto cantidad_salida = cantidad_campo(salida);
    if (!cantidad_salida) return no_es_numero("La salida", salida);
    if (!cantidad_campo(precio)) return no_es_numero("El precio", precio);

    auto articulo = articulo_buscado(busqueda);
    if (!articulo) return NO_REGISTRADO + sin_articulo(busqueda);
    const store::Row& a = *articulo;
    auto antes = stock_guardado(a[art::STOCK]);
    if (!antes) return no_es_numero("El stock del artículo", texto(a[art::STOCK]));

    double nuevo = (*antes + *cantidad_entrada) - *cantidad_salida;
    store::Row movimiento{a[art::ID],          a[art::STOCK],       valor_campo(entrada),
                          valor_campo(salida), valor_campo(precio), hoy};
    store::Row articulo_nuevo{a[art::NOMBRE], nuevo, a[art::UNIDADES], a[art::PVP], a[art::ID]};
    if (auto fallo = store::registrar_movimiento(movimiento, articulo_nuevo))
        return NO_REGISTRADO + QString::fromStdString(*fallo);
    return nuevo;
}

void confirmar(AppStore& app, const SeccionStock& seccion, const QString& busqueda) {
    ResultadoEntradas resultado = entradas(busqueda, seccion.box_entrada_es->text(), seccion.box_salida_es->text(),
                                           seccion.box_precio_es->text());
    if (auto* error = std::get_if<QString>(&resultado)) {
        app.mostrar_info(*error);
        return;
    }
    app.mostrar_info("El artículo ha sido actualizado con éxito");
    estilo::escribir(seccion.lblmostrar_buscado, "Artículo actualizado con éxito");
    estilo::escribir(seccion.box_cantidad_es, QString::fromStdString(store::texto_real(std::get<double>(resultado))),
                     true);
    app.insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);
}
