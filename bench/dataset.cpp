/*
 * Builds the database the benchmarks measure on and hands out copies of it. A request for a given
 * size first looks for a kept file; only when it is missing are articles and then movements
 * generated in a scratch directory, and the finished file renamed into place. The store opens its
 * database in the working directory, so generating, copying and exporting all depend on which
 * directory is current. Names come from arithmetic on the article's number, the other varied
 * figures from one seeded random stream. The same data can also be written out as a CSV import
 * file.
 */
#include "bench/dataset.h"

#include "store/stock_db.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

namespace {

// Bump when the data changes, so that a kept file of the old data is not used.
constexpr int VERSION_DATOS = 1;
// Added to one movement per article whatever the size, so the article with the long history weighs
// the same in a small set and in a large one.
constexpr int MOVIMIENTOS_DEL_ARTICULO = 100'000;

// The order matters: PRODUCTOS refers to these by index, and some articles store that index plus
// one instead of the name. Inserting in the middle would move products to another family.
const char* const FAMILIAS[] = {
    "Bebidas",      "Lácteos",   "Droguería",     "Panadería",
    "Charcutería",  "Frutería",  "Conservas",     "Congelados",
    "Perfumería",   "Papelería", "Pescadería",    "Carnicería",
    "Especias",     "Legumbres", "Pasta y arroz", "Aceites y vinagres",
    "Dulces",       "Desayuno",  "Higiene",       "Ferretería",
    "Frutos secos", "Salsas",    "Vinos",         "Menaje",
};

// A product always brings its own family, so the generated articles stay believable.
struct Producto {
    const char* nombre;  // at most 13 characters
    int familia;
};
// Each number is an index into FAMILIAS, counted from 0, and must stay below its length.
const Producto PRODUCTOS[] = {
    {"Agua", 0},         {"Zumo", 0},          {"Refresco", 0},     {"Gaseosa", 0},
    {"Cerveza", 22},     {"Sidra", 22},        {"Vino tinto", 22},  {"Vino blanco", 22},
    {"Cava", 22},        {"Leche", 1},         {"Yogur", 1},        {"Queso", 1},
    {"Mantequilla", 1},  {"Nata", 1},          {"Batido", 1},       {"Natillas", 1},
    {"Flan", 1},         {"Detergente", 2},    {"Lejía", 2},        {"Suavizante", 2},
    {"Friegasuelos", 2}, {"Lavavajillas", 2},  {"Estropajo", 2},    {"Bayetas", 2},
    {"Pan", 3},          {"Barra", 3},         {"Hogaza", 3},       {"Pan de molde", 3},
    {"Picos", 3},        {"Jamón", 4},         {"Chorizo", 4},      {"Salchichón", 4},
    {"Lomo", 4},         {"Pavo", 4},          {"Mortadela", 4},    {"Manzanas", 5},
    {"Naranjas", 5},     {"Plátanos", 5},      {"Peras", 5},        {"Limones", 5},
    {"Fresas", 5},       {"Piña", 5},          {"Melocotón", 5},    {"Uvas", 5},
    {"Tomates", 5},      {"Zanahorias", 5},    {"Cebollas", 5},     {"Patatas", 5},
    {"Calabacín", 5},    {"Atún", 6},          {"Sardinas", 6},     {"Mejillones", 6},
    {"Espárragos", 6},   {"Pimientos", 6},     {"Aceitunas", 6},    {"Anchoas", 6},
    {"Guisantes", 7},    {"Helado", 7},        {"Croquetas", 7},    {"Pizza", 7},
    {"Merluza", 10},     {"Gambas", 10},       {"Calamares", 10},   {"Salmón", 10},
    {"Bacalao", 10},     {"Champú", 8},        {"Colonia", 8},      {"Desodorante", 8},
    {"Crema", 8},        {"Gel", 8},           {"Cuaderno", 9},     {"Bolígrafo", 9},
    {"Lápiz", 9},        {"Carpeta", 9},       {"Álbum", 9},        {"Pollo", 11},
    {"Ternera", 11},     {"Cerdo", 11},        {"Cordero", 11},     {"Hamburguesas", 11},
    {"Pimentón", 12},    {"Orégano", 12},      {"Canela", 12},      {"Comino", 12},
    {"Azafrán", 12},     {"Lentejas", 13},     {"Garbanzos", 13},   {"Alubias", 13},
    {"Judías", 13},      {"Arroz", 14},        {"Macarrones", 14},  {"Espaguetis", 14},
    {"Fideos", 14},      {"Aceite", 15},       {"Vinagre", 15},     {"Galletas", 16},
    {"Magdalenas", 16},  {"Chocolate", 16},    {"Turrón", 16},      {"Ensaimada", 16},
    {"Café", 17},        {"Té", 17},           {"Cacao", 17},       {"Cereales", 17},
    {"Mermelada", 17},   {"Miel", 17},         {"Pañales", 18},     {"Papel higiénico", 18},
    {"Pañuelos", 18},    {"Compresas", 18},    {"Tornillos", 19},   {"Bombillas", 19},
    {"Pilas", 19},       {"Cinta", 19},        {"Almendras", 20},   {"Nueces", 20},
    {"Pistachos", 20},   {"Avellanas", 20},    {"Mayonesa", 21},    {"Kétchup", 21},
    {"Mostaza", 21},     {"Alioli", 21},       {"Servilletas", 23}, {"Vasos", 23},
    {"Ñoras", 12},       {"Ácido cítrico", 2}, {"Óleo", 9},         {"Ensalada", 5},
    {"Huevos", 1},       {"Harina", 3},
};

// At most 20 characters; the first is none.
const char* const CUALIDADES[] = {
    "",
    "natural",
    "ecológico",
    "sin azúcar",
    "sin lactosa",
    "desnatada",
    "entera",
    "integral",
    "de oliva virgen",
    "ibérico de bellota",
    "serrano",
    "curado",
    "tierno",
    "en lonchas",
    "rallado",
    "en aceite de oliva",
    "al natural",
    "en escabeche",
    "con gas",
    "sin gas",
    "de temporada",
    "extra",
    "light",
    "con chocolate",
    "de fresa",
    "de limón",
    "de naranja",
    "tostado",
    "molido",
    "en grano",
    "descafeinado",
    "para lavadora",
    "multiusos",
    "perfumado",
    "para bebé",
    "casero",
    "artesano",
    "congelado",
    "fresco",
    "en almíbar",
    "al ajillo",
    "picante",
    "dulce",
    "troceado",
    "sin gluten",
    "con fibra",
    "de Jaén",
    "a la sal",
};

// At most 12 characters.
const char* const MARCAS[] = {
    "La Abuela", "El Huerto",  "Doña Elvira", "Casa Núñez", "Sierra Alta", "Río Verde", "Monte Blanco", "La Ermita",
    "San Telmo", "Los Olivos", "El Pinar",    "Campo Real", "Maresía",     "Peñalba",   "Valdeón",      "Aurora",
    "Brisa",     "Candela",    "Duende",      "Estrella",   "Faro",        "Gaviota",   "Horizonte",    "Iberia",
    "Júcar",     "Lucero",     "Marisma",     "Nogal",      "Olmo",        "Paloma",    "Quijote",      "Retama",
    "Solera",    "Tajo",       "Umbría",      "Vega",       "Zafra",       "Alborán",   "Bética",       "Cántabra",
};

// At most 10 characters.
const char* const MEDIDAS[] = {
    "250 g",   "500 g",   "1 kg",      "2 kg",      "1 L",       "1,5 L",      "2 L",      "33 cl",  "75 cl",  "pack 6",
    "pack 12", "caja 24", "bolsa 1kg", "lata 80 g", "tarro 1kg", "bote 400 g", "brik 1 L", "200 ml", "400 ml", "5 L",
    "100 ud",  "x3",      "x6",        "malla 2kg", "bandeja",   "docena",     "150 g",    "750 ml",
};

// Takes the length from the array's type at compile time, in 64 bits, so the product of the four
// list lengths in nombre is a constant that follows the lists.
template <class T, std::size_t N>
constexpr std::uint64_t cuantos(const T (&)[N]) {
    return N;
}

std::size_t caracteres(const std::string& utf8) {
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 only continue a
    // character: "Té" is three bytes and counts as 2.
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// splitmix64: the same numbers on every machine.
struct Azar {
    // Moves on with each call, so the generator is passed by reference; a copy would repeat the
    // same numbers.
    std::uint64_t estado;
    std::uint64_t operator()() {
        std::uint64_t z = (estado += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// Days stop at 28 so that every month has them, and years run from 19 to 24. The text is
// day-month-year, two digits each, so it does not sort by time.
std::string fecha_al_azar(Azar& azar) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02d-%02d-%02d", int(azar() % 28 + 1), int(azar() % 12 + 1),
                  int(azar() % 6 + 19));
    return texto;
}

// The name of article i: its own combination of product, quality, brand and
// size, the combinations visited in a scattered order.
std::string nombre(std::uint64_t i, int& familia) {
    // 130 products, 48 qualities, 40 brands and 28 sizes give 6,988,800 combinations; beyond that
    // many articles they would repeat. Adding an entry to a list changes this total and with it
    // nearly every name, so VERSION_DATOS has to go up too.
    constexpr std::uint64_t P = cuantos(PRODUCTOS), C = cuantos(CUALIDADES), M = cuantos(MARCAS), D = cuantos(MEDIDAS),
                            TODAS = P * C * M * D;
    // A prime that divides no count: the multiple visits every combination once.
    std::uint64_t k = (i * 1'000'003) % TODAS;
    // The number k is read as four digits, each in the base of its list. For i = 1, k is
    // 1,000,003: product 43 (Uvas), quality 12 (tierno), brand 0 (La Abuela) and size 4 (1 L),
    // which gives "Uvas tierno La Abuela 1 L".
    const Producto& producto = PRODUCTOS[k % P];
    const char* cualidad = CUALIDADES[k / P % C];
    std::string texto = producto.nombre;
    if (*cualidad) texto.append(" ").append(cualidad);
    // The last division needs no remainder, since k is below the total and the result is already
    // below the number of sizes.
    texto.append(" ").append(MARCAS[k / P / C % M]).append(" ").append(MEDIDAS[k / P / C / M]);
    // Case is changed byte by byte, which in the default C locale touches ASCII letters only, so
    // accented letters keep their case and the UTF-8 stays whole. A name starting with an accented
    // capital skips this branch and can still reach the next one.
    if (i % 23 == 0 && std::isupper(static_cast<unsigned char>(texto[0])))
        texto[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(texto[0])));
    else if (i % 97 == 0)
        for (char& c : texto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Guards the promised range when the lists are edited. The shortest combinations, such as "Té
    // Faro x3", have exactly 10 characters, so a shorter entry could make the generation stop
    // here.
    if (caracteres(texto) < 10 || caracteres(texto) > 60) throw std::logic_error("name of bad length: " + texto);
    familia = producto.familia;
    return texto;
}

void generar(int articulos) {
    (void)store::crear_tablas();  // in the working directory, moved to its place when done
    // Opened after the tables exist, because the statements below are prepared against them, and
    // closed on return, before the caller renames the file.
    store::Database db;
    // Flushing to disk is not worth its time here: a file cut short by a crash stays in the
    // scratch directory and is generated again. The negative cache size below is in KiB, so 256
    // MB.
    db.exec("PRAGMA synchronous = OFF");
    db.exec("PRAGMA cache_size = -262144");
    store::Database::Transaction t(db);
    // A fixed seed, and one stream shared by articles and movements: one more draw anywhere shifts
    // all the values after it.
    Azar azar{42};
    // The null leaves the id to the engine. The movements below pick articles by numbers from 1 to
    // articulos, so they count on ids given in that order.
    store::Statement art(db, "INSERT INTO Articulos VALUES (null, ?, ?, ?, ?, ?, ?, ?)");
    // "Ud" stands twice to come out in two of every five draws.
    const char* unidades[] = {"Ud", "Ud", "Kg", "L", "m"};
    for (int i = 1; i <= articulos; ++i) {
        int familia = 0;
        std::string n = nombre(i, familia);
        store::Value fam = std::string(FAMILIAS[familia]);
        // One article in a hundred has no family, and one in two hundred a number in its place.
        // The two never meet, as a number that leaves 11 over 200 also leaves 11 over 100, not 37.
        if (i % 100 == 37) fam = store::Nulo{};  // imported without a family
        if (i % 200 == 11) fam = std::int64_t{familia + 1};
        // The elements of a braced list are evaluated from left to right, so the draws keep their
        // order: stock (0.0 to 499.9), unit, price (0.20 to 300.19), date.
        art.bind_all({fam, n, double(azar() % 5000) / 10, std::string(unidades[azar() % 5]),
                      double(azar() % 30000 + 20) / 100, fecha_al_azar(azar),
                      i % 10 == 3 ? store::Value(store::Nulo{}) : store::Value(std::string())});
        art.step();
        art.reset();
    }
    store::Statement mov(db, "INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)");
    const std::int64_t con_historial = articulo_con_historial(articulos);
    const long movimientos = articulos + MOVIMIENTOS_DEL_ARTICULO;
    // A movement belongs to the chosen article whenever the scaled counter reaches a new whole
    // number, which happens exactly 100,000 times over the loop. With 100,000 articles that is
    // every second movement, with 1,000,000 every eleventh. The products reach about 1.1e11, too
    // much for a 32-bit integer.
    for (long j = 0; j < movimientos; ++j) {
        // The article's own movements spread evenly among the others.
        bool suyo = (j + 1) * MOVIMIENTOS_DEL_ARTICULO / movimientos > j * MOVIMIENTOS_DEL_ARTICULO / movimientos;
        // The random pick can also fall on the chosen article, so its history has at least 100,000
        // movements, not exactly that many.
        std::int64_t id = suyo ? con_historial : std::int64_t(azar() % articulos + 1);
        bool entrada = azar() % 3 == 0;
        // From 1 to 100, written either as stock coming in (about a third of the movements) or
        // going out, with 0 in the other column.
        double cantidad = double(azar() % 100 + 1);
        mov.bind_all({id, double(azar() % 5000) / 10, entrada ? cantidad : 0.0, entrada ? 0.0 : cantidad,
                      double(azar() % 30000 + 20) / 100, fecha_al_azar(azar)});
        mov.step();
        mov.reset();
    }
    t.commit();
}

}  // namespace

fs::path conjunto_realista(int articulos) {
    const char* carpeta = std::getenv("TARVELLO_BENCH_DATOS");
    const fs::path guardados = carpeta ? carpeta : "/tmp/tarvello-bench";
    const fs::path archivo =
        guardados / ("articulos-" + std::to_string(articulos) + "-v" + std::to_string(VERSION_DATOS) + ".db");
    // The name holds the size and the data version, so a file found here is used as it is, without
    // looking inside.
    if (fs::exists(archivo)) return archivo;
    fs::create_directories(guardados);
    // The working directory belongs to the whole process, so nothing else may depend on it while
    // the data is generated.
    const fs::path antes = fs::current_path();
    const fs::path obra = guardados / ("obra-" + std::to_string(articulos));
    // Clears what an interrupted generation may have left, so the tables start empty.
    fs::remove_all(obra);
    fs::create_directories(obra);
    fs::current_path(obra);
    std::fprintf(stderr, "generating %d articles into %s …\n", articulos, archivo.c_str());
    generar(articulos);
    // Restored before the rename because the folder taken from the environment may be a relative
    // path, which only resolves from the original directory.
    fs::current_path(antes);
    // The file gets its final name only once complete, so an interrupted run never leaves a
    // partial one to be taken for the kept set. Both paths lie under the same folder, which keeps
    // this a plain rename.
    fs::rename(obra / store::ARCHIVO_BD, archivo);
    fs::remove_all(obra);
    return archivo;
}

void copiar_conjunto(int articulos) {
    // Benchmarks change their own copy and the kept file stays as generated. A stockdb.db already
    // in the working directory is replaced.
    fs::copy_file(conjunto_realista(articulos), store::ARCHIVO_BD, fs::copy_options::overwrite_existing);
}

void escribir_importacion(const fs::path& archivo, OrdenNombres orden) {
    std::ofstream salida(archivo, std::ios::binary);
    store::Database db;
    // Both queries give ascending ids: the first keeps the stored ones, the second numbers the
    // articles from 1 in name order. The seven columns must keep the order the import expects.
    store::Statement st(db, orden == OrdenNombres::Dispersos
                                ? "SELECT id, id_familia, Nombre, Stock, Unidades, PVP, Alta FROM Articulos ORDER BY id"
                                : "SELECT row_number() OVER (ORDER BY Nombre), id_familia, Nombre, Stock, Unidades, "
                                  "PVP, Alta FROM Articulos ORDER BY Nombre");
    while (st.step()) {
        for (int c = 0; c < 7; ++c) {
            std::string campo = store::texto_valor(st.value(c));
            // Quoting follows the type of each value, not of its column, so a numeric family goes
            // out bare and a named one in quotes. Quotes inside a text are doubled: a"b becomes
            // "a""b".
            if (st.tipo(c) == store::Tipo::Texto) {
                std::string entre = "\"";
                for (char ch : campo) entre += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                campo = entre + "\"";
            }
            salida << (c ? "," : "") << campo;
        }
        salida << "\r\n";
    }
}

}  // namespace bench
