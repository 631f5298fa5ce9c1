/*
 * Decides whether a run of bytes is UTF-8 or Windows-1252 and turns it into UTF-8 text, in two
 * passes over the same bytes. ExamenCodificacion gathers flags over all the chunks and gives a
 * verdict; DecodificadorTexto takes a verdict and converts by it. Both feed CaracterUtf8 one byte
 * at a time and keep their progress in fields, so a character or a byte-order mark cut by the edge
 * of a chunk is carried into the next. A byte-order mark is not removed: it comes out in the text
 * as a character like the rest.
 */
#include "store/text_encoding.h"

#include <algorithm>
#include <array>

namespace store {

namespace {

constexpr std::string_view MARCA_UTF8 = "\xEF\xBB\xBF";

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 where it has none.
// From 0xA0 on, each byte is the character of the same number.
constexpr std::array<char32_t, 32> WINDOWS_1252_80 = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character of a byte in Windows-1252; 0 for the five bytes it leaves undefined.
char32_t de_windows_1252(unsigned char byte) {
    // Byte 0x00 gives 0 too, so callers must set ASCII aside before they take 0 as undefined.
    return byte >= 0x80 && byte < 0xA0 ? WINDOWS_1252_80[byte - 0x80] : byte;
}

// U+20AC is found through the table, while U+0085 is not in the set: byte 0x85 stands for U+2026.
bool en_windows_1252(char32_t codigo) {
    return codigo < 0x80 || (codigo >= 0xA0 && codigo <= 0xFF) ||
           (codigo != 0 && std::find(WINDOWS_1252_80.begin(), WINDOWS_1252_80.end(), codigo) != WINDOWS_1252_80.end());
}

// A character of two UTF-8 bytes that Windows-1252 lacks: in a file that
// Windows-1252 can read too, it may be two of its characters.
bool dudoso(char32_t codigo) { return codigo >= 0x80 && codigo < 0x800 && !en_windows_1252(codigo); }

// U+00F1 becomes C3 B1, and U+20AC becomes E2 82 AC.
void anadir_utf8(std::string& texto, char32_t c) {
    if (c < 0x80) {
        texto += static_cast<char>(c);
    } else if (c < 0x800) {
        texto += static_cast<char>(0xC0 | (c >> 6));
        texto += static_cast<char>(0x80 | (c & 0x3F));
    } else {  // Windows-1252 has nothing above U+FFFF
        texto += static_cast<char>(0xE0 | (c >> 12));
        texto += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        texto += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Follows the first bytes of a file against the byte-order mark.
void seguir_marca(bool& marca, std::uint64_t& leidos, std::string_view bloque) {
    // The count stops at 3, so it tells how much of the mark was compared, not the size of the
    // file.
    for (std::size_t i = 0; i < bloque.size() && leidos < MARCA_UTF8.size(); ++i, ++leidos)
        marca = marca && bloque[i] == MARCA_UTF8[leidos];
}

// A file that is empty or ends after EF BB still has marca true, so the count must be complete as
// well.
bool con_marca(bool marca, std::uint64_t leidos) { return marca && leidos >= MARCA_UTF8.size(); }

}  // namespace

CaracterUtf8::Paso CaracterUtf8::anadir(unsigned char b) {
    if (faltan_ == 0) {
        minimo_ = 0x80;
        maximo_ = 0xBF;
        if (b < 0x80) {
            codigo_ = b;
            return Paso::Completo;
        }
        // C0 and C1 are refused because they could only spell characters below 0x80, which take
        // one byte.
        if (b >= 0xC2 && b <= 0xDF) {
            codigo_ = b & 0x1F;
            faltan_ = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            codigo_ = b & 0x0F;
            faltan_ = 2;
            // E0 9F BF would be U+07FF, which fits in two bytes; likewise ED A0 80 would be
            // U+D800.
            if (b == 0xE0) minimo_ = 0xA0;  // overlong
            if (b == 0xED) maximo_ = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            codigo_ = b & 0x07;
            faltan_ = 3;
            if (b == 0xF0) minimo_ = 0x90;  // overlong
            if (b == 0xF4) maximo_ = 0x8F;  // above U+10FFFF
        } else {
            return Paso::Invalido;
        }
        return Paso::Incompleto;
    }
    if (b < minimo_ || b > maximo_) {
        faltan_ = 0;
        return Paso::Invalido;
    }
    codigo_ = (codigo_ << 6) | (b & 0x3F);
    // Only the first continuation byte has a narrowed range; the later ones take any value from 80
    // to BF.
    minimo_ = 0x80;
    maximo_ = 0xBF;
    return --faltan_ == 0 ? Paso::Completo : Paso::Incompleto;
}

void ExamenCodificacion::examinar(std::string_view bloque) {
    seguir_marca(marca_, leidos_, bloque);
    for (char c : bloque) {
        const auto b = static_cast<unsigned char>(c);
        // ASCII settles nothing between characters, but inside one it must reach anadir, which
        // finds the character broken.
        if (b < 0x80 && !caracter_.a_medias()) continue;
        // The byte 81 in C3 81 is one of these. The flag only counts if the whole file proves
        // valid UTF-8.
        if (b >= 0x80 && de_windows_1252(b) == 0) es_utf8_ = true;
        if (!utf8_) continue;
        switch (caracter_.anadir(b)) {
            case CaracterUtf8::Paso::Completo:
                if (dudoso(caracter_.codigo())) dudoso_ = true;
                if (caracter_.codigo() >= 0xC0 && caracter_.codigo() <= 0xFF) es_utf8_ = true;
                break;
            case CaracterUtf8::Paso::Invalido:
                utf8_ = false;
                break;
            case CaracterUtf8::Paso::Incompleto:
                break;
        }
    }
}

// The mark wins even over invalid bytes, so that decoding reports them instead of reading them as
// Windows-1252. CE A9 alone gives Dudosa; with C3 A9 elsewhere in the file it gives Utf8. Plain
// ASCII is Utf8.
Codificacion ExamenCodificacion::codificacion() const {
    if (con_marca(marca_, leidos_)) return Codificacion::Utf8;
    if (!utf8_ || caracter_.a_medias()) return Codificacion::Windows1252;
    return dudoso_ && !es_utf8_ ? Codificacion::Dudosa : Codificacion::Utf8;
}

// With nothing pending, terminar returns true afterwards, so the caller must heed the false from
// decodificar.
bool DecodificadorTexto::fallar(const char* motivo) {
    motivo_ = motivo;
    pendiente_.clear();
    return false;
}

// Without a mark, the examination picks a UTF-8 reading only for valid bytes, so a bad one here
// means they are no longer the same.
void DecodificadorTexto::invalido() {
    fallar(con_marca(marca_, leidos_) ? "el archivo lleva la marca de UTF-8 pero no es UTF-8 válido"
                                      : "el archivo ha cambiado mientras se leía");
}

bool DecodificadorTexto::decodificar(std::string_view bloque, std::string& texto) {
    seguir_marca(marca_, leidos_, bloque);
    const char* p = bloque.data();
    const char* const fin = p + bloque.size();
    while (p < fin) {
        // A run of ASCII in one go.
        const char* ascii = p;
        while (ascii < fin && static_cast<unsigned char>(*ascii) < 0x80) ++ascii;
        // While a character is pending, the ASCII byte goes to anadir instead and is reported as
        // invalid.
        if (pendiente_.empty() || codificacion_ == Codificacion::Windows1252) {
            texto.append(p, ascii);
            p = ascii;
            if (p == fin) break;
        }
        const auto b = static_cast<unsigned char>(*p++);
        if (codificacion_ == Codificacion::Windows1252) {
            const char32_t c = de_windows_1252(b);
            if (c == 0) return fallar("el archivo no es UTF-8 ni Windows-1252");
            anadir_utf8(texto, c);
            continue;
        }
        // Bytes wait here until the character is whole, so texto never ends in part of one: E2 82
        // adds nothing until AC arrives.
        pendiente_ += static_cast<char>(b);
        switch (caracter_.anadir(b)) {
            case CaracterUtf8::Paso::Completo:
                if (codificacion_ == Codificacion::Dudosa && dudoso(caracter_.codigo())) {
                    return fallar(
                        "no se puede saber si el archivo está en UTF-8 o en Windows-1252; guárdelo en UTF-8 con "
                        "marca (BOM) o en Windows-1252");
                }
                texto += pendiente_;
                pendiente_.clear();
                break;
            case CaracterUtf8::Paso::Invalido:
                invalido();
                return false;
            case CaracterUtf8::Paso::Incompleto:
                break;
        }
    }
    return true;
}

bool DecodificadorTexto::terminar() {
    if (pendiente_.empty()) return true;
    invalido();
    return false;
}

}  // namespace store
