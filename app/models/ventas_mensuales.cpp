#include "models/ventas_mensuales.h"

#include <utility>

namespace {

using VentasJson = models::Json;

VentasJson ventasIds(const std::vector<std::optional<qint64>>& ids) {
    VentasJson out = VentasJson::array();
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

std::uint32_t VentasMensuales::agregarCliente(Json cliente) {
    m_clientes.push_back(std::move(cliente));
    return std::uint32_t(m_clientes.size() - 1);
}

VentasMensuales::Json VentasMensuales::mesJson(const Mes& mes) const {
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(6);
    out["mes"] = mes.mes;
    out["anio"] = mes.anio;
    out["total"] = mes.total;
    out["totalAbonos"] = mes.totalAbonos;
    out["cantidadRecibos"] = mes.cantidadRecibos;
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(mes.items.size());
    for (const Producto& item : mes.items) {
        Json o = Json::object();
        // The ordered map copies (not moves) its entries when it grows,
        // which would copy the buyers list: room for all keys first.
        o.get_ref<Json::object_t&>().reserve(9);
        o["idProducto"] = models::jsonOf(item.idProducto);
        o["producto"] = item.producto;
        o["cantidad"] = item.cantidad;
        o["precio"] = item.precio;
        o["subtotal"] = item.subtotal;
        o["descuento"] = item.descuento;
        o["factura"] = item.factura;
        Json clientesJson = Json::array();
        clientesJson.get_ref<Json::array_t&>().reserve(item.clientes.size());
        for (const std::uint32_t c : item.clientes) clientesJson.push_back(m_clientes.at(c));
        o["clientes"] = std::move(clientesJson);
        o["ids"] = ventasIds(item.ids);
        list.push_back(std::move(o));
    }
    out["items"] = std::move(list);
    return out;
}

VentasMensuales::Json VentasMensuales::json() const {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(meses.size());
    for (const Mes& mes : meses) out.push_back(mesJson(mes));
    return out;
}

namespace {

void ventasEscribirMes(std::string& out, const VentasMensuales::Mes& mes,
                       const std::vector<std::string>& clientesTexto) {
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
            out += clientesTexto.at(item.clientes[c]);
        }
        out += "],\"ids\":[";
        for (size_t k = 0; k < item.ids.size(); ++k) {
            if (k > 0) out += ',';
            ventasIdTexto(out, item.ids[k]);
        }
        out += "]}";
    }
    out += "]}";
}

// The buyers' text (nearly all of it) counted exactly, so each text is made once.
size_t ventasTamano(const VentasMensuales::Mes& mes, const std::vector<std::string>& clientesTexto) {
    size_t tamano = 256;
    for (const VentasMensuales::Producto& item : mes.items) {
        tamano += 160;
        for (const std::uint32_t c : item.clientes) tamano += clientesTexto.at(c).size() + 1;
    }
    return tamano;
}

}  // namespace

std::vector<std::string> VentasMensuales::clientesTexto() const {
    std::vector<std::string> out;
    out.reserve(m_clientes.size());
    for (const Json& c : m_clientes) out.push_back(c.dump());
    return out;
}

std::string VentasMensuales::textoMes(const Mes& mes, const std::vector<std::string>& clientesTexto) {
    std::string out;
    out.reserve(ventasTamano(mes, clientesTexto));
    ventasEscribirMes(out, mes, clientesTexto);
    return out;
}

std::string VentasMensuales::texto() const {
    const std::vector<std::string> clientes = clientesTexto();
    size_t tamano = 16;
    for (const Mes& mes : meses) tamano += ventasTamano(mes, clientes);
    std::string out;
    out.reserve(tamano);
    out += '[';
    for (size_t m = 0; m < meses.size(); ++m) {
        if (m > 0) out += ',';
        ventasEscribirMes(out, meses[m], clientes);
    }
    out += ']';
    return out;
}
