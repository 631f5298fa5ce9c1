#include "ui/list_notation.h"

#include <algorithm>

namespace {

bool llaves_emparejadas(std::string_view texto) {
    int abiertas = 0;
    for (char c : texto) {
        if (c == '{') ++abiertas;
        if (c == '}' && --abiertas < 0) return false;
    }
    return abiertas == 0;
}

bool acaba_en_barras_impares(std::string_view texto) {
    std::size_t barras = 0;
    for (auto c = texto.rbegin(); c != texto.rend() && *c == '\\'; ++c) ++barras;
    return barras % 2 == 1;
}

bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A text whose braces cannot enclose it: every special character escaped.
std::string escapar_todo(std::string_view texto) {
    std::string salida;
    for (char c : texto) {
        switch (c) {
            case '\t':
                salida += "\\t";
                break;
            case '\n':
                salida += "\\n";
                break;
            case ' ':
            case '{':
            case '}':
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

bool necesita_llaves(std::string_view texto) {
    if (texto.front() == '{' || texto.front() == '"') return true;
    return std::any_of(texto.begin(), texto.end(),
                       [](char c) { return es_blanco(c) || c == '[' || c == '$' || c == ';' || c == '\\'; });
}

}  // namespace

std::string elemento_lista(std::string_view texto) {
    if (texto.empty()) return "{}";
    if (!llaves_emparejadas(texto) || acaba_en_barras_impares(texto)) return escapar_todo(texto);
    if (necesita_llaves(texto)) {
        std::string salida = "{";
        salida.append(texto);
        salida += '}';
        return salida;
    }
    std::string salida;
    for (char c : texto) {
        if (c == ']' || c == '"') salida += '\\';
        salida += c;
    }
    return salida;
}

std::string notacion_lista(const store::Rows& filas) {
    std::string salida;
    for (const store::Row& fila : filas) {
        if (!salida.empty()) salida += ' ';
        salida += '{';
        for (std::size_t i = 0; i < fila.size(); ++i) {
            if (i > 0) salida += ' ';
            salida += elemento_lista(store::texto_valor(fila[i]));
        }
        salida += '}';
    }
    return salida;
}
