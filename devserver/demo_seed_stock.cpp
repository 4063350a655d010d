// The demo's wider catalogue and stock: a few hundred products in more
// categories with their country prices, the shipping category, and stock
// rows whose units come in cost lots of several brand orders.
#include "devserver/demo_seed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "devserver/demo_seed.h"

namespace devserver {

namespace {

using json = nlohmann::ordered_json;

// Extends the seed from the catalogue down to the stock: categories and subcategories, then
// products that refer to them, then brand orders, and last the cost lots that tie a stock row to
// an order. New ids continue from the highest in each list, except the category ids, which are
// fixed. Sums gathered while the lots are made are written back into the orders at the end, so the
// orders must exist before the lots and get their totals after them. Random draws share one seeded
// generator, so their order matters.
std::string daysAgoIso(int days, int hour) {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    // Her wall-clock day and hour with "Z", as her programs store a date.
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:00:00.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  hour);
    return buf;
}

// One product line; it becomes a product for each variant, named stem plus variant, with a price
// that varies around precio. The two ids must match rows in categorias and subcategorias.
struct Line {
    int categoria;
    int subcategoria;
    const char* stem;
    long precio;  // COP
};

// New categories after the four of the base demo; 38 is the shipping one.
const Line kLines[] = {
    {1, 1, "Agua micelar", 32900},         {1, 2, "Sérum hialurónico", 74900}, {1, 3, "Bruma facial", 36900},
    {2, 4, "Rubor en crema", 31900},       {2, 5, "Labial satinado", 27900},   {2, 6, "Sombra individual", 18900},
    {3, 7, "Loción corporal", 38900},      {3, 8, "Jabón en barra", 12900},    {4, 9, "Eau de parfum", 139900},
    {4, 10, "Splash corporal", 42900},     {5, 11, "Champú", 29900},           {5, 11, "Acondicionador", 31900},
    {5, 12, "Tratamiento capilar", 45900}, {6, 13, "Gel de afeitar", 24900},   {6, 13, "Bálsamo after shave", 35900},
    {6, 14, "Colonia para él", 99900},     {7, 15, "Neceser", 39900},          {7, 15, "Brocha de maquillaje", 21900},
};

// 18 lines times these 17 variants give 306 products.
const char* const kVariants[] = {"Rosa",      "Coco",  "Lavanda",      "Vainilla", "Almendra", "Té verde",
                                 "Cereza",    "Ámbar", "Menta",        "Durazno",  "Sándalo",  "Jazmín",
                                 "Mandarina", "Aloe",  "Frutos rojos", "Canela",   "Orquídea"};

}  // namespace

void addStockDemo(json& seed) {
    std::mt19937 rng(20260417);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // The lists used here should already be in the seed. An ordered_json object keeps its members
    // in a vector, so creating a missing key can move the others and leave references taken
    // earlier dangling.
    json& categorias = seed["categorias"];
    json& subcategorias = seed["subcategorias"];
    json& productos = seed["productos"];
    categorias.push_back({{"id", 5}, {"nombre", "Cuidado capilar"}, {"foto", ""}});
    categorias.push_back({{"id", 6}, {"nombre", "Hombre"}, {"foto", ""}});
    categorias.push_back({{"id", 7}, {"nombre", "Accesorios"}, {"foto", ""}});
    categorias.push_back({{"id", 38}, {"nombre", "Envíos"}, {"foto", ""}});
    // The order matters: kLines refers to these rows as subcategories 11 to 15, which holds only
    // when the highest existing id is 10. "Lavado" then gets 11 and "Complementos" 15.
    const std::pair<int, const char*> subs[] = {{5, "Lavado"},       {5, "Tratamiento capilar"},
                                                {6, "Afeitado"},     {6, "Fragancias masculinas"},
                                                {7, "Complementos"}, {38, "Fletes"}};
    // After the loop this still holds the id of "Fletes", the last entry, which the shipping
    // product uses as its subcategory. A new entry must therefore go before it.
    int subId = static_cast<int>(maxId(subcategorias));
    for (const auto& [categoria, nombre] : subs)
        subcategorias.push_back({{"id", ++subId}, {"nombre", nombre}, {"foto", ""}, {"categoria", categoria}});

    // The base demo's products stay available.
    for (json& p : productos)
        if (!p.contains("disponible")) p["disponible"] = true;

    // Lines × variants: a few hundred products. Some lack the Mexican or
    // Peruvian price, a few are not available.
    long long pid = maxId(productos);
    // Only line products are collected here, so the shipping product never gets cost lots.
    std::vector<long long> nuevos;
    for (const Line& line : kLines) {
        for (const char* variant : kVariants) {
            // Moves the price by -3000 to +6000 in whole thousands, so 32900 becomes 29900 to
            // 38900. The cheapest line, at 12900, still stays positive. The other prices and the
            // points use integer division: 32900 gives 164 mxn, 32 pen and 32 points.
            const long precio = line.precio + pick(-3, 6) * 1000;
            json p = {{"id", ++pid},
                      {"nombre", std::string(line.stem) + " " + variant},
                      {"descripcion", std::string(line.stem) + " con " + variant + " de la línea Valdora."},
                      {"precio", precio},
                      {"mxn", pick(0, 9) == 0 ? json(nullptr) : json(precio / 200)},
                      {"pen", pick(0, 6) == 0 ? json(nullptr) : json(precio / 1000)},
                      {"foto", ""},
                      {"esLanzamiento", pick(0, 19) == 0},
                      {"disponible", pick(0, 24) != 0},
                      {"codigo", 20000 + pid * 7},
                      {"puntos", static_cast<int>(precio / 1000)},
                      {"categoria", line.categoria},
                      {"subcategoria", line.subcategoria}};
            productos.push_back(p);
            nuevos.push_back(pid);
        }
    }
    // Kept for the stock row added at the very end.
    const long long flete = ++pid;
    productos.push_back({{"id", flete},
                         {"nombre", "Flete nacional"},
                         {"descripcion", "Envío del pedido a la clienta."},
                         {"precio", 12000},
                         {"mxn", 90},
                         {"pen", 15},
                         {"foto", ""},
                         {"esLanzamiento", false},
                         {"disponible", true},
                         {"codigo", 99001},
                         {"puntos", 0},
                         {"categoria", 38},
                         {"subcategoria", subId}});

    // Three recent brand orders; each new stock row has lots in one or two of them.
    json& ordens = seed["ordens"];
    json& costos = seed["costos"];
    json& inventarios = seed["inventarios"];
    long long ordenId = maxId(ordens);
    long long costoId = maxId(costos);
    long long invId = maxId(inventarios);
    // Oldest first. The index k ties together an order's date, its id in nuevasOrdenes and its
    // sums in cargo and pagado.
    const int ordenDays[] = {60, 30, 8};
    std::vector<long long> nuevasOrdenes;
    for (int k = 0; k < 3; ++k) {
        ordens.push_back({{"id", ++ordenId},
                          {"fecha", daysAgoIso(ordenDays[k], 14)},
                          {"numero", std::to_string(881200 + k * 41)},
                          {"descuento", 30},
                          {"consultora", 1}});
        nuevasOrdenes.push_back(ordenId);
    }
    std::vector<double> cargo(3, 0), pagado(3, 0);
    // Takes every seventh new product, 40 in all, the last at index 273. As 7 and 17 share no
    // factor, the rows move through different variants as well as lines.
    for (size_t i = 0; i < 40 && i * 7 < nuevos.size(); ++i) {
        const long long producto = nuevos[i * 7];
        // Uses the id as a position, which works only while product ids run 1, 2, 3 and so on in
        // list order, without gaps. The reference stays valid because no product is added in this
        // loop.
        const json& p = productos[static_cast<size_t>(producto - 1)];
        const long precio = p["precio"].get<long>();
        const long long row = ++invId;
        long total = 0;
        const int first = pick(0, 2);
        // A second lot goes to the next order, so a row starting at the last one can have only one
        // lot. With first = 1 and two lots, k is 1 and then 2, never past the end.
        const int lotsCount = first == 2 ? 1 : pick(1, 2);
        for (int l = 0; l < lotsCount; ++l) {
            const int k = first + l;
            const int cantidad = pick(2, 9);
            // At most half a lot is sold, so at least one unit is left in it.
            const int vendidos = pick(0, cantidad / 2);
            // 70 percent of the price, in line with the descuento of 30 stored on the lot and the
            // order: 32900 gives 23030.
            const double costo = static_cast<double>(std::lround(precio * 0.7));
            costos.push_back({{"id", ++costoId},
                              {"fecha", daysAgoIso(ordenDays[k], 15)},
                              {"cantidad", cantidad},
                              {"inventario", row},
                              {"orden", nuevasOrdenes[static_cast<size_t>(k)]},
                              {"costo", costo},
                              {"precio", precio},
                              {"nombreProducto", p["nombre"]},
                              {"descuento", 30},
                              {"estado", "agregado"},
                              {"vendidos", vendidos}});
            // Counts unsold units only, while the order sums below take all units bought, sold or
            // not.
            total += cantidad - vendidos;
            // Five units at 32900 add 164500 here and 115150 to pagado; the difference, 49350,
            // goes into importeTotal.
            cargo[static_cast<size_t>(k)] += static_cast<double>(precio) * cantidad;
            pagado[static_cast<size_t>(k)] += costo * cantidad;
        }
        // Every tenth row is sold out, for the "Sin stock" view.
        inventarios.push_back(
            {{"id", row}, {"producto", producto}, {"consultora", 1}, {"cantidad", i % 10 == 9 ? 0 : total}});
    }
    for (size_t k = 0; k < 3; ++k) {
        // Finds the new orders as the last three in the list, so nothing else may be appended to
        // ordens between their creation and this loop.
        json& orden = ordens[ordens.size() - 3 + k];
        orden["cargoPedido"] = cargo[k];
        orden["valorTotalPagado"] = pagado[k];
        orden["importeTotal"] = cargo[k] - pagado[k];
    }
    // The shipping product gets a plain quantity with no cost lots behind it.
    inventarios.push_back({{"id", ++invId}, {"producto", flete}, {"consultora", 1}, {"cantidad", 50}});
}

}  // namespace devserver
