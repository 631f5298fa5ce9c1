// The realistic data set every benchmark measures on: articles with Spanish
// names of 10 to 60 characters (accents, spaces, a few in lower or upper
// case, unique), in about twenty families (a few NULL or numeric), and as
// many movements as articles plus 100,000 more of one article. Generated
// once per size and kept (TARVELLO_BENCH_DATOS, else /tmp/tarvello-bench),
// the same bytes every time, as an earlier version of the program left it:
// the three tables and no index of the program's own.
#pragma once

#include <cstdint>
#include <filesystem>

namespace bench {

// The kept file for this many articles, made first if missing.
std::filesystem::path conjunto_realista(int articulos);
// The article with the 100,000 movements of its own.
inline std::int64_t articulo_con_historial(int articulos) { return articulos / 2; }
// Copies the data set into the working directory as its stockdb.db.
void copiar_conjunto(int articulos);
// How the names of an import file run along its ids: as the data set has
// them (scattered), or in name order, the articles numbered in that order.
enum class OrdenNombres { Dispersos, PorId };
// Every article of the working directory's stockdb.db as an import record,
// ascending id: the seven fields, texts quoted.
void escribir_importacion(const std::filesystem::path& archivo, OrdenNombres orden = OrdenNombres::Dispersos);

}  // namespace bench
