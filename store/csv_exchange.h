// CSV exchange with spreadsheets: the article import and the two exports.
// Files are streamed in chunks, never held whole in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/stock_db.h"

namespace store {

inline constexpr const char* ARCHIVO_IMPORTACION = "dbstock_import.csv";
inline constexpr const char* ARCHIVO_EXPORTACION = "dbstock_export.csv";
inline constexpr const char* ARCHIVO_MOVIMIENTOS = "movimientos_export.csv";

inline constexpr const char* IMPORTACION_CORRECTA = "Datos importados correctamente";

// Told the number of records done so far, every 1000 records, so a window can
// show the progress of a long import or export.
using Progreso = std::function<void(std::size_t registros)>;

// Gets each record's field texts and the 1-based line where the record
// starts; returns false to stop the reading.
using DestinoRegistro = std::function<bool(const std::vector<std::string>& campos, std::size_t linea)>;

// Splits CSV text, handed over in chunks of any size, into records. Line ends
// CR LF, LF and CR; quoted fields may hold commas, doubled quotes and line
// breaks; spaces are kept. Blank lines and a UTF-8 byte-order mark at the
// start are skipped.
class LectorCsv {
public:
    explicit LectorCsv(DestinoRegistro destino);
    // False once the destination has stopped the reading.
    bool leer(std::string_view bloque);
    // The end of the text: hands over a last record that has no line end.
    bool terminar();

private:
    enum class Estado { Normal, Comillas, TrasComillas };
    bool procesar(std::string_view texto);
    bool fin_de_registro();

    DestinoRegistro destino_;
    Estado estado_ = Estado::Normal;
    std::vector<std::string> campos_;
    std::string campo_;
    bool en_registro_ = false;  // the record has begun, even if its field is still empty
    bool tras_cr_ = false;      // an LF right after a CR ends no further line
    bool detenido_ = false;
    std::size_t linea_ = 1;
    std::size_t linea_registro_ = 1;
    std::size_t bom_ = 0;  // bytes of the byte-order mark matched so far
};

// Reads a whole CSV file into `destino`, chunk by chunk, to its end or until
// the destination stops; fails when the file could not be opened or read.
Resultado<void> leer_csv(const std::string& archivo, const DestinoRegistro& destino,
                         std::size_t tam_bloque = std::size_t{1} << 16);

// Appends one record in CSV form, CR LF included: integers in digits, reals
// as texto_real, texts unchanged, NULL as an empty field.
void anadir_registro(std::string& salida, const Row& fila);

// Imports the articles of a CSV file of seven fields per record (id, family,
// name, stock, unit, price, registration date) in one transaction, adding the
// families that are not stored yet. IMPORTACION_CORRECTA when all was
// stored; otherwise nothing is stored and the failure's message, also written
// to standard output, is "Error 13: " + why, naming the line, + " Se ha
// producido un error al volcar la importacion".
Resultado<std::string> importar_csv_bd(const std::string& archivo, const Progreso& progreso = {});
// The import of ARCHIVO_IMPORTACION from the working directory.
Resultado<std::string> importacion_csv(const Progreso& progreso = {});

// exportacion_csv writes every article row, ascending id, to
// ARCHIVO_EXPORTACION; exportar_movimientos the movements of one article to
// ARCHIVO_MOVIMIENTOS. The file is replaced only when complete: on failure the
// previous one stays and the reason is returned.
Resultado<void> exportacion_csv(const Progreso& progreso = {});
Resultado<void> exportar_movimientos(const Value& id_articulo, const Progreso& progreso = {});

}  // namespace store
