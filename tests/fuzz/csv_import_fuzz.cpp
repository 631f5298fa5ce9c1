// libFuzzer target for the CSV reader and the article import. For every input:
// - the reader gives the same records and the same fault whatever the size of
//   the chunks it is handed, and the same as a plain reading of the whole text;
// - a refused import leaves the database exactly as it was; an accepted one
//   stores every article of the file and nothing else, and every text it
//   stores is valid UTF-8;
// - a stock or price is stored as a number only when it reads as one under
//   the file's convention, and one that reads as two numbers only when the
//   file showed its convention; as text only when it looks like no number.
// Any breach aborts, which libFuzzer reports with the input that caused it.
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/csv_exchange.h"
#include "store/numeros.h"
#include "store/text_encoding.h"

namespace fs = std::filesystem;

namespace {

// Relative to the folder that LLVMFuzzerInitialize moves into. It is copied over the working
// database before each import, so no input sees what an earlier one stored.
constexpr const char* BD_INICIAL = "inicial.db";

// The detail is printed by its length because a string_view need not end in a null character.
void fallar(const char* que, std::string_view detalle = {}) {
    std::fprintf(stderr, "csv_import_fuzz: %s %.*s\n", que, static_cast<int>(detalle.size()), detalle.data());
    std::abort();
}

// Equality covers the fields, the line number of each record and the fault, so a reader that
// miscounts lines fails as surely as one that splits fields wrongly.
struct Lectura {
    std::vector<std::pair<std::vector<std::string>, std::size_t>> registros;
    std::optional<store::FalloCsv> fallo;
    bool operator==(const Lectura&) const = default;
};

// Small, so that fuzzed records reach them.
constexpr std::size_t MAX_CAMPOS = 8;
constexpr std::size_t MAX_BYTES = 64;

Lectura leer(std::string_view texto, std::size_t tam, char separador) {
    Lectura l;
    store::LectorCsv lector(
        [&](const std::vector<std::string>& campos, std::size_t linea) {
            l.registros.emplace_back(campos, linea);
            return true;
        },
        separador, MAX_CAMPOS, MAX_BYTES);
    bool sigue = true;
    for (std::size_t i = 0; i < texto.size() && sigue; i += tam) sigue = lector.leer(texto.substr(i, tam));
    if (sigue) lector.terminar();
    l.fallo = lector.fallo();
    return l;
}

bool blanco(const std::string& campo) { return campo.find_first_not_of(" \t") == std::string::npos; }

// The reader's rules, applied plainly to the whole text at once.
Lectura leer_entero(std::string_view t, char separador) {
    using Causa = store::FalloCsv::Causa;
    Lectura l;
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    std::size_t i = 0, linea = 1;
    auto fin_de_linea = [&] {  // at a CR or LF
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        ++i;
        ++linea;
    };
    auto fallo = [&](Causa causa, std::size_t donde, std::size_t columna = 0) {
        l.fallo = store::FalloCsv{causa, donde, columna};
        return l;
    };
    while (i < t.size()) {
        if (t[i] == '\r' || t[i] == '\n') {  // a blank line
            fin_de_linea();
            continue;
        }
        const std::size_t inicio = linea;
        const std::size_t desde = i;  // every byte of the record counts, but for its line end
        std::vector<std::string> campos;
        for (std::size_t columna = 1;; ++columna) {
            std::string campo;
            if (t[i] == '"') {
                const std::size_t linea_comillas = linea;
                ++i;
                if (i - desde > MAX_BYTES) return fallo(Causa::RegistroLargo, inicio);
                for (;;) {
                    if (i == t.size()) return fallo(Causa::ComillasSinCerrar, linea_comillas);
                    const char c = t[i++];
                    if (c == '\0') return fallo(Causa::CaracterNulo, inicio);
                    if (i - desde > MAX_BYTES) return fallo(Causa::RegistroLargo, inicio);
                    if (c == '"') {
                        if (i < t.size() && t[i] == '"') {
                            if (i + 1 - desde > MAX_BYTES) return fallo(Causa::RegistroLargo, inicio);
                            campo += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    campo += c;
                    if (c == '\r' && i < t.size() && t[i] == '\n') {
                        if (i + 1 - desde > MAX_BYTES) return fallo(Causa::RegistroLargo, inicio);
                        campo += t[i++];
                    }
                    if (c == '\r' || c == '\n') ++linea;
                }
            }
            while (i < t.size() && t[i] != separador && t[i] != '\r' && t[i] != '\n') {
                if (t[i] == '\0') return fallo(Causa::CaracterNulo, inicio);
                if (i + 1 - desde > MAX_BYTES) return fallo(Causa::RegistroLargo, inicio);
                campo += t[i++];
            }
            const bool separado = i < t.size() && t[i] == separador;
            if (separado && i + 1 - desde > MAX_BYTES) return fallo(Causa::RegistroLargo, inicio);
            if (columna <= MAX_CAMPOS)
                campos.push_back(campo);
            else if (!blanco(campo))
                return fallo(Causa::CampoDeMas, inicio, columna);
            if (separado) {
                ++i;
                if (i < t.size() && t[i] != '\r' && t[i] != '\n') continue;
                // A separator at the end of the line or of the text begins an empty field.
                if (columna + 1 <= MAX_CAMPOS) campos.emplace_back();
            }
            break;
        }
        l.registros.emplace_back(campos, inicio);
        if (i < t.size()) fin_de_linea();
    }
    return l;
}

void comprobar_lector(std::string_view bytes) {
    if (bytes.empty()) return;
    const std::size_t tam = 1 + static_cast<unsigned char>(bytes[0]) % 7;
    for (char separador : {',', ';'}) {
        const Lectura entera = leer(bytes, bytes.size(), separador);
        if (leer(bytes, tam, separador) != entera) fallar("chunk sizes differ");
        if (leer_entero(bytes, separador) != entera) fallar("the reader breaks its rules");
    }
}

std::vector<store::Row> consulta(store::Database& db, const char* sql) {
    store::Statement st(db, sql);
    std::vector<store::Row> filas;
    while (st.step()) filas.push_back(st.row());
    return filas;
}

// sqlite_sequence holds SQLite's AUTOINCREMENT counters, so a refused import that used up an id is
// noticed even if its rows are gone. The fixed order makes two states comparable row by row.
std::vector<store::Row> estado(store::Database& db) {
    std::vector<store::Row> filas = consulta(db, "SELECT * FROM Articulos ORDER BY id");
    for (auto& f : consulta(db, "SELECT * FROM Familia ORDER BY id")) filas.push_back(f);
    for (auto& f : consulta(db, "SELECT * FROM sqlite_sequence ORDER BY name")) filas.push_back(f);
    return filas;
}

bool utf8_valido(std::string_view texto) {
    store::CaracterUtf8 c;
    for (char b : texto)
        if (c.anadir(static_cast<unsigned char>(b)) == store::CaracterUtf8::Paso::Invalido) return false;
    return !c.a_medias();
}

// Filled once by LLVMFuzzerInitialize and only compared against afterwards.
std::vector<store::Row>& estado_inicial() {
    static std::vector<store::Row> inicial;
    return inicial;
}

// Told apart from the reader: a text that one person reads as thousands and
// another as decimals, "1.234" or "-1,500 €", whatever stands around it; its
// digits and mark in `nucleo`.
bool dos_lecturas(std::string_view t, std::string_view* nucleo = nullptr) {
    for (bool quitado = true; quitado;) {
        quitado = false;
        for (std::string_view resto :
             {" ", "\t", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x82\xAC", "$", "(", ")", "-", "+"}) {
            if (t.starts_with(resto)) t.remove_prefix(resto.size()), quitado = true;
            if (t.ends_with(resto)) t.remove_suffix(resto.size()), quitado = true;
        }
    }
    if (nucleo) *nucleo = t;
    const std::size_t marca = t.find_first_of(".,");
    auto cifras = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
    return marca >= 1 && marca <= 3 && t.size() == marca + 4 && t[0] != '0' && cifras(t.substr(0, marca)) &&
           cifras(t.substr(marca + 1));
}

// A number column's text as stored: `guardado` came from `texto` in a file of
// `convencion`, which `indicio` says something in the file showed.
void comprobar_numero(const std::string& texto, const store::Value& guardado, store::Convencion convencion,
                      bool indicio) {
    using Clase = store::Numero::Clase;
    const store::Numero n = store::leer_numero(texto, convencion);
    if (const auto* t = std::get_if<std::string>(&guardado)) {
        if (*t != texto) fallar("number text stored wrong:", texto);
        if (n.clase != Clase::Texto) fallar("a number stored as text:", texto);
        return;
    }
    const auto* x = std::get_if<double>(&guardado);
    if (!x) fallar("a number column holds neither text nor real:", texto);
    if (!std::isfinite(*x)) fallar("infinity stored");
    if (n.clase != Clase::Numero || n.valor != *x) fallar("a number other than the file's:", texto);
    // Read two ways, it is stored only when the file told which, and as it told.
    std::string_view nucleo;
    if (dos_lecturas(texto, &nucleo)) {
        if (convencion == store::Convencion::Ninguna || !indicio) fallar("a number that reads two ways stored:", texto);
        const bool miles = (nucleo.find('.') != std::string_view::npos) == (convencion == store::Convencion::Coma);
        std::string cifras(nucleo);
        cifras[nucleo.find_first_of(".,")] = '.';
        if (miles) cifras.erase(nucleo.find_first_of(".,"), 1);
        if (std::fabs(*x) != std::stod(cifras)) fallar("a number read against the file's convention:", texto);
    }
    if (n.indicio != store::Convencion::Ninguna && n.indicio != convencion) fallar("against the convention:", texto);
}

void comprobar_importacion(std::string_view bytes) {
    fs::copy_file(BD_INICIAL, store::ARCHIVO_BD, fs::copy_options::overwrite_existing);
    std::ofstream(store::ARCHIVO_IMPORTACION, std::ios::binary | std::ios::trunc) << bytes;
    const store::Resultado<std::string> importado = store::importar_csv_bd(store::ARCHIVO_IMPORTACION);
    store::Database db;
    const std::vector<store::Row> despues = estado(db);

    if (!importado) {
        if (!importado.fallo().mensaje.starts_with("Error 13: ")) fallar("unknown failure:", importado.fallo().mensaje);
        if (despues != estado_inicial()) fallar("a refused import changed the database:", importado.fallo().mensaje);
        return;
    }
    const bool titulos = *importado == store::IMPORTACION_SIN_TITULOS;
    if (!titulos && *importado != store::IMPORTACION_CORRECTA) fallar("unknown result:", *importado);

    // What the file holds, as the reader hands it over.
    struct Leido {
        std::vector<std::string> campos;
        std::int64_t id;
    };
    std::vector<Leido> articulos;
    const store::Resultado<store::FormaCsv> forma =
        store::leer_csv(store::ARCHIVO_IMPORTACION, [&](const store::ArticuloLeido& a, std::size_t) {
            articulos.push_back({a.campos, a.id});
            return true;
        });
    if (!forma) fallar("an accepted file cannot be read:", forma.fallo().mensaje);
    if (forma->titulos != titulos) fallar("titles told apart differently");

    // What shows the file's convention: its separator, or a number with a mark that reads one way only.
    bool indicio = forma->separador == ';';
    for (const Leido& a : articulos)
        for (int i : {0, 3, 5})
            indicio =
                indicio || (a.campos[i].find_first_of(".,") != std::string::npos &&
                            a.campos[i].find_first_of("0123456789") != std::string::npos && !dos_lecturas(a.campos[i]));
    if (consulta(db, "SELECT count(*) FROM Articulos") != std::vector<store::Row>{{std::int64_t(1 + articulos.size())}})
        fallar("article count");
    std::set<std::string> familias = {"B"};
    store::Statement st(db, "SELECT Unidades, Alta, Baja, Stock, PVP, Nombre FROM Articulos WHERE id = ?");
    for (const Leido& a : articulos) {
        const std::vector<std::string>& campos = a.campos;
        if (a.id > store::MAX_ID_IMPORTADO) fallar("an id that leaves no room:", campos[0]);
        familias.insert(campos[1]);
        st.reset();
        st.bind(1, a.id);
        if (!st.step()) fallar("record not stored:", campos[0]);
        const store::Row fila = st.row();
        const store::Value baja = campos.size() == 8 ? store::Value(campos[7]) : store::Value(store::Nulo{});
        if (fila[0] != store::Value(campos[4]) || fila[1] != store::Value(campos[6]) || fila[2] != baja ||
            fila[5] != store::Value(campos[2]))
            fallar("record stored wrong:", campos[2]);
        comprobar_numero(campos[3], fila[3], forma->convencion, indicio);
        comprobar_numero(campos[5], fila[4], forma->convencion, indicio);
    }
    std::set<std::string> guardadas;
    for (const auto& f : consulta(db, "SELECT Nombre FROM Familia")) guardadas.insert(std::get<std::string>(f[0]));
    if (guardadas != familias) fallar("families stored wrong");

    for (const auto& fila : despues)
        for (const auto& v : fila)
            if (const auto* t = std::get_if<std::string>(&v); t && !utf8_valido(*t)) fallar("invalid UTF-8 stored");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A working folder in memory, and the database every run starts from:
    // the family B and the article 1 "Existente".
    std::string carpeta =
        (fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) + "/tarvello-fuzz-XXXXXX";
    if (!::mkdtemp(carpeta.data())) fallar("mkdtemp");
    fs::current_path(carpeta);
    std::cout.setstate(std::ios::badbit);  // the import's diagnostics
    if (!store::crear_tablas()) fallar("tables");
    if (store::insertar_datos_fam({std::string("B")}) != "Datos guardados correctamente" ||
        store::insertar_datos_art({std::string("B"), std::string("Existente"), std::string("1"), std::string("Ud"),
                                   std::string("1"), std::string("01-01-24"), std::string("")}) !=
            "Datos guardados correctamente")
        fallar("initial database");
    fs::copy_file(store::ARCHIVO_BD, BD_INICIAL);
    store::Database db;
    estado_inicial() = estado(db);
    return 0;
}

// A breach ends in abort, so reaching the return means the input passed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
    comprobar_lector(bytes);
    comprobar_importacion(bytes);
    return 0;
}
