/*
 * Turns invoice JSON into Factura, ItemFactura and Abono values and back. Factura::fromJson reads
 * its own fields and hands the nested arrays to the line and instalment readers, with amounts
 * passing through the two helpers below. A refused field leaves as a JsonReadError, while
 * ilegibleDe builds a reduced record from the same JSON for a caller that still wants to list it.
 * The readers in json_fast.cpp apply these field rules too and fall back on giving up, so a rule
 * changed here must be changed there.
 */
#include "models/factura.h"

#include "models/monto.h"
#include "utils/limites_cantidad.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

namespace {

// An amount the reader refuses like a value of the wrong kind: a negative or
// an absurd figure is damage, never money to show or sum.
qint64 montoRequerido(const JsonReader& r, const char* key) {
    const qint64 monto = r.reqInt(key);
    if (!models::montoLegible(monto))
        throw models::JsonReadError(models::JsonReadError::Kind::Type, r.recordName(), key, "amount", "integer");
    return monto;
}

// A line's amount or quantity, under the same rule when present.
std::optional<qint64> montoOpcional(const JsonReader& r, const char* key, qint64 maximo = models::kMontoMaximo) {
    // Absent stays absent. When present, both ends are inclusive: with maximo 100, 0 and 100 pass,
    // while -1 and 101 throw.
    const std::optional<qint64> monto = r.optInt(key);
    if (monto && (*monto < 0 || *monto > maximo))
        throw models::JsonReadError(models::JsonReadError::Kind::Type, r.recordName(), key, "amount", "integer");
    return monto;
}

}  // namespace

ItemFactura ItemFactura::fromJson(const Json& json) {
    const JsonReader r(json, "ItemFactura");
    ItemFactura i;
    i.id = r.optInt("id");
    i.pedido = r.optInt("pedido");
    i.producto = r.optText("producto");
    i.precio = montoOpcional(r, "precio");
    // Quantities have their own ceiling, separate from the money limit that the other amounts take
    // by default.
    i.cantidad = montoOpcional(r, "cantidad", limites::kCantidadMaxima);
    i.subtotal = montoOpcional(r, "subtotal");
    i.notas = r.optText("notas");
    i.idProducto = r.optInt("idProducto");
    i.isObsequio = r.optBool("isObsequio");
    i.descuento = montoOpcional(r, "descuento");
    i.foto = r.optText("foto");
    i.factura = r.idOrObjectId("factura");
    // Without this check a value of another kind would reach optList. Here it just leaves costos
    // unset and the line is still read.
    if (const Json* links = r.get("item_costos"); links && links->is_array())
        i.costos = r.optList<ItemCosto>("item_costos", ItemCosto::fromJson);
    return i;
}

Json ItemFactura::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["pedido"] = jsonOf(pedido);
    j["producto"] = jsonOf(producto);
    j["precio"] = jsonOf(precio);
    j["cantidad"] = jsonOf(cantidad);
    j["subtotal"] = jsonOf(subtotal);
    j["notas"] = jsonOf(notas);
    j["idProducto"] = jsonOf(idProducto);
    j["isObsequio"] = jsonOf(isObsequio);
    j["descuento"] = jsonOf(descuento);
    j["foto"] = jsonOf(foto);
    j["factura"] = jsonOf(factura);
    j["costos"] = models::jsonList(costos);
    return j;
}

Abono Abono::fromJson(const Json& json) {
    const JsonReader r(json, "Abono");
    Abono a;
    a.id = r.optInt("id");
    a.valor = montoRequerido(r, "valor");
    // An unreadable date leaves the instalment without one ("Sin fecha")
    // instead of making its whole receipt unreadable.
    try {
        // A missing date ends up as the same invalid QDateTime as an unreadable one. readAbonoFast
        // demands a date and gives up without it, so this tolerance is applied here.
        a.fecha = r.optDate("fecha").value_or(QDateTime());
    } catch (const models::JsonReadError&) {
        a.fecha = QDateTime();
    }
    a.notas = r.optText("notas");
    a.estado = r.reqText("estado");
    a.recordatorio = r.reqBool("recordatorio");
    a.factura = r.idOrObjectId("factura");
    return a;
}

Json Abono::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["valor"] = valor;
    j["fecha"] = jsonOf(fecha);
    j["notas"] = jsonOf(notas);
    j["estado"] = jsonOf(estado);
    j["recordatorio"] = recordatorio;
    j["factura"] = jsonOf(factura);
    return j;
}

Factura Factura::fromJson(const Json& json) {
    const JsonReader r(json, "Factura");
    Factura f;
    f.id = r.optInt("id");
    f.numero = r.reqText("numero");
    f.fecha = r.reqDate("fecha");
    f.estado = r.reqText("estado");
    f.total = montoRequerido(r, "total");
    f.totalAbonos = montoRequerido(r, "totalAbonos");
    f.borrador = r.optBool("borrador").value_or(false);
    f.causa = r.optText("causa");
    // An absent consultora becomes a default-constructed one, whereas an absent cliente below
    // stays empty.
    f.consultora =
        r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId).value_or(Consultora{});
    f.cliente = r.optRelation<Cliente>("cliente", Cliente::fromJson, Cliente::soloId);
    f.items = r.optList<ItemFactura>("items", ItemFactura::fromJson).value_or(std::vector<ItemFactura>{});
    f.abonos = r.optList<Abono>("abonos", Abono::fromJson).value_or(std::vector<Abono>{});
    return f;
}

// Amounts, items and abonos keep their defaults, so a refused record adds 0 to a sum.
Factura Factura::ilegibleDe(const Json& json) {
    Factura f;
    f.ilegible = true;
    // JsonReader is given only an object; anything else returns with just the ilegible mark.
    if (!json.is_object()) return f;
    const JsonReader r(json, "Factura");
    // Each field has its own try, so one failure doesn't cost the others: if numero throws, id is
    // kept and fecha is still read.
    try {
        f.id = r.optInt("id");
    } catch (const models::JsonReadError&) {
    }
    try {
        f.numero = r.optText("numero").value_or(QString());
    } catch (const models::JsonReadError&) {
    }
    try {
        f.fecha = r.optDate("fecha").value_or(QDateTime());
    } catch (const std::exception&) {
    }
    return f;
}

// The ilegible mark isn't written, so it doesn't survive a round trip through JSON.
Json Factura::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["numero"] = jsonOf(numero);
    j["fecha"] = jsonOf(fecha);
    j["estado"] = jsonOf(estado);
    j["total"] = total;
    j["totalAbonos"] = totalAbonos;
    j["borrador"] = borrador;
    j["causa"] = jsonOf(causa);
    j["consultora"] = consultora.toJson();
    // The key is written even without a client, as null.
    j["cliente"] = cliente ? cliente->toJson() : Json(nullptr);
    j["items"] = models::jsonList(items);
    j["abonos"] = models::jsonList(abonos);
    return j;
}
