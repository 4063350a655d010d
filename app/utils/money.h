#pragma once

#include <QString>

// Rounding of computed money figures (a lot's cost from a margin, a unit cost),
// the one rule every place that computes them follows.
namespace Money {

// Decimals her country's money keeps: Peru's soles keep their céntimos (2);
// Colombian and Mexican pesos are shown and kept whole, as the currency
// formatting shows them.
int decimales(const QString& pais);

// `amount` rounded to `decimales` places, halves away from zero. A figure
// computed from decimal prices lands a few ulps off its decimal value
// (45 × 0.7 is 31.499999999999996): such a figure rounds as its decimal value.
double redondear(double amount, int decimales = 0);

// The rule itself, on a non-negative amount already scaled to its last
// kept place: the nearest whole number, halves up, a few ulps below a half
// counting as the half. `redondear` and the currency formatting use it.
double redondearEscalado(double magnitude);

// `precio` × (1 − `margen`/100) rounded to `decimales` places, halves away
// from zero, computed exactly on the decimal values of both (up to six
// decimals each): 45 at 30 % is 32 (31.5 up), 250 at 7 % is 233 (232.5 up).
double costoConMargen(double precio, double margen, int decimales);

}  // namespace Money
