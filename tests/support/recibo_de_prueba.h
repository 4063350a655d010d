#pragma once
// The receipt the PDF tests read back and the PDF benchmark draws: emoji in
// names, notes and the address, lines with and without a discount, a paid,
// a cancelled (not shown) and a pending instalment, and two collection
// accounts. Plain data: the benchmark builds this file too.
#include <vector>

#include "models/cuenta.h"
#include "models/factura.h"

namespace testsupport {

// Lines "Producto 001" … at 10,000 × line number; line 1 has a 25 %
// discount and a note, line 2 a zero discount, the rest none.
Factura recibo(int lineas);
std::vector<Cuenta> cuentas();

}  // namespace testsupport
