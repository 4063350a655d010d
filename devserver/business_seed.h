#pragma once
// A consultant's business at its real size, for benchmarks and tests: a
// catalogue, her clients, and two years of receipts with their lines and
// instalments. The same size, seed and closing day give the same records.
#include <nlohmann/json.hpp>
#include <string>

namespace devserver {

struct BusinessSize {
    int clientes = 10000;
    int productos = 1000;
    int facturas = 20000;  // about three lines each; some on instalments (up to 24)
    int meses = 24;        // receipts spread over this many months up to `hasta`
    std::string hasta;     // "YYYY-MM-DD", her wall-clock day; empty: today
    unsigned semilla = 43;
    // Every id is this plus 1, 2, …, so the records can join a store that
    // already holds others.
    long long idBase = 0;
    // Her receipts already held: the seed's are numbered after them, as the
    // program numbers a new one (her count plus one).
    long long numeroBase = 0;
};

// The records in the seed format ({"categorias", "subcategorias",
// "productos", "clientes", "facturas", "items", "abonos"}), owned by the
// consultant `consultoraId`. Clients are plain (not enciphered); dates are
// her wall-clock digits with "Z".
nlohmann::ordered_json businessRecords(long long consultoraId, const BusinessSize& size = {});

}  // namespace devserver
