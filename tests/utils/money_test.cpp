#include <gtest/gtest.h>

#include "utils/money.h"

namespace {

TEST(Money, CostFromAMarginRoundsTrueHalvesAwayFromZero) {
    struct Case {
        double precio, margen;
        int decimales;
        double esperado;
    } cases[] = {
        {45, 30, 0, 32},            // 31.5, which a double computes as 31.4999…
        {250, 7, 0, 233},           // 232.5
        {10000, 30, 0, 7000},
        {45, 30.5, 0, 31},          // 31.275
        {84900.5, 12.5, 0, 74288},  // 74287.9375
        {45, 30, 2, 31.5},          // soles keep their céntimos
        {19.99, 15, 2, 16.99},      // 16.9915
        {10.1, 50, 2, 5.05},        // 5.05 exactly, not 5.04
        {0, 30, 0, 0},
        {-45, 30, 0, -32},          // a refund rounds the same way below zero
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Money::costoConMargen(c.precio, c.margen, c.decimales), c.esperado)
            << c.precio << " al " << c.margen << " %, " << c.decimales << " decimales";
}

TEST(Money, RoundingOfComputedFiguresAndCountryDecimals) {
    EXPECT_EQ(Money::redondear(45 * (1 - 30.0 / 100)), 32);
    EXPECT_EQ(Money::redondear(250 * 0.93), 233);
    EXPECT_EQ(Money::redondear(2.5), 3);
    EXPECT_EQ(Money::redondear(-2.5), -3);
    EXPECT_EQ(Money::redondear(2.4999), 2);
    EXPECT_DOUBLE_EQ(Money::redondear(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(Money::redondear(1.0049, 2), 1.0);
    EXPECT_EQ(Money::decimales(QStringLiteral("PE")), 2);
    EXPECT_EQ(Money::decimales(QStringLiteral("pe")), 2);
    EXPECT_EQ(Money::decimales(QStringLiteral("CO")), 0);
    EXPECT_EQ(Money::decimales(QStringLiteral("MX")), 0);
}

}  // namespace
