#include "utils/ventas_clientes_parser.h"

std::vector<Cliente> clientesFromVentasItemRaw(const models::Json& raw) {
    (void)raw;
    return {};
}
