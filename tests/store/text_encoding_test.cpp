/*
 * Checks how the store tells UTF-8 from Windows-1252 and turns either into UTF-8 text. The bytes
 * first go through ExamenCodificacion, whose verdict then builds the DecodificadorTexto that reads
 * the same bytes again from the start. A case passes when the verdict, the converted text and the
 * reason for refusal all match, at each chunk size. The last test skips the examination to see
 * what the decoder does when the bytes do not fit the encoding it was given.
 */
#include "store/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

using store::Codificacion;

namespace {

// One input with its expected outcome. An empty motivo means the whole text must be read;
// otherwise texto holds what was converted before the refusal, as "Codo " for a doubtful file.
struct CasoCodificacion {
    const char* nombre;
    std::string bytes;
    Codificacion codificacion;
    std::string texto;   // the UTF-8 text, when it can be read
    std::string motivo;  // otherwise why not
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type.
void PrintTo(const CasoCodificacion& caso, std::ostream* os) { *os << caso.nombre; }

class Codificaciones : public testing::TestWithParam<CasoCodificacion> {};

// Examined and converted in chunks of every size, so every character straddles a boundary.
TEST_P(Codificaciones, ChoosesTheReadingAndConvertsWhateverTheChunkSize) {
    const CasoCodificacion& caso = GetParam();
    // The last size is one more than the text, so everything arrives in one call and substr clips
    // the excess. An empty text still gets one round, in which nothing is fed and only
    // codificacion and terminar answer.
    for (std::size_t tam = 1; tam <= caso.bytes.size() + 1; ++tam) {
        store::ExamenCodificacion examen;
        for (std::size_t i = 0; i < caso.bytes.size(); i += tam) examen.examinar(caso.bytes.substr(i, tam));
        // Stops the test here, since the decoder below is built from this verdict and would only
        // add misleading failures.
        ASSERT_EQ(examen.codificacion(), caso.codificacion) << "chunk size " << tam;

        store::DecodificadorTexto decodificador(examen.codificacion());
        std::string texto;
        bool leido = true;
        for (std::size_t i = 0; i < caso.bytes.size() && leido; i += tam)
            leido = decodificador.decodificar(caso.bytes.substr(i, tam), texto);
        // A character still incomplete after the last chunk can only be refused here: in
        // "mark_then_cut_short" the final \xC3 might have been continued by another chunk. After
        // an earlier refusal terminar is not called.
        leido = leido && decodificador.terminar();
        EXPECT_EQ(leido, caso.motivo.empty()) << "chunk size " << tam;
        EXPECT_EQ(decodificador.motivo(), caso.motivo) << "chunk size " << tam;
        EXPECT_EQ(texto, caso.texto) << "chunk size " << tam;
    }
}

const std::string DUDA =
    "no se puede saber si el archivo está en UTF-8 o en Windows-1252; guárdelo en UTF-8 con marca (BOM) o en "
    "Windows-1252";

// The last argument makes nombre the test's name, so names must be unique and use only letters,
// digits and underscores. Some literals are split after an escape because \x takes every hex digit
// that follows: "\xB1a" would be read as one escape.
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
        CasoCodificacion{"overlong_form_is_no_utf8", "\xC0\xAF", Codificacion::Windows1252, "\xC3\x80\xC2\xAF", ""},
        CasoCodificacion{"surrogate_is_no_utf8", "\xED\xA0\x80", Codificacion::Windows1252,
                         "\xC3\xAD\xC2\xA0\xE2\x82\xAC", ""},
        CasoCodificacion{"undefined_in_windows_1252", "Lim\xF3n\n\x81", Codificacion::Windows1252, "Lim\xC3\xB3n\n",
                         "el archivo no es UTF-8 ni Windows-1252"},
        // A mark says UTF-8: the file is not taken as Windows-1252 with "ï»¿" in its first field.
        CasoCodificacion{"mark_then_no_utf8", "\xEF\xBB\xBFP\xF3n", Codificacion::Utf8, "\xEF\xBB\xBFP",
                         "el archivo lleva la marca de UTF-8 pero no es UTF-8 válido"},
        CasoCodificacion{"mark_then_cut_short", "\xEF\xBB\xBF\xC3", Codificacion::Utf8, "\xEF\xBB\xBF",
                         "el archivo lleva la marca de UTF-8 pero no es UTF-8 válido"},
        // "Ø½" in Windows-1252 is U+063D in UTF-8: nothing else tells.
        CasoCodificacion{"either_could_have_written_it", "Codo \xD8\xBD\"", Codificacion::Dudosa, "Codo ", DUDA},
        CasoCodificacion{"control_character_of_two_bytes", "\xC2\x80", Codificacion::Dudosa, "", DUDA},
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
        CasoCodificacion{"empty", "", Codificacion::Utf8, "", ""}),
    [](const testing::TestParamInfo<CasoCodificacion>& info) { return info.param.nombre; });

// The examination chose UTF-8, but the file changed before it was read.
TEST(DecodificadorTexto, RefusesWhatIsNotUtf8WhenReadingUtf8) {
    store::DecodificadorTexto decodificador(Codificacion::Utf8);
    std::string texto;
    // \xC3 opens a two-byte character and x cannot continue it, so only "ab" comes out. With no
    // mark at the start, the reason given is a changed file and not a false mark.
    EXPECT_FALSE(decodificador.decodificar("ab\xC3x", texto));
    EXPECT_EQ(texto, "ab");
    EXPECT_EQ(decodificador.motivo(), "el archivo ha cambiado mientras se leía");
}

}  // namespace
