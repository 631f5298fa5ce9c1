/*
 * Turns the store's values and failures into Spanish phrases, mostly without a capital or full
 * stop so that a caller can put its own prefix before them. The reason for a failure is worded in
 * one place and reused by the failed-action message and by the article lookup, which waits for its
 * query through the worker.
 */
#include "ui/messages.h"

#include "ui/worker.h"

namespace mensajes {

QString texto(const store::Value& valor) { return QString::fromStdString(store::texto_valor(valor)); }

QString motivo(const store::Fallo& fallo) {
    return fallo.bloqueada() ? BLOQUEADA : QString::fromStdString(fallo.mensaje);
}

QString fracaso(const QString& prefijo, const store::Fallo& fallo) {
    // An interruption drops the prefix too, so a cancelled action does not read as an error.
    return fallo.causa == store::Causa::Interrumpida ? CANCELADO : prefijo + motivo(fallo);
}

QString no_es_numero(const store::NoNumerico& dato) {
    using Dato = store::NoNumerico::Dato;
    // Returns before the switch because this sentence quotes neither value nor movement.
    if (dato.dato == Dato::StockNuevo) return "el stock resultante no cabe en un número";
    QString que;
    switch (dato.dato) {
        case Dato::Entrada:
            que = "la entrada";
            break;
        case Dato::Salida:
            que = "la salida";
            break;
        case Dato::Precio:
            que = "el precio";
            break;
        case Dato::StockAnterior:
            que = "el stock anterior";
            break;
        case Dato::Stock:
        case Dato::StockNuevo:
            que = "el stock del artículo";
            break;
    }
    QString texto_dato = que + " «" + texto(dato.valor) + "»";
    // A null movement leaves its words out: «abc» as a price gives "el precio «abc» no es un
    // número".
    if (!store::es_nulo(dato.movimiento)) texto_dato += " del movimiento " + texto(dato.movimiento);
    return texto_dato + " no es un número";
}

std::variant<store::Row, QString> articulo_buscado(const QString& busqueda) {
    store::Resultado<std::optional<store::Row>> articulo =
        trabajo::esperar([texto = busqueda.toStdString()] { return store::buscar_articulo(texto); });
    if (!articulo) return "no se ha podido buscar el artículo: " + motivo(articulo.fallo());
    if (!*articulo) return "ningún artículo empieza por «" + busqueda + "»";
    // The first * opens the result and the second the optional, so both checks above must come
    // first.
    return std::move(**articulo);
}

}  // namespace mensajes
