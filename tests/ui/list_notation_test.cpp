/*
 * Checks how a text becomes one element of a brace-delimited list, and how rows of stored values
 * become a list of such lists. The parameterised table feeds one text at a time to elemento_lista,
 * its cases grouped by rule from a to e, and the first rule that fits decides the form. The plain
 * tests hand whole store::Rows to notacion_lista, which puts each row in braces and its cells
 * inside, so both levels of quoting meet there.
 */
#include "ui/list_notation.h"

#include <gtest/gtest.h>

namespace {

// The case name also becomes the test's name, so it has to be unique and hold only ASCII letters,
// digits or underscores.
struct Caso {
    const char* caso;
    std::string texto;
    std::string escrito;
    friend void PrintTo(const Caso& c, std::ostream* os) { *os << c.caso; }
};

class ElementoLista : public ::testing::TestWithParam<Caso> {};

TEST_P(ElementoLista, WritesTextByFirstRuleThatApplies) {
    // The raw text is added to the message because the case name alone does not show which
    // characters failed.
    EXPECT_EQ(elemento_lista(GetParam().texto), GetParam().escrito) << GetParam().texto;
}

// In a{b\}c the closing brace follows a backslash and does not count, so the opening one has no
// partner: rule b applies and gives a\{b\\\}c.
INSTANTIATE_TEST_SUITE_P(
    Reglas, ElementoLista,
    ::testing::Values(
        // a. empty text
        Caso{"Vacio", "", "{}"},
        // b. braces that do not pair up, a final backslash or a backslash before a line break: everything escaped,
        // every blank as a backslash and a letter
        Caso{"LlaveAbiertaSinCerrar", "Caja{", "Caja\\{"}, Caso{"LlaveCerradaSola", "a}b", "a\\}b"},
        Caso{"LlaveCerradaAntes", "}Caja{", "\\}Caja\\{"}, Caso{"LlavesAlReves", "a]{b", "a\\]\\{b"},
        Caso{"SinParConBlancos", "Caja{ a\tb\nc", "Caja\\{\\ a\\tb\\nc"},
        Caso{"SinParConTabuladorVertical", "a{b\vc", "a\\{b\\vc"},
        Caso{"SinParConAvanceDePagina", "a{b\fc", "a\\{b\\fc"}, Caso{"SinParConRetornoDeCarro", "a{b\rc", "a\\{b\\rc"},
        Caso{"SinParConEspeciales", "{$x;[y]\"", "\\{\\$x\\;\\[y\\]\\\""},
        Caso{"SinParTrasLlaveEscapada", "a{b\\}c", "a\\{b\\\\\\}c"},
        Caso{"SinParTrasBarraDoble", "a\\\\{", "a\\\\\\\\\\{"}, Caso{"BarraFinalImpar", "C:\\dir\\", "C:\\\\dir\\\\"},
        Caso{"BarrasFinalesImpares", "a b\\\\\\", "a\\ b\\\\\\\\\\\\"},
        Caso{"BarraAntesDeSalto", "a\\\nb", "a\\\\\\nb"},
        // c. enclosed in braces: a leading brace or double quote, a blank, [ $ ; or a backslash; a brace right
        // after a backslash does not count in the pairing
        Caso{"Espacio", "Agua mineral", "{Agua mineral}"}, Caso{"SoloEspacios", "  ", "{  }"},
        Caso{"Tabulador", "a\tb", "{a\tb}"}, Caso{"SaltoDeLinea", "a\nb", "{a\nb}"},
        Caso{"TabuladorVertical", "a\vb", "{a\vb}"}, Caso{"AvanceDePagina", "a\fb", "{a\fb}"},
        Caso{"RetornoDeCarro", "a\rb", "{a\rb}"}, Caso{"EmpiezaConLlave", "{a}b", "{{a}b}"},
        Caso{"EmpiezaConComillas", "\"abc", "{\"abc}"}, Caso{"Corchete", "[x", "{[x}"}, Caso{"Dolar", "x$y", "{x$y}"},
        Caso{"PuntoYComa", "x;y", "{x;y}"}, Caso{"BarraDentro", "a\\b", "{a\\b}"},
        Caso{"BarrasFinalesPares", "a\\\\", "{a\\\\}"}, Caso{"LlaveTrasBarra", "a\\{b", "{a\\{b}"},
        Caso{"LlaveCerradaTrasBarra", "a\\}b", "{a\\}b}"}, Caso{"SoloLlaveTrasBarra", "\\{", "{\\{}"},
        Caso{"LlaveTrasBarraEntreLlaves", "{\\}}", "{{\\}}}"}, Caso{"EspacioYPulgadas", "Tubo 3\"", "{Tubo 3\"}"},
        Caso{"EspacioYCorcheteCerrado", "a] b", "{a] b}"}, Caso{"BarraYCorcheteCerrado", "a\\b]", "{a\\b]}"},
        // d. closing brackets and double quotes escaped, paired braces kept
        Caso{"CorcheteCerrado", "Lote5]", "Lote5\\]"}, Caso{"Pulgadas", "Tubo3\"", "Tubo3\\\""},
        Caso{"LlavesEmparejadasYCorchete", "a{b}]", "a{b}\\]"},
        // e. unchanged
        Caso{"Palabra", "Agua", "Agua"}, Caso{"LlavesEmparejadasDentro", "a{b}c", "a{b}c"},
        Caso{"Acentos", "Lejía", "Lejía"}, Caso{"Almohadilla", "#a", "#a"}, Caso{"Parentesis", "x)", "x)"}),
    [](const auto& info) { return std::string(info.param.caso); });

// A whole real keeps its decimal, 10.0, while the integer id is written as 1. One blank parts the
// rows.
TEST(NotacionLista, WritesEveryRowInBracesWithNumbersAsNumberText) {
    store::Rows filas = {
        {std::int64_t{1}, std::string("Bebidas"), std::string("Agua mineral"), 10.0, std::string("Ud"), 0.5,
         std::string("02-12-24"), std::string()},
        {std::int64_t{3}, std::string("Bebidas"), std::string("Agua"), 4.0, std::string("L"), 1.2,
         std::string("03-12-24"), std::string()},
    };
    EXPECT_EQ(notacion_lista(filas),
              "{1 Bebidas {Agua mineral} 10.0 Ud 0.5 02-12-24 {}} {3 Bebidas Agua 4.0 L 1.2 03-12-24 {}}");
}

// In binary floating point 3 * 0.1 is 0.30000000000000004, and those digits must survive. The
// unpaired brace in Caja{ is escaped, or it would upset the braces around the row.
TEST(NotacionLista, WritesNullAsEmptyTextAndUnroundedReals) {
    store::Rows filas = {{std::int64_t{7}, std::int64_t{12}, std::string("Caja{"), 3 * 0.1, store::Nulo{}}};
    EXPECT_EQ(notacion_lista(filas), "{7 12 Caja\\{ 0.30000000000000004 {}}");
}

// No rows give an empty text, not {}, which would stand for one empty element.
TEST(NotacionLista, NoRowsWritesNothing) { EXPECT_EQ(notacion_lista({}), ""); }

}  // namespace
