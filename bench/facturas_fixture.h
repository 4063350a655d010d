/*
 * Turns a handful of settings into a list of synthetic invoices. Each one is assembled as JSON and
 * passed through Factura::fromJson, so the benchmarks get records read by the model's own parser.
 * One seeded generator supplies the client, products, quantities and day, so equal settings repeat
 * the same data within one build. suNegocio only fills in the settings; the caller passes them to
 * facturasDePrueba.
 */
#pragma once

// Issued invoices as the server answers them (her wall-clock digits with
// "Z"), three lines each over two years, for the sales benchmarks.

#include <QDate>

#include <random>
#include <string>
#include <vector>

#include "models/factura.h"

namespace bench {

struct FacturasDePrueba {
    int cantidad = 20000;
    unsigned semilla = 42;
    int productos = 30;
    int clientes = 500;
    int precioUnidad = 10000;
    // Ids above this share the name of the id this much lower, as re-listed
    // catalogue items do; 0: every id its own name.
    int nombresRepetidosDesde = 0;
};

inline std::vector<Factura> facturasDePrueba(const FacturasDePrueba& o) {
    using models::Json;
    std::mt19937 rng(o.semilla);
    // Both ends are inclusive, so productos and clientes must be at least 1. Day 729 is
    // 2025-12-30, as 2024 is a leap year.
    std::uniform_int_distribution<int> product(1, o.productos), client(1, o.clientes), qty(1, 4), day(0, 729);
    const QDate start(2024, 1, 1);
    std::vector<Factura> out;
    out.reserve(size_t(o.cantidad));
    for (int i = 0; i < o.cantidad; ++i) {
        const int c = client(rng);
        Json items = Json::array();
        qint64 total = 0;
        for (int l = 0; l < 3; ++l) {
            // Draws run client, then product and quantity per line, then day; an added or moved
            // draw changes the data that follows.
            const int p = product(rng), q = qty(rng);
            // With nombresRepetidosDesde at 900, product 950 is named "Producto 50" but keeps
            // idProducto 950.
            const int nombre = o.nombresRepetidosDesde && p > o.nombresRepetidosDesde ? p - o.nombresRepetidosDesde : p;
            // Unique across invoices: invoice 2 holds items 6, 7 and 8.
            items.push_back({{"id", i * 3 + l},
                             {"idProducto", p},
                             {"producto", "Producto " + std::to_string(nombre)},
                             {"precio", o.precioUnidad * p},
                             {"cantidad", q},
                             {"subtotal", o.precioUnidad * p * q},
                             {"descuento", 0},
                             {"factura", i}});
            // Summed in 64 bits, whereas the item's subtotal is an int product, so precioUnidad x
            // productos x 4 must fit an int.
            total += qint64(o.precioUnidad) * p * q;
        }
        // Dates are drawn independently of i, so the list isn't in date order.
        const QDate d = start.addDays(day(rng));
        Json j = {{"id", i},
                  {"numero", "0000" + std::to_string(i)},
                  {"fecha", d.toString(Qt::ISODate).toStdString() + "T10:00:00.000Z"},
                  {"estado", i % 3 ? "Pendiente" : "Pagado"},
                  {"total", total},
                  {"totalAbonos", total / 2},
                  {"consultora", {{"id", 7}, {"idUsuario", 3}, {"nombres", "Ana"}, {"apellidos", "Ruiz"}}},
                  {"cliente",
                   {{"id", c},
                    {"nombres", "Cliente " + std::to_string(c)},
                    {"apellidos", "Apellido Largo"},
                    {"email", "cliente" + std::to_string(c) + "@correo.com"},
                    {"celular", "3001234567"},
                    {"direccion", "Calle 10 # 20-30"},
                    {"ciudad", "Medellín"},
                    {"barrio", "Laureles"},
                    {"cumple", "1990-05-10T00:00:00.000Z"},
                    {"created_at", "2023-01-01T10:00:00.000Z"}}},
                  {"items", items}};
        out.push_back(Factura::fromJson(j));
    }
    return out;
}

// Her business after two years: 20,000 receipts of 3 lines, 1,000
// products, 10,000 clients.
inline FacturasDePrueba suNegocio(int recibos = 20000) {
    FacturasDePrueba o;
    o.cantidad = recibos;
    o.productos = 1000;
    o.clientes = 10000;
    // The dearest product costs 100 x 1000 = 100,000.
    o.precioUnidad = 100;
    return o;
}

}  // namespace bench
