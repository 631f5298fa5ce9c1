// The texts the windows make of the store's values and results.
#pragma once

#include "store/stock_db.h"

#include <QString>
#include <variant>

namespace mensajes {

// What the windows say when another program held the database too long.
inline const QString BLOQUEADA = store::TEXTO_BLOQUEADA;
// What they say while another program holds it and the action waits.
inline const QString ESPERANDO = "Esperando a la base de datos: la está usando otro programa…";
// What the info panel says when the user stopped a read with Cancelar.
inline const QString CANCELADO = "Cancelado: no se ha cambiado nada";
// What it says when the article table or the suggestion list could not be
// read, before why.
inline const QString NO_LEIDOS = "No se han podido leer los artículos de la base de datos: ";

// A stored value as the windows show it: number text, texts as stored, NULL
// as empty text.
QString texto(const store::Value& valor);
// Why an operation failed, to follow a message's prefix.
QString motivo(const store::Fallo& fallo);
// The message of a failed action: the prefix and why, or CANCELADO when the
// user stopped it.
QString fracaso(const QString& prefijo, const store::Fallo& fallo);
// Which value is no number, to follow a message's prefix ("la entrada «2,5»
// del movimiento 3 no es un número").
QString no_es_numero(const store::NoNumerico& dato);

// The article every action on a search text works on, looked up afresh; or
// why there is none, to follow a message's prefix: no name begins with the
// text, or the database failed.
std::variant<store::Row, QString> articulo_buscado(const QString& busqueda);

}  // namespace mensajes
