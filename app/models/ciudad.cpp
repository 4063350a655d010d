/*
 * Reads a city from a JSON object and writes it back under the same three keys; only the country
 * may be missing.
 */
#include "models/ciudad.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

Ciudad Ciudad::fromJson(const Json& json) {
    const JsonReader r(json, "Ciudad");
    Ciudad c;
    c.id = r.reqInt("id");
    c.nombre = r.reqText("nombre");
    c.pais = r.optText("pais");
    return c;
}

Json Ciudad::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["nombre"] = jsonOf(nombre);
    j["pais"] = jsonOf(pais);
    return j;
}
