// CSV exchange with spreadsheets: the article import and the two exports.
// Files are streamed in chunks, never held whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/numeros.h"
#include "store/stock_db.h"
#include "store/text_encoding.h"

namespace store {

inline constexpr const char* ARCHIVO_IMPORTACION = "dbstock_import.csv";
inline constexpr const char* ARCHIVO_EXPORTACION = "dbstock_export.csv";
inline constexpr const char* ARCHIVO_MOVIMIENTOS = "movimientos_export.csv";

inline constexpr const char* IMPORTACION_CORRECTA = "Datos importados correctamente";
inline constexpr const char* IMPORTACION_SIN_TITULOS =
    "Datos importados correctamente (se ha omitido la fila de títulos)";

// Told the number of records done so far, every 1000 records, so a window can
// show the progress of a long import or export.
using Progreso = std::function<void(std::size_t registros)>;

// Gets each record's field texts and the 1-based line where the record
// starts; returns false to stop the reading.
using DestinoRegistro = std::function<bool(const std::vector<std::string>& campos, std::size_t linea)>;

// Why a CSV text could not be read to its end.
struct FalloCsv {
    enum class Causa {
        CampoDeMas,         // a field past those the reader keeps holds more than blanks
        RegistroLargo,      // a record longer than the reader allows
        ComillasSinCerrar,  // a quoted field is still open at the end of the text
        CaracterNulo,       // a byte 0, which no text has
    };
    Causa causa;
    // Where the record starts; for ComillasSinCerrar, where the quoted field starts.
    std::size_t linea;
    // CampoDeMas: the field, counted from 1.
    std::size_t columna = 0;
    bool operator==(const FalloCsv&) const = default;
};

// Splits CSV text, handed over in chunks of any size, into records. Line ends
// CR LF, LF and CR; quoted fields may hold separators, doubled quotes and line
// breaks; spaces are kept. Blank lines and a UTF-8 byte-order mark at the
// start are skipped.
class LectorCsv {
public:
    static constexpr std::size_t SIN_LIMITE = static_cast<std::size_t>(-1);
    // Fields past `max_campos` are not handed over, and one of them that
    // holds more than blanks stops the reading. A record of more than
    // `max_bytes` bytes, its separators and quotes counted, stops the reading
    // as soon as it grows past them: the reader never holds more.
    explicit LectorCsv(DestinoRegistro destino, char separador = ',', std::size_t max_campos = SIN_LIMITE,
                       std::size_t max_bytes = SIN_LIMITE);
    // False once the destination or a fault has stopped the reading.
    bool leer(std::string_view bloque);
    // The end of the text: hands over a last record that has no line end.
    bool terminar();
    // The fault that stopped the reading, if one did.
    const std::optional<FalloCsv>& fallo() const { return fallo_; }
    // The line that the text handed over so far has reached.
    std::size_t linea() const { return linea_; }

private:
    enum class Estado { Normal, Comillas, TrasComillas };
    bool procesar(std::string_view texto);
    bool fin_de_campo();
    bool fin_de_registro();
    bool fallar(FalloCsv::Causa causa, std::size_t linea, std::size_t columna = 0);
    bool crecer(std::size_t bytes);

    DestinoRegistro destino_;
    char separador_;
    std::size_t max_campos_;
    std::size_t max_bytes_;
    Estado estado_ = Estado::Normal;
    std::vector<std::string> campos_;
    std::string campo_;
    std::size_t columna_ = 1;   // the field being read, counted from 1
    std::size_t bytes_ = 0;     // of the record being read
    bool en_registro_ = false;  // the record has begun, even if its field is still empty
    bool tras_cr_ = false;      // an LF right after a CR ends no further line
    bool detenido_ = false;
    std::optional<FalloCsv> fallo_;
    std::size_t linea_ = 1;
    std::size_t linea_registro_ = 1;
    std::size_t linea_comillas_ = 1;  // where the quoted field being read began
    std::size_t bom_ = 0;             // bytes of the byte-order mark matched so far
};

// The longest record of an import file, in bytes: what the import holds in
// memory at most, besides its fixed buffers.
inline constexpr std::size_t MAX_BYTES_REGISTRO = std::size_t{1} << 20;
// The largest article id an import takes: above it the table would soon have
// no numbers left for new articles.
inline constexpr std::int64_t MAX_ID_IMPORTADO = 999'999'999'999'999'999;

// How the first reading of an import file found it written.
struct FormaCsv {
    Codificacion codificacion = Codificacion::Utf8;
    char separador = ',';
    Convencion convencion = Convencion::Ninguna;
    bool titulos = false;  // its first record is a row of column titles
    bool operator==(const FormaCsv&) const = default;
};

// One article of an import file, its values read: the id; the stock and the
// price as the number the sheet showed, or their text when they are no number.
struct ArticuloLeido {
    const std::vector<std::string>& campos;  // the seven or eight fields
    std::int64_t id;
    Value stock;
    Value pvp;
};
using DestinoArticulo = std::function<bool(const ArticuloLeido& articulo, std::size_t linea)>;

// Reads an import file as spreadsheets write it, twice, chunk by chunk: the
// first reading decides how it is written and refuses, as soon as its bytes
// show it, what cannot be read; only then does the second one hand its
// articles over to `destino`, which gets every article but for a row of
// titles:
// - the file must be a regular file (a FIFO or a device is refused unopened);
// - its encoding, see ExamenCodificacion;
// - fields are separated by ',', else ';', else a tab: the first of them
//   with which the first record splits into seven or eight fields;
// - a record of another number of fields, a field past the eighth that holds
//   something, a record longer than MAX_BYTES_REGISTRO, a quoted field left
//   open at the end and a byte 0 are refused; records whose fields are all
//   empty are skipped;
// - a first record with no number in its id, stock and price is a row of titles;
// - ids must be whole numbers up to MAX_ID_IMPORTADO;
// - numbers are read under the file's convention (ExamenConvencion, the ';'
//   separator as its hint): refused when the file shows both, or shows none
//   while a number reads two ways; a percent, digits and marks that make no
//   number, and a number too large for a double are refused; texts that do
//   not look like a number are handed over as texts.
// Fails, saying why in Spanish and naming the line ("línea N: ...") where
// there is one, unless the file was read to its end or the destination stopped.
Resultado<FormaCsv> leer_csv(const std::string& archivo, const DestinoArticulo& destino,
                             std::size_t tam_bloque = std::size_t{1} << 16);

// Appends one record in CSV form, CR LF included: integers in digits, reals
// as texto_real, texts unchanged, NULL as an empty field.
void anadir_registro(std::string& salida, const Row& fila);

// Imports the articles of a file read by leer_csv, in one transaction, adding
// the families that are not stored yet. The fields: id, family, name, stock,
// unit, price, registration date and, optionally, withdrawal date (NULL when
// absent). Returns IMPORTACION_CORRECTA, or
// IMPORTACION_SIN_TITULOS, when all was stored; otherwise nothing is stored
// (a missing file does not even create the database) and the failure's
// message, also written to standard output, is "Error 13: " + why, in Spanish, naming the
// line, + " Se ha producido un error al volcar la importacion".
Resultado<std::string> importar_csv_bd(const std::string& archivo, const Progreso& progreso = {});
// The import of ARCHIVO_IMPORTACION from the working directory.
Resultado<std::string> importacion_csv(const Progreso& progreso = {});

// exportacion_csv writes every article row, ascending id, to
// ARCHIVO_EXPORTACION; exportar_movimientos the movements of one article to
// ARCHIVO_MOVIMIENTOS. Both stream the rows from their query. The file is
// replaced whole or not at all (see GuardadoSeguro): on failure the previous
// one stays and the failure says why, in Spanish, naming the file.
Resultado<void> exportacion_csv(const Progreso& progreso = {});
Resultado<void> exportar_movimientos(const Value& id_articulo, const Progreso& progreso = {});

}  // namespace store
