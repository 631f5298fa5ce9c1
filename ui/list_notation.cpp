#include "ui/list_notation.h"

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
std::string escapar(std::string_view texto, bool llaves_tal) {
    std::string salida;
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
    return salida;
}

}  // namespace

std::string elemento_lista(std::string_view texto) {
    if (texto.empty()) return "{}";
    switch (forma(texto)) {
        case Forma::Tal:
            return std::string(texto);
        case Forma::Marcada:
            return escapar(texto, true);
        case Forma::Llaves:
            return "{" + std::string(texto) + "}";
        case Forma::Escapada:
            break;
    }
    return escapar(texto, false);
}

void anadir_fila_lista(std::string& notacion, const store::Row& fila) {
    if (!notacion.empty()) notacion += ' ';
    notacion += '{';
    for (std::size_t i = 0; i < fila.size(); ++i) {
        if (i > 0) notacion += ' ';
        notacion += elemento_lista(store::texto_valor(fila[i]));
    }
    notacion += '}';
}

std::string notacion_lista(const store::Rows& filas) {
    std::string salida;
    for (const store::Row& fila : filas) anadir_fila_lista(salida, fila);
    return salida;
}
