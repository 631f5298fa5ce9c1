/*
 * Reads numbers as people write them, with a comma or a point as decimal mark, thousands
 * separators, a currency or a percent sign. leer_numero sorts a text into a class and, when its
 * meaning is settled, rewrites it with a plain point for leer_cifras to convert. A text such as
 * "1.234" cannot be settled alone, so ExamenConvencion gathers what the other texts show and
 * derives one convention, which can be passed to leer_numero.
 */
#include "store/numeros.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace store {

namespace {

constexpr std::string_view NBSP = "\xC2\xA0";
constexpr std::string_view NNBSP = "\xE2\x80\xAF";  // what newer sheets put between thousands
constexpr std::string_view EURO = "\xE2\x82\xAC";

// Unlike std::isdigit, this ignores the locale and accepts the negative char values that UTF-8
// bytes may have.
bool es_cifra(char c) { return c >= '0' && c <= '9'; }

// The length of the blank that `texto` begins with, or ends with; 0 for none.
std::size_t blanco_inicial(std::string_view texto) {
    if (!texto.empty() && std::string_view(" \t\n\r\f\v").find(texto.front()) != std::string_view::npos) return 1;
    if (texto.starts_with(NBSP)) return NBSP.size();
    if (texto.starts_with(NNBSP)) return NNBSP.size();
    return 0;
}
std::size_t blanco_final(std::string_view texto) {
    if (!texto.empty() && std::string_view(" \t\n\r\f\v").find(texto.back()) != std::string_view::npos) return 1;
    if (texto.ends_with(NBSP)) return NBSP.size();
    if (texto.ends_with(NNBSP)) return NNBSP.size();
    return 0;
}

void recortar(std::string_view& texto) {
    while (std::size_t n = blanco_inicial(texto)) texto.remove_prefix(n);
    while (std::size_t n = blanco_final(texto)) texto.remove_suffix(n);
}

bool quitar_inicio(std::string_view& texto, std::string_view prefijo) {
    if (!texto.starts_with(prefijo)) return false;
    texto.remove_prefix(prefijo.size());
    return true;
}
bool quitar_final(std::string_view& texto, std::string_view sufijo) {
    if (!texto.ends_with(sufijo)) return false;
    texto.remove_suffix(sufijo.size());
    return true;
}

// The mark must be "." or ","; a blank would come out as Punto, so callers rule it out first.
Convencion de_la_marca(char decimal) { return decimal == ',' ? Convencion::Coma : Convencion::Punto; }

Numero de_clase(Numero::Clase clase) {
    Numero n;
    n.clase = clase;
    return n;
}

}  // namespace

// Only Clase::Numero fills valor and cifras. "1.234,56" collects the digits 123456 with the last
// mark at 4, takes the point for thousands and the comma as decimal, and yields "1234.56" with
// indicio Coma.
Numero leer_numero(std::string_view texto, Convencion convencion) {
    using Clase = Numero::Clase;
    recortar(texto);

    // What may stand around the digits: parentheses, a sign, a currency, a percent.
    bool negativo = false, signo = false, moneda = false, porcentaje = false;
    // Parentheses mean a negative amount and use up the sign, so "(5)" is -5 and "(-5)" ends as
    // Texto.
    if (texto.size() >= 2 && texto.front() == '(' && texto.back() == ')') {
        negativo = signo = true;
        texto = texto.substr(1, texto.size() - 2);
        recortar(texto);
    }
    const auto quitar_signo = [&] {
        if (signo || texto.empty() || (texto.front() != '-' && texto.front() != '+')) return;
        negativo = texto.front() == '-';
        signo = true;
        texto.remove_prefix(1);
        recortar(texto);
    };
    quitar_signo();
    if (quitar_inicio(texto, EURO) || quitar_inicio(texto, "$")) {
        moneda = true;
        recortar(texto);
        quitar_signo();  // "€-3", "$-3"
    }
    // One currency mark is allowed, before or after, and none together with a percent sign. A
    // second one stays in the text and makes it Texto.
    if (!moneda && (quitar_final(texto, EURO) || quitar_final(texto, "$"))) {
        moneda = true;
        recortar(texto);
    }
    if (!moneda && quitar_final(texto, "%")) {
        porcentaje = true;
        recortar(texto);
    }

    // The digits, one pass: every group of digits between two marks must have
    // three of them, whichever the marks turn out to be.
    std::string cifras = negativo ? "-" : "";
    const std::size_t inicio_cifras = cifras.size();
    std::size_t marcas = 0;
    char primera = 0, ultima = 0;
    bool mezcla = false;         // a mark before the last one differs from the first
    bool centrales_de_3 = true;  // every group between two marks has three digits
    std::size_t grupo = 0;       // digits in the group being read
    std::size_t primer_grupo = 0;
    std::size_t ultima_marca = 0;  // where in `cifras` the last mark stood
    std::size_t i = 0;
    for (; i < texto.size(); ++i) {
        const char c = texto[i];
        if (es_cifra(c)) {
            cifras += c;
            ++grupo;
            continue;
        }
        char marca = 0;
        std::size_t largo = 1;
        if (c == '.' || c == ',' || c == ' ') {
            marca = c;
        } else if (texto.substr(i).starts_with(NBSP)) {
            // Both no-break blanks count as a plain one, so a number may mix them between its
            // thousands.
            marca = ' ', largo = NBSP.size();
        } else if (texto.substr(i).starts_with(NNBSP)) {
            marca = ' ', largo = NNBSP.size();
        } else {
            break;
        }
        if (marcas == 0) {
            primer_grupo = grupo;
            primera = marca;
        } else {
            // A group is judged when the mark after it arrives. The first is kept in primer_grupo
            // and the last stays in grupo, as other rules apply to them.
            if (grupo != 3) centrales_de_3 = false;
            if (ultima != primera) mezcla = true;
        }
        ultima = marca;
        ++marcas;
        // cifras holds no marks, so this is the index where a decimal point would go, a leading
        // "-" included.
        ultima_marca = cifras.size();
        grupo = 0;
        i += largo - 1;
    }
    if (marcas == 0) primer_grupo = grupo;
    const std::size_t digitos = cifras.size() - inicio_cifras;

    // An exponent, or else the end: any other character makes it no number.
    std::string_view exponente;
    if (i < texto.size()) {
        if (texto[i] != 'e' && texto[i] != 'E') return de_clase(Clase::Texto);
        exponente = texto.substr(i + 1);
        std::string_view cifras_exp = exponente;
        if (!cifras_exp.empty() && (cifras_exp.front() == '+' || cifras_exp.front() == '-'))
            cifras_exp.remove_prefix(1);
        if (cifras_exp.empty() || digitos == 0) return de_clase(Clase::Texto);
        for (char c : cifras_exp)
            if (!es_cifra(c)) return de_clase(Clase::Texto);
    }
    if (digitos == 0) return de_clase(Clase::Texto);

    // Which mark is decimal and which separates thousands.
    char decimal = 0, miles = 0;
    bool dos_lecturas = false;
    // With an exponent, a single mark can only be decimal: "1.234e5" has one reading.
    if (!exponente.empty() || marcas == 1) {
        if (!exponente.empty() && (marcas > 1 || primera == ' ')) return de_clase(Clase::Ilegible);
        // One "." or "," after one to three digits and before three could be either.
        const bool puede_ser_miles =
            exponente.empty() && primer_grupo >= 1 && primer_grupo <= 3 && cifras[inicio_cifras] != '0' && grupo == 3;
        // A lone blank separates thousands, so "1 234" is 1234 and "1 23" is refused by the group
        // check below.
        if (primera == ' ') {
            miles = ' ';
        } else if (marcas == 1 && puede_ser_miles) {
            // "1.234" is 1.234 under Punto and 1234 under Coma. Under Ninguna neither mark is set
            // and the result is Dudoso.
            dos_lecturas = true;
            if (convencion == de_la_marca(primera))
                decimal = primera;
            else if (convencion != Convencion::Ninguna)
                miles = primera;
        } else if (marcas == 1) {
            decimal = primera;
        }
    } else if (marcas > 1) {
        if (mezcla) return de_clase(Clase::Ilegible);
        miles = primera;
        if (ultima != primera) {
            if (ultima == ' ') return de_clase(Clase::Ilegible);
            decimal = ultima;
        }
    }
    // Thousands need a first group of one to three digits without a leading zero, and three digits
    // in each later group before the decimal mark: "12.34.567" is Ilegible.
    if (miles != 0 && (primer_grupo < 1 || primer_grupo > 3 || cifras[inicio_cifras] == '0' || !centrales_de_3 ||
                       (decimal == 0 && grupo != 3)))
        return de_clase(Clase::Ilegible);
    if (decimal != 0 && grupo == 0) return de_clase(Clase::Ilegible);  // "1,"

    Numero n;
    // A text with two readings gives no hint, even when convencion has chosen one, since it proves
    // nothing by itself. A point between thousands hints at a decimal comma.
    if (!dos_lecturas) {
        if (decimal != 0)
            n.indicio = de_la_marca(decimal);
        else if (miles == '.' || miles == ',')
            n.indicio = miles == '.' ? Convencion::Coma : Convencion::Punto;
    }
    if (porcentaje) {
        n.clase = Clase::Porcentaje;
    } else if (dos_lecturas && convencion == Convencion::Ninguna) {
        n.clase = Clase::Dudoso;
    } else if (n.indicio != Convencion::Ninguna && convencion != Convencion::Ninguna && n.indicio != convencion) {
        n.clase = Clase::Contrario;
    } else {
        // The point goes in before the zero, because inserting at the front first would shift
        // ultima_marca.
        if (decimal != 0) cifras.insert(ultima_marca, ".");
        if (decimal != 0 && primer_grupo == 0) cifras.insert(inicio_cifras, "0");  // ",5"
        if (!exponente.empty()) {
            cifras += 'e';
            cifras += exponente;
        }
        n.clase = Clase::Numero;
        // cifras has by now the form leer_cifras accepts, so there is a value to dereference. It
        // may be infinite, as with "1e999". The move below has to come after this use.
        n.valor = *leer_cifras(cifras);
        n.cifras = std::move(cifras);
    }
    return n;
}

// Accepts a point as the one decimal mark and no thousands. Bad form gives nullopt, but a value
// out of range gives a signed infinity or zero.
std::optional<double> leer_cifras(std::string_view texto) {
    auto es_blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!texto.empty() && es_blanco(texto.front())) texto.remove_prefix(1);
    while (!texto.empty() && es_blanco(texto.back())) texto.remove_suffix(1);
    // Only digits, one point, sign and exponent: from_chars alone would take inf and nan.
    std::size_t i = (!texto.empty() && (texto[0] == '+' || texto[0] == '-')) ? 1 : 0;
    std::size_t cifras = 0;
    while (i < texto.size() && es_cifra(texto[i])) ++i, ++cifras;
    if (i < texto.size() && texto[i] == '.') {
        ++i;
        while (i < texto.size() && es_cifra(texto[i])) ++i, ++cifras;
    }
    if (cifras == 0) return std::nullopt;
    if (i < texto.size() && (texto[i] == 'e' || texto[i] == 'E')) {
        ++i;
        if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) ++i;
        std::size_t cifras_exp = 0;
        while (i < texto.size() && es_cifra(texto[i])) ++i, ++cifras_exp;
        if (cifras_exp == 0) return std::nullopt;
    }
    if (i != texto.size()) return std::nullopt;

    const bool negativo = texto.front() == '-';
    // from_chars rejects a leading "+". The minus goes too and is applied at the end, so the range
    // check sees the magnitude alone.
    if (texto.front() == '+' || negativo) texto.remove_prefix(1);
    double x = 0;
    auto r = std::from_chars(texto.data(), texto.data() + texto.size(), x);
    // from_chars reports overflow and underflow with the same error and leaves x untouched.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: the first significant digit's place says which.
        const std::size_t e = texto.find_first_of("eE");
        const std::string_view mantisa = texto.substr(0, e);
        const std::size_t punto = std::min(mantisa.find('.'), mantisa.size());
        const std::size_t primera = mantisa.find_first_of("123456789");
        // The power of ten of that digit, plus one: 123.4 is 3, 0.05 is -1.
        const long long lugar =
            primera < punto ? static_cast<long long>(punto - primera) : -static_cast<long long>(primera - punto) + 1;
        long long exponente = 0;
        if (e != std::string_view::npos) {
            std::string_view cifras_e = texto.substr(e + 1);
            const bool exp_negativo = !cifras_e.empty() && cifras_e.front() == '-';
            if (!cifras_e.empty() && (cifras_e.front() == '+' || exp_negativo)) cifras_e.remove_prefix(1);
            // A few hundred digits decide it; more would only overflow the count.
            for (char c : cifras_e.substr(0, 18)) exponente = exponente * 10 + (c - '0');
            if (exp_negativo) exponente = -exponente;
        }
        // "1e400" has place 1, and 1 + 400 is positive, so it is infinite; "0.05e-400" gives -1 -
        // 400, so it is zero.
        x = lugar + exponente > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc() || r.ptr != texto.data() + texto.size()) {
        return std::nullopt;
    }
    return negativo ? -x : x;
}

// Keeps the first example of each kind and ignores later ones. A reading with no hint that is not
// Dudoso records nothing.
void ExamenConvencion::anotar(std::string_view texto, const Numero& n, std::size_t linea, std::size_t columna) {
    std::optional<Ejemplo>* ejemplo = nullptr;
    if (n.indicio == Convencion::Coma) ejemplo = &coma_;
    if (n.indicio == Convencion::Punto) ejemplo = &punto_;
    if (n.clase == Numero::Clase::Dudoso) ejemplo = &dudoso_;
    if (ejemplo && !*ejemplo) *ejemplo = Ejemplo{std::string(texto), linea, columna};
}

// Evidence from the texts outranks pista_. No value means either contradiction, as with "1,5"
// beside "2.5", or doubtful texts with nothing to settle them. Ninguna means no recorded text
// depends on the choice.
std::optional<Convencion> ExamenConvencion::convencion() const {
    if (coma_ && punto_) return std::nullopt;
    if (coma_) return Convencion::Coma;
    if (punto_) return Convencion::Punto;
    if (pista_ != Convencion::Ninguna) return pista_;
    if (dudoso_) return std::nullopt;
    return Convencion::Ninguna;
}

}  // namespace store
