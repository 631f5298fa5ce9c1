#include "ui/list_notation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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

// What a character is to the notation: 1 a blank, 2 any other that matters, 0 a letter.
constexpr auto CLASE = [] {
    std::array<unsigned char, 256> tabla{};
    for (unsigned char c : std::string_view(" \t\n\v\f\r")) tabla[c] = 1;
    for (unsigned char c : std::string_view("{}[]\"$;\\")) tabla[c] = 2;
    return tabla;
}();

// Reads the text as the notation's parser would: a backslash takes the brace
// or backslash after it out of the brace count, braces must pair up in order,
// and a final backslash or a backslash before a line break cannot stand
// inside braces.
Forma forma(std::string_view texto) {
    // Most texts hold no character that matters but blanks: one look at each tells them apart.
    unsigned char hay = 0;
    for (char c : texto) hay |= CLASE[static_cast<unsigned char>(c)];
    if (hay == 0) return Forma::Tal;
    if (hay == 1) return Forma::Llaves;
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
                if (CLASE[static_cast<unsigned char>(c)] == 1) protegida = por_llaves = true;
        }
    }
    if (abiertas != 0) return Forma::Escapada;
    if (!protegida) return Forma::Tal;
    return por_llaves ? Forma::Llaves : Forma::Marcada;
}

// The writers below put the notation through a pointer into room made
// beforehand, and return where they ended: a text takes at most twice its
// bytes (every byte escaped) and two braces.
std::size_t cabida(std::string_view texto) { return 2 * texto.size() + 2; }

// Every special character behind a backslash; braces too unless `llaves_tal`.
char* escapar(char* p, std::string_view texto, bool llaves_tal) {
    for (char c : texto) {
        switch (c) {
            case '\t':
                *p++ = '\\';
                *p++ = 't';
                break;
            case '\n':
                *p++ = '\\';
                *p++ = 'n';
                break;
            case '\v':
                *p++ = '\\';
                *p++ = 'v';
                break;
            case '\f':
                *p++ = '\\';
                *p++ = 'f';
                break;
            case '\r':
                *p++ = '\\';
                *p++ = 'r';
                break;
            case '{':
            case '}':
                if (!llaves_tal) *p++ = '\\';
                *p++ = c;
                break;
            case ' ':
            case '[':
            case ']':
            case '$':
            case ';':
            case '"':
            case '\\':
                *p++ = '\\';
                *p++ = c;
                break;
            default:
                *p++ = c;
        }
    }
    return p;
}

char* copiar(char* p, std::string_view texto) {
    std::memcpy(p, texto.data(), texto.size());
    return p + texto.size();
}

// Writes the text as an element.
char* escribir_elemento(char* p, std::string_view texto) {
    if (texto.empty()) return copiar(p, "{}");
    switch (forma(texto)) {
        case Forma::Tal:
            return copiar(p, texto);
        case Forma::Marcada:
            return escapar(p, texto, true);
        case Forma::Llaves:
            *p++ = '{';
            p = copiar(p, texto);
            *p++ = '}';
            return p;
        case Forma::Escapada:
            break;
    }
    return escapar(p, texto, false);
}

// A value as it is shown: numbers as number text (never anything to quote),
// NULL as empty text; after a blank when `separado`.
template <class Valor>
void anadir_valor(TextoLargo& salida, const Valor& x, bool separado) {
    std::size_t cabe = 1;
    if constexpr (std::is_same_v<Valor, std::string_view>)
        cabe += cabida(x);
    else
        cabe += store::LARGO_TEXTO_REAL;
    char* p = salida.espacio(cabe);
    if (separado) *p++ = ' ';
    if constexpr (std::is_same_v<Valor, std::int64_t>)
        p = std::to_chars(p, p + store::LARGO_TEXTO_REAL, x).ptr;
    else if constexpr (std::is_same_v<Valor, double>)
        p = store::escribir_real(x, p);
    else if constexpr (std::is_same_v<Valor, std::string_view>)
        p = escribir_elemento(p, x);
    else
        p = copiar(p, "{}");
    salida.avanzar(p);
}

// One row in braces, after a blank if something came before; `valor(i, f)`
// hands the i-th value to f.
template <class Valor>
void anadir_fila(TextoLargo& notacion, int columnas, Valor&& valor) {
    char* p = notacion.espacio(2);
    if (!notacion.empty()) *p++ = ' ';
    *p++ = '{';
    notacion.avanzar(p);
    for (int i = 0; i < columnas; ++i) valor(i, [&](const auto& x) { anadir_valor(notacion, x, i > 0); });
    p = notacion.espacio(1);
    *p++ = '}';
    notacion.avanzar(p);
}

}  // namespace

std::string elemento_lista(std::string_view texto) {
    std::string salida(cabida(texto), '\0');
    salida.resize(static_cast<std::size_t>(escribir_elemento(salida.data(), texto) - salida.data()));
    return salida;
}

void anadir_fila_lista(TextoLargo& notacion, const store::Statement& fila) {
    anadir_fila(notacion, fila.columns(), [&](int i, const auto& f) { fila.visitar(i, f); });
}

std::string notacion_lista(const store::Rows& filas) {
    TextoLargo salida;
    for (const store::Row& fila : filas)
        anadir_fila(salida, static_cast<int>(fila.size()), [&](int i, const auto& f) {
            std::visit(
                [&](const auto& x) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
                        f(std::string_view(x));
                    else
                        f(x);
                },
                fila[static_cast<std::size_t>(i)]);
        });
    return std::string(salida.vista());
}
