// The article that every action of the search and report windows works on.
#pragma once

#include "store/stock_db.h"

#include <QString>
#include <optional>

namespace art = store::art;
namespace mov = store::mov;

// Looked up afresh: the article named exactly as the search text, else the
// lowest id whose name begins with it. None when no name matches or the
// look-up failed.
std::optional<store::Row> articulo_buscado(const QString& busqueda);
// Why articulo_buscado found nothing, to follow a message's prefix.
QString sin_articulo(const QString& busqueda);
// A stored value as the windows show it: number text, texts as stored, NULL
// as empty text.
QString texto(const store::Value& valor);
