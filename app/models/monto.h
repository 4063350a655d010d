#pragma once

// The one rule for an amount read from the server.

#include <QtGlobal>

#include <cmath>

namespace models {

// No real receipt, instalment or total comes near it; anything above is a
// damaged value, and summing a few of them could wrap.
inline constexpr qint64 kMontoMaximo = 1'000'000'000'000;

// A whole amount she can trust: neither negative nor beyond the bound.
inline bool montoLegible(qint64 monto) { return monto >= 0 && monto <= kMontoMaximo; }
// The same for an amount that may keep cents: also finite.
inline bool montoLegible(double monto) { return std::isfinite(monto) && monto >= 0 && monto <= double(kMontoMaximo); }

}  // namespace models
