// Numbers as people and spreadsheets write them: with a decimal comma or a
// decimal point, thousands marks, a currency sign, a minus or accounting
// parentheses. One reader for the import file and for what is typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

// Which mark separates the decimals.
enum class Convencion : std::uint8_t {
    Ninguna,  // not known: only texts that read the same under both are numbers
    Coma,     // 1.234,5 (Spain, Germany)
    Punto,    // 1,234.5 (Mexico, the United States)
};

// What a text reads as under a convention.
struct Numero {
    enum class Clase : std::uint8_t {
        Texto,       // does not look like a number: no digit, or a letter or sign out of place
        Numero,      // `valor`, `cifras`
        Dudoso,      // under Ninguna, a text that reads as two numbers: "1.234", "1,500"
        Contrario,   // its marks show the other convention: "2.5" under Coma
        Porcentaje,  // ends in %: a fraction to the sheet, a whole to its reader
        Ilegible,    // digits and marks that make no number: "1.23,5", "1,2,3" under Coma
    };
    Clase clase = Clase::Texto;
    // An infinity when too large for a double, 0 when too small.
    double valor = 0;
    // The number with a decimal point and no marks: "-1234.50", "1.5e16".
    std::string cifras;
    // The convention the text itself shows, whatever it is read under.
    Convencion indicio = Convencion::Ninguna;
};

// Reads a text under `convencion`: blanks around it and between groups of
// thousands (space, no-break space), a "." or "," as the thousands mark, €
// or $ before or after it, a leading minus or plus or accounting
// parentheses, and an exponent with either decimal mark ("1,5E+16").
Numero leer_numero(std::string_view texto, Convencion convencion);

// The C reading: decimal point, optional sign and exponent, spaces around
// allowed; an infinity for a number too large for a double, 0 for one too
// small. No value for anything else (inf, nan, a comma, empty text).
std::optional<double> leer_cifras(std::string_view texto);

// The numbers of a whole file, read one at a time, to decide its convention
// once for all of them.
class ExamenConvencion {
public:
    // Where a text was found, for the file's refusals.
    struct Ejemplo {
        std::string texto;
        std::size_t linea = 0;
        std::size_t columna = 0;
    };
    // `pista` decides when no text does: a file with ';' between its fields
    // comes from a sheet whose decimal mark is the comma.
    explicit ExamenConvencion(Convencion pista = Convencion::Ninguna) : pista_(pista) {}
    // One text of a number column, and what it reads as under Convencion::Ninguna.
    void anotar(std::string_view texto, const Numero& leido, std::size_t linea, std::size_t columna);
    // The convention, once every text is noted: what the texts show, else the
    // hint. None when texts show both (contrario), or when nothing tells and
    // a text reads as two numbers (dudoso).
    std::optional<Convencion> convencion() const;
    // The first text that showed each convention, and the first that reads two ways.
    const std::optional<Ejemplo>& primero(Convencion c) const { return c == Convencion::Coma ? coma_ : punto_; }
    const std::optional<Ejemplo>& dudoso() const { return dudoso_; }

private:
    Convencion pista_;
    std::optional<Ejemplo> coma_, punto_, dudoso_;
};

}  // namespace store
