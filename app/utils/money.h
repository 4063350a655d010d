#pragma once

#include <QString>
#include <optional>

struct Pais;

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

// An amount she typed, read by her country's separators: the currency
// symbol, blanks and the thousands separator are ignored, the decimal
// separator starts at most `maxDecimales` digits. A minus sign or any other
// text is refused with the reason to show at the field, so what she typed
// never becomes another amount.
struct Lectura {
    enum class Rechazo { Ninguno, Negativo, Decimales, Texto, Maximo };
    std::optional<double> valor;  // none: empty or refused
    QString error;                // empty: nothing to say (a value, or an empty text)
    Rechazo rechazo = Rechazo::Ninguno;
};
Lectura leer(const QString& text, const Pais& pais, int maxDecimales = 2);

// What every money field says of an amount above models::kMontoMaximo.
QString errorMaximo();

// A percentage she typed (a margin): "30,5" and "30.5" both read 30.5, up
// to two decimals; a minus sign or other text is refused as above.
Lectura leerPorcentaje(const QString& text);

// What a money field shows while she types: the whole part grouped by the
// country's separator and the decimal part as typed (a trailing decimal
// separator kept), after the symbol. Empty when the text does not read.
QString agrupar(const QString& text, const Pais& pais, int maxDecimales = 2);
// The same for an amount past the bound too: refused, yet shown grouped so
// she reads the number she typed next to the refusal.
QString agruparAunPasado(const QString& text, const Pais& pais, int maxDecimales = 2);

// An amount shown in a field for editing: the country's format, with its
// cents only when it has any, so reading it back gives the same amount.
QString paraEditar(double amount, const Pais& pais);

}  // namespace Money
