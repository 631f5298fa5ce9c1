#include "store/packed_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using store::Nulo;
using store::PackedRows;
using store::Row;

// Every type with the values that tell types apart: the integer 0 and the
// real 0.0, a real that prints long, infinities, empty and long texts, a text
// with a NUL byte and one that reads as a number.
TEST(PackedRows, GiveBackEachRowWithItsTypesAndValues) {
    const std::vector<Row> filas = {
        {std::int64_t{0}, 0.0, std::string(), Nulo{}},
        {std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(), 0.30000000000000004, std::string("1.5")},
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
         std::string("Café con leche, 1,5 L — ñ"), std::string(1000, 'x')},
        {},
        {std::string("a\0b", 3)},
    };
    PackedRows guardadas;
    for (const Row& f : filas) guardadas.push_back(f);
    ASSERT_EQ(guardadas.size(), filas.size());
    for (std::size_t i = 0; i < filas.size(); ++i) EXPECT_EQ(guardadas[i], filas[i]) << i;
    EXPECT_TRUE(std::isnan(std::get<double>([] {
        PackedRows p;
        p.push_back({std::nan("")});
        return p[0][0];
    }())));
}

// Each value at the edges of the widths it may be kept in: integers around
// the 1, 2 and 4 byte bounds, reals a float holds exactly or not (-0.0 and a
// NaN's bits too), texts of 255 and 256 bytes; then rows spread over many
// blocks, a row larger than a block between small ones, and the same after
// the room kept is given back.
TEST(PackedRows, KeepEveryValueAcrossWidthsAndBlocks) {
    using L = std::numeric_limits<std::int64_t>;
    Row enteros, reales;
    for (std::int64_t borde : {std::int64_t{128}, std::int64_t{32768}, std::int64_t{2147483648}})
        for (std::int64_t e : {borde - 1, borde, -borde, -borde - 1}) enteros.push_back(e);
    enteros.insert(enteros.end(), {L::min(), L::max(), std::int64_t{0}});
    double nan_con_bits;
    const std::uint64_t bits = 0x7ff8000000000123;
    std::memcpy(&nan_con_bits, &bits, sizeof bits);
    for (double r : {1.25, 0.1, -0.0, 3.4028234663852886e38, 1e39, 1e-45, 342.6, nan_con_bits}) reales.push_back(r);
    Row textos, grande, mayor;
    textos.emplace_back(std::string(255, 'a'));
    textos.emplace_back(std::string(256, 'b'));
    grande.emplace_back(std::string(70000, 'c'));
    grande.emplace_back(std::int64_t{1});
    mayor.emplace_back(std::string(200000, 'd'));
    const std::vector<Row> pequenas = {enteros, reales, textos, Row()};
    const std::vector<Row> grandes = {grande, Row(), mayor};
    std::vector<Row> filas;
    for (int vuelta = 0; vuelta < 2000; ++vuelta) {
        filas.insert(filas.end(), pequenas.begin(), pequenas.end());
        if (vuelta % 700 == 0) filas.insert(filas.end(), grandes.begin(), grandes.end());
    }
    PackedRows p;
    for (const Row& f : filas) p.push_back(f);
    const auto igual_bit_a_bit = [](const Row& a, const Row& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i].index() != b[i].index()) return false;
            if (const auto* r = std::get_if<double>(&a[i])) {
                if (std::memcmp(r, &std::get<double>(b[i]), sizeof(double)) != 0) return false;
            } else if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    };
    for (bool encogido : {false, true}) {
        if (encogido) p.shrink_to_fit();
        ASSERT_EQ(p.size(), filas.size());
        for (std::size_t i = 0; i < p.size(); ++i)
            ASSERT_TRUE(igual_bit_a_bit(p[i], filas[i])) << i << (encogido ? " shrunk" : "");
    }
}

// A movement row of six numbers and a date costs its values' own size and a
// little more, not a vector of variants.
TEST(PackedRows, HoldAboutTheValuesOwnSize) {
    const Row movimiento = {std::int64_t{123456}, std::int64_t{500000}, 12.5, 3.0, 0.0, 1.25, std::string("05-03-25")};
    const std::size_t propio = 6 * 8 + 8;
    PackedRows p;
    for (int i = 0; i < 100000; ++i) p.push_back(movimiento);
    p.shrink_to_fit();
    EXPECT_LE(p.bytes(), 100000 * propio * 3 / 2);
    EXPECT_EQ(p[99999], movimiento);
}

}  // namespace
