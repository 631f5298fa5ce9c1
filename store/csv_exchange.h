// CSV exchange with spreadsheets: the article import and the two exports.
// Files are streamed in chunks, never held whole in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/stock_db.h"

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
        DemasiadosCampos,   // a record has more fields than the reader allows
        ComillasSinCerrar,  // a quoted field is still open at the end of the text
        CaracterNulo,       // a byte 0, which no text has
    };
    Causa causa;
    // Where the record starts; for ComillasSinCerrar, where the quoted field starts.
    std::size_t linea;
    bool operator==(const FalloCsv&) const = default;
};

// Splits CSV text, handed over in chunks of any size, into records. Line ends
// CR LF, LF and CR; quoted fields may hold separators, doubled quotes and line
// breaks; spaces are kept. Blank lines and a UTF-8 byte-order mark at the
// start are skipped.
class LectorCsv {
public:
    static constexpr std::size_t SIN_LIMITE = static_cast<std::size_t>(-1);
    // A record with more than `max_campos` fields stops the reading as soon as
    // its next field begins, before the rest of its line is read.
    explicit LectorCsv(DestinoRegistro destino, char separador = ',', std::size_t max_campos = SIN_LIMITE);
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
    bool fin_de_registro();
    bool fallar(FalloCsv::Causa causa, std::size_t linea);

    DestinoRegistro destino_;
    char separador_;
    std::size_t max_campos_;
    Estado estado_ = Estado::Normal;
    std::vector<std::string> campos_;
    std::string campo_;
    bool en_registro_ = false;  // the record has begun, even if its field is still empty
    bool tras_cr_ = false;      // an LF right after a CR ends no further line
    bool detenido_ = false;
    std::optional<FalloCsv> fallo_;
    std::size_t linea_ = 1;
    std::size_t linea_registro_ = 1;
    std::size_t linea_comillas_ = 1;  // where the quoted field being read began
    std::size_t bom_ = 0;             // bytes of the byte-order mark matched so far
};

// Reads an import file whole, chunk by chunk, as spreadsheets write it, into
// `destino`, which gets records of seven or eight fields in UTF-8:
// - the file must be a regular file (a FIFO or a device is refused unopened);
// - it is read as UTF-8 when it begins with UTF-8's byte-order mark or is valid
//   UTF-8, else as Windows-1252 (see ExamenCodificacion); a byte that
//   Windows-1252 leaves undefined, and valid UTF-8 that either could have
//   written (Codificacion::Dudosa), are refused;
// - fields are separated by ';' when the first record splits into seven or
//   eight fields with ';' and not with ',', else by ',';
// - a record of another number of fields, a quoted field left open at the
//   end and a byte 0 are refused; the reading stops at a record's tenth field.
// Fails, saying why in Spanish and naming the line ("línea N: ...") where
// there is one, unless the file was read to its end or the destination stopped.
Resultado<void> leer_csv(const std::string& archivo, const DestinoRegistro& destino,
                         std::size_t tam_bloque = std::size_t{1} << 16);

// Appends one record in CSV form, CR LF included: integers in digits, reals
// as texto_real, texts unchanged, NULL as an empty field.
void anadir_registro(std::string& salida, const Row& fila);

// Imports the articles of a file read by leer_csv, in one transaction, adding
// the families that are not stored yet. The fields: id, family, name, stock,
// unit, price, registration date and, optionally, withdrawal date (NULL when
// absent). A first record whose id is not a whole number is a row of column
// titles and is skipped. A stock or price written the Spanish way ("1,25",
// "1.234,5", "2,50 €") is stored as the real it means; other texts are stored
// as written, for the column to convert. Returns IMPORTACION_CORRECTA, or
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
