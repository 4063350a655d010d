/*
 * Checks the arithmetic and text handling of money: rounding of computed figures, reading of typed
 * amounts and grouping while typing. Many expected values sit where binary doubles fall just under
 * a half or where the separators of two countries swap meaning. The Pais found from a code decides
 * how text is read and shown, and paraEditar must give text that leer turns back into the same
 * amount.
 */
#include <gtest/gtest.h>

#include "utils/money.h"
#include "utils/pais.h"

namespace {

TEST(Money, CostFromAMarginRoundsTrueHalvesAwayFromZero) {
    struct Case {
        double precio, margen;
        int decimales;
        double esperado;
    } cases[] = {
        {45, 30, 0, 32},   // 31.5, which a double computes as 31.4999…
        {250, 7, 0, 233},  // 232.5
        {10000, 30, 0, 7000},
        {45, 30.5, 0, 31},          // 31.275
        {84900.5, 12.5, 0, 74288},  // 74287.9375
        {45, 30, 2, 31.5},          // soles keep their céntimos
        {19.99, 15, 2, 16.99},      // 16.9915
        {10.1, 50, 2, 5.05},        // 5.05 exactly, not 5.04
        {0, 30, 0, 0},
        {-45, 30, 0, -32},  // a refund rounds the same way below zero
    };
    // The cost is precio * (1 - margen / 100), rounded to decimales places: 250 at 7 % is 232.5,
    // so 233 with none.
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
    // 1.005 is stored slightly below its written value, so plain rounding would give 1.00; 1.0049
    // is truly under the half and must stay 1.00.
    EXPECT_DOUBLE_EQ(Money::redondear(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(Money::redondear(1.0049, 2), 1.0);
    EXPECT_EQ(Money::decimales(QStringLiteral("PE")), 2);
    EXPECT_EQ(Money::decimales(QStringLiteral("pe")), 2);
    EXPECT_EQ(Money::decimales(QStringLiteral("CO")), 0);
    EXPECT_EQ(Money::decimales(QStringLiteral("MX")), 0);
}

// Typed money never becomes another amount: each country's own separators,
// cents kept, and what is refused is said.
TEST(Money, TypedAmountsReadByTheCountrysSeparators) {
    using R = Money::Lectura::Rechazo;
    struct Case {
        const char* pais;
        QString text;
        std::optional<double> valor;
        R rechazo;
    };
    // An empty valor with Ninguno means nothing was typed, which is not an error. For CO the comma
    // starts the decimals, so 1,234 asks for three of them and is refused as Decimales. The bound
    // itself, 1e12, is accepted and one more is not.
    const Case cases[] = {
        {"CO", "1.000,50", 1000.5, R::Ninguno},
        {"CO", "$1.000", 1000, R::Ninguno},
        {"CO", "3.333,33", 3333.33, R::Ninguno},
        {"CO", "3,333.33", std::nullopt, R::Texto},  // the other country's way
        {"CO", "-3", std::nullopt, R::Negativo},
        {"CO", "abc", std::nullopt, R::Texto},
        {"CO", "1,234", std::nullopt, R::Decimales},
        {"CO", "", std::nullopt, R::Ninguno},
        {"MX", "$3,333.33", 3333.33, R::Ninguno},
        {"PE", "S/. 3,333.33", 3333.33, R::Ninguno},
        {"PE", "S/ 12.5", 12.5, R::Ninguno},
        {"PE", "12,", 12, R::Ninguno},
        // Beyond the bound no amount is real: refused, never shown rounded.
        {"CO", "1.000.000.000.000", 1e12, R::Ninguno},
        {"CO", "1.000.000.000.001", std::nullopt, R::Maximo},
        {"CO", "99999999999999999999", std::nullopt, R::Maximo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pais) + " " + c.text.toStdString());
        const Money::Lectura l = Money::leer(c.text, Pais::de(QString::fromLatin1(c.pais)));
        EXPECT_EQ(l.valor, c.valor);
        EXPECT_EQ(l.rechazo, c.rechazo);
        // Covers both ways: a refusal must carry a message, and an accepted or empty text must
        // not.
        EXPECT_EQ(l.error.isEmpty(), c.rechazo == R::Ninguno);
        if (c.rechazo == R::Maximo) {
            EXPECT_EQ(l.error, "El valor no puede ser mayor a $1.000.000.000.000");
        }
    }
    EXPECT_EQ(Money::leerPorcentaje("30,5").valor, 30.5);
    EXPECT_EQ(Money::leerPorcentaje("30.5 %").valor, 30.5);
    EXPECT_EQ(Money::leerPorcentaje("-5").rechazo, R::Negativo);
}

// While she types the whole part is regrouped and the cents stay as typed;
// an amount shown for editing reads back as the same amount.
TEST(Money, GroupingWhileTypingAndShowingForEditing) {
    const Pais& co = Pais::de(QStringLiteral("CO"));
    const Pais& pe = Pais::de(QStringLiteral("PE"));
    EXPECT_EQ(Money::agrupar("10005", co), "$10.005");
    // This is the text after typing a 5 behind $1.000: the old dot is dropped and the digits 10005
    // are grouped afresh.
    EXPECT_EQ(Money::agrupar("$1.0005", co), "$10.005");
    EXPECT_EQ(Money::agrupar("1000,", co), "$1.000,");
    EXPECT_EQ(Money::agrupar("1000,5", co), "$1.000,5");
    EXPECT_EQ(Money::agrupar("-3", co), "");
    EXPECT_EQ(Money::agrupar("3333.3", pe), "S/. 3,333.3");
    // The comparison is exact, so the editing text has to carry the cents; 6642.86 shown without
    // decimals would read back as 6643.
    for (double amount : {6642.86, 30000.0, 0.5}) {
        EXPECT_EQ(Money::leer(Money::paraEditar(amount, co), co).valor, amount);
        EXPECT_EQ(Money::leer(Money::paraEditar(amount, pe), pe).valor, amount);
    }
    EXPECT_EQ(Money::paraEditar(30000, co), "$30.000");
    EXPECT_EQ(Money::paraEditar(6642.86, co), "$6.642,86");
}

}  // namespace
