// The text encodings of the CSV files that spreadsheets write: UTF-8;
// Windows-1252, the default of spreadsheets on Spanish Windows; and UTF-16
// with its byte-order mark, which "Texto Unicode" and "Unicode" save. A file
// is examined whole before it is read, chunk by chunk, then converted to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// How a file's bytes are to be read.
enum class Codificacion { Utf8, Windows1252, Utf16Le, Utf16Be };

// One UTF-8 character put together byte by byte, as strictly as the standard
// asks: no overlong forms, no surrogates, nothing above U+10FFFF. Inline, as
// the text box decodes with it every time it lays out or measures a piece.
class CaracterUtf8 {
public:
    enum class Paso { Completo, Incompleto, Invalido };
    Paso anadir(unsigned char byte) {
        if (faltan_ == 0) {
            minimo_ = 0x80;
            maximo_ = 0xBF;
            if (byte < 0x80) {
                codigo_ = byte;
                return Paso::Completo;
            }
            if (byte >= 0xC2 && byte <= 0xDF) {
                codigo_ = byte & 0x1F;
                faltan_ = 1;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                codigo_ = byte & 0x0F;
                faltan_ = 2;
                if (byte == 0xE0) minimo_ = 0xA0;  // overlong
                if (byte == 0xED) maximo_ = 0x9F;  // surrogates
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                codigo_ = byte & 0x07;
                faltan_ = 3;
                if (byte == 0xF0) minimo_ = 0x90;  // overlong
                if (byte == 0xF4) maximo_ = 0x8F;  // above U+10FFFF
            } else {
                return Paso::Invalido;
            }
            return Paso::Incompleto;
        }
        if (byte < minimo_ || byte > maximo_) {
            faltan_ = 0;
            return Paso::Invalido;
        }
        codigo_ = (codigo_ << 6) | (byte & 0x3F);
        minimo_ = 0x80;
        maximo_ = 0xBF;
        return --faltan_ == 0 ? Paso::Completo : Paso::Incompleto;
    }
    // The character, once Completo.
    char32_t codigo() const { return codigo_; }
    bool a_medias() const { return faltan_ > 0; }

private:
    char32_t codigo_ = 0;
    int faltan_ = 0;  // continuation bytes still to come
    unsigned char minimo_ = 0x80;
    unsigned char maximo_ = 0xBF;
};

// The valid UTF-8 character at the start of `bytes`: how many bytes it takes,
// and `codigo`; 0 when the bytes start none (not valid, or cut short).
inline std::size_t leer_utf8(std::string_view bytes, char32_t& codigo) {
    CaracterUtf8 caracter;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (caracter.anadir(static_cast<unsigned char>(bytes[i]))) {
            case CaracterUtf8::Paso::Completo:
                codigo = caracter.codigo();
                return i + 1;
            case CaracterUtf8::Paso::Invalido:
                return 0;
            case CaracterUtf8::Paso::Incompleto:
                break;
        }
    }
    return 0;
}

// A byte that continues a UTF-8 character and starts none.
inline bool es_continuacion_utf8(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Why a file's bytes cannot be read, and the line where that shows.
struct FalloTexto {
    std::string motivo;
    std::size_t linea = 1;
};

// The first reading of a file's bytes, chunk by chunk: it chooses the
// encoding while it converts the bytes to UTF-8 as far as they tell.
// - A byte-order mark decides: UTF-8, UTF-16 LE or BE.
// - Else the file is UTF-8 when its bytes are, and Windows-1252 when they are
//   not and nothing says UTF-8. Valid UTF-8 characters of more than one byte
//   say UTF-8, but for those of two bytes that Windows-1252 lacks (it would
//   read "Ø½" for one), which either could have written.
// Refused, as soon as the bytes show it: a byte that is not UTF-8 in a file
// that holds UTF-8 characters; a byte that Windows-1252 leaves undefined when
// the file is not UTF-8; UTF-8's shape with a forbidden value (an overlong
// form, a surrogate, a code past U+10FFFF); a broken UTF-16 character; and, at
// the end, valid UTF-8 whose only characters of more than one byte are ones
// that either encoding could have written. Until a stray byte says
// Windows-1252, a valid UTF-8 character is converted as UTF-8, so that the
// text of this reading is the file's whenever the file is accepted, but for
// those doubtful characters.
class ExamenCodificacion {
public:
    // Appends the text of `bloque`; false at a refusal, once what came before it is appended.
    bool examinar(std::string_view bloque, std::string& texto);
    // The end of the bytes; false at a refusal.
    bool terminar(std::string& texto);
    const std::optional<FalloTexto>& fallo() const { return fallo_; }
    // After terminar.
    Codificacion codificacion() const;

private:
    bool fallar(std::string motivo, std::size_t linea);
    bool byte_ajeno(unsigned char byte, std::string& texto);
    bool caracter_utf8(std::string& texto);
    void contar_linea(char32_t c);
    bool examinar_utf16(std::string_view bloque, std::string& texto);

    enum class Marca { Pendiente, Utf8, Utf16Le, Utf16Be, Ninguna };
    Marca marca_ = Marca::Pendiente;
    std::string inicio_;     // the first bytes, until they tell whether a mark is there
    std::string pendiente_;  // the bytes of a UTF-8 character not yet complete
    std::size_t linea_ = 1;
    bool tras_cr_ = false;
    std::optional<std::size_t> ajeno_;   // the line of the first byte that is no UTF-8
    unsigned char byte_ajeno_ = 0;       // and that byte
    std::optional<std::size_t> utf8_;    // the line of the first character that says UTF-8
    std::optional<std::size_t> dudoso_;  // the line of the first character either could have written
    std::uint32_t alto_ = 0;             // UTF-16: a high surrogate waiting for its pair
    std::string unidad_;                 // UTF-16: a byte of a code unit waiting for the other
    std::optional<FalloTexto> fallo_;
};

// Converts a file's bytes in a known encoding, chunk by chunk, to UTF-8 text.
// The first reading has checked them: what it would refuse means the file
// has changed since.
class DecodificadorTexto {
public:
    explicit DecodificadorTexto(Codificacion codificacion) : codificacion_(codificacion) {}
    // Appends the text of `bloque` to `texto`. False at the first byte that
    // cannot be read, once what came before it is appended; motivo() says why.
    bool decodificar(std::string_view bloque, std::string& texto);
    // The end of the bytes: false when they end inside a character.
    bool terminar();
    const std::string& motivo() const { return motivo_; }

private:
    bool fallar();

    Codificacion codificacion_;
    CaracterUtf8 caracter_;
    std::string pendiente_;  // the bytes of a character not yet complete
    std::uint64_t leidos_ = 0;
    std::uint32_t alto_ = 0;
    std::string motivo_;
};

}  // namespace store
