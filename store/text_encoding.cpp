/*
 * Turns the bytes of a CSV file into UTF-8 in two passes, each fed with chunks that may split a
 * character or a line end anywhere. ExamenCodificacion looks for a mark, then sorts what follows
 * into ASCII, UTF-8 characters and stray bytes, and remembers the first line where each kind of
 * evidence appeared, so that a contradiction is reported at a useful place. Its calls go in order:
 * examinar for each chunk, terminar once, then codificacion. The result is given to
 * DecodificadorTexto, which repeats the conversion with no guessing. What a chunk leaves
 * unfinished waits in member fields for the next one.
 */
#include "store/text_encoding.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace store {

namespace {

// The longest of the three marks: its size bounds how many bytes examinar holds back before it
// decides.
constexpr std::string_view MARCA_UTF8 = "\xEF\xBB\xBF";
constexpr std::string_view MARCA_UTF16_LE = "\xFF\xFE";
constexpr std::string_view MARCA_UTF16_BE = "\xFE\xFF";

constexpr const char* CAMBIADO = "el archivo ha cambiado mientras se leía";
constexpr const char* NI_UTF8_NI_1252 =
    "el archivo no está en UTF-8 ni en Windows-1252; guarde la hoja como CSV con el juego de caracteres «Unicode "
    "(UTF-8)»";
constexpr const char* UTF16_ROTO =
    "el archivo está en UTF-16 pero tiene un carácter mal formado; vuelva a guardar la hoja como CSV";

// Windows-1252's characters for the bytes 0x80 to 0x9F; 0 where it has none.
// From 0xA0 on, each byte is the character of the same number.
constexpr std::array<char32_t, 32> WINDOWS_1252_80 = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character of a byte in Windows-1252; 0 for the five bytes it leaves undefined.
char32_t de_windows_1252(unsigned char byte) {
    // A byte below 0x80 returns itself, so 0x00 would look undefined too; the callers here pass
    // bytes from 0x80 up. For example, 0x80 gives U+20AC, 0x81 gives 0 and 0xE9 gives U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? WINDOWS_1252_80[byte - 0x80] : byte;
}

bool en_windows_1252(char32_t codigo) {
    // U+0080 to U+009F fall through to the table, which lists none of them, and so count as
    // absent.
    return codigo < 0x80 || (codigo >= 0xA0 && codigo <= 0xFF) ||
           (codigo != 0 && std::find(WINDOWS_1252_80.begin(), WINDOWS_1252_80.end(), codigo) != WINDOWS_1252_80.end());
}

// Does not check `c`: the callers must pass a code that is no surrogate and not above U+10FFFF.
// U+20AC takes the third branch and gives E2 82 AC.
void anadir_utf8(std::string& texto, char32_t c) {
    if (c < 0x80) {
        texto += static_cast<char>(c);
    } else if (c < 0x800) {
        texto += static_cast<char>(0xC0 | (c >> 6));
        texto += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        texto += static_cast<char>(0xE0 | (c >> 12));
        texto += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        texto += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        texto += static_cast<char>(0xF0 | (c >> 18));
        texto += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        texto += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        texto += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The continuation bytes that UTF-8's shape gives a lead byte, valid or not; 0 for none.
std::size_t continuaciones(unsigned char b) {
    // C0, C1 and F5 to F7 are let in although no valid character starts with them, so that their
    // sequences are gathered whole and refused by caracter_utf8 instead of passing as stray bytes.
    if (b >= 0xC0 && b <= 0xDF) return 1;
    if (b >= 0xE0 && b <= 0xEF) return 2;
    if (b >= 0xF0 && b <= 0xF7) return 3;
    return 0;
}

std::string en_hexadecimal(std::string_view bytes) {
    std::string hex;
    for (char b : bytes) {
        // Room for a space, two digits and the final NUL. The cast to unsigned char keeps a
        // negative char from printing as eight digits.
        char cifras[4];
        std::snprintf(cifras, sizeof cifras, "%s%02X", hex.empty() ? "" : " ", static_cast<unsigned char>(b));
        hex += cifras;
    }
    return hex;
}

// A byte that is not UTF-8 in a file whose line `utf8` holds UTF-8.
std::string byte_suelto(unsigned char b, std::size_t utf8) {
    return "el archivo está en UTF-8 (así lo muestra la línea " + std::to_string(utf8) +
           "), pero esta línea tiene un byte que no es UTF-8 (" + en_hexadecimal(std::string(1, static_cast<char>(b))) +
           "); vuelva a guardar la hoja como CSV con el juego de caracteres «Unicode (UTF-8)»";
}

// A UTF-16 code unit: a surrogate waiting in `alto` is paired, else the
// character is appended. False for a surrogate out of its pair.
bool unidad_utf16(std::uint32_t u, std::uint32_t& alto, std::string& texto, char32_t& c) {
    if (alto != 0) {
        if (u < 0xDC00 || u > 0xDFFF) return false;
        // Each surrogate carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600.
        c = 0x10000 + ((alto - 0xD800) << 10) + (u - 0xDC00);
        alto = 0;
    } else if (u >= 0xD800 && u <= 0xDBFF) {
        // True with nothing appended and `c` untouched: a caller that needs the character must
        // first see that `alto` is 0.
        alto = u;
        return true;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return false;
    } else {
        c = u;
    }
    anadir_utf8(texto, c);
    return true;
}

std::uint32_t unidad(unsigned char primero, unsigned char segundo, bool le) {
    return le ? primero | (segundo << 8) : (primero << 8) | segundo;
}

}  // namespace

// ---- The first reading -------------------------------------------------------

bool ExamenCodificacion::fallar(std::string motivo, std::size_t linea) {
    // A stored failure is final: examinar and terminar return false at once from then on.
    // Returning false lets callers fail in one statement.
    fallo_ = FalloTexto{std::move(motivo), linea};
    return false;
}

void ExamenCodificacion::contar_linea(char32_t c) {
    // CR, LF and CR LF each count as one line end. As tras_cr_ outlives the call, a CR that closes
    // one chunk and the LF that opens the next still count once.
    if (c == '\r' || (c == '\n' && !tras_cr_)) ++linea_;
    tras_cr_ = c == '\r';
}

// A byte that starts no UTF-8 character.
bool ExamenCodificacion::byte_ajeno(unsigned char b, std::string& texto) {
    if (marca_ == Marca::Utf8)
        return fallar("el archivo lleva la marca de UTF-8 pero esta línea tiene un byte que no es UTF-8 (" +
                          en_hexadecimal(std::string(1, static_cast<char>(b))) +
                          "); vuelva a guardar la hoja como CSV con el juego de caracteres «Unicode (UTF-8)»",
                      linea_);
    // UTF-8 is already proven by an earlier line, so this byte is the error; the message cites
    // that line and the failure points here.
    if (utf8_) return fallar(byte_suelto(b, *utf8_), linea_);
    const char32_t c = de_windows_1252(b);
    if (c == 0) return fallar(NI_UTF8_NI_1252, linea_);
    // Only the first stray byte is kept, since caracter_utf8 reports it if proof of UTF-8 turns up
    // later.
    if (!ajeno_) ajeno_ = linea_, byte_ajeno_ = b;
    anadir_utf8(texto, c);
    tras_cr_ = false;
    return true;
}

// The bytes in pendiente_ have UTF-8's whole shape.
bool ExamenCodificacion::caracter_utf8(std::string& texto) {
    char32_t c = 0;
    // Refused whatever was seen before. C0 80 (overlong) and ED A0 80 (a surrogate) have the full
    // shape and end here.
    if (leer_utf8(pendiente_, c) == 0)
        return fallar("esta línea tiene bytes que imitan UTF-8 sin serlo (" + en_hexadecimal(pendiente_) +
                          "), que ninguna hoja de cálculo escribe; vuelva a guardar la hoja como CSV con el juego de "
                          "caracteres «Unicode (UTF-8)»",
                      linea_);
    const bool indefinido = std::any_of(pendiente_.begin(), pendiente_.end(),
                                        [](char b) { return de_windows_1252(static_cast<unsigned char>(b)) == 0; });
    // Two bytes that Windows-1252 reads as a capital letter and a sign: "Ø½".
    const bool ambos = pendiente_.size() == 2 && !en_windows_1252(c) && !indefinido;
    // D8 BD is U+063D, which Windows-1252 lacks, while both bytes are defined there as "Ø½":
    // doubtful. C3 A9 is "é", which Windows-1252 would write as the single byte E9, so it counts
    // as proof of UTF-8.
    if (ambos) {
        if (!dudoso_) dudoso_ = linea_;
    } else {
        // The blame goes back to the earlier stray byte and its line; the current line is only
        // cited as the proof of UTF-8.
        if (ajeno_) return fallar(byte_suelto(byte_ajeno_, linea_), *ajeno_);
        if (!utf8_) utf8_ = linea_;
    }
    texto += pendiente_;
    pendiente_.clear();
    tras_cr_ = false;
    return true;
}

bool ExamenCodificacion::examinar_utf16(std::string_view bloque, std::string& texto) {
    const bool le = marca_ == Marca::Utf16Le;
    std::size_t i = 0;
    // unidad_ holds at most one byte between calls. An empty chunk must leave it alone, as there
    // is no bloque[0] to complete it.
    if (!unidad_.empty() && !bloque.empty()) {
        unidad_ += bloque[0];
        i = 1;
    }
    auto una = [&](unsigned char a, unsigned char b) {
        char32_t c = 0;
        if (!unidad_utf16(unidad(a, b, le), alto_, texto, c)) return fallar(UTF16_ROTO, linea_);
        // While a high surrogate waits there is no character yet, so nothing to count.
        if (alto_ == 0) contar_linea(c);
        return true;
    };
    if (unidad_.size() == 2) {
        const std::string par = std::exchange(unidad_, {});
        if (!una(static_cast<unsigned char>(par[0]), static_cast<unsigned char>(par[1]))) return false;
    }
    for (; i + 1 < bloque.size(); i += 2)
        if (!una(static_cast<unsigned char>(bloque[i]), static_cast<unsigned char>(bloque[i + 1]))) return false;
    if (i < bloque.size()) unidad_ = bloque.substr(i);
    return true;
}

bool ExamenCodificacion::examinar(std::string_view bloque, std::string& texto) {
    if (fallo_) return false;
    if (marca_ == Marca::Pendiente) {
        // The marks of UTF-16 are two bytes, UTF-8's three: wait until they tell.
        const std::size_t toma = std::min(bloque.size(), MARCA_UTF8.size() - inicio_.size());
        inicio_.append(bloque.substr(0, toma));
        bloque.remove_prefix(toma);
        if (inicio_.starts_with(MARCA_UTF16_LE)) {
            marca_ = Marca::Utf16Le;
        } else if (inicio_.starts_with(MARCA_UTF16_BE)) {
            marca_ = Marca::Utf16Be;
        } else if (inicio_ == MARCA_UTF8) {
            marca_ = Marca::Utf8;
        } else if (inicio_.size() < MARCA_UTF8.size() &&
                   (MARCA_UTF8.starts_with(inicio_) || MARCA_UTF16_LE.starts_with(inicio_) ||
                    MARCA_UTF16_BE.starts_with(inicio_))) {
            // Still a proper prefix of some mark, such as EF BB or a lone FF; terminar settles it
            // if the file ends here.
            return true;
        } else {
            marca_ = Marca::Ninguna;
        }
        // Emptied before the bytes are examined. marca_ is decided by now, so the call to examinar
        // below goes one level deep and does not come back to this block.
        std::string primeros = std::exchange(inicio_, {});
        if (marca_ == Marca::Utf16Le || marca_ == Marca::Utf16Be) {
            // The UTF-16 mark is dropped here, and a third byte, if taken, becomes the first half
            // of a code unit. A UTF-8 mark instead goes through examinar like other characters and
            // stays in the text, as it does in DecodificadorTexto.
            if (!examinar_utf16(std::string_view(primeros).substr(MARCA_UTF16_LE.size()), texto)) return false;
        } else {
            if (!examinar(primeros, texto)) return false;
        }
    }
    if (marca_ == Marca::Utf16Le || marca_ == Marca::Utf16Be) return examinar_utf16(bloque, texto);

    const char* p = bloque.data();
    const char* const fin = p + bloque.size();
    while (p < fin) {
        if (pendiente_.empty()) {
            // A run of ASCII in one go.
            const char* ascii = p;
            while (ascii < fin && static_cast<unsigned char>(*ascii) < 0x80) {
                contar_linea(static_cast<unsigned char>(*ascii));
                ++ascii;
            }
            texto.append(p, ascii);
            p = ascii;
            if (p == fin) break;
            const auto b = static_cast<unsigned char>(*p++);
            if (continuaciones(b) == 0) {
                if (!byte_ajeno(b, texto)) return false;
                continue;
            }
            pendiente_ += static_cast<char>(b);
            continue;
        }
        const auto b = static_cast<unsigned char>(*p);
        if (!es_continuacion_utf8(b)) {
            // Not the shape of a character: its bytes are each a stray byte, and
            // this one starts afresh.
            const std::string sueltos = std::exchange(pendiente_, {});
            for (char s : sueltos)
                if (!byte_ajeno(static_cast<unsigned char>(s), texto)) return false;
            // p has not moved: the byte is read again with pendiente_ empty. In C3 61, C3 becomes
            // the stray "Ã" and 61 then goes through as ASCII.
            continue;
        }
        ++p;
        pendiente_ += static_cast<char>(b);
        // The first byte of pendiente_ is always the lead, so it tells the full length: E2 waits
        // until three bytes are there.
        if (pendiente_.size() == 1 + continuaciones(static_cast<unsigned char>(pendiente_[0])) && !caracter_utf8(texto))
            return false;
    }
    return true;
}

bool ExamenCodificacion::terminar(std::string& texto) {
    if (fallo_) return false;
    if (marca_ == Marca::Pendiente) {
        // Decided before the call, or examinar would go on waiting for more of the mark. A file
        // that is just EF BB passes through pendiente_ and ends as two stray bytes, "ï»".
        marca_ = Marca::Ninguna;
        if (!examinar(std::exchange(inicio_, {}), texto)) return false;
    }
    if (marca_ == Marca::Utf16Le || marca_ == Marca::Utf16Be) {
        if (!unidad_.empty() || alto_ != 0)
            return fallar("el archivo está en UTF-16 pero acaba a medio carácter; vuelva a guardar la hoja como CSV",
                          linea_);
        return true;
    }
    const std::string sueltos = std::exchange(pendiente_, {});
    for (char s : sueltos)
        if (!byte_ajeno(static_cast<unsigned char>(s), texto)) return false;
    // Doubtful characters matter only when nothing else decided: a stray byte settles for
    // Windows-1252, and a clear character or the mark for UTF-8.
    if (dudoso_ && !utf8_ && !ajeno_ && marca_ != Marca::Utf8)
        return fallar(
            "no se puede saber si el archivo está en UTF-8 o en Windows-1252; guarde la hoja como «Texto Unicode» "
            "(Excel), con el juego de caracteres «Unicode» (LibreOffice) o en UTF-8 con marca (BOM)",
            *dudoso_);
    return true;
}

Codificacion ExamenCodificacion::codificacion() const {
    switch (marca_) {
        case Marca::Utf16Le:
            return Codificacion::Utf16Le;
        case Marca::Utf16Be:
            return Codificacion::Utf16Be;
        case Marca::Utf8:
            return Codificacion::Utf8;
        default:
            // ajeno_ and utf8_ cannot both be set in an accepted file, so one test is enough. Pure
            // ASCII and empty files come out as UTF-8.
            return ajeno_ ? Codificacion::Windows1252 : Codificacion::Utf8;
    }
}

// ---- The second reading ------------------------------------------------------

bool DecodificadorTexto::fallar() {
    // No failure flag is kept apart from this text, and with pendiente_ cleared terminar may
    // return true, so the caller must stop at the first false.
    motivo_ = CAMBIADO;
    pendiente_.clear();
    return false;
}

bool DecodificadorTexto::decodificar(std::string_view bloque, std::string& texto) {
    if (codificacion_ == Codificacion::Utf16Le || codificacion_ == Codificacion::Utf16Be) {
        const bool le = codificacion_ == Codificacion::Utf16Le;
        for (char b : bloque) {
            // Skips the two bytes of the mark, which a UTF-16 file has, since the first reading
            // chooses UTF-16 by its mark alone. The count runs over the whole file, so the mark
            // may be split between chunks.
            if (leidos_++ < MARCA_UTF16_LE.size()) continue;
            pendiente_ += b;
            if (pendiente_.size() < 2) continue;
            char32_t c = 0;
            if (!unidad_utf16(
                    unidad(static_cast<unsigned char>(pendiente_[0]), static_cast<unsigned char>(pendiente_[1]), le),
                    alto_, texto, c))
                return fallar();
            pendiente_.clear();
        }
        return true;
    }
    const char* p = bloque.data();
    const char* const fin = p + bloque.size();
    while (p < fin) {
        // A run of ASCII in one go.
        const char* ascii = p;
        while (ascii < fin && static_cast<unsigned char>(*ascii) < 0x80) ++ascii;
        // With a UTF-8 character half read, an ASCII byte must not be copied as a run: it goes to
        // caracter_ below, which rejects it as a broken character.
        if (pendiente_.empty() || codificacion_ == Codificacion::Windows1252) {
            texto.append(p, ascii);
            p = ascii;
            if (p == fin) break;
        }
        const auto b = static_cast<unsigned char>(*p++);
        if (codificacion_ == Codificacion::Windows1252) {
            const char32_t c = de_windows_1252(b);
            if (c == 0) return fallar();
            anadir_utf8(texto, c);
            continue;
        }
        pendiente_ += static_cast<char>(b);
        switch (caracter_.anadir(b)) {
            case CaracterUtf8::Paso::Completo:
                // The original bytes are copied as they came; caracter_ serves only to validate
                // them.
                texto += pendiente_;
                pendiente_.clear();
                break;
            case CaracterUtf8::Paso::Invalido:
                return fallar();
            case CaracterUtf8::Paso::Incompleto:
                break;
        }
    }
    return true;
}

bool DecodificadorTexto::terminar() {
    // Bytes left over, or a high surrogate without its pair, mean that the file now ends inside a
    // character.
    if (pendiente_.empty() && alto_ == 0) return true;
    return fallar();
}

}  // namespace store
