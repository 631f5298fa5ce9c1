// Safety copies of stockdb.db, consistent even while another program writes
// to the database: the file's bytes are copied under a read lock, which no
// writer can change the file through in rollback-journal mode; a database in
// WAL mode, whose file changes under readers, goes through SQLite's online
// backup instead. Every copy is written whole or not at all (GuardadoSeguro).
//
// Call these only when no transaction of this program is open: a copy waits
// for every writer's lock, ours included, and gives up after 5 s.
#pragma once

#include "store/stock_db.h"

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace store {

// Beside stockdb.db; holds copias/stockdb-AAAAMMDD-HHMMSS.db, local time.
inline constexpr const char* CARPETA_COPIAS = "copias";
inline constexpr int COPIAS_GUARDADAS = 10;
// The copies kept take at most this many times the newest copy's size; the
// two newest are kept whatever their size.
inline constexpr int VECES_ESPACIO_COPIAS = 5;
inline constexpr int COPIAS_SIEMPRE_GUARDADAS = 2;

// Writes a copy of stockdb.db to `destino`, replacing the file there (the
// file a symbolic link names, the link kept). An old copy at `destino`
// survives a failed one. Fails, saying why in Spanish, also when stockdb.db
// does not exist.
Resultado<void> copiar_bd(const std::filesystem::path& destino);

// Copies the run's database into `destino`: a file as copiar_bd does; a
// server's database (created tables and all when empty) only when none of its
// tables holds a row, and then every row with its id, and the id counters, in
// one transaction. A server is not copied to another server. Why not, in Spanish.
Resultado<void> copiar_a(const Destino& destino);
// Every row of the program's tables, and the id counters, from one open
// database into another whose tables are empty; throws Error.
void copiar_filas(Database& origen, Database& destino);

// The copy taken before an action that deletes or rewrites data: writes
// copias/stockdb-AAAAMMDD-HHMMSS.db from `momento` (a second copy in the same
// second gets -2, then -3, … before .db; none is ever replaced). The name
// appears only once the copy is whole on disk. The copy's path from the
// working directory ("copias/stockdb-….db"), or none when there is nothing to
// lose: no stockdb.db, an empty file, or no row in Articulos, Familia or
// EntSal and no table the program does not know. On failure, why in Spanish:
// the action must not run then. No older copy goes until guardar_copia.
Resultado<std::optional<std::string>> copia_seguridad(std::time_t momento = std::time(nullptr));

// The name of a copy made at `momento`, as the safety copies are named:
// stockdb-AAAAMMDD-HHMMSS.db, local time.
std::string nombre_de_copia(std::time_t momento);

// Once the action went ahead: deletes the oldest copies, by the time and
// number in their names, so that at most COPIAS_GUARDADAS remain, `copia`
// always among them whatever the clock said, and those kept take at most
// VECES_ESPACIO_COPIAS times `copia`'s size but for the
// COPIAS_SIEMPRE_GUARDADAS newest. An empty file named as a copy is no copy:
// it goes and counts for nothing. Only regular files named as copies are
// ever deleted; one that cannot be deleted stays until the next time. How
// many of the ten newest were deleted for want of room.
std::size_t guardar_copia(const std::string& copia);
// Once the action failed: the database is as it was, so its copy goes and
// no older one is pushed out.
void descartar_copia(const std::string& copia);

}  // namespace store
