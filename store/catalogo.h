// Reads of a large catalogue a piece at a time: the article table fetches
// only the rows it shows, the suggestion list only the names it shows. Each
// piece is an operation of its own, so no lock is held between two pieces.
#pragma once

#include "store/stock_db.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store {

// Adds the indexes these reads rely on, once, to a file of any earlier
// version, changing nothing else in it: article names compared as LIKE
// compares them (case folded for A-Z only), and movements by article. Both
// or neither. Run once the window is up, when faltan_indices says so. A
// failure writes "Error 1: " and the program goes on without them: every
// read gives the same rows, only slower.
Resultado<void> crear_indices();
// The name index. Without COLLATE NOCASE the engine could not use it for
// LIKE, which folds case the same way. Not UNIQUE: names that differ only in
// case are two articles.
inline constexpr const char* SQL_INDICE_NOMBRES =
    "CREATE INDEX IF NOT EXISTS Articulos_Nombre_nocase ON Articulos (Nombre COLLATE NOCASE)";
// Whether either of those indexes is missing: a file of an earlier version,
// on which building them takes seconds. "Error 1: " on failure.
Resultado<bool> faltan_indices();

// The statements of the suggestion list, named so that their query plans can
// be checked. ?1 is the LIKE pattern.
// Names through the name index, in index order: ?2 caps the rows read.
inline constexpr const char* SQL_NOMBRES_POR_INDICE = "SELECT id, Nombre FROM Articulos WHERE Nombre LIKE ?1 LIMIT ?2";
// Rows in id order from the id ?2 on, at most ?3, each with whether it
// matches: a scan that stops after a fixed number of rows, matches or not.
inline constexpr const char* SQL_NOMBRES_POR_ID =
    "SELECT id, Nombre LIKE ?1, Nombre FROM Articulos WHERE id >= ?2 ORDER BY id LIMIT ?3";

// ---- Article rows by position -----------------------------------------

// Each of these opens its own connection, waits for another program's lock
// as every operation does, and writes "Error 4: " on failure.

enum class Sentido : std::uint8_t { Ascendente, Descendente };

Resultado<std::int64_t> contar_articulos();
// Up to `limite` article rows in id order, going `sentido`: after the id
// `tras` (exclusive) when given, else from the first, skipping `saltar`.
// The number of rows.
Resultado<std::size_t> leer_articulos(Sentido sentido, std::optional<std::int64_t> tras, std::int64_t saltar,
                                      std::int64_t limite, const Lector& fila);
// The article rows with these ids, in the order of the ids; an id no row has
// is passed over. The number of rows.
Resultado<std::size_t> leer_articulos_con_id(const std::vector<std::int64_t>& ids, const Lector& fila);
// Every article's id and the value of one of its fields (art::ID …
// art::BAJA), ascending id: the two columns of each row. The number of rows.
Resultado<std::size_t> recorrer_campo(std::size_t campo, const Lector& fila);

// ---- Names for the suggestion list ------------------------------------

// The names of the articles whose name is LIKE the search text followed by
// "%", in ascending id, handed out a few at a time. A pattern that begins
// with literal text and matches few names is read whole through the name
// index; any other is read by scanning the table in id order, a bounded
// number of rows per call, so that no call takes long whatever it matches.
// Each call is an operation of its own: its own connection, the store's wait
// for a lock, nothing held between calls.
class BusquedaNombres {
public:
    explicit BusquedaNombres(std::string texto);  // reads nothing yet

    // Hands the next names to `nombre`: `nombres` of them, or more, or fewer
    // when the names end or it has looked at `filas` rows, and at `filas`
    // more each time while names are still wanted and `hasta` has not come.
    // "Error 10: " on failure; it hands out nothing then, and the next call
    // goes on from where the last one that did not fail ended.
    Resultado<void> siguientes(std::size_t nombres, std::size_t filas,
                               const std::function<void(std::string_view)>& nombre,
                               std::chrono::steady_clock::time_point hasta = {});
    bool terminada() const { return terminada_; }

    // Up to this many matches are read whole through the index.
    static constexpr std::int64_t MAXIMO_POR_INDICE = 2000;

private:
    void empezar(Database& db);
    void escanear(Database& db, std::size_t nombres, std::size_t filas,
                  const std::function<void(std::string_view)>& nombre, std::chrono::steady_clock::time_point hasta);

    std::string patron_;
    bool empezada_ = false;
    // Read through the index: every match, ascending id, and the next to hand out.
    std::vector<std::pair<std::int64_t, std::string>> todas_;
    std::size_t siguiente_ = 0;
    bool por_indice_ = false;
    std::int64_t desde_id_;  // the scan goes on from this id
    bool terminada_ = false;
};

}  // namespace store
