/*
 * Turns a parameter object into a Parametro and back. Reading goes through the converting getters
 * of JsonReader, with 0 for an integer they cannot supply, and toJson writes the converted values.
 */
#include "models/parametro.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

Parametro Parametro::fromJson(const Json& json) {
    const JsonReader r(json, "Parametro");
    Parametro p;
    p.id = r.intViaText("id").value_or(0);
    p.versionAndroid = r.intViaText("versionAndroid").value_or(0);
    p.versioniOS = r.intViaText("versioniOS").value_or(0);
    p.mensaje = r.asText("mensaje");
    p.imagen = r.asText("imagen");
    // A missing or null key skips this and leaves false. Numbers compare as double, so 1 and 1.0
    // give true, while 2 or the text "true" gives false.
    if (const Json* v = r.get("isRequerida"))
        p.isRequerida = (v->is_boolean() && v->get<bool>()) || (v->is_number() && v->get<double>() == 1.0);
    p.nombreVersionAndroid = r.asText("nombreVersionAndroid");
    p.nombreVersioniOS = r.asText("nombreVersioniOS");
    p.codigo = r.asText("codigo");
    return p;
}

Json Parametro::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["versionAndroid"] = versionAndroid;
    j["versioniOS"] = versioniOS;
    j["mensaje"] = jsonOf(mensaje);
    j["imagen"] = jsonOf(imagen);
    j["isRequerida"] = isRequerida;
    j["nombreVersionAndroid"] = jsonOf(nombreVersionAndroid);
    j["nombreVersioniOS"] = jsonOf(nombreVersioniOS);
    j["codigo"] = jsonOf(codigo);
    return j;
}
