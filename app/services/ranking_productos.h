#pragma once

#include <QCoroTask>

#include "models/json_read.h"

// The best sellers by units over all months of the month list, kept whole in
// the ranking cache so later readers need not recompute it.
namespace RankingProductos {

using Json = models::Json;

// The home's top ten: the cached ranking when its first entry carries a
// "clientes" or "facturas" list, otherwise ranked from `meses` (newest
// first), saved whole (awaited) and cut to ten. Throws when a month's values
// cannot be read.
QCoro::Task<Json> topProductosHistoricos(Json meses);

}  // namespace RankingProductos
