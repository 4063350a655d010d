#pragma once

// Bounds of the quantities and prices she types or loads from a workbook.
// Beyond them a value is a mistake (or a hostile file), and arithmetic on
// stock figures would leave the range of a whole number.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace limites {

// Units in one stock change: 0 to a million.
inline constexpr qint64 kCantidadMaxima = 1000000;
// A unit price is above 0 and below this, in any country's currency (a
// thousand million pesos is far beyond any catalogue product).
inline constexpr double kPrecioMaximo = 1000000000.0;

inline bool cantidadValida(qint64 cantidad) { return cantidad >= 0 && cantidad <= kCantidadMaxima; }
inline bool precioValido(double precio) { return precio > 0 && precio < kPrecioMaximo; }

// a + b, or none when the sum leaves the range of a whole number.
inline std::optional<qint64> sumar(qint64 a, qint64 b) {
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

// "1.000.000" and "1.000.000.000", as the texts name them.
inline QString textoCantidadMaxima() { return QStringLiteral("1.000.000"); }
inline QString textoPrecioMaximo() { return QStringLiteral("1.000.000.000"); }

}  // namespace limites
