#include "utils/ventas_clientes_parser.h"

#include <exception>

namespace {

// One client map read as the summary keeps it: already plain, so nothing is
// deciphered a second time. A map that cannot be read is left out.
void ventasClientesLeerMapa(const models::Json& value, std::vector<Cliente>& out) {
    try {
        out.push_back(Cliente::fromPlainJson(value));
    } catch (const std::exception&) {
    }
}

}  // namespace

std::vector<Cliente> clientesFromVentasItemRaw(const models::Json& raw) {
    std::vector<Cliente> out;
    if (!raw.is_array()) return out;
    for (const models::Json& element : raw) {
        if (element.is_object()) {
            ventasClientesLeerMapa(element, out);
        } else if (element.is_array()) {
            // One month's clients: only maps count at this level; deeper lists are skipped.
            for (const models::Json& inner : element)
                if (inner.is_object()) ventasClientesLeerMapa(inner, out);
        }
    }
    return out;
}
