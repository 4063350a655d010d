// Demo invoices in the states the base seed leaves out: drafts still being
// filled ("Borrador") over the months, a soft-deleted draft, a long receipt
// that needs several PDF pages, instalments cancelled and due, and notes
// with emoji as consultants type them.
#include "devserver/demo_seed.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

namespace devserver {

namespace {

using json = nlohmann::ordered_json;

}  // namespace

void addDemoFacturas(json& seed) {
    json& facturas = seed["facturas"];
    json& items = seed["items"];
    json& abonos = seed["abonos"];
    const json& productos = seed["productos"];
    long long facturaId = maxId(facturas), itemId = maxId(items), abonoId = maxId(abonos);

    struct Plan {
        double daysAgo;
        const char* estado;
        bool borrado;  // soft-deleted draft
        int lineas;
        int cliente;
        int cuotas;  // instalments: the first paid, one cancelled when 3 or more
    };
    const Plan planes[] = {
        {2, "Borrador", false, 2, 3, 0},     {9, "Borrador", false, 1, 5, 2},    {45, "Borrador", false, 3, 7, 0},
        {120, "Borrador", false, 1, 9, 0},   {300, "Borrador", false, 2, 11, 0}, {60, "Borrador", true, 2, 2, 0},
        {20, "Pendiente", false, 60, 14, 4}, {390, "Pagado", false, 4, 1, 3},
    };
    for (const Plan& plan : planes) {
        const long long fid = ++facturaId;
        long long total = 0;
        for (int l = 0; l < plan.lineas; ++l) {
            const json& p =
                productos[static_cast<size_t>((fid * 7 + l * 5) % static_cast<long long>(productos.size()))];
            const long long precio = p["precio"].get<long long>();
            const int cantidad = 1 + l % 3;
            const int descuento = l % 4 == 1 ? 15 : 0;
            const long long subtotal = precio * cantidad * (100 - descuento) / 100;
            total += subtotal;
            items.push_back({{"id", ++itemId},
                             {"factura", fid},
                             {"producto", p["nombre"]},
                             {"idProducto", p["id"]},
                             {"cantidad", cantidad},
                             {"precio", precio},
                             {"subtotal", subtotal},
                             {"isObsequio", false},
                             {"descuento", descuento},
                             {"notas", l == 0 ? "Entregar en la portería 🎁💄" : ""},
                             {"foto", ""},
                             {"pedido", 0}});
        }
        // The instalments not cancelled add up to the total; a paid receipt
        // has paid them all, any other its first only.
        const bool pagada = std::string(plan.estado) == "Pagado";
        const int activas = plan.cuotas - (plan.cuotas >= 3 ? 1 : 0);
        long long pagado = 0;
        for (int q = 0; q < plan.cuotas; ++q) {
            const bool cancelled = plan.cuotas >= 3 && q == plan.cuotas - 1;
            const bool paid = pagada ? !cancelled : q == 0;
            long long valor = total / plan.cuotas;
            if (pagada && !cancelled)
                valor = total / activas + (q == activas - 1 ? total % activas : 0);
            else if (q == activas - 1)
                // The last row not cancelled takes the rest: the plan adds up to the total.
                valor = total - (activas - 1) * (total / plan.cuotas);
            if (paid) pagado += valor;
            abonos.push_back({{"id", ++abonoId},
                              {"factura", fid},
                              {"valor", valor},
                              {"fecha", isoDaysAgo(plan.daysAgo - 15.0 * q, 16)},
                              {"notas", paid ? (q == 0 ? "Primer pago ✅" : "Cuota " + std::to_string(q + 1) + " ✅")
                                             : "Cuota " + std::to_string(q + 1)},
                              {"estado", paid ? "Pagado" : (cancelled ? "Cancelado" : "Pendiente")},
                              {"recordatorio", !paid && !cancelled}});
        }
        char numero[24];
        std::snprintf(numero, sizeof numero, "%05lld", fid);
        facturas.push_back({{"id", fid},
                            {"numero", numero},
                            {"fecha", isoDaysAgo(plan.daysAgo, 15)},
                            {"estado", plan.estado},
                            {"total", total},
                            {"totalAbonos", pagado},
                            {"borrador", plan.borrado},
                            {"causa", nullptr},
                            {"consultora", 1},
                            {"cliente", plan.cliente},
                            {"created_at", isoDaysAgo(plan.daysAgo, 15)}});
    }
}

}  // namespace devserver
