/*
 * Keeps each buyer once and turns the month list into JSON values or straight into text. Buyers
 * enter through guardar(), which returns a place counted over the whole list; before a month is
 * written, VentasMesClientes renumbers those places into places within that month. The JSON path
 * and the text path share this numbering and write the same keys in the same order, so a change to
 * one has to be made in the other. compactarMes() and clientesDelItem() work only on the stored
 * month records given to them and use no object state.
 */
#include "models/ventas_mensuales.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace {

using VentasJson = models::Json;

VentasJson ventasIds(const std::vector<std::optional<qint64>>& ids) {
    VentasJson out = VentasJson::array();
    // The JSON value has no reserve() of its own, so the array inside it is reached by reference.
    out.get_ref<VentasJson::array_t&>().reserve(ids.size());
    for (const auto& id : ids) out.push_back(models::jsonOf(id));
    return out;
}

void ventasEntero(std::string& out, qint64 valor) { out += std::to_string(valor); }

void ventasIdTexto(std::string& out, const std::optional<qint64>& id) {
    if (id)
        ventasEntero(out, *id);
    else
        out += "null";
}

}  // namespace

namespace {

// Every field of the two records.
bool ventasMismoCliente(const Cliente& a, const Cliente& b) {
    // Dates go through models::sameDate instead of ==. A field added to Cliente has to be added
    // here too, or esCliente() would take two records that differ only in that field for the same
    // buyer.
    return a.id == b.id && a.nombres == b.nombres && a.apellidos == b.apellidos && a.email == b.email &&
           a.celular == b.celular && a.fijo == b.fijo && a.direccion == b.direccion && a.barrio == b.barrio &&
           a.documento == b.documento && a.tipoDocumento == b.tipoDocumento && a.ciudad == b.ciudad &&
           a.genero == b.genero && a.idConsultora == b.idConsultora && models::sameDate(a.cumple, b.cumple) &&
           a.empresaId == b.empresaId && a.esProspecto == b.esProspecto && a.estadoReferido == b.estadoReferido &&
           a.tipoPiel == b.tipoPiel && a.necesidad == b.necesidad && a.skinAnalizer == b.skinAnalizer &&
           a.hizoFacial == b.hizoFacial && models::sameDate(a.createdAt, b.createdAt) && a.isEncrypted == b.isEncrypted;
}

}  // namespace

// The place returned is the count before this buyer was added, so places run 0, 1, 2 and so on
// without gaps. guardado() and the loops over all buyers depend on that.
std::uint32_t VentasMensuales::guardar(Guardado cliente) {
    // A block is opened when there is none or the last is full: the buyer at place 512 starts the
    // second block. As the block's whole room is reserved here, push_back never reallocates it,
    // and when the outer vector grows the blocks are moved with their storage, so references to
    // stored buyers stay valid.
    if (m_clientes.empty() || m_clientes.back().size() >= kClientesPorBloque)
        m_clientes.emplace_back().reserve(kClientesPorBloque);
    m_clientes.back().push_back(std::move(cliente));
    return std::uint32_t(m_cantidadClientes++);
}

// Finds a buyer by division, which works because every block but the last is full: place 1300 is
// block 2, position 276. An unknown place throws std::out_of_range from at().
const VentasMensuales::Guardado& VentasMensuales::guardado(std::uint32_t lugar) const {
    return m_clientes.at(lugar / kClientesPorBloque).at(lugar % kClientesPorBloque);
}

std::uint32_t VentasMensuales::agregarCliente(Json cliente) { return guardar(std::move(cliente)); }

std::uint32_t VentasMensuales::agregarCliente(const Cliente& cliente) { return guardar(cliente); }

// Returns a copy, so the caller's record does not depend on the list staying alive.
std::optional<Cliente> VentasMensuales::registroCliente(std::uint32_t lugar) const {
    const Cliente* c = std::get_if<Cliente>(&guardado(lugar));
    if (!c) return std::nullopt;
    return *c;
}

// False for a buyer added as a map, even if that map holds the same values; only kept records are
// compared.
bool VentasMensuales::esCliente(std::uint32_t lugar, const Cliente& cliente) const {
    const Cliente* c = std::get_if<Cliente>(&guardado(lugar));
    return c && ventasMismoCliente(*c, cliente);
}

VentasMensuales::Json VentasMensuales::clienteJson(std::uint32_t lugar) const {
    const Guardado& g = guardado(lugar);
    if (const Cliente* c = std::get_if<Cliente>(&g)) return c->toJson();
    return std::get<Json>(g);
}

std::vector<VentasMensuales::Json> VentasMensuales::clientes() const {
    std::vector<Json> out;
    out.reserve(m_cantidadClientes);
    for (std::uint32_t c = 0; c < m_cantidadClientes; ++c) out.push_back(clienteJson(c));
    return out;
}

namespace {

// Marks a buyer the month has not named yet. Zero cannot serve, since it is the place of the
// month's first buyer.
constexpr std::uint32_t kVentasSinLugar = UINT32_MAX;

// Each buyer of `mes` (a place in the list's buyers) numbered in the order
// its lines first name it: `lugares[global]` is its place in the month, and
// `orden` the month's buyers.
struct VentasMesClientes {
    std::vector<std::uint32_t> lugares;
    std::vector<std::uint32_t> orden;

    // `clientes` is the number of buyers in the whole list, not in the month, because `lugares` is
    // indexed by the list's places. Lines naming buyers 7, 2, 7, 5 give orden {7, 2, 5} and
    // lugares[7] = 0, lugares[2] = 1, lugares[5] = 2.
    VentasMesClientes(const VentasMensuales::Mes& mes, size_t clientes) : lugares(clientes, kVentasSinLugar) {
        for (const VentasMensuales::Producto& item : mes.items)
            for (const std::uint32_t c : item.clientes) {
                // at() throws on a place beyond the list, so the plain indexing below, and later
                // in the writers, stays in range.
                if (lugares.at(c) != kVentasSinLugar) continue;
                lugares[c] = std::uint32_t(orden.size());
                orden.push_back(c);
            }
    }
};

}  // namespace

namespace {

// One month as JSON, each of its buyers' maps taken from `mapa(place)`.
template <typename Mapa>
VentasJson ventasMesJson(const VentasMensuales::Mes& mes, const VentasMesClientes& delMes, Mapa&& mapa) {
    VentasJson out = VentasJson::object();
    out.get_ref<VentasJson::object_t&>().reserve(7);
    out["mes"] = mes.mes;
    out["anio"] = mes.anio;
    out["total"] = mes.total;
    out["totalAbonos"] = mes.totalAbonos;
    out["cantidadRecibos"] = mes.cantidadRecibos;
    VentasJson list = VentasJson::array();
    list.get_ref<VentasJson::array_t&>().reserve(mes.items.size());
    for (const VentasMensuales::Producto& item : mes.items) {
        VentasJson o = VentasJson::object();
        o.get_ref<VentasJson::object_t&>().reserve(9);
        o["idProducto"] = models::jsonOf(item.idProducto);
        o["producto"] = item.producto;
        o["cantidad"] = item.cantidad;
        o["precio"] = item.precio;
        o["subtotal"] = item.subtotal;
        o["descuento"] = item.descuento;
        o["factura"] = item.factura;
        VentasJson lugares = VentasJson::array();
        lugares.get_ref<VentasJson::array_t&>().reserve(item.clientes.size());
        // The lines hold places in the whole list; what is written is the place in this month's
        // own "clientes".
        for (const std::uint32_t c : item.clientes) lugares.push_back(delMes.lugares[c]);
        o["clientes"] = std::move(lugares);
        o["ids"] = ventasIds(item.ids);
        list.push_back(std::move(o));
    }
    out["items"] = std::move(list);
    VentasJson clientes = VentasJson::array();
    clientes.get_ref<VentasJson::array_t&>().reserve(delMes.orden.size());
    // Has to follow `orden`, since the numbers written in the items are positions in this array.
    for (const std::uint32_t c : delMes.orden) clientes.push_back(mapa(c));
    out["clientes"] = std::move(clientes);
    return out;
}

}  // namespace

// Writes the map of each of the month's buyers afresh on every call; json() is the one that shares
// maps between months.
VentasMensuales::Json VentasMensuales::mesJson(const Mes& mes) const {
    return ventasMesJson(mes, VentasMesClientes(mes, m_cantidadClientes),
                         [this](std::uint32_t c) { return clienteJson(c); });
}

VentasMensuales::Json VentasMensuales::json() const {
    std::vector<VentasMesClientes> delMes;
    delMes.reserve(meses.size());
    // Each buyer's map written once, copied into each month that has it
    // and moved into the last one.
    std::vector<std::uint32_t> usos(m_cantidadClientes, 0);
    // `orden` names a buyer once per month, so usos[c] ends as the number of months that have the
    // buyer, not the number of lines. delMes fills in the order of `meses`, which lets both be
    // indexed by the same m below.
    for (const Mes& mes : meses)
        for (const std::uint32_t c : delMes.emplace_back(mes, m_cantidadClientes).orden) ++usos[c];
    std::vector<Json> mapas(m_cantidadClientes);
    // A null entry means the map is not written yet. For a buyer in three months the count goes 3,
    // 2, 1, 0: the first two calls copy the map and the third moves it out. This holds only if
    // ventasMesJson() asks for each buyer exactly once per month, as it does.
    const auto mapa = [&](std::uint32_t c) {
        if (mapas[c].is_null()) mapas[c] = clienteJson(c);
        return --usos[c] == 0 ? std::move(mapas[c]) : Json(mapas[c]);
    };
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(meses.size());
    for (size_t m = 0; m < meses.size(); ++m) out.push_back(ventasMesJson(meses[m], delMes[m], mapa));
    return out;
}

namespace {

// Appends one month to `out`. Keys and their order must stay those of ventasMesJson(), or texto()
// would no longer match json().dump(). Plain integers are written directly; the values kept as
// JSON go through dump(), which quotes and escapes them.
void ventasEscribirMes(std::string& out, const VentasMensuales::Mes& mes, const std::vector<std::string>& clientesTexto,
                       const VentasMesClientes& delMes) {
    out += "{\"mes\":";
    ventasEntero(out, mes.mes);
    out += ",\"anio\":";
    ventasEntero(out, mes.anio);
    out += ",\"total\":";
    ventasEntero(out, mes.total);
    out += ",\"totalAbonos\":";
    ventasEntero(out, mes.totalAbonos);
    out += ",\"cantidadRecibos\":";
    ventasEntero(out, mes.cantidadRecibos);
    out += ",\"items\":[";
    for (size_t i = 0; i < mes.items.size(); ++i) {
        const VentasMensuales::Producto& item = mes.items[i];
        if (i > 0) out += ',';
        out += "{\"idProducto\":";
        ventasIdTexto(out, item.idProducto);
        out += ",\"producto\":";
        out += item.producto.dump();
        out += ",\"cantidad\":";
        ventasEntero(out, item.cantidad);
        out += ",\"precio\":";
        out += item.precio.dump();
        out += ",\"subtotal\":";
        ventasEntero(out, item.subtotal);
        out += ",\"descuento\":";
        out += item.descuento.dump();
        out += ",\"factura\":";
        out += item.factura.dump();
        out += ",\"clientes\":[";
        for (size_t c = 0; c < item.clientes.size(); ++c) {
            if (c > 0) out += ',';
            ventasEntero(out, delMes.lugares[item.clientes[c]]);
        }
        out += "],\"ids\":[";
        for (size_t k = 0; k < item.ids.size(); ++k) {
            if (k > 0) out += ',';
            ventasIdTexto(out, item.ids[k]);
        }
        out += "]}";
    }
    out += "],\"clientes\":[";
    for (size_t c = 0; c < delMes.orden.size(); ++c) {
        if (c > 0) out += ',';
        // `clientesTexto` is indexed by the place in the whole list, so it needs every buyer's
        // text and not just this month's.
        out += clientesTexto.at(delMes.orden[c]);
    }
    out += "]}";
}

// The buyers' text counted exactly, the rest roughly, so the text is made once.
size_t ventasTamano(const VentasMensuales::Mes& mes, const std::vector<std::string>& clientesTexto,
                    const VentasMesClientes& delMes) {
    // A guess for the month's fixed keys, then per item 200 bytes and 8 for each line's place: an
    // item with 10 lines counts 280. Too low a guess costs only a reallocation, never a wrong
    // text.
    size_t tamano = 256;
    for (const VentasMensuales::Producto& item : mes.items) tamano += 200 + 8 * item.clientes.size();
    // The extra byte is the comma between buyers.
    for (const std::uint32_t c : delMes.orden) tamano += clientesTexto.at(c).size() + 1;
    return tamano;
}

}  // namespace

std::vector<std::string> VentasMensuales::clientesTexto() const {
    std::vector<std::string> out;
    out.reserve(m_cantidadClientes);
    for (std::uint32_t c = 0; c < m_cantidadClientes; ++c) {
        const Guardado& g = guardado(c);
        const Cliente* cliente = std::get_if<Cliente>(&g);
        // For a kept record, toJsonText() must give the same text as toJson().dump(); the match
        // between texto() and json() rests on it.
        out.push_back(cliente ? cliente->toJsonText() : std::get<Json>(g).dump());
    }
    return out;
}

// The number of texts stands for the number of buyers, so a vector shorter than the places used in
// `mes` makes at() throw. Making the texts once and passing them for several months avoids writing
// the buyers again.
std::string VentasMensuales::textoMes(const Mes& mes, const std::vector<std::string>& clientesTexto) {
    const VentasMesClientes delMes(mes, clientesTexto.size());
    std::string out;
    out.reserve(ventasTamano(mes, clientesTexto, delMes));
    ventasEscribirMes(out, mes, clientesTexto, delMes);
    return out;
}

std::string VentasMensuales::texto() const {
    const std::vector<std::string> clientes = clientesTexto();
    std::vector<VentasMesClientes> delMes;
    delMes.reserve(meses.size());
    size_t tamano = 16;
    // emplace_back() returns the numbering just made, which is measured here and used again in the
    // writing loop. Without months the result is "[]".
    for (const Mes& mes : meses) tamano += ventasTamano(mes, clientes, delMes.emplace_back(mes, clientes.size()));
    std::string out;
    out.reserve(tamano);
    out += '[';
    for (size_t m = 0; m < meses.size(); ++m) {
        if (m > 0) out += ',';
        ventasEscribirMes(out, meses[m], clientes, delMes[m]);
    }
    out += ']';
    return out;
}

// Works in two passes: the first only looks, so a record that needs no change or has no list of
// items is left as it was; the second moves the maps.
bool VentasMensuales::compactarMes(Json& mes) {
    if (!mes.is_object()) return false;
    const auto items = mes.find("items");
    if (items == mes.end() || !items->is_array()) return false;
    auto tabla = mes.find("clientes");
    const bool conTabla = tabla != mes.end() && tabla->is_array();
    // Only a record with a buyer's map in an item changes.
    bool conMapas = false;
    for (const Json& item : *items) {
        // An item that is not an object gets its own end(), so one test below covers it and an
        // object without the key.
        const auto c = item.is_object() ? item.find("clientes") : item.end();
        if (c == item.end() || !c->is_array()) continue;
        for (const Json& e : *c)
            if (e.is_object()) {
                conMapas = true;
                break;
            }
        if (conMapas) break;
    }
    // Only a record that has its list and no maps in its items counts as compact. One without the
    // list goes on even when no map was found: it gains an empty "clientes" and the result is
    // true.
    if (conTabla && !conMapas) return false;
    // An existing list is kept at the front, so places already written in the items stay right.
    Json nueva = conTabla ? std::move(*tabla) : Json::array();
    std::unordered_map<std::string, std::uint32_t> lugares;
    // try_emplace keeps the first place when the list holds the same buyer twice.
    for (size_t i = 0; i < nueva.size(); ++i) lugares.try_emplace(nueva[i].dump(), std::uint32_t(i));
    for (Json& item : *items) {
        const auto c = item.is_object() ? item.find("clientes") : item.end();
        if (c == item.end() || !c->is_array()) continue;
        for (Json& e : *c) {
            if (!e.is_object()) continue;
            // The text is the key and is made before the map is moved away. With a list [A, B], an
            // item holding [0, B, C, C] becomes [0, 1, 2, 2] and the list [A, B, C].
            const auto [it, nuevo] = lugares.try_emplace(e.dump(), std::uint32_t(nueva.size()));
            if (nuevo) nueva.push_back(std::move(e));
            e = it->second;
        }
    }
    if (conTabla)
        *tabla = std::move(nueva);
    else
        mes["clientes"] = std::move(nueva);
    return true;
}

// Reads compact and older records alike. With a list of three buyers, [2, 3, -1, map] gives two
// entries, buyer 2 and the map, so the result can be shorter than the item's own list.
VentasMensuales::Json VentasMensuales::clientesDelItem(const Json& mes, const Json& item) {
    Json out = Json::array();
    const auto c = item.is_object() ? item.find("clientes") : item.end();
    if (c == item.end() || !c->is_array()) return out;
    const Json* tabla = nullptr;
    if (mes.is_object()) {
        const auto t = mes.find("clientes");
        if (t != mes.end() && t->is_array()) tabla = &*t;
    }
    out.get_ref<Json::array_t&>().reserve(c->size());
    for (const Json& e : *c) {
        // Whatever is not an integer is copied as it stands, which is how an older record's maps
        // come through.
        if (!e.is_number_integer()) {
            out.push_back(e);
            continue;
        }
        const qint64 lugar = e.get<qint64>();
        if (tabla && lugar >= 0 && lugar < qint64(tabla->size())) out.push_back((*tabla)[size_t(lugar)]);
    }
    return out;
}
