/*
 * Builds the whole data set of a demo shop as one JSON object that holds an array per table, all
 * owned by consultora 1. Rows refer to each other by ids that are counted up from 1 as they are
 * created, so the order of the steps matters: the catalogue gives product ids, brand orders turn
 * products into cost lots and stock, and invoices then sell from those lots. Lots and stock rows
 * are written out only after the invoices have used them up. Random picks come from a generator
 * with a fixed seed, whereas dates are counted back from the current clock, so the data keeps its
 * shape but stays recent. Two small helpers supply the date text and the highest id in a list.
 */
#include "devserver/demo_seed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>

#include "devserver/crypto.h"
#include "devserver/dev_server.h"

namespace devserver {

void addDemoFacturas(nlohmann::ordered_json& seed);  // demo_seed_facturas.cpp

// Formats a moment the given number of days back; negative days give a future date. The days,
// fractions included, decide the date, then the hour is overwritten by the argument and the
// minutes are rounded down to a multiple of five. At 14:47 on 10 May, a call with 1 day and hour 9
// gives 9 May, "T09:45:00.000Z".
std::string isoDaysAgo(double days, int hour) {
    const auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now) - static_cast<std::time_t>(days * 86400);
    std::tm tm{};
    // Her wall-clock day and hour with "Z", as her programs store a date.
    localtime_r(&t, &tm);
    char buf[96];  // room for any int in every field
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00.000Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  hour, (tm.tm_min / 5) * 5);
    return buf;
}

// Returns 0 for an empty list, so maxId + 1 is a free id in either case. Rows without an integer
// id are skipped: ids 3, "9" and 7 give 7.
long long maxId(const nlohmann::ordered_json& list) {
    long long top = 0;
    for (const auto& r : list)
        if (r.contains("id") && r["id"].is_number_integer()) top = std::max(top, r["id"].get<long long>());
    return top;
}

namespace {

using json = nlohmann::ordered_json;

struct Product {
    const char* nombre;
    int categoria, subcategoria;
    long precio;  // COP
    bool lanzamiento;
};

// A product's id is its position plus one, and demoSeed looks it up again as kProducts[p - 1].
// Inserting a row in the middle shifts the ids behind it, including those listed in stocked, so
// append new products at the end. The two numbers must match the category and subcategory ids
// built in demoSeed.
const Product kProducts[] = {
    {"Limpiador facial espumoso", 1, 1, 38900, false},
    {"Tónico equilibrante", 1, 1, 34900, false},
    {"Sérum vitamina C", 1, 2, 79900, true},
    {"Crema hidratante de día", 1, 2, 64900, false},
    {"Contorno de ojos reafirmante", 1, 2, 58900, false},
    {"Mascarilla de arcilla", 1, 3, 42900, false},
    {"Protector solar FPS 50", 1, 3, 54900, true},
    {"Base líquida mate", 2, 4, 52900, false},
    {"Corrector de alta cobertura", 2, 4, 32900, false},
    {"Polvo compacto translúcido", 2, 4, 36900, false},
    {"Labial líquido mate", 2, 5, 29900, true},
    {"Bálsamo labial con color", 2, 5, 19900, false},
    {"Máscara de pestañas volumen", 2, 6, 34900, false},
    {"Delineador de ojos", 2, 6, 22900, false},
    {"Paleta de sombras nude", 2, 6, 69900, true},
    {"Crema corporal de karité", 3, 7, 44900, false},
    {"Exfoliante corporal de café", 3, 7, 39900, false},
    {"Aceite corporal seco", 3, 8, 49900, false},
    {"Gel de ducha de avena", 3, 8, 27900, false},
    {"Perfume Aurora 50 ml", 4, 9, 129900, true},
    {"Perfume Brisa 50 ml", 4, 9, 119900, false},
    {"Colonia Cítrica 100 ml", 4, 10, 89900, false},
    {"Body mist Vainilla", 4, 10, 45900, false},
    {"Desodorante roll-on", 3, 8, 17900, false},
};

struct Person {
    const char* nombres;
    const char* apellidos;
    const char* genero;
    const char* barrio;
};

// The order matters: the first kClientCount rows become clients, the rest prospects, and a row's
// position plus one is its id. The first three rows also get birthdays close to today.
const Person kClients[] = {
    {"Laura", "Martínez Pardo", "Dama", "Chapinero"},
    {"Camila", "Rodríguez", "Dama", "Usaquén"},
    {"Daniela", "Gómez Ruiz", "Dama", "Cedritos"},
    {"Sofía", "Hernández", "Dama", "Teusaquillo"},
    {"Valeria", "López Castro", "Dama", "Suba"},
    {"Natalia", "Ramírez", "Dama", "Kennedy"},
    {"Juliana", "Torres Vega", "Dama", "Modelia"},
    {"Andrea", "Vargas", "Dama", "Chicó"},
    {"Paula", "Moreno Díaz", "Dama", "Galerías"},
    {"Carolina", "Jiménez", "Dama", "Palermo"},
    {"Diana", "Rojas Peña", "Dama", "Salitre"},
    {"Marcela", "Castillo", "Dama", "Bosa"},
    {"Ángela", "Muñoz Rey", "Dama", "Fontibón"},
    {"Carlos", "Sánchez", "Caballero", "Engativá"},
    {"Andrés", "Quintero", "Caballero", "Normandía"},
    {"Lucía", "Ortiz Gil", "Dama", "La Soledad"},
    // prospects
    {"Mariana", "Cárdenas", "Dama", "Chapinero"},
    {"Isabela", "Mejía", "Dama", "Usaquén"},
    {"Tatiana", "Pineda", "Dama", "Kennedy"},
    {"Felipe", "Arango", "Caballero", "Suba"},
};
// Must equal the number of rows above the prospects. Invoices draw their client from 1 to this
// number, and the referrals count on from it to reach the first prospects.
constexpr int kClientCount = 16;

}  // namespace

json demoSeed(const DevServer& server) {
    const Options& o = server.options();
    // The fixed seed makes a build draw the same sequence on each run. Adding, removing or moving
    // a pick changes the values drawn after it, so expect the later rows to change as well.
    std::mt19937 rng(20261214);
    // Both ends are included: pick(0, 4) has five outcomes.
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    json seed = json::object();

    // Cities
    json ciudads = json::array();
    const std::pair<const char*, std::vector<const char*>> cities[] = {
        {"CO",
         {"Bogotá", "Medellín", "Cali", "Barranquilla", "Cartagena", "Bucaramanga", "Pereira", "Manizales",
          "Santa Marta", "Cúcuta"}},
        {"MX", {"Ciudad de México", "Guadalajara", "Monterrey", "Puebla", "Querétaro", "Mérida", "Tijuana", "León"}},
        {"PE", {"Lima", "Arequipa", "Trujillo", "Cusco", "Piura", "Chiclayo", "Iquitos"}}};
    // Flattens the lists into one row per city, each carrying its country code, which makes 10 + 8
    // + 7 = 25 rows.
    for (const auto& [pais, names] : cities)
        for (const char* n : names) ciudads.push_back({{"nombre", n}, {"pais", pais}});
    seed["ciudads"] = ciudads;

    // json::array is spelled out so that a single record still becomes a list with one object in
    // it.
    seed["parametros"] = json::array({{{"id", 1},
                                       {"codigo", "BANNER"},
                                       {"mensaje", "¡Bienvenida a Valdora! Estos son datos de demostración."},
                                       {"imagen", ""},
                                       {"isRequerida", false},
                                       {"versionAndroid", 44},
                                       {"versioniOS", 44},
                                       {"nombreVersionAndroid", "1.0.44"},
                                       {"nombreVersioniOS", "1.0.44"}}});

    // Catalogue
    seed["categorias"] = json::array({{{"id", 1}, {"nombre", "Cuidado facial"}, {"foto", ""}},
                                      {{"id", 2}, {"nombre", "Maquillaje"}, {"foto", ""}},
                                      {{"id", 3}, {"nombre", "Cuidado corporal"}, {"foto", ""}},
                                      {{"id", 4}, {"nombre", "Fragancias"}, {"foto", ""}}});
    // The position plus one is the subcategory id, and the number is the category it belongs to.
    // Keep the pairs in step with kProducts, where for example subcategory 7 goes with category 3.
    const std::pair<int, const char*> subs[] = {{1, "Limpieza"}, {1, "Tratamiento"}, {1, "Protección"},  {2, "Rostro"},
                                                {2, "Labios"},   {2, "Ojos"},        {3, "Hidratación"}, {3, "Baño"},
                                                {4, "Perfumes"}, {4, "Colonias"}};
    json subcategorias = json::array();
    // The bound is written by hand and has to follow the length of subs.
    for (int i = 0; i < 10; ++i)
        subcategorias.push_back(
            {{"id", i + 1}, {"nombre", subs[i].second}, {"foto", ""}, {"categoria", subs[i].first}});
    seed["subcategorias"] = subcategorias;
    json productos = json::array();
    int pid = 0;
    for (const Product& p : kProducts) {
        ++pid;
        // The other currencies and the points are whole-number divisions of the COP price, so
        // fractions are cut off. The first product, at 38900, gets mxn 194, pen 38, puntos 38 and
        // codigo 10007.
        productos.push_back({{"id", pid},
                             {"nombre", p.nombre},
                             {"descripcion", std::string(p.nombre) + " de la línea Valdora."},
                             {"precio", p.precio},
                             {"mxn", p.precio / 200},
                             {"pen", p.precio / 1000},
                             {"foto", ""},
                             {"esLanzamiento", p.lanzamiento},
                             {"codigo", 10000 + pid * 7},
                             {"puntos", static_cast<int>(p.precio / 1000)},
                             {"categoria", p.categoria},
                             {"subcategoria", p.subcategoria}});
    }
    seed["productos"] = productos;

    // The demo consultant
    seed["users"] = json::array({{{"id", 1},
                                  {"email", "demo@valdora.test"},
                                  {"username", "demo@valdora.test"},
                                  {"password", server.demoPassword()},
                                  {"confirmed", true},
                                  {"blocked", false},
                                  {"consultora", 1},
                                  {"created_at", isoDaysAgo(430)}}});
    // idUsuario points to the user row above, whose consultora field points back here. This id 1
    // is also the owner written into the tables below and the number that goes into the cipher key
    // of the clients.
    seed["consultoras"] = json::array({{{"id", 1},
                                        {"idUsuario", 1},
                                        {"nombres", "Valentina"},
                                        {"apellidos", "Ríos Salazar"},
                                        {"email", "demo@valdora.test"},
                                        {"celular", "3001234567"},
                                        {"direccion", "Calle 85 # 15-20"},
                                        {"ciudad", "Bogotá"},
                                        {"barrio", "El Chicó"},
                                        {"tipoDocumento", "CC"},
                                        {"documento", "52987654"},
                                        {"cumple", "1988-03-21T00:00:00.000Z"},
                                        {"pais", "CO"},
                                        {"tokenFMS", ""},
                                        {"so", "other"},
                                        {"instagram", "https://instagram.com/valdora.demo"},
                                        {"cargo", "Consultora independiente"},
                                        {"correo", "demo@valdora.test"},
                                        {"urlFoto", nullptr},
                                        {"telefonoConfirmado", true},
                                        {"latitud", "0"},
                                        {"longitud", "0"},
                                        {"created_at", isoDaysAgo(430)}}});
    seed["cuentas"] = json::array({{{"banco", "Banco Cordillera"},
                                    {"numero", "123-456789-01"},
                                    {"tipo", "Ahorros"},
                                    {"nota", "Cuenta principal"},
                                    {"consultora", 1}},
                                   {{"banco", "Monedero Turpial"},
                                    {"numero", "3001234567"},
                                    {"tipo", "Billetera"},
                                    {"nota", ""},
                                    {"consultora", 1}}});
    // The ids 1 and 2 are the ones the client rows alternate between in their empresa field.
    seed["empresas"] = json::array({{{"id", 1},
                                     {"nombre", "Clínica Dental Sonrisas"},
                                     {"direccion", "Carrera 15 # 93-40"},
                                     {"ciudad", "Bogotá"},
                                     {"telefono", "6016123456"},
                                     {"pais", "CO"},
                                     {"nit", "900123456-1"},
                                     {"consultora", 1}},
                                    {{"id", 2},
                                     {"nombre", "Oficinas Andinas S.A.S."},
                                     {"direccion", "Avenida El Dorado # 68-51"},
                                     {"ciudad", "Bogotá"},
                                     {"telefono", "6017654321"},
                                     {"pais", "CO"},
                                     {"nit", "901987654-3"},
                                     {"consultora", 1}}});

    // Clients and prospects, enciphered as the program writes them.
    const crypto::ClienteCipher cipher{o.encryptionKeyPrefix, o.encryptionDigitPermutation, 1};
    json clientes = json::array();
    for (int i = 0; i < static_cast<int>(std::size(kClients)); ++i) {
        const Person& p = kClients[i];
        // Rows from index 16 on are prospects, which get no empresa here and no invoices in the
        // loop further down.
        const bool prospecto = i >= kClientCount;
        std::string first = p.nombres;
        std::string mail;
        for (char ch : first) mail += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A first byte of 0x80 or more means that the name starts with an accented letter in
        // UTF-8, which tolower can't turn into a plain one. Ángela is the only such name in
        // kClients, hence the fixed text; another one would need its own case.
        if (static_cast<unsigned char>(mail[0]) >= 0x80) mail = "angela";
        // The phone is a 3 plus nine digits, since the number added lies between 100000000 and
        // 999999999. For cumple, whole years are counted as 365 days, so the skipped leap days
        // move the birthday a little ahead of today: 30 years lands about a week ahead, and the
        // first three clients add 0, 3 and 6 days to that. Later rows are spread over the year.
        // Rows 0, 5, 10 and 15 get empresa 1, 2, 1 and 2.
        json c = {{"id", i + 1},
                  {"nombres", p.nombres},
                  {"apellidos", p.apellidos},
                  {"email", mail + "." + std::to_string(i + 1) + "@correo.example"},
                  {"celular", "3" + std::to_string(100000000 + pick(0, 899999999))},
                  {"fijo", ""},
                  {"direccion", "Calle " + std::to_string(pick(1, 170)) + " # " + std::to_string(pick(1, 99)) + "-" +
                                    std::to_string(pick(1, 99))},
                  {"barrio", p.barrio},
                  {"documento", std::to_string(pick(10000000, 99999999))},
                  {"tipoDocumento", "CC"},
                  {"ciudad", "Bogotá"},
                  {"genero", p.genero},
                  {"idConsultora", 1},
                  {"cumple", isoDaysAgo(365.0 * pick(22, 55) + (i < 3 ? -3.0 * i : pick(0, 364)), 0).substr(0, 10) +
                                 "T00:00:00.000Z"},
                  {"empresa", i % 5 == 0 && !prospecto ? json(1 + (i / 5) % 2) : json(nullptr)},
                  {"esProspecto", prospecto},
                  {"estadoReferido", prospecto && i % 2 ? json("pendiente") : json(nullptr)},
                  {"tipoPiel", i % 3 == 0 ? "mixta" : (i % 3 == 1 ? "seca" : "grasa")},
                  {"necesidad", i % 2 ? "Hidratación" : "Anti-edad"},
                  {"skinAnalizer", i % 4 == 0},
                  {"hizoFacial", i % 3 == 0},
                  {"created_at", isoDaysAgo(420 - i * 20)}};
        // Has to follow the complete record, because it reads the plain fields and replaces them.
        // The IVs are random, so the enciphered names and addresses differ on each run although
        // the picks behind them repeat.
        cipher.apply(c);
        clientes.push_back(c);
    }
    seed["clientes"] = clientes;
    // Client 1 referred prospect 17 and client 3 referred prospect 18, the first two rows after
    // the clients.
    seed["referidos"] =
        json::array({{{"refiere", 1}, {"prospecto", kClientCount + 1}, {"fecha", isoDaysAgo(40)}, {"consultora", 1}},
                     {{"refiere", 3}, {"prospecto", kClientCount + 2}, {"fecha", isoDaysAgo(12)}, {"consultora", 1}}});

    // Brand orders with their cost lots, and the stock rows they fill.
    json ordens = json::array(), costos = json::array(), inventarios = json::array();
    // Product ids, not array positions. The other products can still be sold, but they have no lot
    // and no stock row.
    const int stocked[] = {1, 2, 3, 4, 7, 8, 11, 13, 16, 20, 21, 23};
    std::map<int, int> inventarioOf;  // product -> stock row
    // Units received less units sold, per product; the orders add to it and the invoice lines take
    // from it.
    std::map<int, long> stockOf;
    int invId = 0;
    // Numbers the stock rows in list order, so product 7, the fifth entry, gets row 5.
    for (int pidx : stocked) {
        inventarioOf[pidx] = ++invId;
        stockOf[pidx] = 0;
    }
    int costoId = 0;
    std::map<int, std::vector<int>> lotsOf;  // product -> lot ids
    // Lots stay here while invoices are made, because each sale raises vendidos in them. The map
    // is sorted by id, which is also the order in which they are written out.
    std::map<int, json> lots;
    // Six orders, 75 days apart, from 420 down to 45 days ago. Going from old to new keeps each
    // list in lotsOf sorted by age, which the sales below rely on.
    for (int k = 0; k < 6; ++k) {
        const double daysAgo = 420 - k * 75;
        double sinIva = 0;
        // The order's figures as the program works them out from its lots.
        double valor = 0, invertido = 0, ganancia = 0;
        for (int j = 0; j < 5; ++j) {
            // Walks round the twelve stocked products, five per order, so order 3 starts with the
            // last two entries and continues with the first. The 30 lots give the first six
            // products three lots each and the other six two.
            const int p = stocked[(k * 5 + j) % std::size(stocked)];
            const long precio = kProducts[p - 1].precio;
            const int cantidad = pick(6, 14);
            // 70% of the list price, in line with the 30 written as descuento in the lot and the
            // order.
            const double costo = precio * 0.7;
            sinIva += costo * cantidad;
            valor += double(precio) * cantidad;
            invertido += costo * cantidad;
            ganancia += (double(precio) - costo) * cantidad;
            json lot = {{"id", ++costoId},      {"fecha", isoDaysAgo(daysAgo)},
                        {"cantidad", cantidad}, {"inventario", inventarioOf[p]},
                        {"orden", k + 1},       {"costo", costo},
                        {"precio", precio},     {"nombreProducto", kProducts[p - 1].nombre},
                        {"descuento", 30},      {"estado", "agregado"},
                        {"vendidos", 0}};
            lots[costoId] = lot;
            lotsOf[p].push_back(costoId);
            stockOf[p] += cantidad;
        }
        const double iva = sinIva * 0.19;
        // All figures are sums over the five lots. Ten units at 38900 would add 389000 to
        // cargoPedido, 272300 to valorTotalPagado and 116700 to importeTotal. Dividing the cost by
        // 0.7 recovers the list price, so valorDescuento comes to the same 116700, and iva is 19%
        // of the cost, 51737.
        ordens.push_back({{"id", k + 1},
                          {"fecha", isoDaysAgo(daysAgo, 14)},
                          {"numero", std::to_string(880100 + k * 37)},
                          {"precioTotalSinIva", sinIva},
                          {"descuento", 30},
                          {"valorDescuento", sinIva * 0.3 / 0.7},
                          {"iva", iva},
                          {"importeTotal", ganancia},
                          {"valorTotalPagado", invertido},
                          {"cargoPedido", valor},
                          {"consultora", 1}});
    }

    // Invoices over the past 14 months, with lines, instalments and lot links.
    json facturas = json::array(), items = json::array(), abonos = json::array(), itemCostos = json::array();
    int facturaId = 0, itemId = 0, abonoId = 0, itemCostoId = 0;
    // Starts with the oldest month, so invoice ids grow roughly with the date and earlier sales
    // take from the lots first. Within a month the days are random, so dates there may run out of
    // order.
    for (int month = 13; month >= 0; --month) {
        const int perMonth = pick(3, 6);
        for (int n = 0; n < perMonth; ++n) {
            const double daysAgo = month * 30.4 + pick(0, 27) + 0.5;
            // Drops an invoice that would fall within the last day, which happens in month 0 when
            // the day drawn is 0. This comes before the id is taken, so the numbering has no gaps.
            if (daysAgo < 1) continue;
            const int cliente = pick(1, kClientCount);
            const int fid = ++facturaId;
            long total = 0;
            const int lines = pick(1, 3);
            for (int l = 0; l < lines; ++l) {
                const int p = pick(1, static_cast<int>(std::size(kProducts)));
                const int cantidad = pick(1, 3);
                const long precio = kProducts[p - 1].precio;
                // One line in five gets 10% off.
                const int descuento = pick(0, 4) == 0 ? 10 : 0;
                // Multiplies before dividing, to keep whole-number precision: two units at 38900
                // with 10% off give 7002000 / 100 = 70020.
                const long subtotal = precio * cantidad * (100 - descuento) / 100;
                total += subtotal;
                items.push_back({{"id", ++itemId},
                                 {"factura", fid},
                                 {"producto", kProducts[p - 1].nombre},
                                 {"idProducto", p},
                                 {"cantidad", cantidad},
                                 {"precio", precio},
                                 {"subtotal", subtotal},
                                 {"isObsequio", false},
                                 {"descuento", descuento},
                                 {"notas", ""},
                                 {"foto", ""},
                                 {"pedido", 0}});
                // Sold from the oldest lot that has units left.
                for (int lotId : lotsOf[p]) {
                    // A reference, so that the units sold are recorded in the lot itself and not
                    // in a copy.
                    json& lot = lots[lotId];
                    // A line is taken whole from a single lot. With 5 of 6 units sold, a line of 2
                    // moves on to the next lot. If none has room, or the product has no lots, the
                    // line stays without a cost link and the stock is unchanged.
                    if (lot["vendidos"].get<int>() + cantidad > lot["cantidad"].get<int>()) continue;
                    lot["vendidos"] = lot["vendidos"].get<int>() + cantidad;
                    stockOf[p] -= cantidad;
                    // Order ids start at 1 and were appended in sequence, so order n stands at
                    // index n - 1.
                    itemCostos.push_back({{"id", ++itemCostoId},
                                          {"item", itemId},
                                          {"costo", lotId},
                                          {"cantidad", cantidad},
                                          {"fecha", isoDaysAgo(daysAgo)},
                                          {"numeroOrden", ordens[lot["orden"].get<int>() - 1]["numero"]}});
                    // Stops after the first lot that fits; otherwise the same units would be taken
                    // from each later lot as well.
                    break;
                }
            }
            // Recent invoices are often still being paid in instalments.
            const bool pendiente = month <= 2 ? pick(0, 2) > 0 : pick(0, 9) == 0;
            // Open invoices are never cancelled, and the short circuit means that no number is
            // drawn for them.
            const bool anulada = !pendiente && pick(0, 24) == 0;
            long pagado = 0;
            if (pendiente) {
                // Splits the total into two or three parts: 100000 in three gives 33333, 33333 and
                // 33334.
                const int cuotas = pick(2, 3);
                for (int q = 0; q < cuotas; ++q) {
                    // The last one takes what the division leaves: the plan adds up to the total.
                    const long valor = total / cuotas + (q == cuotas - 1 ? total % cuotas : 0);
                    // Instalments fall 15, 30 and 45 days after the invoice. A negative result
                    // lies in the future: an invoice from 10.5 days ago has its first one due in
                    // 4.5 days.
                    const double due = daysAgo - 15.0 * (q + 1);
                    // Only the first instalment can be paid, and only when it fell due more than
                    // 20 days ago, so the invoice must be over 35 days old. The others keep their
                    // reminder on.
                    const bool paid = due > 20 && q == 0;
                    if (paid) pagado += valor;
                    abonos.push_back({{"id", ++abonoId},
                                      {"factura", fid},
                                      {"valor", valor},
                                      {"fecha", isoDaysAgo(due, 16)},
                                      {"notas", "Cuota " + std::to_string(q + 1)},
                                      {"estado", paid ? "Pagado" : "Pendiente"},
                                      {"recordatorio", !paid}});
                }
            } else if (!anulada) {
                // An invoice paid at once gets a single payment for the full amount on its own
                // date. A cancelled one skips this and keeps no payments and a paid sum of 0.
                pagado = total;
                abonos.push_back({{"id", ++abonoId},
                                  {"factura", fid},
                                  {"valor", total},
                                  {"fecha", isoDaysAgo(daysAgo)},
                                  {"notas", "Pago de contado"},
                                  {"estado", "Pagado"},
                                  {"recordatorio", false}});
            }
            // Holds the widest int, 11 characters with its sign, plus the terminating zero.
            // Invoice 7 becomes "00007".
            char numero[16];
            std::snprintf(numero, sizeof numero, "%05d", fid);
            // totalAbonos has to equal the sum of this invoice's abonos marked "Pagado", which is
            // why pagado grows together with them.
            facturas.push_back({{"id", fid},
                                {"numero", numero},
                                {"fecha", isoDaysAgo(daysAgo)},
                                {"estado", anulada ? "Anulado" : (pendiente ? "Pendiente" : "Pagado")},
                                {"total", total},
                                {"totalAbonos", pagado},
                                {"borrador", false},
                                {"causa", anulada ? json("Pedido cancelado por la clienta") : json(nullptr)},
                                {"consultora", 1},
                                {"cliente", cliente},
                                {"created_at", isoDaysAgo(daysAgo)}});
        }
    }
    // Written only now, when the invoices have put the final vendidos into the lots.
    for (auto& [id, lot] : lots) costos.push_back(lot);
    // The quantity of a stock row matches what its lots have left, cantidad minus vendidos,
    // because both were changed together at each sale.
    for (int p : stocked)
        inventarios.push_back(
            {{"id", inventarioOf[p]}, {"producto", p}, {"consultora", 1}, {"cantidad", std::max(0L, stockOf[p])}});
    seed["ordens"] = ordens;
    seed["costos"] = costos;
    seed["inventarios"] = inventarios;
    seed["facturas"] = facturas;
    seed["items"] = items;
    seed["abonos"] = abonos;
    seed["item-costos"] = itemCostos;

    // Follow-up tasks: some overdue, some ahead.
    const char* tipos[] = {"llamada", "visita", "Correo", "Chat"};
    const char* categorias[] = {"Seguimiento", "Cumpleaños", "Entrega", "Cobro"};
    json tareas = json::array();
    for (int t = 0; t < 10; ++t) {
        // The step of three days puts tasks 0 to 3 at 10, 7, 4 and 1 days ago, and task 4 two days
        // ahead. The first three are done, which leaves task 3 as the overdue one.
        const double when = 10.0 - t * 3.0;  // from 10 days ago to 17 days ahead
        const bool done = t < 3;
        // The name is taken from kClients in plain text, since the client row itself holds only
        // the enciphered form. Type and category share the index t % 4, so they always appear in
        // the same pairs.
        tareas.push_back({{"fecha", isoDaysAgo(when, 15)},
                          {"nombre", std::string("Contactar a ") + kClients[t % kClientCount].nombres},
                          {"tipo", tipos[t % 4]},
                          {"estado", done ? "completada" : "pendiente"},
                          {"cliente", (t % kClientCount) + 1},
                          {"consultora", 1},
                          {"categoria", categorias[t % 4]},
                          {"resultado", done ? "Realizada" : ""},
                          {"descripcion", "Tarea de demostración"},
                          {"idPedido", 0},
                          {"numeroPedido", ""}});
    }
    seed["tareas"] = tareas;
    // These calls come last because they are handed the seed itself, and by now it holds all the
    // tables built above.
    addDemoClientes(seed, server);
    addStockDemo(seed);
    addDemoFacturas(seed);
    return seed;
}

}  // namespace devserver
