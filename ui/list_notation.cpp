#include "ui/list_notation.h"

#include <charconv>
#include <type_traits>
#include <variant>

namespace {

// How a text is written as an element, from the plainest form to the most escaped.
enum class Forma {
    Tal,       // unchanged
    Marcada,   // a backslash before each closing bracket and double quote
    Llaves,    // enclosed in braces
    Escapada,  // a backslash before every special character, blanks as letters
};

bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the text as the notation's parser would: a backslash takes the brace
// or backslash after it out of the brace count, braces must pair up in order,
// and a final backslash or a backslash before a line break cannot stand
// inside braces.
Forma forma(std::string_view texto) {
    bool protegida = texto.front() == '{' || texto.front() == '"';  // needs more than Tal
    bool por_llaves = protegida;                                    // Llaves rather than Marcada
    int abiertas = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        switch (c) {
            case '{':
                ++abiertas;
                break;
            case '}':
                if (--abiertas < 0) return Forma::Escapada;
                break;
            case ']':
            case '"':
                protegida = true;
                break;
            case '[':
            case '$':
            case ';':
                protegida = por_llaves = true;
                break;
            case '\\':
                if (i + 1 == texto.size() || texto[i + 1] == '\n') return Forma::Escapada;
                if (texto[i + 1] == '{' || texto[i + 1] == '}' || texto[i + 1] == '\\') ++i;
                protegida = por_llaves = true;
                break;
            default:
                if (es_blanco(c)) protegida = por_llaves = true;
        }
    }
    if (abiertas != 0) return Forma::Escapada;
    if (!protegida) return Forma::Tal;
    return por_llaves ? Forma::Llaves : Forma::Marcada;
}

// Every special character behind a backslash; braces too unless `llaves_tal`.
void escapar(std::string& salida, std::string_view texto, bool llaves_tal) {
    for (char c : texto) {
        switch (c) {
            case '\t':
                salida += "\\t";
                break;
            case '\n':
                salida += "\\n";
                break;
            case '\v':
                salida += "\\v";
                break;
            case '\f':
                salida += "\\f";
                break;
            case '\r':
                salida += "\\r";
                break;
            case '{':
            case '}':
                if (!llaves_tal) salida += '\\';
                salida += c;
                break;
            case ' ':
            case '[':
            case ']':
            case '$':
            case ';':
            case '"':
            case '\\':
                salida += '\\';
                salida += c;
                break;
            default:
                salida += c;
        }
    }
}

// Adds the text as an element.
void anadir_elemento(std::string& salida, std::string_view texto) {
    if (texto.empty()) {
        salida += "{}";
        return;
    }
    switch (forma(texto)) {
        case Forma::Tal:
            salida += texto;
            return;
        case Forma::Marcada:
            return escapar(salida, texto, true);
        case Forma::Llaves:
            salida += '{';
            salida += texto;
            salida += '}';
            return;
        case Forma::Escapada:
            break;
    }
    escapar(salida, texto, false);
}

// A value as it is shown: numbers as number text, NULL as empty text.
void anadir_valor(std::string& salida, std::int64_t n) {
    char cifras[24];
    anadir_elemento(salida, std::string_view(cifras, std::to_chars(cifras, cifras + sizeof cifras, n).ptr));
}
void anadir_valor(std::string& salida, double x) { anadir_elemento(salida, store::texto_real(x)); }
void anadir_valor(std::string& salida, std::string_view texto) { anadir_elemento(salida, texto); }
void anadir_valor(std::string& salida, store::Nulo) { anadir_elemento(salida, {}); }

// One row in braces, after a blank if something came before; `valor(i, f)`
// hands the i-th value to f.
template <class Valor>
void anadir_fila(std::string& notacion, int columnas, Valor&& valor) {
    if (!notacion.empty()) notacion += ' ';
    notacion += '{';
    for (int i = 0; i < columnas; ++i) {
        if (i > 0) notacion += ' ';
        valor(i, [&](const auto& x) { anadir_valor(notacion, x); });
    }
    notacion += '}';
}

}  // namespace

std::string elemento_lista(std::string_view texto) {
    std::string salida;
    anadir_elemento(salida, texto);
    return salida;
}

void anadir_fila_lista(std::string& notacion, const store::Row& fila) {
    anadir_fila(notacion, static_cast<int>(fila.size()), [&](int i, const auto& f) {
        std::visit(
            [&](const auto& x) {
                if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                    f(std::string_view(x));
                else
                    f(x);
            },
            fila[static_cast<std::size_t>(i)]);
    });
}

void anadir_fila_lista(std::string& notacion, const store::Statement& fila) {
    anadir_fila(notacion, fila.columns(), [&](int i, const auto& f) { fila.visitar(i, f); });
}

std::string notacion_lista(const store::Rows& filas) {
    std::string salida;
    for (const store::Row& fila : filas) anadir_fila_lista(salida, fila);
    return salida;
}
