// Safety copies of stockdb.db, made with SQLite's online backup API so that
// they are consistent even while another program writes to the database.
//
// Call these only when no transaction of this program is open: a copy waits
// for every writer's lock, ours included, and gives up after 5 s.
#pragma once

#include "store/stock_db.h"

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace store {

// Beside stockdb.db; holds copias/stockdb-AAAAMMDD-HHMMSS.db, local time.
inline constexpr const char* CARPETA_COPIAS = "copias";
inline constexpr int COPIAS_GUARDADAS = 10;

// Writes a copy of stockdb.db to `destino`, replacing the file there. The
// copy goes to a temporary file beside `destino` first, so an old copy at
// `destino` survives a failed one. Fails, saying why in Spanish, also when
// stockdb.db does not exist.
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
// second gets -2, then -3, … before .db; none is ever replaced), then deletes
// the oldest copies by the time in their names so that ten remain, the new
// one always among them. Only regular files named exactly that way are ever
// deleted. The copy's path from the working directory ("copias/stockdb-….db"),
// or none when there is nothing to lose: no stockdb.db, an empty file, or no
// row in Articulos, Familia or EntSal and no table the program does not know.
// On failure, why in Spanish: the action must not run then.
Resultado<std::optional<std::string>> copia_seguridad(std::time_t momento = std::time(nullptr));

}  // namespace store
