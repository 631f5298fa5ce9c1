// CONFIRMAR of the search window's stock section: one stock entry or exit of
// the article found.
#include "store/movements.h"
#include "ui/long_text_box.h"
#include "ui/messages.h"
#include "ui/search_edit.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QLineEdit>
#include <QTextEdit>

namespace {

const QString NO_REGISTRADO = "No se ha registrado el movimiento: ";

// A field as the movement stores it: the typed number, or the number 0 when empty.
store::Value valor_campo(const QLineEdit* campo) {
    if (campo->text().isEmpty()) return std::int64_t{0};
    return store::valor_tecleado(campo->text().toStdString());
}

}  // namespace

void VentanaBusqueda::confirmar() {
    const std::string hoy = store::fecha();
    const store::Value entrada = valor_campo(box_entrada_es);
    const store::Value salida = valor_campo(box_salida_es);
    const store::Value precio = valor_campo(box_precio_es);
    // Typed values that are no number stop it before anything is looked up.
    const auto tecleado = store::stock_tras_movimiento(store::Nulo{}, entrada, salida, precio);
    if (auto* n = std::get_if<store::NoNumerico>(&tecleado))
        return principal_.mostrar_info(NO_REGISTRADO + mensajes::no_es_numero(*n));

    auto articulo = mensajes::articulo_buscado(busqueda());
    if (auto* motivo = std::get_if<QString>(&articulo)) return principal_.mostrar_info(NO_REGISTRADO + *motivo);
    store::Resultado<store::Calculado<double>> nuevo = trabajo::esperar([&] {
        return store::entradas_stock(std::get<store::Row>(articulo)[store::art::ID], entrada, salida, precio, hoy);
    });
    if (!nuevo) return principal_.mostrar_info(NO_REGISTRADO + mensajes::motivo(nuevo.fallo()));
    if (auto* n = std::get_if<store::NoNumerico>(&*nuevo))
        return principal_.mostrar_info(NO_REGISTRADO + mensajes::no_es_numero(*n));

    principal_.mostrar_info("El artículo ha sido actualizado con éxito");
    lblmostrar_buscado->escribir("Artículo actualizado con éxito");
    estilo::escribir(box_cantidad_es, QString::fromStdString(store::texto_real(std::get<double>(*nuevo))), true);
    if (store::Resultado<void> refresco = principal_.refrescar_tabla(); !refresco)
        principal_.mostrar_info("El artículo ha sido actualizado, pero no se ha podido leer la tabla de artículos: " +
                                mensajes::motivo(refresco.fallo()));
}
