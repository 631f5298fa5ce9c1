/*
 * Checks how a number typed or imported as text is understood when a comma and a point may each
 * mark decimals or thousands. The first table gives leer_numero one text and a convention, and
 * expects a class, a value and the hint the text itself gives about its convention. The second
 * feeds the readings of a whole file to ExamenConvencion, which settles on one convention, or on
 * none when the texts contradict each other or leave a doubt. The last test checks which texts the
 * examination keeps to explain its decision.
 */
#include "store/numeros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using store::Convencion;
using store::Numero;
using Clase = store::Numero::Clase;

namespace {

struct CasoNumero {
    const char* nombre;
    std::string texto;
    Convencion convencion;
    Clase clase;
    // Compared only when the class is Numero, so cases of the other classes leave it at 0 without
    // claiming anything about it.
    double valor = 0;
    // Compared in every case. Left at Ninguna, it states that the text must give no hint, as with
    // "25" or with "1.234", which can be read two ways.
    Convencion indicio = Convencion::Ninguna;
};

// Makes GoogleTest show the case's name in a failure rather than the bytes of the struct.
void PrintTo(const CasoNumero& caso, std::ostream* os) { *os << caso.nombre; }

class LeerNumero : public testing::TestWithParam<CasoNumero> {};

TEST_P(LeerNumero, ReadsWhatThePersonMeant) {
    const CasoNumero& caso = GetParam();
    const Numero n = store::leer_numero(caso.texto, caso.convencion);
    EXPECT_EQ(n.clase, caso.clase);
    EXPECT_EQ(n.indicio, caso.indicio);
    // The comparison is exact, not within a tolerance: the reading must be the same double as the
    // literal. It also holds for the infinities expected of "1e999" and "-1e999".
    if (caso.clase == Clase::Numero) {
        EXPECT_EQ(n.valor, caso.valor);
    }
}

constexpr Convencion NINGUNA = Convencion::Ninguna, COMA = Convencion::Coma, PUNTO = Convencion::Punto;
constexpr double INF = std::numeric_limits<double>::infinity();

// The doubt arises from one mark followed by exactly three digits. "1.234" is Dudoso with no
// convention, 1234 under COMA and 1.234 under PUNTO. "0.500" and "1234,567" escape it, since no
// thousands group starts with a lone zero or follows four digits, so their mark must be decimal. A
// repeated mark, as in "2.000.000", must separate thousands, which hints at the opposite mark for
// decimals. Ilegible is for texts made like a number but badly formed, such as "1.23,5"; Texto is
// for those that are something else, such as "14-12-24".
INSTANTIATE_TEST_SUITE_P(
    Casos, LeerNumero,
    testing::Values(CasoNumero{"whole", "25", NINGUNA, Clase::Numero, 25},
                    CasoNumero{"decimal_comma_tells", "2,5", NINGUNA, Clase::Numero, 2.5, COMA},
                    CasoNumero{"decimal_point_tells", "2.5", NINGUNA, Clase::Numero, 2.5, PUNTO},
                    CasoNumero{"three_decimals_read_two_ways", "1.234", NINGUNA, Clase::Dudoso},
                    CasoNumero{"three_decimals_under_a_comma", "1.234", COMA, Clase::Numero, 1234},
                    CasoNumero{"three_decimals_under_a_point", "1.234", PUNTO, Clase::Numero, 1.234},
                    CasoNumero{"comma_and_three_under_a_comma", "1,500", COMA, Clase::Numero, 1.5},
                    CasoNumero{"comma_and_three_under_a_point", "1,500", PUNTO, Clase::Numero, 1500},
                    CasoNumero{"leading_zero_is_no_thousand", "0.500", NINGUNA, Clase::Numero, 0.5, PUNTO},
                    CasoNumero{"four_digits_before_is_no_thousand", "1234,567", NINGUNA, Clase::Numero, 1234.567, COMA},
                    CasoNumero{"dots_between_thousands", "2.000.000", NINGUNA, Clase::Numero, 2e6, COMA},
                    CasoNumero{"commas_between_thousands", "2,000,000", NINGUNA, Clase::Numero, 2e6, PUNTO},
                    CasoNumero{"blank_between_thousands", "1 234", NINGUNA, Clase::Numero, 1234},
                    CasoNumero{"blank_and_decimal", "1 234,5", NINGUNA, Clase::Numero, 1234.5, COMA},
                    CasoNumero{"both_marks", "1,234.5", NINGUNA, Clase::Numero, 1234.5, PUNTO},
                    CasoNumero{"exponent_with_a_comma", "1,5E+16", NINGUNA, Clase::Numero, 1.5e16, COMA},
                    CasoNumero{"exponent_alone", "1E-3", NINGUNA, Clase::Numero, 1e-3},
                    CasoNumero{"accounting_parentheses", "(3,00 €)", NINGUNA, Clase::Numero, -3, COMA},
                    CasoNumero{"dollar_before_minus", "$-1,234.50", NINGUNA, Clase::Numero, -1234.5, PUNTO},
                    CasoNumero{"too_large", "1e999", NINGUNA, Clase::Numero, INF},
                    CasoNumero{"too_large_negative", "-1e999", NINGUNA, Clase::Numero, -INF},
                    CasoNumero{"other_convention", "2.5", COMA, Clase::Contrario, 0, PUNTO},
                    CasoNumero{"percent", "12,50%", COMA, Clase::Porcentaje, 0, COMA},
                    CasoNumero{"uneven_groups", "1.23,5", NINGUNA, Clase::Ilegible},
                    CasoNumero{"two_decimal_marks", "1,2,3", COMA, Clase::Ilegible},
                    CasoNumero{"mark_at_the_end", "5.", NINGUNA, Clase::Ilegible},
                    CasoNumero{"two_marks_running", "1..5", NINGUNA, Clase::Ilegible},
                    CasoNumero{"blank_before_the_decimals_only", "1,5 0", NINGUNA, Clase::Ilegible},
                    CasoNumero{"exponent_with_thousands", "1.234,5e3", NINGUNA, Clase::Ilegible},
                    CasoNumero{"letters", "abc", NINGUNA, Clase::Texto},
                    CasoNumero{"unit_after_it", "12 Ud", NINGUNA, Clase::Texto},
                    CasoNumero{"a_date", "14-12-24", NINGUNA, Clase::Texto},
                    CasoNumero{"a_fraction", "1/2", NINGUNA, Clase::Texto},
                    CasoNumero{"infinity_spelt", "inf", NINGUNA, Clase::Texto},
                    CasoNumero{"letter_for_an_exponent_alone", "5E", NINGUNA, Clase::Texto},
                    CasoNumero{"sign_twice", "--5", NINGUNA, Clase::Texto},
                    CasoNumero{"currency_alone", "€", NINGUNA, Clase::Texto},
                    CasoNumero{"empty", "", NINGUNA, Clase::Texto}),
    [](const testing::TestParamInfo<CasoNumero>& info) { return info.param.nombre; });

struct CasoConvencion {
    const char* nombre;
    std::vector<std::string> textos;
    Convencion pista;
    // Two outcomes without a mark differ: Ninguna means that no text needed a convention, while
    // nullopt means that one is needed and cannot be decided.
    std::optional<Convencion> convencion;
};

void PrintTo(const CasoConvencion& caso, std::ostream* os) { *os << caso.nombre; }

class ConvencionDeUnArchivo : public testing::TestWithParam<CasoConvencion> {};

TEST_P(ConvencionDeUnArchivo, IsDecidedOnceFromEveryText) {
    // The hint is given before any text and serves only when the texts do not tell: with COMA as
    // hint, "0.5" still leads to PUNTO.
    store::ExamenConvencion examen(GetParam().pista);
    std::size_t linea = 0;
    // Each text is read with no convention, so that its reading shows what the text says by itself
    // and not what the hint would make of it. Lines count from 1; the column is the same
    // throughout because this test does not look at it.
    for (const std::string& texto : GetParam().textos)
        examen.anotar(texto, store::leer_numero(texto, NINGUNA), ++linea, 4);
    EXPECT_EQ(examen.convencion(), GetParam().convencion);
}

// In the first case "1.234" and "1.500" are doubtful and "abc" says nothing, so the "2,5" at the
// end decides COMA for all of them. With "2,5" and "2.5" together the file contradicts itself, and
// not even the COMA hint settles it.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConvencionDeUnArchivo,
    testing::Values(CasoConvencion{"a_comma_late_in_the_file", {"1.234", "1.500", "abc", "2,5"}, NINGUNA, COMA},
                    CasoConvencion{"a_point_late_in_the_file", {"1,500", "7", "1.5"}, NINGUNA, PUNTO},
                    CasoConvencion{"nothing_tells_and_nothing_doubts", {"7", "1 234", "abc"}, NINGUNA, NINGUNA},
                    CasoConvencion{"nothing_tells_and_one_doubts", {"7", "1.234"}, NINGUNA, std::nullopt},
                    CasoConvencion{"the_hint_decides_a_doubt", {"7", "1.234"}, COMA, COMA},
                    CasoConvencion{"a_text_outweighs_the_hint", {"1.234", "0.5"}, COMA, PUNTO},
                    CasoConvencion{"both_shown", {"2,5", "2.5"}, COMA, std::nullopt}),
    [](const testing::TestParamInfo<CasoConvencion>& info) { return info.param.nombre; });

// Plain TEST can share the name of the parameterised suite, because those cases run under the
// prefix "Casos/".
TEST(ConvencionDeUnArchivo, KeepsTheFirstTextOfEachKindForTheReason) {
    store::ExamenConvencion examen;
    // Doubtful, and followed by a second doubtful text, "1.500", which must not take its place.
    examen.anotar("1.234", store::leer_numero("1.234", NINGUNA), 2, 4);
    // The first text that shows a comma. The later "2,5" differs from it in both line and column,
    // so keeping the last one instead of the first would fail the checks on 3 and 6.
    examen.anotar("1,5", store::leer_numero("1,5", NINGUNA), 3, 6);
    examen.anotar("1.500", store::leer_numero("1.500", NINGUNA), 4, 4);
    examen.anotar("2,5", store::leer_numero("2,5", NINGUNA), 5, 4);
    // Contradicts the commas before it. It must still be recorded with its position, so that both
    // sides of the contradiction can be shown.
    examen.anotar("2.5", store::leer_numero("2.5", NINGUNA), 7, 6);
    EXPECT_EQ(examen.dudoso()->texto, "1.234");
    EXPECT_EQ(examen.primero(COMA)->linea, 3u);
    EXPECT_EQ(examen.primero(COMA)->columna, 6u);
    EXPECT_EQ(examen.primero(PUNTO)->texto, "2.5");
    EXPECT_EQ(examen.primero(PUNTO)->linea, 7u);
}

}  // namespace
