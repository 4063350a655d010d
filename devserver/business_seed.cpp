/*
 * Builds a made-up shop history as JSON tables whose rows refer to one another by id. The date
 * helpers turn calendar dates into day counts, so spreading receipts and spacing due dates is
 * plain integer arithmetic, and turn the counts back into text at the end. Categories come first,
 * then products, clients, and finally receipts with their lines and instalments, since later
 * tables use the ids, prices and names settled earlier. A single random generator feeds all the
 * draws, so adding, removing or moving one changes the values drawn after it.
 */
#include "devserver/business_seed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>

namespace devserver {

namespace {

using json = nlohmann::ordered_json;

const char* const kNegocioNombres[] = {"Laura",   "Camila",   "Daniela",  "Sofía",   "Valeria", "Natalia",  "Juliana",
                                       "Andrea",  "Paula",    "Carolina", "Diana",   "Marcela", "Ángela",   "Lucía",
                                       "Carlos",  "Andrés",   "Mariana",  "Isabela", "Tatiana", "Felipe",   "Gloria",
                                       "Beatriz", "Patricia", "Luisa",    "Sara",    "Manuela", "Verónica", "Jimena"};
const char* const kNegocioApellidos[] = {"Martínez", "Rodríguez", "Gómez",    "Hernández", "López",    "Ramírez",
                                         "Torres",   "Vargas",    "Moreno",   "Jiménez",   "Rojas",    "Castillo",
                                         "Muñoz",    "Sánchez",   "Quintero", "Ortiz",     "Cárdenas", "Mejía",
                                         "Pineda",   "Arango",    "Peña"};
const char* const kNegocioBarrios[] = {"Chapinero", "Usaquén", "Cedritos", "Teusaquillo", "Suba",    "Kennedy",
                                       "Modelia",   "Chicó",   "Galerías", "Palermo",     "Salitre", "Bosa"};
const char* const kNegocioCategorias[] = {"Cuidado facial", "Maquillaje", "Cuidado corporal", "Fragancias"};
const char* const kNegocioLineas[] = {"Sérum",  "Crema",  "Tónico", "Base",    "Labial",  "Máscara",
                                      "Sombra", "Aceite", "Gel",    "Perfume", "Colonia", "Bálsamo"};
const char* const kNegocioNotas[] = {
    "", "", "", "Entregar en la portería", "Regalo de cumpleaños 🎁", "Pagó en efectivo"};

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
long long daysFromCivil(int y, int m, int d) {
    // January and February count as months of the year before, so the year starts in March and a
    // leap day falls at its end. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 gives day 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil, with a time of day added. Day 0 becomes 719468 after the shift: era 4,
// doe 135080, yoe 369, doy 306, mp 10, hence day 1, month 1, and year 369 + 1600 + 1 = 1970. The
// final 1 is added for January and February, which were counted with the year before.
std::string isoOfDay(long long days, int hour, int minute) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    // The corrections take out the leap days gathered so far in the 400-year era; without them the
    // division by 365 would run into the next year too early near the end of a year.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = yoe + era * 400 + (m <= 2);
    char buf[128];  // room for any value in every field
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02d:%02d:00.000Z", y, m, d, hour, minute);
    return buf;
}

// The closing day in days since the epoch: the given one, or her today.
long long closingDay(const std::string& hasta) {
    // The local calendar is used, not UTC, so close to midnight the day is the one on the
    // machine's own clock. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    if (hasta.empty()) {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm tm{};
        localtime_r(&now, &tm);
        return daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    }
    int y = 0, m = 0, d = 0;
    // All three numbers must be read, and month and day must lie in range, before the date reaches
    // the arithmetic, which does no checking of its own.
    if (std::sscanf(hasta.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        throw std::invalid_argument("hasta must be YYYY-MM-DD");
    return daysFromCivil(y, m, d);
}

}  // namespace

json businessRecords(long long consultoraId, const BusinessSize& size) {
    // Clients and products must exist because receipts draw from 1..clientes and 0..productos-1,
    // and a distribution needs its lower bound no greater than its upper. Zero receipts is allowed
    // and leaves the receipt, line and instalment arrays empty.
    if (size.clientes < 1 || size.productos < 1 || size.facturas < 0 || size.meses < 1)
        throw std::invalid_argument("a business needs clients, products and months");
    std::mt19937 rng(size.semilla);
    // Both bounds are inclusive, so an array index must stop at its size minus one.
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const long long base = size.idBase;
    const long long hasta = closingDay(size.hasta);
    // Months are taken as twelfths of 365 days: 24 months give 730 days. Widening to long long
    // first keeps the product from overflowing int.
    const long long desde = hasta - static_cast<long long>(size.meses) * 365 / 12;
    json out = json::object();

    json categorias = json::array(), subcategorias = json::array();
    for (int c = 0; c < static_cast<int>(std::size(kNegocioCategorias)); ++c) {
        categorias.push_back({{"id", base + c + 1}, {"nombre", kNegocioCategorias[c]}, {"foto", ""}});
        // Three subcategories per category, numbered without gaps: category index 1 owns base + 4
        // to base + 6. The product loop repeats this formula, so the 3 has to change in both
        // places.
        for (int s = 0; s < 3; ++s)
            subcategorias.push_back({{"id", base + c * 3 + s + 1},
                                     {"nombre", std::string(kNegocioCategorias[c]) + " " + std::to_string(s + 1)},
                                     {"foto", ""},
                                     {"categoria", base + c + 1}});
    }
    json productos = json::array();
    // Prices and names are kept by product index so that receipt lines can copy them without
    // searching the JSON.
    std::vector<long long> precios(static_cast<size_t>(size.productos));
    std::vector<std::string> nombresProducto(precios.size());
    for (int p = 0; p < size.productos; ++p) {
        const int categoria = p % static_cast<int>(std::size(kNegocioCategorias));
        // Between 15000 and 150000 in steps of 100. The amounts derived from it below are
        // whole-number divisions that drop the remainder: 15900 gives 79 for "mxn" and 15 for
        // "pen".
        const long long precio = 100LL * pick(150, 1500);
        precios[static_cast<size_t>(p)] = precio;
        nombresProducto[static_cast<size_t>(p)] = std::string(kNegocioLineas[p % std::size(kNegocioLineas)]) + " " +
                                                  kNegocioCategorias[categoria] + " " + std::to_string(p + 1);
        // The subcategory always belongs to the product's own category. For p = 5 the category
        // index is 1, so the category is base + 2 and the subcategory base + 3 + 2 + 1 = base + 6.
        productos.push_back({{"id", base + p + 1},
                             {"nombre", nombresProducto[static_cast<size_t>(p)]},
                             {"descripcion", "Producto de la línea Valdora."},
                             {"precio", precio},
                             {"mxn", precio / 200},
                             {"pen", precio / 1000},
                             {"foto", ""},
                             {"esLanzamiento", p % 25 == 0},
                             {"codigo", 10000 + p},
                             {"puntos", precio / 1000},
                             {"categoria", base + categoria + 1},
                             {"subcategoria", base + categoria * 3 + p % 3 + 1}});
    }

    json clientes = json::array();
    for (int c = 0; c < size.clientes; ++c) {
        const char* nombre = kNegocioNombres[static_cast<size_t>(pick(0, int(std::size(kNegocioNombres)) - 1))];
        // The 20 is the last index of the 21 surnames, written as a literal: it must be lowered if
        // the list shrinks, and names added to the list are not drawn until it is raised.
        const std::string apellidos = std::string(kNegocioApellidos[static_cast<size_t>(pick(0, 20))]) + " " +
                                      kNegocioApellidos[static_cast<size_t>(pick(0, 20))];
        // Birthdays stop at day 28 so that they exist in every month. The creation day is at most
        // the first day of the receipt period, so no client is dated to a later day than a
        // receipt.
        clientes.push_back(
            {{"id", base + c + 1},
             {"nombres", nombre},
             {"apellidos", apellidos},
             {"email", "cliente" + std::to_string(c + 1) + "@correo.example"},
             {"celular", "3" + std::to_string(100000000 + pick(0, 899999999))},
             {"fijo", ""},
             {"direccion", "Calle " + std::to_string(pick(1, 170)) + " # " + std::to_string(pick(1, 99)) + "-" +
                               std::to_string(pick(1, 99))},
             {"barrio", kNegocioBarrios[static_cast<size_t>(pick(0, int(std::size(kNegocioBarrios)) - 1))]},
             {"documento", std::to_string(pick(10000000, 99999999))},
             {"tipoDocumento", "CC"},
             {"ciudad", "Bogotá"},
             {"genero", c % 9 == 0 ? "Caballero" : "Dama"},
             {"idConsultora", consultoraId},
             {"consultora", consultoraId},
             {"cumple", isoOfDay(daysFromCivil(pick(1960, 2004), pick(1, 12), pick(1, 28)), 0, 0)},
             {"empresa", nullptr},
             {"esProspecto", false},
             {"isEncrypted", false},
             {"created_at", isoOfDay(desde - pick(0, 700), pick(8, 19), 5 * pick(0, 11))}});
    }

    json facturas = json::array(), items = json::array(), abonos = json::array();
    // These counters run on across all receipts and are incremented before use, so the first id is
    // base + 1 and none repeats within its table.
    long long itemId = base, abonoId = base;
    // Receipt f falls f / facturas of the way through the period. With 4 receipts over 730 days
    // the offsets are 0, 182, 365 and 547, so the closing day itself is not reached.
    for (int f = 0; f < size.facturas; ++f) {
        const long long fid = base + f + 1;
        // Spread evenly over the months, in date order as she writes them.
        const long long day = desde + (hasta - desde) * f / std::max(1, size.facturas);
        const std::string fecha = isoOfDay(day, pick(8, 20), 5 * pick(0, 11));
        long long total = 0;
        const int lineas = pick(1, 5);
        for (int l = 0; l < lineas; ++l) {
            const int p = pick(0, size.productos - 1);
            const long long precio = precios[static_cast<size_t>(p)];
            const int cantidad = pick(1, 3);
            const int descuento = pick(0, 4) == 0 ? 10 : 0;
            const bool obsequio = pick(0, 30) == 0;
            // Multiplying before dividing keeps the discount exact, as prices are multiples of
            // 100: 15900 * 2 * 90 / 100 = 28620. A gift keeps its price on the line but adds
            // nothing to the total.
            const long long subtotal = obsequio ? 0 : precio * cantidad * (100 - descuento) / 100;
            total += subtotal;
            items.push_back({{"id", ++itemId},
                             {"factura", fid},
                             {"producto", nombresProducto[static_cast<size_t>(p)]},
                             {"idProducto", base + p + 1},
                             {"cantidad", cantidad},
                             {"precio", precio},
                             {"subtotal", subtotal},
                             {"isObsequio", obsequio},
                             {"descuento", descuento},
                             {"notas", kNegocioNotas[static_cast<size_t>(pick(0, int(std::size(kNegocioNotas)) - 1))]},
                             {"foto", ""},
                             {"pedido", 0}});
        }
        // Four in ten on instalments, mostly few; older ones paid off.
        const int cuotas = pick(0, 9) < 4 ? (pick(0, 3) == 0 ? pick(7, 24) : pick(1, 6)) : 0;
        // Zero instalments means paid at once, so the whole total counts as paid here; otherwise
        // the loop below adds up the paid instalments.
        long long pagado = cuotas == 0 ? total : 0;
        // Paid at once: one instalment of the whole, so what is paid is what
        // her instalments add up to.
        if (cuotas == 0 && total > 0)
            abonos.push_back({{"id", ++abonoId},
                              {"factura", fid},
                              {"valor", total},
                              {"fecha", fecha},
                              {"notas", "Pago de contado"},
                              {"estado", "Pagado"},
                              {"recordatorio", false}});
        for (int q = 0; q < cuotas; ++q) {
            // The last instalment takes what the division left over, so the parts add up to the
            // total exactly: 100000 in three is 33333, 33333 and 33334.
            const long long valor = q + 1 == cuotas ? total - total / cuotas * (cuotas - 1) : total / cuotas;
            const long long vence = day + 15LL * q;
            // The first instalment is always paid, the others only when due more than 20 days
            // before the closing day. Four instalments starting 40 days before it fall at -40,
            // -25, -10 and +5, and the first two are paid.
            const bool paid = vence < hasta - 20 || q == 0;
            if (paid) pagado += valor;
            abonos.push_back({{"id", ++abonoId},
                              {"factura", fid},
                              {"valor", valor},
                              {"fecha", isoOfDay(vence, 16, 0)},
                              {"notas", q == 0 ? "Primer pago" : "Cuota " + std::to_string(q + 1)},
                              {"estado", paid ? "Pagado" : "Pendiente"},
                              {"recordatorio", !paid}});
        }
        char numero[24];
        // Padded to at least five digits, so the first receipt with a numeroBase of 0 is "00001";
        // larger numbers simply grow wider, and the buffer has room for any long long.
        std::snprintf(numero, sizeof numero, "%05lld", size.numeroBase + f + 1);
        // The status follows from the sums: a receipt is "Pendiente" while its paid instalments
        // fall short of the total. One made up only of gifts totals 0 and so counts as "Pagado".
        facturas.push_back({{"id", fid},
                            {"numero", numero},
                            {"fecha", fecha},
                            {"estado", pagado >= total ? "Pagado" : "Pendiente"},
                            {"total", total},
                            {"totalAbonos", pagado},
                            {"borrador", false},
                            {"causa", nullptr},
                            {"consultora", consultoraId},
                            {"cliente", base + pick(1, size.clientes)},
                            {"created_at", fecha}});
    }

    // The ordered JSON type keeps keys as inserted, so these lines fix the order of the tables in
    // the output. Moving the arrays avoids copying tens of thousands of records.
    out["categorias"] = std::move(categorias);
    out["subcategorias"] = std::move(subcategorias);
    out["productos"] = std::move(productos);
    out["clientes"] = std::move(clientes);
    out["facturas"] = std::move(facturas);
    out["items"] = std::move(items);
    out["abonos"] = std::move(abonos);
    return out;
}

}  // namespace devserver
