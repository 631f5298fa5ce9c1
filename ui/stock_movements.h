// Stock entries and exits: CONFIRMAR of the search window records one
// movement of the article found and sets the article's stock to match.
#pragma once

#include <QString>
#include <variant>

class AppStore;
class QLineEdit;
class QTextEdit;

// The stock section of a search window: the fields CONFIRMAR reads and the
// boxes it writes.
struct SeccionStock {
    QLineEdit* box_entrada_es = nullptr;
    QLineEdit* box_salida_es = nullptr;
    QLineEdit* box_precio_es = nullptr;
    QTextEdit* box_cantidad_es = nullptr;
    QTextEdit* lblmostrar_buscado = nullptr;
};

// CONFIRMAR: records the movement and shows how it went.
void confirmar(AppStore& app, const SeccionStock& seccion, const QString& busqueda);

// The article's new stock, or why nothing was stored.
using ResultadoEntradas = std::variant<double, QString>;
// Records one movement of the article that the search text finds and writes
// its new stock, both or neither. An empty field counts as the number 0; a
// field that is not a number stores nothing.
ResultadoEntradas entradas(const QString& busqueda, const QString& entrada, const QString& salida,
                           const QString& precio);
