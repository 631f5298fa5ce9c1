/*
 * Checks how a file's bytes are recognised as UTF-8, Windows-1252 or UTF-16 and turned into UTF-8
 * text. Each row of a table goes through a first reading, which picks the encoding while
 * converting provisionally, and then through a decoder built with that choice, both fed in chunks.
 * A row expects either a text or a refusal with its exact message and line. A separate test gives
 * the decoder alone bytes that the first reading would refuse, to check that it stops by itself.
 */
#include "store/text_encoding.h"

#include <gtest/gtest.h>

#include "tests/support/utf16.h"

#include <optional>
#include <string>
#include <tuple>

using store::Codificacion;
using test_support::utf16;

namespace {

// An empty motivo marks a row that must be read; any other value marks a refusal. In a refusal
// only motivo and linea are compared, so codificacion and texto have no effect there.
struct CasoCodificacion {
    const char* nombre;
    std::string bytes;
    Codificacion codificacion;
    std::string texto;   // the UTF-8 text, when it can be read
    std::string motivo;  // otherwise why not
    // Counted from 1 and compared only in refusals. A readable row that sets provisional still has
    // to write a 1 here, because the fields are filled by position.
    std::size_t linea = 1;
    // What the first reading converts, when it is not yet the text: what it
    // took for UTF-8 before a stray byte said Windows-1252.
    std::optional<std::string> provisional = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the row as raw object bytes.
void PrintTo(const CasoCodificacion& caso, std::ostream* os) { *os << caso.nombre; }

class Codificaciones : public testing::TestWithParam<CasoCodificacion> {};

// Examined and converted in chunks of every size, so every character straddles a boundary.
TEST_P(Codificaciones, ChoosesTheReadingAndConvertsWhateverTheChunkSize) {
    const CasoCodificacion& caso = GetParam();
    // Runs one size past the length, so the whole input also arrives as a single chunk, and the
    // empty row still gets one round in which only terminar is called. For the four bytes of
    // "Lim\xC3" the sizes are 1 to 5.
    for (std::size_t tam = 1; tam <= caso.bytes.size() + 1; ++tam) {
        // Both objects start afresh for each chunk size, since the examination keeps state between
        // chunks and provisional gathers the output of all of them.
        store::ExamenCodificacion examen;
        std::string provisional;
        bool examinado = true;
        for (std::size_t i = 0; i < caso.bytes.size() && examinado; i += tam)
            examinado = examen.examinar(caso.bytes.substr(i, tam), provisional);
        // Some verdicts are only possible at the end: the C3 that closes "Lim\xC3" could still be
        // the first half of a character until no more bytes come. It is skipped once a chunk has
        // been refused, which keeps that first failure.
        examinado = examinado && examen.terminar(provisional);
        if (!caso.motivo.empty()) {
            // Must be an ASSERT: it leaves the test when nothing was refused, before the lines
            // below dereference a failure that would not be there.
            ASSERT_FALSE(examinado) << "chunk size " << tam;
            EXPECT_EQ(examen.fallo()->motivo, caso.motivo) << "chunk size " << tam;
            EXPECT_EQ(examen.fallo()->linea, caso.linea) << "chunk size " << tam;
            continue;
        }
        // The streamed message is evaluated only when the assertion fails, so fallo() is not
        // dereferenced after a successful examination.
        ASSERT_TRUE(examinado) << examen.fallo()->motivo << ", chunk size " << tam;
        ASSERT_EQ(examen.codificacion(), caso.codificacion) << "chunk size " << tam;
        // Rows without a provisional value expect the first reading to give the final text
        // already. In "Codo \xD8\xBD Lim\xF3n" it keeps D8 BD as one UTF-8 character and converts
        // F3 to C3 B3; only the second reading turns D8 BD into the two characters C3 98 and C2
        // BD.
        EXPECT_EQ(provisional, caso.provisional.value_or(caso.texto)) << "chunk size " << tam;

        // The second reading starts again from the first byte with the encoding already settled,
        // and its result must not depend on the chunk size either.
        store::DecodificadorTexto decodificador(examen.codificacion());
        std::string texto;
        bool leido = true;
        for (std::size_t i = 0; i < caso.bytes.size() && leido; i += tam)
            leido = decodificador.decodificar(caso.bytes.substr(i, tam), texto);
        EXPECT_TRUE(leido && decodificador.terminar()) << "chunk size " << tam;
        EXPECT_EQ(texto, caso.texto) << "chunk size " << tam;
    }
}

// The messages here are compared whole with those of the store, so a change of wording there has
// to be repeated here.
const std::string DUDA =
    "no se puede saber si el archivo está en UTF-8 o en Windows-1252; guarde la hoja como «Texto Unicode» (Excel), "
    "con el juego de caracteres «Unicode» (LibreOffice) o en UTF-8 con marca (BOM)";
const std::string NI_UNA_NI_OTRA =
    "el archivo no está en UTF-8 ni en Windows-1252; guarde la hoja como CSV con el juego de caracteres «Unicode "
    "(UTF-8)»";
const std::string RESGUARDO = "; vuelva a guardar la hoja como CSV con el juego de caracteres «Unicode (UTF-8)»";
// The bytes are expected as upper-case hexadecimal pairs separated by spaces, covering the whole
// false character: "E0 80 AF" for three bytes, "F4 90 80 80" for four.
std::string imita(const char* bytes) {
    return std::string("esta línea tiene bytes que imitan UTF-8 sin serlo (") + bytes +
           "), que ninguna hoja de cálculo escribe" + RESGUARDO;
}
std::string suelto(const char* byte, int linea_utf8) {
    return "el archivo está en UTF-8 (así lo muestra la línea " + std::to_string(linea_utf8) +
           "), pero esta línea tiene un byte que no es UTF-8 (" + byte + ")" + RESGUARDO;
}
const std::string UTF16_ROTO =
    "el archivo está en UTF-16 pero tiene un carácter mal formado; vuelva a guardar la hoja como CSV";

INSTANTIATE_TEST_SUITE_P(
    Casos, Codificaciones,
    testing::Values(
        CasoCodificacion{"ascii", "1,Pan,2\n", Codificacion::Utf8, "1,Pan,2\n", ""},
        CasoCodificacion{"utf8", "Lim\xC3\xB3n \xE2\x82\xAC", Codificacion::Utf8, "Lim\xC3\xB3n \xE2\x82\xAC", ""},
        CasoCodificacion{"utf8_with_mark",
                         "\xEF\xBB\xBFPi\xC3\xB1"
                         "a",
                         Codificacion::Utf8,
                         "\xEF\xBB\xBFPi\xC3\xB1"
                         "a",
                         ""},
        CasoCodificacion{"windows_1252", "Lim\xF3n \x80 \x93x\x94 \xFF", Codificacion::Windows1252,
                         "Lim\xC3\xB3n \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC3\xBF", ""},
        CasoCodificacion{"utf8_cut_short_at_the_end", "Lim\xC3", Codificacion::Windows1252, "Lim\xC3\x83", ""},
        CasoCodificacion{"start_of_a_mark_only", "\xEF\xBB", Codificacion::Windows1252, "\xC3\xAF\xC2\xBB", ""},
        CasoCodificacion{"start_of_a_utf16_mark_only", "\xFF", Codificacion::Windows1252, "\xC3\xBF", ""},
        // UTF-8's shape with a value it forbids: no spreadsheet writes it, and
        // Windows-1252 would read it as letters and signs.
        CasoCodificacion{"overlong_form", "a\n\xC0\xAF", Codificacion::Utf8, "", imita("C0 AF"), 2},
        CasoCodificacion{"overlong_of_three_bytes", "\xE0\x80\xAF", Codificacion::Utf8, "", imita("E0 80 AF")},
        CasoCodificacion{"surrogate", "\xED\xA0\x80", Codificacion::Utf8, "", imita("ED A0 80")},
        CasoCodificacion{"past_the_last_character", "\xF4\x90\x80\x80", Codificacion::Utf8, "", imita("F4 90 80 80")},
        CasoCodificacion{"undefined_in_windows_1252", "Lim\xF3n\r\n\x81", Codificacion::Windows1252, "", NI_UNA_NI_OTRA,
                         2},
        // A mark says UTF-8: the file is not taken as Windows-1252 with "ï»¿" in its first field.
        CasoCodificacion{
            "mark_then_no_utf8", "\xEF\xBB\xBF\nP\xF3n", Codificacion::Utf8, "",
            "el archivo lleva la marca de UTF-8 pero esta línea tiene un byte que no es UTF-8 (F3)" + RESGUARDO, 2},
        CasoCodificacion{
            "mark_then_cut_short", "\xEF\xBB\xBF\xC3", Codificacion::Utf8, "",
            "el archivo lleva la marca de UTF-8 pero esta línea tiene un byte que no es UTF-8 (C3)" + RESGUARDO},
        // One stray byte in a file of UTF-8 names: refused, not read whole as Windows-1252.
        CasoCodificacion{"stray_byte_after_utf8",
                         "Art\xC3\xAD"
                         "culo\r2\rArt\xED"
                         "culo\r",
                         Codificacion::Utf8, "", suelto("ED", 1), 3},
        CasoCodificacion{"stray_byte_before_utf8",
                         "Art\xED"
                         "culo\n\nArt\xC3\xAD"
                         "culo\n",
                         Codificacion::Utf8, "", suelto("ED", 3), 1},
        // "Ø½" in Windows-1252 is U+063D in UTF-8: nothing else tells.
        CasoCodificacion{"either_could_have_written_it", "x\nCodo \xD8\xBD\"", Codificacion::Utf8, "", DUDA, 2},
        CasoCodificacion{"control_character_of_two_bytes", "\xC2\x80", Codificacion::Utf8, "", DUDA},
        CasoCodificacion{"a_stray_byte_tells_windows_1252", "Codo \xD8\xBD Lim\xF3n", Codificacion::Windows1252,
                         "Codo \xC3\x98\xC2\xBD Lim\xC3\xB3n", "", 1, "Codo \xD8\xBD Lim\xC3\xB3n"},
        CasoCodificacion{"a_letter_from_a_grave_to_y_umlaut_tells_utf8", "Codo \xD8\xBD Lim\xC3\xB3n",
                         Codificacion::Utf8, "Codo \xD8\xBD Lim\xC3\xB3n", ""},
        CasoCodificacion{"a_byte_undefined_in_windows_1252_tells_utf8",
                         "10 k\xCE\xA9 \xC5\x81"
                         "odz",
                         Codificacion::Utf8,
                         "10 k\xCE\xA9 \xC5\x81"
                         "odz",
                         ""},
        CasoCodificacion{"mark_settles_it",
                         "\xEF\xBB\xBF"
                         "10 k\xCE\xA9",
                         Codificacion::Utf8,
                         "\xEF\xBB\xBF"
                         "10 k\xCE\xA9",
                         ""},
        // Three and four bytes would be a small letter and two or three signs in Windows-1252.
        CasoCodificacion{"longer_characters_are_utf8", "\xE2\x86\x92 \xF0\x9F\x8D\x8B", Codificacion::Utf8,
                         "\xE2\x86\x92 \xF0\x9F\x8D\x8B", ""},
        CasoCodificacion{"empty", "", Codificacion::Utf8, "", ""},
        CasoCodificacion{"utf16_little_endian", utf16(u"Pi\u00F1a\t1,5\r\n\u20AC \U0001D11E", true),
                         Codificacion::Utf16Le,
                         "Pi\xC3\xB1"
                         "a\t1,5\r\n\xE2\x82\xAC \xF0\x9D\x84\x9E",
                         ""},
        CasoCodificacion{"utf16_big_endian", utf16(u"Pi\u00F1a\n\U0001D11E", false), Codificacion::Utf16Be,
                         "Pi\xC3\xB1"
                         "a\n\xF0\x9D\x84\x9E",
                         ""},
        CasoCodificacion{"utf16_mark_only", "\xFF\xFE", Codificacion::Utf16Le, "", ""},
        CasoCodificacion{"utf16_surrogate_alone",
                         utf16(u"a\r\nb", true) + std::string("\x00\xD8"
                                                              "b\x00",
                                                              4),
                         Codificacion::Utf16Le, "", UTF16_ROTO, 2},
        CasoCodificacion{"utf16_low_surrogate_first", utf16(u"a", false) + std::string("\xDC\x00", 2),
                         Codificacion::Utf16Be, "", UTF16_ROTO},
        CasoCodificacion{"utf16_cut_short", utf16(u"a\n", true) + "b", Codificacion::Utf16Le, "",
                         "el archivo está en UTF-16 pero acaba a medio carácter; vuelva a guardar la hoja como CSV",
                         2}),
    [](const testing::TestParamInfo<CasoCodificacion>& info) { return info.param.nombre; });

// The first reading chose UTF-8, but the file changed before the second.
TEST(DecodificadorTexto, RefusesWhatTheFirstReadingWouldHaveRefused) {
    // Each input is good up to its last sequence: a C3 with no continuation byte, an 81 that
    // Windows-1252 leaves undefined, a low surrogate with no high one before it. The strings are
    // built explicitly so that the three tuples have one type, which the braced list needs.
    for (const auto& [codificacion, bytes, antes] :
         {std::tuple{Codificacion::Utf8, std::string("ab\xC3x"), std::string("ab")},
          std::tuple{Codificacion::Windows1252, std::string("ab\x81"), std::string("ab")},
          std::tuple{Codificacion::Utf16Le, utf16(u"ab", true) + std::string("\x00\xDC", 2), std::string("ab")}}) {
        store::DecodificadorTexto decodificador(codificacion);
        std::string texto;
        EXPECT_FALSE(decodificador.decodificar(bytes, texto));
        // What was converted before the bad sequence stays in the output even though the call
        // returns false.
        EXPECT_EQ(texto, antes);
        EXPECT_EQ(decodificador.motivo(), "el archivo ha cambiado mientras se leía");
    }
}

}  // namespace
