/*
 * Computes the figures behind article movements: the stock a movement leaves, an article's
 * historical totals, and the entry and exit sums for chosen months. The two accumulators are fed
 * row by row through anadir, then asked once for totales or sumas, so no row has to be kept. A
 * value that is no number is handed back as data, not thrown: the history keeps the first one
 * found, while the report stops for good.
 */
#include "store/movements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace store {

namespace {

using Dato = NoNumerico::Dato;

// When como_real gives no number the comparison with 0.0 is false, so such a value is not zero;
// neither is a text such as "0".
bool es_cero(const Value& v) { return !es_texto(v) && como_real(v) == 0.0; }
bool es_texto_vacio(const Value& v) { return v == Value(std::string()); }
// A missing quantity or price counts as 0.
std::optional<double> real_o_cero(const Value& v) { return es_nulo(v) ? 0.0 : como_real(v); }

// Half to even on the exact value of the double: printf expands it exactly,
// where x * 1000 would round first (0.0025 is a little above the tie).
double redondear_3(double x) {
    // The largest double has 309 integer digits, so sign, point, three decimals and the final null
    // fit. An exact tie goes to the even digit: 0.0625 gives 0.062.
    char cifras[400];
    std::snprintf(cifras, sizeof cifras, "%.3f", x);
    return std::strtod(cifras, nullptr);
}

}  // namespace

// The order of the checks decides which value is reported when several are bad. The price must be
// a number although the result doesn't use it. Stock 10, entry 5, exit 3 give 12.
Calculado<double> stock_tras_movimiento(const Value& stock, const Value& entrada, const Value& salida,
                                        const Value& precio) {
    const std::optional<double> e = como_real(entrada);
    if (!e) return NoNumerico{Dato::Entrada, entrada};
    const std::optional<double> s = como_real(salida);
    if (!s) return NoNumerico{Dato::Salida, salida};
    if (!como_real(precio)) return NoNumerico{Dato::Precio, precio};
    const std::optional<double> antes = es_nulo(stock) || es_texto_vacio(stock) ? 0.0 : como_real(stock);
    if (!antes) return NoNumerico{Dato::Stock, stock};
    const double nuevo = (*antes + *e) - *s;
    // Finite inputs can still overflow to infinity, which must not be returned as a stock.
    if (!std::isfinite(nuevo)) return NoNumerico{Dato::StockNuevo, nuevo};
    return nuevo;
}

// The first row's stock is taken before any filter, so even a row that returns false sets the
// starting stock. A bad one is kept and only reported by totales.
bool CalculoHistorial::anadir(const Row& m) {
    const Value& antes = m[mov::CANTIDAD];
    if (vacio_) {
        vacio_ = false;
        if (auto inicial = como_real(antes))
            stock_inicial_ = *inicial;
        else
            stock_inicial_ = NoNumerico{Dato::StockAnterior, antes, m[mov::ID]};
    }
    const bool con_stock = !es_nulo(antes) && !es_cero(antes) && !es_texto_vacio(antes);
    if (!con_stock && es_nulo(m[mov::ENTRADA])) return false;
    // Counted: entry or, failing that, exit not equal to zero.
    if (no_numerico_ || (es_cero(m[mov::ENTRADA]) && es_cero(m[mov::SALIDA]))) return true;

    // All three values are converted before any sum changes, so a bad row adds nothing.
    const std::optional<double> e = real_o_cero(m[mov::ENTRADA]);
    if (!e) return no_numerico_ = NoNumerico{Dato::Entrada, m[mov::ENTRADA], m[mov::ID]}, true;
    const std::optional<double> p = es_texto_vacio(m[mov::PRECIO]) ? 0.0 : real_o_cero(m[mov::PRECIO]);
    if (!p) return no_numerico_ = NoNumerico{Dato::Precio, m[mov::PRECIO], m[mov::ID]}, true;
    const std::optional<double> s = real_o_cero(m[mov::SALIDA]);
    if (!s) return no_numerico_ = NoNumerico{Dato::Salida, m[mov::SALIDA], m[mov::ID]}, true;
    importe_entradas_ += *e * *p;
    importe_salidas_ += *s * *p;
    entradas_ += *e;
    salidas_ += *s;
    // Tests whether a price is present, not its value: a first price of 0 is kept.
    if (!primer_precio_) primer_precio_ = *p;
    return true;
}

// A bad counted row outranks a bad starting stock, and an empty history is ruled out before the
// starting stock is looked at.
std::variant<Totales, SinHistorial, NoNumerico> CalculoHistorial::totales() const {
    if (no_numerico_) return *no_numerico_;
    if (vacio_) return SinHistorial::SinMovimientos;
    if (auto* n = std::get_if<NoNumerico>(&stock_inicial_)) return *n;
    if (!primer_precio_) return SinHistorial::NingunoContado;

    Totales t;
    t.stock_inicial = std::get<double>(stock_inicial_);
    t.entradas_totales = entradas_;
    t.salidas_totales = salidas_;
    t.importe_stock_inicial = t.stock_inicial * *primer_precio_;
    // The running sums stay unrounded until here, so rounding errors don't pile up row by row.
    t.importe_entradas = redondear_3(importe_entradas_ - t.importe_stock_inicial);
    t.importe_salidas = redondear_3(importe_salidas_);
    t.stock_actual = (t.entradas_totales - t.salidas_totales) + t.stock_inicial;
    t.stock_total_entradas = t.stock_inicial + t.entradas_totales;
    t.importe_total_entradas = redondear_3(importe_entradas_);
    return t;
}

// Takes the characters at positions 3 and 4, so "15/04/2024" gives 4. The range is not checked:
// "99" gives 99.
std::optional<int> mes_de(const Value& fecha) {
    const auto* texto = std::get_if<std::string>(&fecha);
    if (!texto || texto->size() < 5) return std::nullopt;
    std::string_view digitos = std::string_view(*texto).substr(3, 2);
    // Read as a whole number would be: spaces around and a plus sign allowed.
    while (!digitos.empty() && digitos.front() == ' ') digitos.remove_prefix(1);
    while (!digitos.empty() && digitos.back() == ' ') digitos.remove_suffix(1);
    // from_chars accepts a minus sign but no plus.
    if (!digitos.empty() && digitos.front() == '+') digitos.remove_prefix(1);
    int mes = 0;
    auto [fin, error] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), mes);
    if (digitos.empty() || error != std::errc() || fin != digitos.data() + digitos.size()) return std::nullopt;
    return mes;
}

namespace {

// Adds a stored quantity to a sum that starts as the integer 0; none when the
// quantity is no number (a text or no value).
std::optional<Value> sumar(const Value& suma, const Value& cantidad) {
    if (es_texto(cantidad) || es_nulo(cantidad)) return std::nullopt;
    const auto* a = std::get_if<std::int64_t>(&suma);
    const auto* b = std::get_if<std::int64_t>(&cantidad);
    // The sum stays an integer until the first real arrives: 3 + 2 is 5, then adding 0.5 makes it
    // 5.5.
    if (a && b) return Value(*a + *b);
    return Value(*como_real(suma) + *como_real(cantidad));
}

}  // namespace

// An unreadable date stops the report without showing the row, whereas a bad quantity in a chosen
// month shows it first. Either way, later calls return Parar.
CalculoInforme::Paso CalculoInforme::anadir(const Row& m) {
    if (parado_) return Paso::Parar;
    const std::optional<int> mes = mes_de(m[mov::FECHA]);
    if (!mes) {
        parado_ = true;
        return Paso::Parar;
    }
    if (std::find(meses_.begin(), meses_.end(), *mes) == meses_.end()) return Paso::Omitir;
    std::optional<Value> entradas = sumar(entradas_, m[mov::ENTRADA]);
    std::optional<Value> salidas = entradas ? sumar(salidas_, m[mov::SALIDA]) : std::nullopt;
    if (!salidas) {
        parado_ = true;
        return Paso::MostrarYParar;
    }
    // Stored only once both additions have worked, so the two sums cover the same rows.
    entradas_ = std::move(*entradas);
    salidas_ = std::move(*salidas);
    return Paso::Mostrar;
}

std::optional<std::pair<Value, Value>> CalculoInforme::sumas() const {
    if (parado_) return std::nullopt;
    return std::pair{entradas_, salidas_};
}

Row fila_movimiento(const Row& articulo, const Row& m) {
    return {m[mov::ID],
            m[mov::ARTICULO],
            articulo[art::FAMILIA],
            articulo[art::NOMBRE],
            m[mov::CANTIDAD],
            articulo[art::UNIDADES],
            m[mov::ENTRADA],
            m[mov::SALIDA],
            m[mov::PRECIO],
            m[mov::FECHA]};
}

}  // namespace store
