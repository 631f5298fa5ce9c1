// The figures computed from stock movements: the new stock of a stock entry,
// the nine totals of an article's history and the sums of the monthly report.
// Pure calculations on stored values: numbers and typed reasons, no texts.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "store/stock_db.h"

namespace store {

// The stock after a movement, (stock before + entry) − exit. The stored stock
// counts as 0 when it is empty, zero or missing; entry, exit and price are
// what the movement stores (the typed text, or the number 0) and must read as
// numbers; the new stock must be finite.
Calculado<double> stock_tras_movimiento(const Value& stock, const Value& entrada, const Value& salida,
                                        const Value& precio);

// The nine totals of an article's movement history.
struct Totales {
    double stock_inicial = 0;
    double entradas_totales = 0;
    double salidas_totales = 0;
    double stock_actual = 0;
    double stock_total_entradas = 0;
    double importe_stock_inicial = 0;
    double importe_entradas = 0;
    double importe_salidas = 0;
    double importe_total_entradas = 0;
};

// Why an article has no history to show.
enum class SinHistorial { SinMovimientos, NingunoContado };

// The history of one article, fed its movements one at a time in recording
// order, so that no movement needs to be held for the totals.
class CalculoHistorial {
public:
    // Takes the next movement; true when it is listed (shown in the table):
    // its stock before is present and neither zero nor empty, or its entry is
    // present.
    bool anadir(const Row& movimiento);
    // The totals, or why there are none: no movement, none counted (entry and
    // exit both zero), or a value of a counted movement that is no number.
    std::variant<Totales, SinHistorial, NoNumerico> totales() const;

private:
    bool vacio_ = true;
    Calculado<double> stock_inicial_ = 0.0;
    std::optional<NoNumerico> no_numerico_;
    std::optional<double> primer_precio_;
    double importe_entradas_ = 0;
    double importe_salidas_ = 0;
    double entradas_ = 0;
    double salidas_ = 0;
};

// The month of a date text dd-mm-yy: its 4th and 5th characters as a whole
// number; none when they are no number.
std::optional<int> mes_de(const Value& fecha);

// The monthly report of one article, fed its movements in recording order.
class CalculoInforme {
public:
    // The numbers (1 to 12) of the months the report shows.
    explicit CalculoInforme(std::vector<int> meses) : meses_(std::move(meses)) {}

    enum class Paso {
        Omitir,         // not in a ticked month
        Mostrar,        // shown and summed
        MostrarYParar,  // shown, but its entry or exit is no number: the report stops
        Parar,          // its date shows no month: the report stops before it
    };
    Paso anadir(const Row& movimiento);
    // The sums of entries and exits of the shown movements: the integer 0
    // when none is shown, otherwise reals; none when the report stopped.
    std::optional<std::pair<Value, Value>> sumas() const;

private:
    std::vector<int> meses_;
    Value entradas_ = std::int64_t{0};
    Value salidas_ = std::int64_t{0};
    bool parado_ = false;
};

// The ten values of a row of the history and of the report table: the
// movement's id and article id, the article's family and name, the stock
// before, the article's unit, then entry, exit, price and date.
Row fila_movimiento(const Row& articulo, const Row& movimiento);

}  // namespace store
