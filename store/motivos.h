// Why the engine or the system refused something, in Spanish: the one place
// where a result code or an errno becomes words the user reads.
#pragma once

#include <string>
#include <string_view>

#include "store/result.h"

namespace store {

// Why the system refused a call, as a clause that follows a colon ("el disco
// está lleno"); never the system's own English text.
std::string motivo_sistema(int error);
// "no se puede <accion>: <motivo_sistema>", the one shape of a refused file operation.
std::string no_se_puede(std::string_view accion, int error);

// Why the engine failed: its extended result code, its own message, whose
// names of tables and columns are kept, and the errno behind the failure (0
// when none). A lock is always TEXTO_BLOQUEADA.
std::string motivo_motor(int codigo, std::string_view mensaje, int error_sistema);
// What the program does with the difference; see Causa.
Causa causa_motor(int codigo);

// What every failure to reach the database server begins with; the reason follows.
inline constexpr const char* TEXTO_SIN_SERVIDOR = "No se puede conectar con el servidor de la base de datos: ";
// Why libpq could not reach the server or lost it, from its own message.
std::string motivo_conexion(std::string_view mensaje);
// Why the server refused a statement: its SQLSTATE, its message, and the
// table, column and constraint it names (empty when none), with the program's
// names of tables and columns. A lock is always TEXTO_BLOQUEADA.
std::string motivo_servidor(std::string_view sqlstate, std::string_view mensaje, std::string_view tabla,
                            std::string_view columna, std::string_view restriccion);
Causa causa_servidor(std::string_view sqlstate, std::string_view restriccion);

}  // namespace store
