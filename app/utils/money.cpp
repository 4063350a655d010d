#include "utils/money.h"
#include "utils/pais.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Money {

namespace {

constexpr int kMoneyMaxDecimals = 6;
constexpr std::int64_t kMoneyScale = 1000000;  // 10^kMoneyMaxDecimals

std::int64_t pow10i(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// A double as a whole number of millionths, when it fits.
bool toMillionths(double v, std::int64_t& out) {
    if (!std::isfinite(v)) return false;
    const double scaled = std::round(v * double(kMoneyScale));
    if (std::fabs(scaled) > 9.0e15) return false;  // beyond exact doubles
    out = static_cast<std::int64_t>(scaled);
    return true;
}

// num / den rounded half away from zero; den > 0.
__int128 divideRounded(__int128 num, __int128 den) {
    const bool negative = num < 0;
    const __int128 a = negative ? -num : num;
    __int128 q = a / den;
    if ((a % den) * 2 >= den) ++q;
    return negative ? -q : q;
}

}  // namespace

int decimales(const QString& pais) { return Pais::de(pais.trimmed().toUpper()).decimalesDinero; }

double redondear(double amount, int decimales) {
    if (!std::isfinite(amount)) return amount;
    if (decimales < 0) decimales = 0;
    if (decimales > kMoneyMaxDecimals) decimales = kMoneyMaxDecimals;
    const double scale = std::pow(10.0, decimales);
    const double rounded = redondearEscalado(std::fabs(amount) * scale) / scale;
    return amount < 0 ? -rounded : rounded;
}

double redondearEscalado(double magnitude) {
    // A product of decimal prices sits a few ulps below its half; a value
    // really below the half is far more than that below it.
    return std::round(magnitude + magnitude * 8 * std::numeric_limits<double>::epsilon());
}

double costoConMargen(double precio, double margen, int decimales) {
    if (decimales < 0) decimales = 0;
    if (decimales > kMoneyMaxDecimals) decimales = kMoneyMaxDecimals;
    std::int64_t p = 0;
    std::int64_t m = 0;
    if (!toMillionths(precio, p) || !toMillionths(margen, m)) return redondear(precio * (1 - margen / 100), decimales);
    // precio × (100 − margen) / 100, all in millionths: exact in 128 bits.
    const __int128 num = __int128(p) * (__int128(100) * kMoneyScale - m);
    const __int128 den = __int128(100) * kMoneyScale * kMoneyScale / pow10i(decimales);
    const __int128 units = divideRounded(num, den);
    return double(units) / double(pow10i(decimales));
}

}  // namespace Money
