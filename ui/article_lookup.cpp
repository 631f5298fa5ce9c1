/*
 * Finds the article that a search text names, and words stored values and failed searches for the
 * windows.
 */
#include "ui/article_lookup.h"

std::optional<store::Row> articulo_buscado(const QString& busqueda) {
    std::string texto = busqueda.toStdString();
    auto filas = store::buscar_datos(texto);
    if (!filas) return std::nullopt;
    const store::Row* fila = store::primera_coincidencia(*filas, texto);
    if (!fila) return std::nullopt;
    // A copy, since the row belongs to the local filas.
    return *fila;
}

QString sin_articulo(const QString& busqueda) { return "ningún artículo empieza por «" + busqueda + "»"; }

QString texto(const store::Value& valor) { return QString::fromStdString(store::texto_valor(valor)); }
