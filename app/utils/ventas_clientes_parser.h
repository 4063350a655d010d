#pragma once

#include <vector>

#include "models/cliente.h"
#include "models/json_read.h"

// A sold product's raw "clientes" value as the month summary holds it (client
// maps, or one list of them per month when summed over months) turned into
// clients. Anything that is not a client map is left out.
std::vector<Cliente> clientesFromVentasItemRaw(const models::Json& raw);
