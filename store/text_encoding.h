// The two text encodings of the CSV files that spreadsheets write: UTF-8, and
// Windows-1252, the default of spreadsheets on Spanish Windows. A file is
// examined whole before it is read, chunk by chunk, then converted to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// How a file's bytes are to be read.
enum class Codificacion {
    Utf8,
    // Valid UTF-8 whose two-byte characters include one that Windows-1252
    // lacks (Windows-1252 reads it as a capital letter and a sign: "Ø½"), with
    // nothing that tells UTF-8 apart: either reading may be the wrong one.
    Dudosa,
    Windows1252,
};

// One UTF-8 character put together byte by byte, as strictly as the standard
// asks: no overlong forms, no surrogates, nothing above U+10FFFF.
class CaracterUtf8 {
public:
    enum class Paso { Completo, Incompleto, Invalido };
    Paso anadir(unsigned char byte);
    // The character, once Completo.
    char32_t codigo() const { return codigo_; }
    bool a_medias() const { return faltan_ > 0; }

private:
    char32_t codigo_ = 0;
    int faltan_ = 0;  // continuation bytes still to come
    unsigned char minimo_ = 0x80;
    unsigned char maximo_ = 0xBF;
};

// Reads every byte of a file, chunk by chunk, to choose its reading: UTF-8
// when it begins with UTF-8's byte-order mark or is valid UTF-8, else
// Windows-1252. What tells valid UTF-8 apart: a byte that Windows-1252 leaves
// undefined, or a letter from À to ÿ (which Windows-1252 reads as "Ã" and a sign).
class ExamenCodificacion {
public:
    void examinar(std::string_view bloque);
    // After the last chunk.
    Codificacion codificacion() const;

private:
    CaracterUtf8 caracter_;
    std::uint64_t leidos_ = 0;
    bool marca_ = true;  // the bytes so far are the byte-order mark or its start
    bool utf8_ = true;
    bool dudoso_ = false;   // a two-byte character that Windows-1252 lacks
    bool es_utf8_ = false;  // something that Windows-1252 text never has
};

// Converts a file's bytes, chunk by chunk, to UTF-8 text.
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
    bool fallar(const char* motivo);
    void invalido();

    Codificacion codificacion_;
    CaracterUtf8 caracter_;
    std::string pendiente_;  // the bytes of a UTF-8 character not yet complete
    std::uint64_t leidos_ = 0;
    bool marca_ = true;  // as in ExamenCodificacion
    std::string motivo_;
};

}  // namespace store
