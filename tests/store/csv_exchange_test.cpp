/*
 * Checks reading and writing CSV, importing a file into the article catalogue and exporting
 * articles and movements, from strings in memory up to real files. The reader tests feed the same
 * text in chunks of every size and compare the records, the line each began on and the fault. The
 * import tests write the import file, run the import with stdout captured and then query the
 * tables; the export tests insert rows directly, run the export and compare the file's bytes. The
 * fixtures create the tables before a test adds anything, and file names are relative to the
 * working directory. Messages are mostly compared as whole Spanish sentences, so a changed wording
 * in the store shows up here.
 */
#include "store/csv_exchange.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "store/catalogo.h"
#include "store/safe_save.h"
#include "tests/support/engines.h"
#include "tests/support/query.h"
#include "tests/support/real_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf16.h"

namespace fs = std::filesystem;
using store::FalloCsv;
using store::Nulo;
using store::Row;
using store::Rows;
using store::Value;
using test_support::consulta;
using test_support::ejecutar;
using test_support::read_file;
using test_support::utf16;
using test_support::write_file;

namespace {

using Campos = std::vector<std::string>;

// One record as the reader hands it over. The defaulted comparison covers the line as well as the
// fields, so right fields on a wrong line still fail a test. Lines count from 1 and are lines of
// the text, not records.
struct Registro {
    Campos campos;
    std::size_t linea;
    bool operator==(const Registro&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Registro& r) {
    os << "línea " << r.linea << ":";
    for (const auto& c : r.campos) os << " [" << c << "]";
    return os;
}

// Test cases are named by their `nombre` in failure messages.
template <typename Caso>
requires requires(const Caso& c) { c.nombre; }
// It stands in the namespace of the case types so that GoogleTest finds it by argument-dependent
// lookup. The constraint keeps it away from types without a nombre, which are printed in the
// default way.
void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nombre; }

// Feeds `texto` to the reader in chunks of `tam` bytes; the records, and the
// fault that stopped the reading if one did.
std::pair<std::vector<Registro>, std::optional<FalloCsv>> leer_con_fallo(
    std::string_view texto, std::size_t tam, char separador = ',',
    std::size_t max_campos = store::LectorCsv::SIN_LIMITE) {
    // Filled through the reference that the reader's callback captures, so it still holds the
    // records delivered before a fault stops the reading.
    std::vector<Registro> registros;
    store::LectorCsv lector(
        [&](const Campos& campos, std::size_t linea) {
            // The callback accepts every record, so a stop here can come only from the reader
            // itself. The check on terminado below depends on that.
            registros.push_back({campos, linea});
            return true;
        },
        separador, max_campos);
    bool sigue = true;
    // substr cuts the last chunk to what remains, so tam needs not divide the size, and a tam
    // above it gives the whole text in one call. For empty text leer is not called at all and
    // terminar alone decides.
    for (std::size_t i = 0; i < texto.size() && sigue; i += tam) sigue = lector.leer(texto.substr(i, tam));
    // The short circuit calls terminar only when every chunk was accepted. It is the step that can
    // deliver a last record without a line break or find a quote still open.
    const bool terminado = sigue && lector.terminar();
    // A fault must be set exactly when the reading did not finish: a reader that stopped without
    // saying why fails here, and so does one that finished and still reports a fault.
    EXPECT_EQ(terminado, !lector.fallo());
    return {registros, lector.fallo()};
}

// For texts that must read without a fault. A fault fails the test but the records are returned
// all the same, so the caller's comparison also shows how far the reading went.
std::vector<Registro> leer_en_trozos(std::string_view texto, std::size_t tam, char separador = ',') {
    auto [registros, fallo] = leer_con_fallo(texto, tam, separador);
    EXPECT_FALSE(fallo);
    return registros;
}

// A movement stored as it is: article, stock before, entry, exit, price, date.
void movimiento_guardado(const Row& valores) {
    // The null leaves the movement's own id to the engine, so ids follow the order of insertion.
    // valores must hold six values, one for each placeholder, in the order given above.
    ejecutar("INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)", valores);
}

// What an operation said: its text, or its failure's.
std::string texto(const store::Resultado<std::string>& resultado) {
    // Success and failure become one string, so a single EXPECT_EQ checks the outcome and its
    // exact wording, and a failed check prints the message that came instead.
    return resultado ? *resultado : resultado.fallo().mensaje;
}
// What an export said: "exportado", or its failure's text.
std::string texto(const store::Resultado<void>& resultado) {
    // A successful export carries no value, so a fixed word stands for it. Compared with an
    // expected failure text, that word makes an unexpected success readable in the report.
    return resultado ? "exportado" : resultado.fallo().mensaje;
}

// ---- Reading ---------------------------------------------------------------

struct CasoLectura {
    // Used as the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores and wants no repeats within a suite; hence the underscores in the cases.
    const char* nombre;
    std::string texto;
    std::vector<Registro> esperado;
    // Last and with a default, so that the cases with commas can leave it out; the one with
    // semicolons gives it.
    char separador = ',';
};

// Needs no temporary folder, as the texts go from memory to the reader.
class LecturaCsv : public testing::TestWithParam<CasoLectura> {};

// Every chunk size, so every line end and quote straddles a chunk boundary.
TEST_P(LecturaCsv, SameRecordsWhateverTheChunkSize) {
    const CasoLectura& caso = GetParam();
    // The loop runs one past the size, so the last round hands over the whole text in a single
    // call. With the empty text the size is 0 and there is one round, tam = 1.
    for (std::size_t tam = 1; tam <= caso.texto.size() + 1; ++tam) {
        EXPECT_EQ(leer_en_trozos(caso.texto, tam, caso.separador), caso.esperado) << "chunk size " << tam;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LecturaCsv,
    testing::Values(
        CasoLectura{"crlf", "a,b,c\r\nd,e,f\r\n", {{{"a", "b", "c"}, 1}, {{"d", "e", "f"}, 2}}},
        CasoLectura{"lf", "a,b\nc,d\n", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        CasoLectura{"cr", "a,b\rc,d\r", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        CasoLectura{
            "mixed_endings_last_without_break", "a\r\nb\nc\rd", {{{"a"}, 1}, {{"b"}, 2}, {{"c"}, 3}, {{"d"}, 4}}},
        CasoLectura{"comma_and_doubled_quotes", "\"x,y\",\"di \"\"hola\"\"\"\n", {{{"x,y", "di \"hola\""}, 1}}},
        CasoLectura{"line_breaks_inside_quotes",
                    "\"l1\r\nl2\",\"a\rb\",\"c\nd\"\r\nz\r\n",
                    {{{"l1\r\nl2", "a\rb", "c\nd"}, 1}, {{"z"}, 5}}},
        CasoLectura{"empty_fields", ",,\r\n\"\",x,\r\n", {{{"", "", ""}, 1}, {{"", "x", ""}, 2}}},
        CasoLectura{"spaces_kept", " a , b \n\" c \"\n", {{{" a ", " b "}, 1}, {{" c "}, 2}}},
        CasoLectura{"accents", "ñandú,árbol\r\n", {{{"ñandú", "árbol"}, 1}}},
        CasoLectura{"byte_order_mark", "\xEF\xBB\xBFid,x\n", {{{"id", "x"}, 1}}},
        CasoLectura{"start_like_a_mark_is_data", "\xEF\xBBx\n\xBB\n", {{{"\xEF\xBBx"}, 1}, {{"\xBB"}, 2}}},
        CasoLectura{"only_part_of_a_mark", "\xEF\xBB", {{{"\xEF\xBB"}, 1}}},
        CasoLectura{"blank_lines_skipped", "\r\n\na\n\r\rb\r\n\r\n", {{{"a"}, 3}, {{"b"}, 6}}},
        CasoLectura{"quoted_last_field_at_end", "a,\"b\"", {{{"a", "b"}, 1}}},
        CasoLectura{"trailing_comma", "a,\n", {{{"a", ""}, 1}}},
        CasoLectura{"quote_inside_unquoted_field", "5\" tubo,x\n", {{{"5\" tubo", "x"}, 1}}},
        CasoLectura{"text_after_closing_quote", "\"ab\"c,d\n", {{{"abc", "d"}, 1}}}, CasoLectura{"empty_text", "", {}},
        CasoLectura{"only_a_mark", "\xEF\xBB\xBF", {}},
        CasoLectura{
            "semicolons", "a;\"b;c\";1,5\r\n\"x\ny\";\r\n", {{{"a", "b;c", "1,5"}, 1}, {{"x\ny", ""}, 2}}, ';'}),
    [](const testing::TestParamInfo<CasoLectura>& info) { return info.param.nombre; });

// The other way to stop a reading: the destination declines, without any fault in the text.
TEST(LectorCsv, StopsWhenTheDestinationSaysSo) {
    std::vector<std::size_t> lineas;
    store::LectorCsv lector([&](const Campos&, std::size_t linea) {
        lineas.push_back(linea);
        return linea < 2;
    });
    EXPECT_FALSE(lector.leer("a\nb\nc\n"));
    // The refusal lasts: after a stop terminar must not report success, or a caller that looks
    // only at its result would take a partial reading for a whole one.
    EXPECT_FALSE(lector.terminar());
    EXPECT_EQ(lineas, (std::vector<std::size_t>{1, 2}));
}

// A text that may stop the reader, with what must have happened by then: the records already
// delivered and the fault, if there is one.
struct CasoFalloLectura {
    const char* nombre;
    std::string texto;
    // How many fields a record keeps. Blank ones past it are dropped and one that holds something
    // is a fault; SIN_LIMITE turns the check off.
    std::size_t max_campos;
    std::vector<Registro> antes;  // the records handed over before the fault
    // Empty for texts that only look faulty and must be read to the end, such as a quote closed by
    // the very last byte.
    std::optional<FalloCsv> fallo;
};

class LecturaFallida : public testing::TestWithParam<CasoFalloLectura> {};

TEST_P(LecturaFallida, StopsAtTheFaultWhateverTheChunkSize) {
    const CasoFalloLectura& caso = GetParam();
    // The same range as for the good texts, from single bytes up to one chunk with everything, so
    // a fault may fall at the start, in the middle or at the end of a chunk.
    for (std::size_t tam = 1; tam <= caso.texto.size() + 1; ++tam) {
        auto [registros, fallo] = leer_con_fallo(caso.texto, tam, ',', caso.max_campos);
        EXPECT_EQ(registros, caso.antes) << "chunk size " << tam;
        // The whole fault is compared: its cause, its line and, for a field too many, the number
        // of that field.
        EXPECT_EQ(fallo, caso.fallo) << "chunk size " << tam;
    }
}

using Causa = FalloCsv::Causa;
constexpr std::size_t SIN_LIMITE = store::LectorCsv::SIN_LIMITE;

INSTANTIATE_TEST_SUITE_P(
    Casos, LecturaFallida,
    testing::Values(
        CasoFalloLectura{
            "quote_open_at_the_end", "a\n\"b\nc,d\n", SIN_LIMITE, {{{"a"}, 1}}, FalloCsv{Causa::ComillasSinCerrar, 2}},
        // The line where the quoted field began, not the record.
        CasoFalloLectura{
            "quote_opened_on_a_later_line", "\"x\r\ny\",\"ab", SIN_LIMITE, {}, FalloCsv{Causa::ComillasSinCerrar, 2}},
        CasoFalloLectura{"closed_quote_at_the_end", "\"a\"", SIN_LIMITE, {{{"a"}, 1}}, std::nullopt},
        CasoFalloLectura{
            "nul_in_a_field", std::string("a\nb\0c\n", 6), SIN_LIMITE, {{{"a"}, 1}}, FalloCsv{Causa::CaracterNulo, 2}},
        CasoFalloLectura{
            "nul_in_a_quoted_field", std::string("\"a\n\0\"\n", 6), SIN_LIMITE, {}, FalloCsv{Causa::CaracterNulo, 1}},
        CasoFalloLectura{"nul_after_blank_lines",
                         std::string("a\n\r\n\0", 6),
                         SIN_LIMITE,
                         {{{"a"}, 1}},
                         FalloCsv{Causa::CaracterNulo, 3}},
        CasoFalloLectura{"field_past_the_last_kept",
                         "a,b,c\r\n\"d\r\n\",e,f,g\r\n",
                         3,
                         {{{"a", "b", "c"}, 1}},
                         FalloCsv{Causa::CampoDeMas, 2, 4}},
        // What a sheet writes for an invisible cell beyond the last column.
        CasoFalloLectura{"blank_fields_past_the_last_kept_are_dropped",
                         "a,b,c,, ,\"\",\r\nd,e,f,,,,,,g\n",
                         3,
                         {{{"a", "b", "c"}, 1}},
                         FalloCsv{Causa::CampoDeMas, 2, 9}},
        CasoFalloLectura{
            "quoted_separators_are_no_fields", "\"a,b\",\"c,d\",e\n", 3, {{{"a,b", "c,d", "e"}, 1}}, std::nullopt}),
    [](const testing::TestParamInfo<CasoFalloLectura>& info) { return info.param.nombre; });

// A record of 10 MB costs what the limit allows: the reader stops at the byte
// past it, quoted or not, before it reads or keeps the rest of the line.
TEST(LectorCsv, StopsAtTheByteAfterTheLimit) {
    // Three ways past the limit: inside quotes, with separators alone, and with plain letters
    // after a blank line. The separators also make far more than eight fields, but those are blank
    // and would be dropped, so it is the size that has to stop the reader.
    for (const std::string& linea :
         {"x,y,\"" + std::string(std::size_t{10} << 20, 'a'), std::string(std::size_t{10} << 20, ','),
          "\r\n" + std::string(std::size_t{10} << 20, 'b')}) {
        std::size_t registros = 0;
        // At most eight fields and 100 bytes for a record.
        store::LectorCsv lector(
            [&](const Campos&, std::size_t) {
                // Counts deliveries, to show below that no cut piece of the long record reaches
                // the destination.
                ++registros;
                return true;
            },
            ',', 8, 100);
        // Bytes accepted so far. Feeding one byte at a time makes the count exact: the byte that
        // leer refuses is not included.
        std::size_t leidos = 0;
        while (leidos < linea.size() && lector.leer(std::string_view(linea).substr(leidos, 1))) ++leidos;
        const std::size_t saltos = linea.starts_with("\r\n") ? 2 : 0;
        EXPECT_EQ(leidos, saltos + 100u);  // the 101st byte of the record
        EXPECT_EQ(lector.fallo(), (FalloCsv{Causa::RegistroLargo, saltos ? 2u : 1u}));
        // The fault must outlast the call that found it; terminar may neither succeed nor deliver
        // the 100 bytes read so far.
        EXPECT_FALSE(lector.terminar());
        EXPECT_EQ(registros, 0u);
    }
}

// The other side of the limit: a record that just fits is taken, so a limit moved by one byte
// breaks either this test or the one before it.
TEST(LectorCsv, TakesARecordOfExactlyTheLimit) {
    std::vector<Registro> registros;
    store::LectorCsv lector(
        [&](const Campos& campos, std::size_t linea) {
            registros.push_back({campos, linea});
            return true;
        },
        ',', 8, 10);
    // The limit counts raw bytes, not decoded text. The first record is ten bytes with its four
    // quotes and its comma, though its fields hold only six characters. The line break is outside
    // the count, or neither record would fit.
    EXPECT_TRUE(lector.leer("\"a\"\"b\",cde\r\n1234567890\n"));
    EXPECT_TRUE(lector.terminar());
    EXPECT_EQ(registros, (std::vector<Registro>{{{"a\"b", "cde"}, 1}, {{"1234567890"}, 2}}));
}

// The whole file: encoding, separator, convention and records, in chunks of every size.
struct CasoArchivo {
    // Also the last part of the test's name, so letters, digits and underscores only.
    const char* nombre;
    std::string bytes;
    // The fields are expected in UTF-8 whatever the encoding of the bytes, and the numbers still
    // as the text of the file.
    std::vector<Registro> esperado;
    // What the reading finds out about the file: encoding, separator, decimal convention and
    // whether a first row of titles was left out. A row left out does not appear in esperado, but
    // its line still counts.
    store::FormaCsv forma;
};

class LeerCsv : public testing::TestWithParam<CasoArchivo> {
protected:
    // Lives as long as the test, since datos.csv is a relative name and is read again in every
    // round.
    test_support::TempWorkDir dir_;
};

TEST_P(LeerCsv, ReadsTheFileInChunksOfEverySize) {
    // Written once; only the chunk size changes from round to round, so any difference between
    // rounds comes from how the bytes are cut.
    write_file("datos.csv", GetParam().bytes);
    for (std::size_t tam = 1; tam <= GetParam().bytes.size() + 1; ++tam) {
        std::vector<Registro> registros;
        // The callback gets each article with the line it starts on. The result is either the form
        // of the file or a failure, so both ends of the reading are checked.
        auto forma = store::leer_csv(
            "datos.csv",
            [&](const store::ArticuloLeido& articulo, std::size_t linea) {
                registros.push_back({articulo.campos, linea});
                return true;
            },
            tam);
        // ASSERT and not EXPECT, because the next line takes the value out of the result and a
        // failure has none.
        ASSERT_TRUE(forma) << forma.fallo().mensaje;
        // The form has to be worked out alike even when the bytes come one by one and a character,
        // a mark or a line end is split between chunks.
        EXPECT_EQ(*forma, GetParam().forma) << "chunk size " << tam;
        EXPECT_EQ(registros, GetParam().esperado) << "chunk size " << tam;
    }
}

using store::Codificacion;
using store::Convencion;

INSTANTIATE_TEST_SUITE_P(
    Casos, LeerCsv,
    testing::Values(CasoArchivo{"utf8_with_mark",
                                "\xEF\xBB\xBF"
                                "1,\"a\r\nb\",\xC3\xB1,5,f,2.5,h\r\n2,j,k,1,m,3,\xE2\x82\xAC,p",
                                {{{"1", "a\r\nb", "\xC3\xB1", "5", "f", "2.5", "h"}, 1},
                                 {{"2", "j", "k", "1", "m", "3", "\xE2\x82\xAC", "p"}, 3}},
                                {Codificacion::Utf8, ',', Convencion::Punto, false}},
                    CasoArchivo{"windows_1252_semicolons",
                                "\n1;Fruter\xED"
                                "a;Lim\xF3n;25;Kg;1,25;03-02-25\n2;\"a;\x80\";c;3;e;4;g;\n",
                                {{{"1",
                                   "Fruter\xC3\xAD"
                                   "a",
                                   "Lim\xC3\xB3n", "25", "Kg", "1,25", "03-02-25"},
                                  2},
                                 {{"2", "a;\xE2\x82\xAC", "c", "3", "e", "4", "g", ""}, 3}},
                                {Codificacion::Windows1252, ';', Convencion::Coma, false}},
                    // Seven fields with either separator: the comma, which every export writes.
                    CasoArchivo{"comma_when_both_fit",
                                "1,C,a; b; c; d; e; f; g,1,Ud,1,d\n",
                                {{{"1", "C", "a; b; c; d; e; f; g", "1", "Ud", "1", "d"}, 1}},
                                {Codificacion::Utf8, ',', Convencion::Ninguna, false}},
                    CasoArchivo{"tabs_when_neither_fits",
                                "1\tC\tA, B; C\t1\tUd\t2,5\td\r\n",
                                {{{"1", "C", "A, B; C", "1", "Ud", "2,5", "d"}, 1}},
                                {Codificacion::Utf8, '\t', Convencion::Coma, false}},
                    CasoArchivo{"unicode_text_of_a_spreadsheet",
                                utf16(u"C\u00F3digo\tFamilia\tArt\u00EDculo\tCantidad\tUd\tPVP\tAlta\r\n"
                                      u"1\tFruter\u00EDa\tPi\u00F1a\t10\tUd\t2,5\t03-02-25\r\n"),
                                {{{"1",
                                   "Fruter\xC3\xAD"
                                   "a",
                                   "Pi\xC3\xB1"
                                   "a",
                                   "10", "Ud", "2,5", "03-02-25"},
                                  2}},
                                {Codificacion::Utf16Le, '\t', Convencion::Coma, true}},
                    CasoArchivo{"unicode_big_endian_with_commas",
                                utf16(u"1,C,A,1.5,Ud,2,d\n", false),
                                {{{"1", "C", "A", "1.5", "Ud", "2", "d"}, 1}},
                                {Codificacion::Utf16Be, ',', Convencion::Punto, false}},
                    // An invisible cell beyond column H: empty fields on every row, and a last row of separators.
                    CasoArchivo{
                        "empty_columns_past_the_eighth",
                        ",,,,,,,,,\r\n1,C,A,1,Ud,1,d,,,\r\n2,C,B,1,Ud,1,d,e,,\r\n,,,,,,,,,\r\n",
                        {{{"1", "C", "A", "1", "Ud", "1", "d", ""}, 2}, {{"2", "C", "B", "1", "Ud", "1", "d", "e"}, 3}},
                        {Codificacion::Utf8, ',', Convencion::Ninguna, false}}),
    [](const testing::TestParamInfo<CasoArchivo>& info) { return info.param.nombre; });

TEST(LeerCsvFallido, MissingFileIsAFailure) {
    test_support::TempWorkDir dir;
    // The callback only fills its parameter: there is no file, so no record can reach it. The call
    // gives no chunk size and so uses the default one.
    auto fallo = store::leer_csv("no_existe.csv", [](const store::ArticuloLeido&, std::size_t) { return true; });
    EXPECT_EQ(fallo, store::Fallo{"no se puede leer no_existe.csv: no existe"});
}

// ---- Writing ---------------------------------------------------------------

struct CasoEscritura {
    const char* nombre;
    // Typed values, as a query returns them, because the text written depends on the type: the
    // real 5.0 is written as 5.0 and the integer 1 as 1.
    Row fila;
    std::string bytes;
};

class EscrituraCsv : public testing::TestWithParam<CasoEscritura> {};

// Compares bytes, not meaning, so a needless quote or a lone \n at the end fails even though it
// would read back alike.
TEST_P(EscrituraCsv, WritesTheExactBytes) {
    std::string salida;
    store::anadir_registro(salida, GetParam().fila);
    EXPECT_EQ(salida, GetParam().bytes);
}

// Writer against reader: what comes back is the text of each value, not the value. A null and an
// empty text both come back as an empty field, so this cannot tell them apart.
TEST_P(EscrituraCsv, ReadsBackAsTheValuesTexts) {
    const Row& fila = GetParam().fila;
    std::string salida;
    store::anadir_registro(salida, fila);
    Campos textos;
    for (const Value& v : fila) textos.push_back(store::texto_valor(v));
    EXPECT_EQ(leer_en_trozos(salida, salida.size()), (std::vector<Registro>{{textos, 1}}));
}

// Quotes appear only round a field with a comma, a quote, a \r or a \n; outer spaces and accents
// go bare. Reals take the shortest text that gives back the same number, so 0.1 + 0.2 needs all of
// 0.30000000000000004, and a whole real keeps ".0" to differ from an integer.
INSTANTIATE_TEST_SUITE_P(
    Casos, EscrituraCsv,
    testing::Values(
        CasoEscritura{"values_as_stored",
                      {std::int64_t{1}, std::string("Tornillos"), 5.0, 2.5, Nulo{}, std::string(""), std::int64_t{-7}},
                      "1,Tornillos,5.0,2.5,,,-7\r\n"},
        CasoEscritura{"quoted_only_when_needed",
                      {std::string("a,b"), std::string("di \"x\""), std::string("l1\r\nl2"), std::string("cr\r"),
                       std::string("lf\n"), std::string("simple")},
                      "\"a,b\",\"di \"\"x\"\"\",\"l1\r\nl2\",\"cr\r\",\"lf\n\",simple\r\n"},
        CasoEscritura{
            "spaces_and_accents", {std::string(" espacios "), std::string("ñandú á")}, " espacios ,ñandú á\r\n"},
        CasoEscritura{"shortest_real", {0.1 + 0.2, 1e16, -0.5}, "0.30000000000000004,1e+16,-0.5\r\n"}),
    [](const testing::TestParamInfo<CasoEscritura>& info) { return info.param.nombre; });

// ---- Import ----------------------------------------------------------------

const std::string FIN_ERROR = " Se ha producido un error al volcar la importacion";

// A database that already holds the family B and the article 1 "Existente",
// on each engine.
template <class Base>
class ConImportacion : public Base {
protected:
    // Runs after the constructor of Base. It uses EXPECT because GoogleTest's ASSERT macros cannot
    // be used in a constructor. Both rows get id 1, on which many expected ids and the "id <> 1"
    // queries rely.
    ConImportacion() {
        EXPECT_TRUE(store::crear_tablas());
        EXPECT_EQ(store::insertar_datos_fam({std::string("B")}), "Datos guardados correctamente");
        // Family, name, quantity, unit, price, entry date and withdrawal date, all as text, which
        // is how this call takes them.
        EXPECT_EQ(
            store::insertar_datos_art({std::string("B"), std::string("Existente"), std::string("1"), std::string("Ud"),
                                       std::string("1"), std::string("01-01-24"), std::string("")}),
            "Datos guardados correctamente");
    }

    // Imports `contenido` as the import file; the result and what went to stdout.
    std::pair<std::string, std::string> importar(const std::string& contenido, const store::Progreso& progreso = {}) {
        // Replaces whatever an earlier import in the same test left in the file.
        write_file(store::ARCHIVO_IMPORTACION, contenido);
        return importar_sin_escribir(progreso);
    }
    // Imports the import file as it is.
    std::pair<std::string, std::string> importar_sin_escribir(const store::Progreso& progreso = {}) {
        // The import also prints its failures, so stdout is part of what is checked. Only one
        // capture can be active at a time, which is why it covers just this call.
        testing::internal::CaptureStdout();
        std::string resultado = texto(store::importacion_csv(progreso));
        // Asking for the captured text also ends the capture, so it has to come after the import
        // has run.
        return {resultado, testing::internal::GetCapturedStdout()};
    }

    // Everything an import could change, in one list. With the counters of sqlite_sequence in it,
    // comparing before and after also catches a refused import that put back the rows but used up
    // ids.
    static Rows estado() {
        Rows filas = consulta("SELECT * FROM Articulos");
        for (Row& f : consulta("SELECT * FROM Familia ORDER BY id")) filas.push_back(f);
        for (Row& f : consulta("SELECT name, seq FROM sqlite_sequence")) filas.push_back(f);
        return filas;
    }
};
using Importacion = ConImportacion<test_support::EnCadaMotor>;
// The same fixture run for each pair of engine and case; the test reads its case through caso().
template <class Caso>
using ImportacionCon = ConImportacion<test_support::CasosEnCadaMotor<Caso>>;
// For the tests that carry their own data and vary only in the engine.
INSTANTIATE_TEST_SUITE_P(Motores, Importacion, test_support::AMBOS_MOTORES, test_support::nombre_motor);

struct CasoRechazo {
    const char* nombre;
    std::string contenido;
    // Only the middle of the message, with its line: the test adds "Error 13: " before it and
    // FIN_ERROR after it.
    std::string motivo;
};

class ImportacionRechazada : public ImportacionCon<CasoRechazo> {};

// A rejection is all or nothing. Many cases start with a good record, so anything stored before
// the fault was found would show in the last comparison.
TEST_P(ImportacionRechazada, StoresNothingAndNamesTheLine) {
    const Rows antes = estado();
    auto [resultado, salida] = importar(caso().contenido);
    const std::string esperado = "Error 13: " + caso().motivo + FIN_ERROR;
    EXPECT_EQ(resultado, esperado);
    // The same sentence is both returned and printed, once and with a line break after it.
    EXPECT_EQ(salida, esperado + "\n");
    EXPECT_EQ(estado(), antes);
}

const std::string BUENA = "2,C,Bueno,5,Ud,2.5,14-12-24\r\n";
// Good records of the ids from `desde` to `hasta`, one a line, named "Art " + id.
std::string registros(int desde, int hasta) {
    std::string texto;
    for (int id = desde; id <= hasta; ++id)
        texto += std::to_string(id) + ",C,Art " + std::to_string(id) + ",5,Ud,2.5,d\r\n";
    return texto;
}
// The advice that ends several of the encoding messages.
const std::string RESGUARDO = "; vuelva a guardar la hoja como CSV con el juego de caracteres «Unicode (UTF-8)»";
// For bytes that make sense in both encodings: the import asks instead of picking one, since a
// wrong guess would store wrong names.
const std::string DUDA =
    "no se puede saber si el archivo está en UTF-8 o en Windows-1252; guarde la hoja como «Texto Unicode» (Excel), "
    "con el juego de caracteres «Unicode» (LibreOffice) o en UTF-8 con marca (BOM)";
// Goes right after the number of fields found, as in "la fila tiene 6" + COLUMNAS; hence the space
// it starts with.
const std::string COLUMNAS =
    " columnas y debe tener 7 u 8: id, familia, nombre, cantidad, unidad, precio, fecha de alta y, si se quiere, "
    "fecha de baja";
// Names an unclosed quote as a possible cause, because such a quote makes the rest of the file one
// single field.
const std::string LARGA =
    "la fila que empieza en esta línea pasa de 1 MB, mucho más de lo que ocupa un artículo; si hay unas comillas "
    "(\") sin cerrar, ciérrelas y vuelva a guardar la hoja";
// Begins by closing the quotation mark, as each case puts the id it refuses just before it.
const std::string SIN_SITIO =
    "» es demasiado grande: con él no quedarían números para los artículos nuevos; los ids pueden tener hasta 18 "
    "cifras";
std::string de_mas(const std::string& columna) {
    return "la columna " + columna +
           " tiene algo escrito, y un artículo ocupa 7 u 8 columnas, de la A a la H; borre lo que haya en la columna " +
           columna + " y vuelva a guardar la hoja";
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ImportacionRechazada,
    testing::Combine(
        test_support::AMBOS_MOTORES,
        testing::Values(
            CasoRechazo{"six_fields", BUENA + "3,C,Otro,5,Ud,2.5\r\n", "línea 2: la fila tiene 6" + COLUMNAS},
            CasoRechazo{"ninth_field_that_holds_something", BUENA + "3,C,Otro,5,Ud,2.5,14-12-24,15-12-24,x\r\n",
                        "línea 2: " + de_mas("I")},
            CasoRechazo{"tenth_field_that_holds_something", BUENA + "3,C,Otro,5,Ud,2.5,14-12-24,15-12-24,,y\r\n",
                        "línea 2: " + de_mas("J")},
            CasoRechazo{"stray_column_on_the_first_row", "2,C,Otro,5,Ud,2.5,14-12-24" + std::string(20, ',') + "z\r\n",
                        "línea 1: " + de_mas("AA")},
            CasoRechazo{"ten_megabytes_of_separators", BUENA + std::string(std::size_t{10} << 20, ','),
                        "línea 2: " + LARGA},
            CasoRechazo{"a_field_of_a_hundred_megabytes",
                        BUENA + "3,C,\"" + std::string(std::size_t{100} << 20, 'x') + "\",5,Ud,2.5,14-12-24\r\n",
                        "línea 2: " + LARGA},
            CasoRechazo{"semicolon_record_too_short", "2;C;A;1;Ud;1;d\n3;C;B;1;Ud\n",
                        "línea 2: la fila tiene 5" + COLUMNAS},
            CasoRechazo{"no_separator_fits", "2|C|A|1|Ud|1|d\n",
                        "línea 1: las columnas no están separadas por comas (así la primera fila tendría 1), ni por "
                        "punto y coma (1), ni por tabuladores (1), y un artículo ocupa 7 u 8; guarde la hoja como CSV "
                        "con las columnas separadas por comas o por punto y coma"},
            CasoRechazo{"empty_id", BUENA + ",C,Otro,5,Ud,2.5,14-12-24\r\n", "línea 2: falta el id"},
            // Only the first record may be a row of titles.
            CasoRechazo{"titles_after_the_first_record", BUENA + "id,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id «id» no es un número entero"},
            CasoRechazo{"two_rows_of_titles", "id,f,n,s,u,p,a\r\nid,f,n,s,u,p,a\r\n",
                        "línea 2: el id «id» no es un número entero"},
            // Numbers in its number columns make a first record data, not titles.
            CasoRechazo{"first_record_with_a_word_for_its_id", "Uno,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 1: el id «Uno» no es un número entero"},
            CasoRechazo{"fraction_id", BUENA + "3.5,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id «3.5» no es un número entero"},
            CasoRechazo{"id_past_the_largest", BUENA + "9223372036854775808,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id «9223372036854775808" + SIN_SITIO},
            CasoRechazo{"id_of_two_to_the_63_first", "9223372036854775808,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 1: el id «9223372036854775808" + SIN_SITIO},
            CasoRechazo{"largest_id_leaves_no_room", BUENA + "9223372036854775807,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id «9223372036854775807" + SIN_SITIO},
            CasoRechazo{"id_of_nineteen_digits", BUENA + "1000000000000000000,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id «1000000000000000000" + SIN_SITIO},
            CasoRechazo{"id_already_stored", BUENA + "1,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id 1 ya existe; para volver a importar un archivo exportado, borre antes los "
                        "artículos"},
            CasoRechazo{"id_twice_in_file", BUENA + " 2.0 ,C,Otro,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: el id 2 ya está en una fila anterior del archivo"},
            CasoRechazo{"name_already_stored", BUENA + "3,C,Existente,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: ya hay un artículo llamado «Existente»"},
            // Lines of the file, not records: a quoted line break and blank lines count.
            CasoRechazo{"name_twice_after_line_breaks",
                        "3,C,\"dos\r\nlíneas\",5,Ud,2.5,14-12-24\r\n\r\n" + BUENA + "\n4,C,Bueno,5,Ud,2.5,14-12-24\r\n",
                        "línea 6: el nombre «Bueno» ya está en una fila anterior del archivo"},
            // Far into a long file, at the first, a middle and the last of 64 records.
            CasoRechazo{"name_stored_before_at_line_65",
                        registros(2, 65) + "66,C,Existente,5,Ud,2.5,d\r\n" + registros(67, 300),
                        "línea 65: ya hay un artículo llamado «Existente»"},
            CasoRechazo{"name_repeated_eighty_lines_later",
                        registros(2, 100) + "101,C,Art 20,5,Ud,2.5,d\r\n" + registros(102, 300),
                        "línea 100: el nombre «Art 20» ya está en una fila anterior del archivo"},
            CasoRechazo{"id_repeated_at_line_128", registros(2, 128) + "50,C,Otro,5,Ud,2.5,d\r\n" + registros(130, 300),
                        "línea 128: el id 50 ya está en una fila anterior del archivo"},
            CasoRechazo{"id_repeated_in_the_last_records", registros(2, 290) + "7,C,Otro,5,Ud,2.5,d\r\n",
                        "línea 290: el id 7 ya está en una fila anterior del archivo"},
            CasoRechazo{"stock_too_large_far_into_the_file",
                        registros(2, 79) + "80,C,Otro,1e999,Ud,2.5,d\r\n" + registros(81, 300),
                        "línea 79: la cantidad «1e999» es demasiado grande"},
            CasoRechazo{"stock_stored_as_infinity", BUENA + "3,C,Otro,1e999,Ud,2.5,14-12-24\r\n",
                        "línea 2: la cantidad «1e999» es demasiado grande"},
            CasoRechazo{"price_stored_as_infinity", BUENA + "3,C,Otro,5,Ud, -1E+999 ,14-12-24\r\n",
                        "línea 2: el precio « -1E+999 » es demasiado grande"},
            CasoRechazo{"spanish_number_too_large", BUENA + "3,C,Otro,\"1" + std::string(400, '0') + ",5\",Ud,1,d\r\n",
                        "línea 2: la cantidad «1" + std::string(400, '0') + ",5» es demasiado grande"},
            CasoRechazo{"undefined_in_windows_1252", BUENA + "3,C,Lim\xF3n,5,Ud,2.5,d\r\n4,C,Otro\x81,5,Ud,2.5,d\r\n",
                        "línea 3: el archivo no está en UTF-8 ni en Windows-1252; guarde la hoja como CSV con el juego "
                        "de caracteres «Unicode (UTF-8)»"},
            CasoRechazo{
                "mark_then_windows_1252", "\xEF\xBB\xBF" + BUENA + "3,C,Lim\xF3n,5,Ud,2.5,d\r\n",
                "línea 2: el archivo lleva la marca de UTF-8 pero esta línea tiene un byte que no es UTF-8 (F3)" +
                    RESGUARDO},
            // A file of UTF-8 names with one stray byte is not read whole as Windows-1252.
            CasoRechazo{
                "utf8_with_one_stray_byte",
                "3,C,Artículo 1,5,Ud,2.5,d\r\n4,C,Artículo 2,5,Ud,2.5,d\r\n5,C,Art\xED"
                "culo 3,5,Ud,2.5,d\r\n",
                "línea 3: el archivo está en UTF-8 (así lo muestra la línea 1), pero esta línea tiene un byte que "
                "no es UTF-8 (ED)" +
                    RESGUARDO},
            CasoRechazo{
                "overlong_utf8", BUENA + "3,C,\xC0\xAF,5,Ud,2.5,d\r\n",
                "línea 2: esta línea tiene bytes que imitan UTF-8 sin serlo (C0 AF), que ninguna hoja de cálculo "
                "escribe" +
                    RESGUARDO},
            CasoRechazo{"encoded_surrogate", BUENA + "3,C,\xED\xA0\x80,5,Ud,2.5,d\r\n",
                        "línea 2: esta línea tiene bytes que imitan UTF-8 sin serlo (ED A0 80), que ninguna hoja de "
                        "cálculo escribe" +
                            RESGUARDO},
            CasoRechazo{"either_encoding", BUENA + "3,C,Codo \xD8\xBD,5,Ud,2.5,d\r\n", "línea 2: " + DUDA},
            CasoRechazo{"utf16_cut_short", utf16(u"2,C,A,5,Ud,2.5,d\r\n") + "x",
                        "línea 2: el archivo está en UTF-16 pero acaba a medio carácter; vuelva a guardar la hoja como "
                        "CSV"},
            CasoRechazo{"quote_open_at_the_end",
                        BUENA + "3,C,\"Otro,5,Ud,2.5,14-12-24\r\n4,C,Más,5,Ud,2.5,14-12-24\r\n",
                        "línea 2: las comillas abiertas en esta línea no se cierran"},
            CasoRechazo{"nul_byte", BUENA + std::string("3,C,O\0tro,5,Ud,2.5,14-12-24\r\n", 29),
                        "línea 2: hay un byte nulo, que un archivo CSV no tiene: el archivo no es texto (¿es un libro "
                        ".xlsx u .ods?) o está en UTF-16 sin marca; guarde la hoja como CSV"},
            // The first record's fault comes before whatever the rest would tell.
            CasoRechazo{"fault_before_a_doubtful_encoding", BUENA + "3,C,Otro,5,Ud\r\n4,C,Codo \xD8\xBD,5,Ud,2.5,d\r\n",
                        "línea 2: la fila tiene 5" + COLUMNAS})),
    test_support::nombre_motor_y_nombre<CasoRechazo>);

// Files as spreadsheets write them, with the rows they must store.
struct CasoAceptado {
    // Becomes part of the test's name together with the engine.
    const char* nombre;
    std::string contenido;
    // Given in full, because the text also tells whether a first row was taken as titles and left
    // out.
    const char* resultado;
    Rows articulos;  // besides the article 1 already stored
    Rows familias;   // besides the family B already stored
};

class ImportacionAceptada : public ImportacionCon<CasoAceptado> {};

// Both tables are checked: the values in the types they were stored with, and the new families in
// the order they were created.
TEST_P(ImportacionAceptada, StoresEveryRecordAsItsSpreadsheetMeantIt) {
    auto [resultado, salida] = importar(caso().contenido);
    EXPECT_EQ(resultado, caso().resultado);
    // A successful import prints nothing; its message is only returned.
    EXPECT_EQ(salida, "");
    // Leaves out the article of the fixture. The order is by id and not by line of the file, so a
    // case with id -4 expects that row first.
    EXPECT_EQ(consulta("SELECT * FROM Articulos WHERE id <> 1 ORDER BY id"), caso().articulos);
    EXPECT_EQ(consulta("SELECT Nombre FROM Familia WHERE id <> 1 ORDER BY id"), caso().familias);
}

// An article row in the order of the table's columns. baja is null by default, which is what a
// line of seven fields stores; a line with an empty eighth field stores an empty text instead, so
// those cases pass std::string(). stock and pvp are Values because a cell that is no number is
// kept as text.
Row fila(std::int64_t id, const char* familia, const char* nombre, Value stock, const char* unidades, Value pvp,
         const char* alta, Value baja = Nulo{}) {
    return {id, std::string(familia), std::string(nombre), stock, std::string(unidades), pvp, std::string(alta), baja};
}
// A row with one text column, to compare with SELECT Nombre. A string literal picks this overload
// rather than the two that put a result into words.
Row texto(const char* t) { return {std::string(t)}; }

// One number can settle another: in unicode_text the price "2,50 €" shows a decimal comma, so the
// quantity "1.234" of the same row is 1234. Only number columns are converted: "Lejía 1,5 L" stays
// as it is. In empty_columns_and_a_row_of_separators the ninth and tenth fields are dropped, the
// eighth is kept as an empty text and the row of commas stores nothing. A file with nothing but
// titles is a success that stores no article.
INSTANTIATE_TEST_SUITE_P(
    Casos, ImportacionAceptada,
    testing::Combine(
        test_support::AMBOS_MOTORES,
        testing::Values(CasoAceptado{"windows_1252_with_lf",
                                     "2,Fruter\xED"
                                     "a,Lim\xF3n,25,Kg,1.25,03-02-25\n3,Fruter\xED"
                                     "a,Vale \x80 5,1,Ud,5,04-02-25\n",
                                     "Datos importados correctamente",
                                     {fila(2, "Frutería", "Limón", 25.0, "Kg", 1.25, "03-02-25"),
                                      fila(3, "Frutería", "Vale € 5", 1.0, "Ud", 5.0, "04-02-25")},
                                     {texto("Frutería")}},
                        CasoAceptado{"semicolons_decimal_commas_and_euros",
                                     "2;Frutería;Limón;25;Kg;1,25 €;03-02-25\n"
                                     "3;Droguería;Lejía 1,5 L;-3,5;Ud;1.234,5;04-02-25;05-02-25\r\n",
                                     "Datos importados correctamente",
                                     {fila(2, "Frutería", "Limón", 25.0, "Kg", 1.25, "03-02-25"),
                                      fila(3, "Droguería", "Lejía 1,5 L", -3.5, "Ud", 1234.5, "04-02-25",
                                           std::string("05-02-25"))},
                                     {texto("Frutería"), texto("Droguería")}},
                        CasoAceptado{"semicolons_in_windows_1252_with_quotes",
                                     "2;Droguer\xED"
                                     "a;\"Suavizante \"\"Flor\"\"; 2 L\";6;Ud;2,5;04-02-25\r\n",
                                     "Datos importados correctamente",
                                     {fila(2, "Droguería", "Suavizante \"Flor\"; 2 L", 6.0, "Ud", 2.5, "04-02-25")},
                                     {texto("Droguería")}},
                        CasoAceptado{"row_of_titles",
                                     "Código,Familia,Artículo,Cantidad,Unidad,PVP,Alta\n2,C,Dos,1,Ud,1,d\n",
                                     "Datos importados correctamente (se ha omitido la fila de títulos)",
                                     {fila(2, "C", "Dos", 1.0, "Ud", 1.0, "d")},
                                     {texto("C")}},
                        CasoAceptado{"row_of_titles_with_semicolons",
                                     "id;familia;nombre;stock;ud;pvp;alta;baja\r\n2;C;Dos;1,5;Ud;2;d;\r\n",
                                     "Datos importados correctamente (se ha omitido la fila de títulos)",
                                     {fila(2, "C", "Dos", 1.5, "Ud", 2.0, "d", std::string())},
                                     {texto("C")}},
                        CasoAceptado{"only_a_row_of_titles",
                                     "id,f,n,s,u,p,a\r\n",
                                     "Datos importados correctamente (se ha omitido la fila de títulos)",
                                     {},
                                     {}},
                        CasoAceptado{"utf8_with_mark",
                                     "\xEF\xBB\xBF"
                                     "2,Panadería,Ñoquis de patata,15,Ud,1.25,05-02-25\r\n",
                                     "Datos importados correctamente",
                                     {fila(2, "Panadería", "Ñoquis de patata", 15.0, "Ud", 1.25, "05-02-25")},
                                     {texto("Panadería")}},
                        // As EXPORTAR writes them: the eighth field is the withdrawal date.
                        CasoAceptado{"eight_fields",
                                     "2,C,Otro,5.0,Ud,2.5,14-12-24,15-12-24\r\n3,C,Más,5,Ud,2.5,14-12-24,\r\n",
                                     "Datos importados correctamente",
                                     {fila(2, "C", "Otro", 5.0, "Ud", 2.5, "14-12-24", std::string("15-12-24")),
                                      fila(3, "C", "Más", 5.0, "Ud", 2.5, "14-12-24", std::string())},
                                     {texto("C")}},
                        CasoAceptado{"ids_as_the_column_takes_them",
                                     " 2 ,C,A,1,Ud,1,d\n3.0,C,B,1,Ud,1,d\n-4,C,D,1,Ud,1,d\n",
                                     "Datos importados correctamente",
                                     {fila(-4, "C", "D", 1.0, "Ud", 1.0, "d"), fila(2, "C", "A", 1.0, "Ud", 1.0, "d"),
                                      fila(3, "C", "B", 1.0, "Ud", 1.0, "d")},
                                     {texto("C")}},
                        // LibreOffice, with an invisible cell in column J.
                        CasoAceptado{"empty_columns_and_a_row_of_separators",
                                     "2,C,Dos,1,Ud,1,d,,,\n3,C,Tres,2,Ud,2,d,e,,\n,,,,,,,,,\n",
                                     "Datos importados correctamente",
                                     {fila(2, "C", "Dos", 1.0, "Ud", 1.0, "d", std::string()),
                                      fila(3, "C", "Tres", 2.0, "Ud", 2.0, "d", std::string("e"))},
                                     {texto("C")}},
                        // Excel's "Texto Unicode": UTF-16 LE with its mark, tabs, a row of titles.
                        CasoAceptado{"unicode_text",
                                     utf16(u"C\u00F3digo\tFamilia\tArt\u00EDculo\tCantidad\tUnidad\tPVP\tAlta\r\n"
                                           u"2\tFruter\u00EDa\tPi\u00F1a\t1.234\tUd\t2,50 \u20AC\t03-02-25\r\n"),
                                     "Datos importados correctamente (se ha omitido la fila de títulos)",
                                     {fila(2, "Frutería", "Piña", 1234.0, "Ud", 2.5, "03-02-25")},
                                     {texto("Frutería")}},
                        CasoAceptado{"unicode_big_endian",
                                     utf16(u"2,Droguer\u00EDa,Lej\u00EDa,\"1,5\",L,\"0,95\",04-02-25\n", false),
                                     "Datos importados correctamente",
                                     {fila(2, "Droguería", "Lejía", 1.5, "L", 0.95, "04-02-25")},
                                     {texto("Droguería")}})),
    test_support::nombre_motor_y_nombre<CasoAceptado>);

// What a sheet shows in its quantity and price cells, saved as CSV in its
// locale, and the number a person reading the sheet there sees.
struct Celda {
    std::string muestra;
    // A double where the cell must be taken as a number, a string where it must be kept as
    // written; the test reads the expected column type from which of the two it holds.
    Value guardado;
};
// The cells form one file, and that matters: what "1.234" means is decided by the other numbers of
// the same sheet.
struct CasoHoja {
    const char* nombre;
    char separador;
    std::vector<Celda> celdas;
};

class NumerosDeUnaHoja : public ImportacionCon<CasoHoja> {};

// One article per cell, the cell in both number columns, as the sheet writes
// it: quoted when it holds the separator.
std::string hoja(char separador, const std::vector<Celda>& celdas) {
    // Built in memory, one line for each cell, in the order of the list.
    std::string contenido;
    for (std::size_t i = 0; i < celdas.size(); ++i) {
        std::string celda = celdas[i].muestra;
        // The cells of these cases hold no quotes themselves, so wrapping them is enough and
        // nothing has to be doubled.
        if (celda.find(separador) != std::string::npos) celda = "\"" + celda + "\"";
        // Ids start at 10 to keep clear of the fixture's article 1, and the index in the name
        // keeps names from repeating, which the import would refuse. Cell "2,5" at index 3 of a
        // comma sheet gives 13,C,A3,"2,5",Ud,"2,5",d.
        for (const std::string& campo : {std::to_string(10 + i), std::string("C"), "A" + std::to_string(i), celda,
                                         std::string("Ud"), celda, std::string("d")})
            contenido += campo + separador;
        // The loop leaves a separator after the last field too. Turning it into the line break
        // keeps the record at seven fields; otherwise it would have an empty eighth.
        contenido.back() = '\n';
    }
    return contenido;
}

// The same text goes to the quantity and to the price, so the two columns must follow the same
// rules.
TEST_P(NumerosDeUnaHoja, StoresTheNumberAReaderOfTheSheetSees) {
    auto [resultado, salida] = importar(hoja(caso().separador, caso().celdas));
    // If the sheet is refused there are no rows to look at, so the test stops here instead of
    // failing once for each cell.
    ASSERT_EQ(resultado, "Datos importados correctamente") << salida;
    for (std::size_t i = 0; i < caso().celdas.size(); ++i) {
        const Value& guardado = caso().celdas[i].guardado;
        const std::string tipo = std::holds_alternative<double>(guardado) ? "real" : "text";
        const std::string id = std::to_string(10 + i);
        // Asks for one row at a time, so a failure names the cell that went wrong.
        EXPECT_EQ(consulta("SELECT Stock, PVP FROM Articulos WHERE id = ?", {static_cast<std::int64_t>(10 + i)}),
                  (Rows{{guardado, guardado}}))
            << "«" << caso().celdas[i].muestra << "»";
        // The type is asked of the database itself, so a number kept as text, or as an integer, is
        // told from a real.
        EXPECT_EQ(
            test_support::OtraConexion().texto("SELECT typeof(Stock), typeof(PVP) FROM Articulos WHERE id = " + id),
            tipo + " " + tipo)
            << "«" << caso().celdas[i].muestra << "»";
    }
}

// The no-break space in UTF-8; the cases use it between thousands and before the euro sign.
const std::string NBSP = "\xC2\xA0";
// The narrow no-break space in UTF-8, another mark between thousands.
const std::string NNBSP = "\xE2\x80\xAF";

// In es_ES "1.234" is 1234 because cells such as "2,5" show that the comma is decimal; in es_MX
// "1,500" is 1500 because of "1.5". With no such cell, es_ES_semicolons goes by its separator and
// takes the dot for thousands, while en_US_semicolons has a "1.5" that overrules it, so there
// "1.234" stays 1.234. Brackets make a number negative. A number too small for a double becomes 0,
// whereas one too large is refused in the rejection cases. Dates, "1/2", "12 Ud" and a lone euro
// sign stay text.
INSTANTIATE_TEST_SUITE_P(
    Locales, NumerosDeUnaHoja,
    testing::Combine(
        test_support::AMBOS_MOTORES,
        testing::Values(
            // A dot between thousands whenever the cell's format is #.##0.
            CasoHoja{"es_ES",
                     ',',
                     {{"1.234", 1234.0},
                      {"1.500", 1500.0},
                      {"12.000", 12000.0},
                      {"2,5", 2.5},
                      {"2.000.000", 2e6},
                      {"1.234,50", 1234.5},
                      {"-3,5", -3.5},
                      {"+3,5", 3.5},
                      {"(3,00 €)", -3.0},
                      {"2,50 €", 2.5},
                      {"2,50€", 2.5},
                      {"€ 2,50", 2.5},
                      {"2,50" + NBSP + "€", 2.5},
                      {"1,5E+16", 1.5e16},
                      {"1 234,50", 1234.5},
                      {"1" + NBSP + "234,50", 1234.5},
                      {"1" + NNBSP + "234,50", 1234.5},
                      {"0,500", 0.5},
                      {",5", 0.5},
                      {" 1,5 ", 1.5},
                      {"25", 25.0},
                      {"0," + std::string(400, '0') + "1", 0.0},
                      {"abc", std::string("abc")},
                      {"12 Ud", std::string("12 Ud")},
                      {"14-12-24", std::string("14-12-24")},
                      {"1/2", std::string("1/2")},
                      {"€", std::string("€")},
                      {"", std::string()}}},
            // Excel's Spanish CSV: semicolons, which only a decimal comma needs.
            CasoHoja{
                "es_ES_semicolons", ';', {{"1.234", 1234.0}, {"12.000", 12000.0}, {"1.500 €", 1500.0}, {"7", 7.0}}},
            CasoHoja{"es_MX",
                     ',',
                     {{"1,500", 1500.0},
                      {"1.5", 1.5},
                      {"$1,234.50", 1234.5},
                      {"2,000,000", 2e6},
                      {"-$3.00", -3.0},
                      {"$-3.00", -3.0},
                      {"1.5E+16", 1.5e16},
                      {"0.95", 0.95}}},
            CasoHoja{"en_US",
                     ',',
                     {{"1,234.50", 1234.5},
                      {"(3.00)", -3.0},
                      {"1,234", 1234.0},
                      {"0.5", 0.5},
                      {".5", 0.5},
                      {"1e3", 1000.0},
                      {"$1,234.50", 1234.5},
                      {std::string(400, '0') + "1.5", 1.5}}},
            // A decimal point shown wins over the semicolons' hint.
            CasoHoja{"en_US_semicolons", ';', {{"1.5", 1.5}, {"1.234", 1.234}, {"1,234", 1234.0}}},
            CasoHoja{"de_DE",
                     ';',
                     {{"1.234,50", 1234.5}, {"2,5", 2.5}, {"1.234 €", 1234.0}, {"3,00 €", 3.0}, {"-1.000", -1000.0}}},
            CasoHoja{"de_DE_commas", ',', {{"1.234,50", 1234.5}, {"2,5", 2.5}, {"1.000", 1000.0}}},
            // What EXPORTAR writes.
            CasoHoja{"export",
                     ',',
                     {{"5.0", 5.0},
                      {"0.30000000000000004", 0.30000000000000004},
                      {"1e-05", 1e-05},
                      {"1e+16", 1e16},
                      {"-2.5", -2.5},
                      {"abc", std::string("abc")}}})),
    test_support::nombre_motor_y_nombre<CasoHoja>);

// A sheet whose numbers cannot be told: nothing is stored, and the reason says how to save it.
INSTANTIATE_TEST_SUITE_P(
    Numeros, ImportacionRechazada,
    testing::Combine(
        test_support::AMBOS_MOTORES,
        testing::Values(
            CasoRechazo{
                "es_ES_without_decimals", "2,C,A,1.234,Ud,12.000,d\n",
                "línea 1: la cantidad «1.234» puede ser 1234 (con punto de miles) o 1,234 (con punto decimal), y "
                "ningún otro número del archivo aclara cuál; guarde la hoja con las cantidades y los precios sin "
                "separador de miles"},
            CasoRechazo{
                "es_MX_without_decimals", "2,C,A,5,Ud,\"1,500\",d\n",
                "línea 1: el precio «1,500» puede ser 1500 (con coma de miles) o 1,5 (con coma decimal), y "
                "ningún otro número del archivo aclara cuál; guarde la hoja con las cantidades y los precios sin "
                "separador de miles"},
            CasoRechazo{
                "id_without_decimals", "1.234,C,A,5,Ud,5,d\n",
                "línea 1: el id «1.234» puede ser 1234 (con punto de miles) o 1,234 (con punto decimal), y "
                "ningún otro número del archivo aclara cuál; guarde la hoja con las cantidades y los precios sin "
                "separador de miles"},
            CasoRechazo{
                "both_marks", "2,C,A,\"2,5\",Ud,1,d\n\n3,C,B,1,Ud,2.5,d\n",
                "línea 3: el precio «2.5» se escribe con punto decimal (1,234.5), pero la cantidad «2,5» de la "
                "línea 1, con coma decimal (1.234,5); guarde la hoja con las cantidades y los precios en un mismo "
                "formato de número"},
            CasoRechazo{
                "thousands_of_both", "2;C;A;2.000.000;Ud;1;d\n3;C;B;1;Ud;1,000,000;d\n",
                "línea 2: el precio «1,000,000» se escribe con punto decimal (1,234.5), pero la cantidad "
                "«2.000.000» de la línea 1, con coma decimal (1.234,5); guarde la hoja con las cantidades y los "
                "precios en un mismo formato de número"},
            CasoRechazo{"percent", "2,C,A,\"12,50%\",Ud,1,d\n",
                        "línea 1: la cantidad «12,50%» es un porcentaje, y no se sabe si quería decir ese número o su "
                        "centésima parte, que es lo que guarda la hoja; dé a esa columna formato de número, sin %, y "
                        "vuelva a guardar la hoja"},
            CasoRechazo{
                "uneven_thousands", "2,C,A,\"1.23,5\",Ud,1,d\n",
                "línea 1: la cantidad «1.23,5» parece un número, pero sus separadores de miles o decimales no "
                "están bien puestos; corríjalo, o guarde la hoja con las cantidades y los precios sin separador "
                "de miles"},
            CasoRechazo{
                "commas_between_single_digits", "2,C,A,1,Ud,\"1,2,3\",d\n",
                "línea 1: el precio «1,2,3» parece un número, pero sus separadores de miles o decimales no están "
                "bien puestos; corríjalo, o guarde la hoja con las cantidades y los precios sin separador de "
                "miles"},
            CasoRechazo{
                "blank_and_dot_between_thousands", "2;C;A;1 234.567,5;Ud;1;d\n",
                "línea 1: la cantidad «1 234.567,5» parece un número, pero sus separadores de miles o decimales "
                "no están bien puestos; corríjalo, o guarde la hoja con las cantidades y los precios sin "
                "separador de miles"})),
    test_support::nombre_motor_y_nombre<CasoRechazo>);

// An import file that cannot be read leaves everything as it was: no
// database is even created.
struct CasoSinArchivo {
    const char* nombre;
    // Puts something other than a readable file in the import file's place, or nothing at all. It
    // runs inside the test's temporary folder.
    std::function<void()> preparar;
    std::string motivo;
};

class ImportacionSinArchivo : public testing::TestWithParam<CasoSinArchivo> {
protected:
    // An empty folder for each case, so a database found there at the end could only come from the
    // import.
    test_support::TempWorkDir dir_;
};

TEST_P(ImportacionSinArchivo, IsRefusedAtOnceWithoutCreatingTheDatabase) {
    // Must come before the capture and the import, since it sets up what the import will find.
    GetParam().preparar();
    testing::internal::CaptureStdout();
    const std::string resultado = texto(store::importacion_csv());
    const std::string esperado = "Error 13: " + GetParam().motivo + FIN_ERROR;
    EXPECT_EQ(resultado, esperado);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), esperado + "\n");
    // The file has to be looked at before the database is opened, as opening it first would leave
    // a new one behind.
    EXPECT_FALSE(fs::exists(store::ARCHIVO_BD));
}

// The missing case prepares nothing, as the folder starts empty. The other two put something under
// the right name that cannot be read as a file, each with its own message.
INSTANTIATE_TEST_SUITE_P(
    Casos, ImportacionSinArchivo,
    testing::Values(CasoSinArchivo{"missing", [] {}, "no se puede leer dbstock_import.csv: no existe"},
                    // Opened as a file, a FIFO would hold the program until something wrote to it.
                    CasoSinArchivo{"fifo", [] { ASSERT_EQ(::mkfifo(store::ARCHIVO_IMPORTACION, 0644), 0); },
                                   "dbstock_import.csv no es un archivo normal"},
                    CasoSinArchivo{"folder", [] { fs::create_directory(store::ARCHIVO_IMPORTACION); },
                                   "no se puede leer dbstock_import.csv: es una carpeta"}),
    [](const testing::TestParamInfo<CasoSinArchivo>& info) { return info.param.nombre; });

// The files that a spreadsheet saved in eight ways, as their README tells.
class HojaDeCalculo : public test_support::CasosEnCadaMotor<const char*> {};

// No article or family is stored beforehand, unlike in the import tests above, so the families are
// numbered from 1 in the order they first appear. All the files must give the same six rows,
// whatever their separator, encoding or decimal mark.
TEST_P(HojaDeCalculo, ImportsTheSixArticles) {
    // The data folder is a macro that the build has to define. copy_file throws if the file is not
    // there, so a missing sample fails the test.
    fs::copy_file(fs::path(TARVELLO_DATA_DIR) / "spreadsheet-csv" / caso(), store::ARCHIVO_IMPORTACION);
    // The start of the file's name tells whether it has a row of titles, and so which of the two
    // messages is due; a new sample with titles must be named that way.
    EXPECT_EQ(texto(store::importacion_csv()), std::string(caso()).starts_with("title-row")
                                                   ? "Datos importados correctamente (se ha omitido la fila de títulos)"
                                                   : "Datos importados correctamente");
    // The fifth article has an empty price, which is stored as an empty text and not as 0.
    EXPECT_EQ(consulta("SELECT * FROM Articulos"),
              (Rows{fila(1, "Frutería", "Limón", 25.0, "Kg", 1.25, "03-02-25"),
                    fila(2, "Frutería", "Piña", 10.0, "Ud", 2.5, "03-02-25"),
                    fila(3, "Droguería", "Lejía 1,5 L", 12.0, "Ud", 0.95, "04-02-25"),
                    fila(4, "Droguería", "Suavizante \"Flor\" 2 L", 6.0, "Ud", 2.5, "04-02-25"),
                    fila(5, "Alimentación", "Azúcar moreno", 8.0, "Kg", std::string(), "05-02-25"),
                    fila(6, "Panadería", "Ñoquis de patata", 15.0, "Ud", 1.25, "05-02-25")}));
    EXPECT_EQ(consulta("SELECT * FROM Familia"), (Rows{{std::int64_t{1}, std::string("Frutería")},
                                                       {std::int64_t{2}, std::string("Droguería")},
                                                       {std::int64_t{3}, std::string("Alimentación")},
                                                       {std::int64_t{4}, std::string("Panadería")}}));
}

// The parameter is the bare name of the file, so a lambda has to make the test's name from it.
INSTANTIATE_TEST_SUITE_P(Guardados, HojaDeCalculo,
                         testing::Combine(test_support::AMBOS_MOTORES,
                                          testing::Values("default-en.csv", "default-es.csv", "utf8-comma.csv",
                                                          "utf8-comma-es.csv", "semicolon-1252-en.csv",
                                                          "semicolon-1252-es.csv", "euro-utf8-es.csv",
                                                          "title-row-utf8.csv")),
                         [](const testing::TestParamInfo<std::tuple<test_support::Motor, const char*>>& info) {
                             // The engine's name comes from the helper that the other suites use,
                             // called here with an info made up of the engine and index 0.
                             std::string nombre =
                                 std::string(test_support::nombre_motor({std::get<0>(info.param), 0})) + "_" +
                                 std::get<1>(info.param);
                             // Cuts the extension, as GoogleTest takes no dot in a test's name.
                             // Each name listed above has one, so find does not come back
                             // empty-handed.
                             nombre.resize(nombre.find('.'));
                             // Hyphens are not allowed either: "default-en.csv" ends up as
                             // default_en after the engine's name.
                             for (char& c : nombre)
                                 if (c == '-') c = '_';
                             return nombre;
                         });

// Follows one record through the types of its columns: " 5 " becomes the real 5.0, a price that is
// no number stays text, and with seven fields the withdrawal date is null.
TEST_P(Importacion, StoresTheFieldsByColumnAffinity) {
    auto [resultado, salida] = importar("7,007,\"Tornillo, \"\"M6\"\"\r\nñ\", 5 ,Ud,abc,14-12-24\r\n");
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(salida, "");
    // typeof shows how each column was really stored, which the values alone would not always
    // tell.
    EXPECT_EQ(test_support::OtraConexion().texto("SELECT typeof(id), typeof(id_familia), typeof(Nombre), "
                                                 "typeof(Stock), typeof(Unidades), typeof(PVP), typeof(Alta), "
                                                 "typeof(Baja) FROM Articulos WHERE id = 7"),
              "integer integer text real text text text null");
    EXPECT_EQ(consulta("SELECT * FROM Articulos WHERE id = 7"),
              (Rows{{std::int64_t{7}, std::int64_t{7}, std::string("Tornillo, \"M6\"\r\nñ"), 5.0, std::string("Ud"),
                     std::string("abc"), std::string("14-12-24"), Nulo{}}}));
    // The family keeps its text; only the article's id_familia became a number.
    EXPECT_EQ(test_support::OtraConexion().texto("SELECT typeof(Nombre), Nombre FROM Familia WHERE id = 2"),
              "text 007");

    // An article added by hand after the import, to see which id it gets.
    ASSERT_EQ(store::insertar_datos_art({std::string("B"), std::string("Nuevo"), std::string("1"), std::string("Ud"),
                                         std::string("1"), std::string("15-12-24"), std::string("")}),
              "Datos guardados correctamente");
    // The import stored id 7, so the automatic numbering has to go on at 8; if it had stayed
    // behind, new articles could run into imported ids.
    EXPECT_EQ(consulta("SELECT id FROM Articulos WHERE Nombre = 'Nuevo'"), (Rows{{std::int64_t{8}}}));
}

TEST_P(Importacion, SkipsMarkAndBlankLinesAndTakesTheLastLineWithoutBreak) {
    // A mark, a blank line after it, then blank lines ended by \r\n, \n and \r between the two
    // records. The last record has no line break, so it is complete only once the file ends.
    auto [resultado, salida] = importar("\xEF\xBB\xBF\r\n2,C,Dos,1,Ud,1,d\r\n\r\n\n\r3,C,Tres,1,Ud,1,d");
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(consulta("SELECT id, Nombre FROM Articulos ORDER BY id"),
              (Rows{{std::int64_t{1}, std::string("Existente")},
                    {std::int64_t{2}, std::string("Dos")},
                    {std::int64_t{3}, std::string("Tres")}}));
}

struct CasoFamilias {
    const char* nombre;
    // One article is made for each entry, so a name written twice is a family used by two
    // articles.
    std::vector<std::string> familias_archivo;
    // The whole table with its ids, including the B of the fixture, so that gaps in the numbering
    // show.
    Rows familias_guardadas;
};

class FamiliasImportadas : public ImportacionCon<CasoFamilias> {};

// New families in order of first appearance, each once, with no gap in their ids.
TEST_P(FamiliasImportadas, AddsEachNewFamilyOnce) {
    std::string contenido;
    // Starts well above the fixture's article 1, so that no case fails for a repeated id.
    std::int64_t id = 10;
    for (const std::string& familia : caso().familias_archivo) {
        // The id is in the name too, because the import refuses two articles with the same name.
        contenido += std::to_string(id) + "," + familia + ",Art" + std::to_string(id) + ",1,Ud,1,d\r\n";
        ++id;
    }
    auto [resultado, salida] = importar(contenido);
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(salida, "");
    EXPECT_EQ(consulta("SELECT * FROM Familia ORDER BY id"), caso().familias_guardadas);
    // One more than the file has, for the article that the fixture stored.
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"),
              (Rows{{static_cast<std::int64_t>(caso().familias_archivo.size()) + 1}}));
}

// A family already stored uses up no number: from C, B, D, B only C and D are new and get 2 and 3.
// Names are compared exactly, so "b" and " B" are families apart from "B".
INSTANTIATE_TEST_SUITE_P(Casos, FamiliasImportadas,
                         testing::Combine(test_support::AMBOS_MOTORES,
                                          testing::Values(CasoFamilias{"repeated",
                                                                       {"D", "D", "C"},
                                                                       {{std::int64_t{1}, std::string("B")},
                                                                        {std::int64_t{2}, std::string("D")},
                                                                        {std::int64_t{3}, std::string("C")}}},
                                                          CasoFamilias{"already_stored",
                                                                       {"C", "B", "D", "B"},
                                                                       {{std::int64_t{1}, std::string("B")},
                                                                        {std::int64_t{2}, std::string("C")},
                                                                        {std::int64_t{3}, std::string("D")}}},
                                                          CasoFamilias{"exact_text",
                                                                       {"b", " B", "B"},
                                                                       {{std::int64_t{1}, std::string("B")},
                                                                        {std::int64_t{2}, std::string("b")},
                                                                        {std::int64_t{3}, std::string(" B")}}})),
                         test_support::nombre_motor_y_nombre<CasoFamilias>);

// A long import leaves the name index as crear_indices makes it, with every
// name in it, or no index on a file of an earlier version that has none.
struct CasoIndiceNombres {
    const char* nombre;
    // Whether the name index is made before the import; without it the import must not add one of
    // its own.
    bool con_indice;
    int guardados;  // articles stored before, besides the one of the fixture
    std::string contenido;
    // One case is refused far into the file, to check that the index survives an import that is
    // undone as well as one that succeeds.
    const char* resultado;
};

class IndiceTrasImportar : public ImportacionCon<CasoIndiceNombres> {};

TEST_P(IndiceTrasImportar, IsTheProgramsOwnWithEveryName) {
    // Written with this-> because the local variable takes the name of the method it calls.
    const CasoIndiceNombres& caso = this->caso();
    if (caso.con_indice) {
        ASSERT_TRUE(store::crear_indices());
    }
    // The recursive query makes the rows inside the database, much faster than one statement for
    // each. Their ids start at 1000001, far above those of the import files here, which stay at
    // 15000 or below.
    ejecutar(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO Articulos (id, Nombre) SELECT 1000000 + i, 'Guardado ' || i FROM n",
        {std::int64_t{caso.guardados}});
    // Taken before the import, with the SQL of each index, so an index put back under the same
    // name but defined differently is noticed.
    const std::string indices =
        test_support::consulta_texto("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name");
    auto [resultado, salida] = importar(caso.contenido);
    EXPECT_EQ(resultado, caso.resultado);
    EXPECT_EQ(test_support::consulta_texto("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              indices);
    // SQLite's own check compares each index with its table, so an entry missing from the index or
    // left over in it is reported here.
    EXPECT_EQ(test_support::consulta_texto("PRAGMA integrity_check"), "ok");
    // Each pattern finds the same names through the index as by reading every row.
    for (const char* patron : {"art 1%", "ART 42%", "guardado 7%", "Existente"}) {
        // NOT INDEXED makes SQLite read the table itself, which gives the right answer even if the
        // index is damaged. LIKE ignores case for ASCII letters, so "art 1%" matches "Art 1", "Art
        // 10" and so on.
        const std::string leidos = test_support::consulta_texto(
            "SELECT id FROM Articulos NOT INDEXED WHERE Nombre LIKE ? ORDER BY id", {std::string(patron)});
        EXPECT_EQ(test_support::consulta_texto("SELECT id FROM Articulos WHERE Nombre LIKE ? ORDER BY id",
                                               {std::string(patron)}),
                  leidos)
            << patron;
    }
}

// The program's indexes are SQLite's: a server's are its own.
INSTANTIATE_TEST_SUITE_P(
    Casos, IndiceTrasImportar,
    testing::Combine(testing::Values(test_support::Motor::Archivo),
                     testing::Values(CasoIndiceNombres{"into_an_empty_table", true, 0, registros(2, 15000),
                                                       "Datos importados correctamente"},
                                     CasoIndiceNombres{"into_a_larger_table", true, 30000, registros(2, 15000),
                                                       "Datos importados correctamente"},
                                     CasoIndiceNombres{"refused_far_into_the_file", true, 0,
                                                       registros(2, 14000) + "1,C,Otro,5,Ud,2.5,d\r\n",
                                                       "Error 13: línea 14000: el id 1 ya existe; para volver a "
                                                       "importar un archivo exportado, borre antes los "
                                                       "artículos Se ha producido un error al volcar la importacion"},
                                     CasoIndiceNombres{"on_a_file_without_it", false, 0, registros(2, 15000),
                                                       "Datos importados correctamente"})),
    test_support::nombre_motor_y_nombre<CasoIndiceNombres>);

// The bytes this process has read so far, from any file.
std::uint64_t bytes_leidos() {
    // Linux gives its counters here as pairs of a name with a colon and a number, which is why one
    // loop can read them with >>.
    std::ifstream io("/proc/self/io");
    std::string clave;
    std::uint64_t n = 0;
    while (io >> clave >> n)
        if (clave == "rchar:") return n;
    // Reached only if the counter was not found. It marks the test as failed, because a plain 0
    // for both readings would let the comparison pass without measuring anything.
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// A fault a few bytes into a file of 2 GB is told without reading the rest:
// the import reads as far as the record that shows it, a long one up to the
// longest it accepts.
TEST_P(Importacion, RefusesAsSoonAsTheBytesShowIt) {
    // Taken once: no round may change anything, so the same state serves for all of them.
    const Rows antes = estado();
    // The first three starts hold a complete faulty line. The last is a quote left open over 2 MB,
    // past the 1 MB that a record may take, so the import has to give up on its length.
    for (const auto& [inicio, motivo] :
         {std::pair{std::string("2,C,A,5,Ud\n"), std::string("línea 1: las columnas no están separadas")},
          std::pair{BUENA + "3,C,B,5,Ud\n", std::string("línea 2: la fila tiene 5 columnas")},
          std::pair{BUENA + "x,C,B,5,Ud,2.5,d\n", std::string("línea 2: el id «x» no es un número entero")},
          std::pair{BUENA + "3,C,\"" + std::string(std::size_t{2} << 20, 'x'), "línea 2: " + LARGA}}) {
        write_file(store::ARCHIVO_IMPORTACION, inicio);
        // Extends the file to 2 GB with zero bytes, without writing them one by one.
        fs::resize_file(store::ARCHIVO_IMPORTACION, std::uintmax_t{2} << 30);
        const std::uint64_t leidos = bytes_leidos();
        // The file has to stay as it was extended; importar would write it anew.
        auto [resultado, salida] = importar_sin_escribir();
        // 4 MB leaves room for the longest record accepted and for the other reads of the import,
        // and is still some 500 times less than the file.
        EXPECT_LT(bytes_leidos() - leidos, std::uint64_t{4} << 20) << motivo;
        // Only the beginning is compared, since the cases give just the part of the reason that
        // identifies it.
        EXPECT_TRUE(resultado.starts_with("Error 13: " + motivo)) << resultado;
        EXPECT_EQ(estado(), antes);
    }
    fs::remove(store::ARCHIVO_IMPORTACION);
}

// More names than the import remembers having handled: each family is added
// once all the same, in the order it first comes.
TEST_P(Importacion, AddsEachFamilyOnceBeyondTheNamesItRemembers) {
    std::string contenido;
    std::int64_t id = 10;
    // The same hundred names twice over. Each has more than 1000 characters, so one round is over
    // 100 kB of names, and the second meets them again long after they were added.
    for (int vuelta = 0; vuelta < 2; ++vuelta)
        for (int f = 0; f < 100; ++f, ++id)
            contenido += std::to_string(id) + "," + std::to_string(f) + std::string(1000, 'f') + ",A" +
                         std::to_string(id) + ",1,Ud,1,d\n";
    auto [resultado, salida] = importar(contenido);
    ASSERT_EQ(resultado, "Datos importados correctamente") << salida;
    // B has id 1 from the fixture, so name number f must be family f + 2, from 2 up to 101. A
    // family added again in the second round would make the list longer.
    Rows esperadas = {{std::int64_t{1}, std::string("B")}};
    for (int f = 0; f < 100; ++f)
        esperadas.push_back({std::int64_t{f + 2}, std::to_string(f) + std::string(1000, 'f')});
    EXPECT_EQ(consulta("SELECT * FROM Familia ORDER BY id"), esperadas);
}

TEST_P(Importacion, TellsTheProgressEveryThousandRecords) {
    std::string contenido;
    // Ids 2 to 2501, that is 2500 records, so the last notice comes well before the end of the
    // file.
    for (int id = 2; id < 2502; ++id) contenido += std::to_string(id) + ",C,Art" + std::to_string(id) + ",1,Ud,1,d\n";
    std::vector<std::size_t> avisos;
    auto [resultado, salida] = importar(contenido, [&](std::size_t n) { avisos.push_back(n); });
    EXPECT_EQ(resultado, "Datos importados correctamente");
    // Told at 1000 and 2000; the 500 that remain give no notice, not even when the import ends.
    EXPECT_EQ(avisos, (std::vector<std::size_t>{1000, 2000}));
}

// ---- Exports ---------------------------------------------------------------

template <class Base>
class ConExportacion : public Base {
protected:
    // Only empty tables, unlike the import fixture, so each export test decides all of what is
    // written.
    ConExportacion() { EXPECT_TRUE(store::crear_tablas()); }

    // Goes straight to the table, not through the store's own function, so a test can put in what
    // a form would not: a chosen id, a number as family or a word as quantity.
    static void articulo(const Row& fila) { ejecutar("INSERT INTO Articulos VALUES (?, ?, ?, ?, ?, ?, ?, ?)", fila); }
};
using Exportacion = ConExportacion<test_support::EnCadaMotor>;
INSTANTIATE_TEST_SUITE_P(Motores, Exportacion, test_support::AMBOS_MOTORES, test_support::nombre_motor);

TEST_P(Exportacion, ArticlesByteForByte) {
    // The articles go in as 1, 3 and 2 and are expected in the file by id, so the order of
    // insertion must not matter.
    articulo({std::int64_t{1}, std::string("B"), std::string("Tornillo, M6"), 5.0, std::string("Ud"), 2.5,
              std::string("14-12-24"), Nulo{}});
    articulo({std::int64_t{3}, std::int64_t{7}, std::string("Cable \"rojo\"\r\n2 m"), std::string("abc"),
              std::string("m"), 0.30000000000000004, std::string(""), std::string("15-12-24")});
    articulo({std::int64_t{2}, std::string("Ñandú"), std::string(" espacios "), 0.0, std::string("Kg"), 1e-05,
              std::string("14-12-24"), std::string("")});
    // The first article has a null withdrawal date and the second an empty one; both lines end in
    // an empty eighth field.
    EXPECT_TRUE(store::exportacion_csv());
    EXPECT_EQ(read_file(store::ARCHIVO_EXPORTACION),
              "1,B,\"Tornillo, M6\",5.0,Ud,2.5,14-12-24,\r\n"
              "2,Ñandú, espacios ,0.0,Kg,1e-05,14-12-24,\r\n"
              "3,7,\"Cable \"\"rojo\"\"\r\n2 m\",abc,m,0.30000000000000004,,15-12-24\r\n");
}

TEST_P(Exportacion, MovementsOfOneArticleByteForByte) {
    // The texts "3", "1.5" and "2" are written later as 3.0, 1.5 and 2.0, since the columns turn
    // them into reals, while "abc" stays as it is.
    for (const Row& movimiento :
         {Row{std::int64_t{1}, 5.0, std::string("3"), std::int64_t{0}, std::string("1.5"), std::string("01-03-24")},
          Row{std::int64_t{2}, 1.0, std::int64_t{1}, std::int64_t{0}, std::int64_t{0}, std::string("02-03-24")},
          Row{std::int64_t{1}, 8.0, std::int64_t{0}, std::string("2"), std::string("abc"), std::string("01-05-24")}}) {
        movimiento_guardado(movimiento);
    }
    // Movement 2 belongs to article 2 and is left out, but the others keep their ids, so the lines
    // begin with 1 and 3.
    EXPECT_TRUE(store::exportar_movimientos(std::int64_t{1}));
    EXPECT_EQ(read_file(store::ARCHIVO_MOVIMIENTOS),
              "1,1,5.0,3.0,0.0,1.5,01-03-24\r\n"
              "3,1,8.0,0.0,2.0,abc,01-05-24\r\n");
}

TEST_P(Exportacion, TellsTheProgressEveryThousandRecords) {
    {
        // The braces close the connection before the export opens its own.
        store::Database db;
        // One transaction for the 2500 rows; a commit for each row would make the test much
        // slower.
        store::Database::Transaction t(db);
        store::Statement st(db, "INSERT INTO Articulos (id, Nombre) VALUES (?, ?)");
        for (std::int64_t id = 1; id <= 2500; ++id) {
            // A statement that has been run has to be reset before it can take new values.
            st.reset();
            st.bind_all({id, "Art" + std::to_string(id)});
            st.step();
        }
        t.commit();
    }
    std::vector<std::size_t> avisos;
    EXPECT_TRUE(store::exportacion_csv([&](std::size_t n) { avisos.push_back(n); }));
    EXPECT_EQ(avisos, (std::vector<std::size_t>{1000, 2000}));
}

// The temporary files an export has left beside `archivo` in the working directory.
std::vector<std::string> restos(const std::string& archivo) {
    // Takes names that begin with the file's name and a dot, which leaves out the file itself. The
    // order is whatever the folder gives, so a caller that compares several names sorts them
    // first.
    std::vector<std::string> nombres;
    for (const fs::directory_entry& e : fs::directory_iterator("."))
        if (e.path().filename().string().starts_with(archivo + ".")) nombres.push_back(e.path().filename().string());
    return nombres;
}

struct CasoExportacion {
    const char* nombre;
    const char* archivo;
    // Hides the difference between the two exports, one of which needs an article, so that each
    // test below can run both.
    std::function<store::Resultado<void>()> exportar;
    // Breaks the database on the file or on the server so that the export
    // cannot read it; the diagnostic expected.
    std::function<std::string(bool en_servidor)> estropear;
};

class CadaExportacion : public ConExportacion<test_support::CasosEnCadaMotor<CasoExportacion>> {
protected:
    // Runs after each test of this fixture, so none may end with a temporary file beside the
    // target. A test that plants such files itself has to remove them before it ends.
    void TearDown() override { EXPECT_EQ(restos(caso().archivo), std::vector<std::string>{}); }
};

// With no rows there is no line of titles either: the file is made, and it is empty.
TEST_P(CadaExportacion, NothingToWriteGivesAnEmptyFile) {
    EXPECT_TRUE(caso().exportar());
    ASSERT_TRUE(fs::exists(caso().archivo));
    EXPECT_EQ(fs::file_size(caso().archivo), 0u);
}

TEST_P(CadaExportacion, ReplacesTheWholePreviousFile) {
    // An article and a movement of it, so that both exports have something to write.
    articulo(
        {std::int64_t{1}, std::string("B"), std::string("A"), 5.0, std::string("Ud"), 1.0, std::string("d"), Nulo{}});
    movimiento_guardado({std::int64_t{1}, 5.0, std::int64_t{1}, std::int64_t{0}, std::int64_t{2}, std::string("d")});
    // Much longer than the new content and made of a letter that the rows do not hold, so any part
    // of the old file left behind would show.
    write_file(caso().archivo, std::string(1000, 'x'));
    EXPECT_TRUE(caso().exportar());
    // The second run has to replace a file that an export itself made, not only one made by the
    // test.
    EXPECT_TRUE(caso().exportar());
    const std::string escrito = read_file(caso().archivo);
    EXPECT_EQ(escrito.find('x'), std::string::npos);
    // The last record must be complete, line break included.
    EXPECT_EQ(escrito.substr(escrito.size() - 2), "\r\n");
}

TEST_P(CadaExportacion, DatabaseFailureKeepsThePreviousFile) {
    write_file(caso().archivo, "viejo\r\n");
    // The database is broken after the old file is in place. The text returned is the diagnostic
    // for this engine, which the export prints and does not put in its result.
    const std::string diagnostico = caso().estropear(en_servidor());
    testing::internal::CaptureStdout();
    const store::Resultado<void> exportado = caso().exportar();
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exportado);
    EXPECT_NE(salida.find(diagnostico), std::string::npos) << salida;
    // The old bytes must be there even though the export had already begun: a failure may not
    // leave an empty or a partial file.
    EXPECT_EQ(read_file(caso().archivo), "viejo\r\n");
}

// A folder or a FIFO in the file's place is refused before anything is written, and stays.
TEST_P(CadaExportacion, TargetThatIsNoFileIsRefused) {
    fs::create_directory(caso().archivo);
    // A file inside shows that the folder was neither emptied nor replaced.
    write_file(fs::path(caso().archivo) / "dentro", "x");
    EXPECT_EQ(texto(caso().exportar()), "no se puede escribir " + std::string(caso().archivo) + ": es una carpeta");
    EXPECT_EQ(read_file(fs::path(caso().archivo) / "dentro"), "x");
    // Clears the way, since the FIFO below needs the same name.
    fs::remove_all(caso().archivo);

    ASSERT_EQ(::mkfifo(caso().archivo, 0644), 0);
    // Opening a FIFO to write waits until someone reads from it, so the export has to refuse it by
    // its kind; otherwise the test would hang here.
    EXPECT_EQ(texto(caso().exportar()), std::string(caso().archivo) + " no es un archivo normal");
    EXPECT_TRUE(fs::is_fifo(caso().archivo));
}

// The file a link names is replaced in its own folder; the link stays a link.
TEST_P(CadaExportacion, ReplacesTheFileALinkNames) {
    fs::create_directory("otra");
    write_file("otra/real.csv", "viejo\r\n");
    // The link is relative and points into another folder, so the new file has to be made there
    // and not beside the link.
    fs::create_symlink("otra/real.csv", caso().archivo);
    EXPECT_TRUE(caso().exportar());
    EXPECT_TRUE(fs::is_symlink(caso().archivo));
    EXPECT_EQ(fs::read_symlink(caso().archivo), "otra/real.csv");
    // The tables are empty, so an empty file shows that the old content was replaced.
    EXPECT_EQ(read_file("otra/real.csv"), "");
    // restos looks only at the working directory, so the other folder is counted here: the file
    // itself and no temporary one.
    EXPECT_EQ(std::distance(fs::directory_iterator("otra"), fs::directory_iterator()), 1);
}

TEST_P(CadaExportacion, KeepsThePermissionBits) {
    write_file(caso().archivo, "viejo\r\n");
    // Mode 0640, which differs from what a new file usually gets, so bits that were not carried
    // over to the new file would show.
    fs::permissions(caso().archivo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(caso().exportar());
    EXPECT_EQ(fs::status(caso().archivo).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(read_file(caso().archivo), "");

    // A new file gets what creating it directly would give.
    fs::remove(caso().archivo);
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    EXPECT_TRUE(caso().exportar());
    // With a mask of 022, for example, the file must get 0644. A stricter mode kept from a private
    // temporary file would fail here.
    EXPECT_EQ(static_cast<mode_t>(fs::status(caso().archivo).permissions()), 0666 & ~mascara);
}

// A link planted where the temporary file will be created is never followed,
// whatever its name, and the user's own file of the old temporary name is
// never touched.
TEST_P(CadaExportacion, NeverWritesThroughAPlantedLink) {
    const std::string archivo = caso().archivo;
    // Would be overwritten if the export opened the planted link.
    write_file("victima", "intacta");
    write_file(archivo + ".tmp", "mío");
    // Has the exact name that the export will try first.
    fs::create_symlink("victima", archivo + ".aaaaaaaaaaaa.tmp");
    {
        // Fixes the random part of the names for as long as it lives: the first is taken by the
        // link and the second is free, so the export has to go on to the second.
        test_support::AzarFijo azar({"aaaaaaaaaaaa", "bbbbbbbbbbbb"});
        EXPECT_TRUE(caso().exportar());
    }
    EXPECT_EQ(read_file("victima"), "intacta");
    EXPECT_EQ(read_file(archivo + ".tmp"), "mío");
    // The link is still there: the export must step round a name that is taken, not clear it away.
    EXPECT_TRUE(fs::is_symlink(archivo + ".aaaaaaaaaaaa.tmp"));
    EXPECT_EQ(read_file(archivo), "");

    // Every name taken: the export gives up without following any.
    write_file(archivo, "viejo\r\n");
    {
        // Only the name of the link is on offer now, so no attempt can succeed and the export has
        // to end with a failure instead of trying for ever.
        test_support::AzarFijo azar({"aaaaaaaaaaaa"});
        EXPECT_EQ(texto(caso().exportar()), "no se ha podido crear un archivo temporal junto a " + archivo);
    }
    EXPECT_EQ(read_file("victima"), "intacta");
    EXPECT_EQ(read_file(archivo), "viejo\r\n");
    // Both names begin like a leftover, so they have to go before TearDown looks for leftovers.
    fs::remove(archivo + ".tmp");
    fs::remove(archivo + ".aaaaaaaaaaaa.tmp");
}

// What an export killed halfway left is removed by the next one; a running
// export's file, another user's, or a name this export never gives, is not.
TEST_P(CadaExportacion, RemovesWhatKilledExportsLeft) {
    const std::string archivo = caso().archivo;
    // Each of the four names has twelve characters before .tmp, and each stands for one rule: free
    // to remove, locked by a running export, owned by someone else, and with capital letters,
    // which the export does not use.
    write_file(archivo + ".matadoantes1.tmp", "a medias");
    write_file(archivo + ".enmarcha0001.tmp", "escribiendo");
    write_file(archivo + ".deotrousuari.tmp", "suyo");
    write_file(archivo + ".NoEsNuestro1.tmp", "otro");
    // Giving a file to another user takes root's rights; without them the test stops here.
    ASSERT_EQ(::chown((archivo + ".deotrousuari.tmp").c_str(), 65534, 65534), 0);
    // The lock belongs to this opening of the file, so the export, though it runs in the same
    // process, finds it taken when it opens the file for itself.
    const int en_marcha = ::open((archivo + ".enmarcha0001.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(en_marcha, LOCK_EX), 0);

    EXPECT_TRUE(caso().exportar());
    ::close(en_marcha);
    std::vector<std::string> quedan = restos(archivo);
    // The folder gives no fixed order. Sorting goes by bytes, so the name with capitals comes
    // first in the expected list.
    std::sort(quedan.begin(), quedan.end());
    EXPECT_EQ(quedan, (std::vector<std::string>{archivo + ".NoEsNuestro1.tmp", archivo + ".deotrousuari.tmp",
                                                archivo + ".enmarcha0001.tmp"}));
    // What was rightly spared has to be removed by the test, or TearDown would report it.
    for (const std::string& nombre : quedan) fs::remove(nombre);
}

// A small tmpfs filled up: the reason in Spanish, the previous file kept.
TEST_P(CadaExportacion, DiskFullKeepsThePreviousFile) {
    fs::create_directory("lleno");
    // Mounting needs privileges that not every environment gives, so without them the test is
    // skipped and does not fail.
    if (::mount("tmpfs", "lleno", "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no se ha podido montar un tmpfs: " << std::strerror(errno);
    // Undoes the mount however the test ends, also when an ASSERT returns early.
    struct Desmontar {
        // Noted when the object is made, which has to be before the working directory changes
        // below.
        fs::path vuelta = fs::current_path();
        ~Desmontar() {
            // Leaves the mounted folder first, so that the name "lleno" is found again from
            // outside; the detaching unmount then works even if something in it is still open.
            fs::current_path(vuelta);
            ::umount2("lleno", MNT_DETACH);
        }
    } desmontar;
    fs::current_path("lleno");
    // Done again because the working directory has changed, and a database named by a relative
    // path would be a new one here.
    ASSERT_TRUE(store::crear_tablas());
    {
        // Some 80 kB of each export.
        store::Database db;
        store::Database::Transaction t(db);
        store::Statement art(db, "INSERT INTO Articulos (id, Nombre) VALUES (?, ?)");
        // All the movements are of article 1, the one whose movements this suite exports.
        store::Statement mov(db, "INSERT INTO EntSal VALUES (null, 1, 5.0, 1, 0, 2, '01-03-24')");
        // 2000 rows in each table, so that either export is too large for what is left on the
        // disk.
        for (std::int64_t id = 1; id <= 2000; ++id) {
            art.reset();
            art.bind_all({id, "Artículo de prueba " + std::to_string(id)});
            art.step();
            mov.reset();
            mov.step();
        }
        t.commit();
    }
    // Written before the disk is filled, while there is still room for it.
    write_file(caso().archivo, "viejo\r\n");
    const int relleno = ::open("relleno", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string kilo(1024, 'r');
    // Writes until the system takes no more; the error at the end is what the loop waits for.
    while (::write(relleno, kilo.data(), kilo.size()) > 0) {
    }
    ::close(relleno);

    EXPECT_EQ(texto(caso().exportar()),
              "no se puede escribir " + std::string(caso().archivo) + ": el disco está lleno");
    EXPECT_EQ(read_file(caso().archivo), "viejo\r\n");
    // Checked here because the working directory is still the small disk; TearDown runs after the
    // return and looks at the outer folder.
    EXPECT_EQ(restos(caso().archivo), std::vector<std::string>{});
}

// Both engines lose the table in the same way, so the parameter has no name. Used for the export
// of articles.
std::string borrar_tabla_articulos(bool) {
    ejecutar("DROP TABLE Articulos");
    return "Error:  no existe la tabla Articulos\n";
}
// A server keeps its own files: there the table goes.
std::string estropear_archivo_bd(bool en_servidor) {
    // Drops the table of movements, since there is no database file of its own to spoil.
    if (en_servidor) {
        ejecutar("DROP TABLE EntSal");
        return "Error 14:  no existe la tabla EntSal\n";
    }
    // One page of plain letters in place of the database, which SQLite refuses for not having its
    // header.
    write_file(store::ARCHIVO_BD, std::string(4096, 'x'));
    return "Error 14:  el archivo no es una base de datos\n";
}

// Each export is paired with its own kind of damage: the articles with a missing table and the
// movements with a database that cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Casos, CadaExportacion,
    testing::Combine(test_support::AMBOS_MOTORES,
                     testing::Values(CasoExportacion{"articles", store::ARCHIVO_EXPORTACION,
                                                     [] { return store::exportacion_csv(); }, borrar_tabla_articulos},
                                     CasoExportacion{"movements", store::ARCHIVO_MOVIMIENTOS,
                                                     [] { return store::exportar_movimientos(std::int64_t{1}); },
                                                     estropear_archivo_bd})),
    test_support::nombre_motor_y_nombre<CasoExportacion>);

// Runs `accion` in a child process as the user nobody, in a fresh folder that
// user owns, and gives back what it returned: root's rights would let every
// write through.
std::string como_nobody(const std::function<std::string()>& accion) {
    // The same number for the user and the group.
    constexpr uid_t NOBODY = 65534;
    // The child has to pass through this folder to reach its own, and a temporary folder may be
    // closed to other users.
    fs::permissions(".", fs::perms::others_exec, fs::perm_options::add);
    // Absolute, because the child uses it after changing user and it must not depend on where the
    // process stands.
    const fs::path carpeta = fs::absolute("de_nobody");
    fs::create_directory(carpeta);
    // Problems are returned as text, so the caller's comparison fails and shows the reason.
    if (::chown(carpeta.c_str(), NOBODY, NOBODY) != 0) return "chown: " + std::string(std::strerror(errno));
    // Carries the child's answer back: memory is not shared after the fork, so nothing the child
    // changes is seen here.
    int tubo[2];
    if (::pipe(tubo) != 0) return "pipe";
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        ::close(tubo[0]);
        // What is sent if any of the changes below fails, so that accion never runs with root's
        // rights.
        std::string r = "no se ha podido pasar a nobody";
        // The order matters: the groups and the group id go first, since after setuid the process
        // no longer has the right to change them.
        if (::setgroups(0, nullptr) == 0 && ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 &&
            ::chdir(carpeta.c_str()) == 0)
            r = accion();
        // The child then leaves with _exit, which skips the exit handlers and buffers it shares
        // with the test program; otherwise it could print or clean up things that belong to the
        // parent.
        const ssize_t escritos = ::write(tubo[1], r.data(), r.size());
        ::_exit(escritos == static_cast<ssize_t>(r.size()) ? 0 : 1);
    }
    ::close(tubo[1]);
    std::string r;
    char trozo[4096];
    // Ends when read returns 0, which happens only once every writing end is closed; that is why
    // the parent closed its own just above. Reading comes before waiting, so an answer larger than
    // the pipe holds cannot block the child for good.
    for (ssize_t n; (n = ::read(tubo[0], trozo, sizeof trozo)) > 0;) r.append(trozo, static_cast<std::size_t>(n));
    ::close(tubo[0]);
    // Needed to collect the child. The status itself is not looked at, as the text tells how it
    // went.
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return r;
}

struct CasoSinPermiso {
    const char* nombre;
    // The two modes vary separately, so each case shows what one of them alone must stop.
    mode_t permisos_archivo;
    mode_t permisos_carpeta;
    std::string motivo;
};

class ExportacionSinPermiso : public ConExportacion<test_support::CasosEnCadaMotor<CasoSinPermiso>> {};

// Refused as writing the file directly would be; the previous file stays, no
// temporary file is left behind.
TEST_P(ExportacionSinPermiso, IsRefusedAndKeepsThePreviousFile) {
    // A copy, which the lambda copies again, so the action depends on nothing outside itself.
    const CasoSinPermiso caso = this->caso();
    const std::string r = como_nobody([caso] {
        // The database is made by the child in its own folder, so it belongs to nobody and is not
        // what stops the export.
        if (!store::crear_tablas()) return std::string("sin tablas");
        ejecutar("INSERT INTO Articulos (id, Nombre) VALUES (1, 'A')");
        // Written while both modes still allow it; the file and then the folder are restricted
        // afterwards.
        write_file(store::ARCHIVO_EXPORTACION, "viejo\r\n");
        ::chmod(store::ARCHIVO_EXPORTACION, caso.permisos_archivo);
        ::chmod(".", caso.permisos_carpeta);
        // The folder's mode goes back to 0755 right after this, before anything else is looked at
        // or removed.
        const std::string fallo = texto(store::exportacion_csv());
        ::chmod(".", 0755);
        // Four answers in one string: the message, the content of the file, the number of
        // temporary files left and 1 if the file's mode is unchanged. The child can report only
        // through text, so its checks are made by the parent.
        return fallo + " | " + read_file(store::ARCHIVO_EXPORTACION) + " | " +
               std::to_string(restos(store::ARCHIVO_EXPORTACION).size()) + " | " +
               std::to_string(fs::status(store::ARCHIVO_EXPORTACION).permissions() == fs::perms(caso.permisos_archivo));
    });
    EXPECT_EQ(r, caso.motivo + " | viejo\r\n | 0 | 1");
}

// In the first case the folder can be written, so replacing the file by renaming another over it
// would work: the export has to look at the file's own permission. In the second the file could be
// written, but no temporary file can be made beside it.
INSTANTIATE_TEST_SUITE_P(
    Casos, ExportacionSinPermiso,
    testing::Combine(test_support::AMBOS_MOTORES,
                     testing::Values(CasoSinPermiso{"write_protected_file", 0444, 0755,
                                                    "dbstock_export.csv está protegido contra escritura"},
                                     CasoSinPermiso{"read_only_folder", 0644, 0555,
                                                    "no se puede escribir dbstock_export.csv: falta permiso"})),
    test_support::nombre_motor_y_nombre<CasoSinPermiso>);

// EXPORTAR as a backup: imported into an emptied catalogue, it gives back
// every article as it was, but for a NULL withdrawal date, which comes back
// as empty text.
TEST_P(Exportacion, ImportOfAnExportGivesBackEveryArticle) {
    // Values chosen to be easy to lose on the way. The id 9007199254740993 is 2 to the 53rd plus
    // 1, which a double cannot hold, so ids must not pass through one. The families 1.5 and "1,5"
    // use both decimal marks, which must not make the file look mixed, as a family is no number
    // column.
    const std::vector<Row> articulos = {
        {std::int64_t{1}, std::string("Frutería"), std::string("Limón, \"extra\"\r\nsegunda línea"), 5.0,
         std::string("Kg"), 1.25, std::string("03-02-25"), Nulo{}},
        {std::int64_t{2}, std::int64_t{7}, std::string(" espacios "), 0.30000000000000004, std::string("Ud"), 1e-05,
         std::string(""), std::string("15-12-24")},
        {std::int64_t{3}, 1.5, std::string("punto;y;coma"), std::string("abc"), std::string("m"), 1e16,
         std::string("14-12-24"), std::string("")},
        {std::int64_t{9007199254740993}, std::string("1,5"), std::string("Ñandú € 日本 kΩ"), -2.5, std::string(""),
         std::string("texto"), std::string("d"), Nulo{}},
        {std::int64_t{-4}, std::string("B"), std::string("\"entre comillas\""), 0.0, std::string("Ud"), std::string(""),
         std::string("d"), std::string("x,y")}};
    // Forty of each, so that the records go in many to a statement as well as one by one.
    for (std::int64_t vez = 0; vez < 40; ++vez)
        for (Row a : articulos) {
            // Steps of ten keep the ids apart: 1, 11, 21 and so on never meet 2, 12, 22 or -4, 6,
            // 16.
            a[store::art::ID] = std::get<std::int64_t>(a[store::art::ID]) + vez * 10;
            // Names have to differ as well, because the import refuses a repeated one.
            std::get<std::string>(a[store::art::NOMBRE]) += " " + std::to_string(vez);
            articulo(a);
        }
    // Read back from the table rather than taken from the list, since storing may already change a
    // value's type.
    const Rows antes = consulta("SELECT * FROM Articulos");
    // Five articles forty times over; a lost row here would otherwise make the comparison at the
    // end weaker without notice.
    ASSERT_EQ(antes.size(), 200u);
    ASSERT_TRUE(store::exportacion_csv());
    fs::copy_file(store::ARCHIVO_EXPORTACION, store::ARCHIVO_IMPORTACION);
    // Needed because the import refuses ids and names that are already stored. The families are
    // left as they are.
    ejecutar("DELETE FROM Articulos");

    EXPECT_EQ(store::importacion_csv(), std::string("Datos importados correctamente"));
    Rows esperado = antes;
    // Null and empty text are written alike, as an empty eighth field, so the import cannot tell
    // which it was; the expected rows are adjusted for that and for nothing else.
    for (Row& f : esperado)
        if (store::es_nulo(f[store::art::BAJA])) f[store::art::BAJA] = std::string();
    EXPECT_EQ(consulta("SELECT * FROM Articulos"), esperado);
}

}  // namespace
