#include "store/packed_rows.h"

#include <gtest/gtest.h>

#include <cmath>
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
