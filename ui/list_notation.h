// The list notation in which the search window's message box shows the rows
// that a search found: rows in braces, values separated by spaces, each text
// quoted so that spaces, braces and brackets in it can be told apart.
#pragma once

#include "store/stock_db.h"
#include "ui/long_text.h"

#include <string>
#include <string_view>

// One text as an element of the notation, in the standard list quoting. Not
// for the first element of a row, where a leading # would need braces: the
// id stands there.
std::string elemento_lista(std::string_view texto);
// Every row in braces, one after the other; empty for no rows. Values are
// written as they are shown: numbers as number text, NULL as empty text.
std::string notacion_lista(const store::Rows& filas);
// Adds the current row of a statement, read in place, to a notation being
// written, as notacion_lista does.
void anadir_fila_lista(TextoLargo& notacion, const store::Statement& fila);
