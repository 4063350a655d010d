/*
 * Reads and writes a company record with its consultant and its list of clients. The nested
 * records are converted by their own types' functions, and the client list is the one field read
 * here that falls back to an empty list rather than staying unset.
 */
#include "models/empresa.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

Empresa Empresa::fromJson(const Json& json) {
    const JsonReader r(json, "Empresa");
    Empresa e;
    e.id = r.optInt("id");
    e.nombre = r.optText("nombre");
    e.direccion = r.optText("direccion");
    e.ciudad = r.optText("ciudad");
    e.telefono = r.optText("telefono");
    e.pais = r.optText("pais");
    e.publishedAt = r.optDate("published_at");
    e.createdAt = r.optDate("created_at");
    e.updatedAt = r.optDate("updated_at");
    e.nit = r.optText("nit");
    e.consultora = r.optRelation<Consultora>("consultora", Consultora::fromJson, Consultora::soloId);
    // When optList yields no list, the record holds an empty one, so code using clientes need not
    // tell a missing list from an empty one.
    e.clientes = r.optList<Cliente>("clientes", Cliente::fromJson).value_or(std::vector<Cliente>{});
    return e;
}

Json Empresa::toJson() const {
    Json j = Json::object();
    j["id"] = jsonOf(id);
    j["nombre"] = jsonOf(nombre);
    j["direccion"] = jsonOf(direccion);
    j["ciudad"] = jsonOf(ciudad);
    j["telefono"] = jsonOf(telefono);
    j["pais"] = jsonOf(pais);
    j["published_at"] = jsonOf(publishedAt);
    j["created_at"] = jsonOf(createdAt);
    j["updated_at"] = jsonOf(updatedAt);
    j["nit"] = jsonOf(nit);
    j["consultora"] = consultora ? consultora->toJson() : Json(nullptr);
    // Has no null branch, unlike the consultant above, because fromJson leaves a list here in
    // either case.
    j["clientes"] = models::jsonList(clientes);
    return j;
}
