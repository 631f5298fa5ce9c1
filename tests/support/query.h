// Raw statements on stockdb.db through the store's connection, for tests to
// set up a file and to check what an action stored.
#pragma once

#include "store/stock_db.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace store {
// Lets failure messages show NULL instead of raw bytes.
inline void PrintTo(const Nulo&, std::ostream* os) { *os << "NULL"; }
}  // namespace store

namespace test_support {

// Runs SQL: a script of statements, or one statement with its values bound.
void ejecutar(const char* sql, const store::Row& valores = {});
// Every row of a query.
store::Rows consulta(const char* sql, const store::Row& valores = {});
// Every row of a query as text: values as the store writes them (numbers as
// number text, NULL empty) joined by one space, rows joined by "|".
std::string consulta_texto(const char* sql, const store::Row& valores = {});
// Every row of the three tables and the counters of a database file, as text.
std::string contenido(const std::filesystem::path& archivo);

}  // namespace test_support
