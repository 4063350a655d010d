/*
 * Converts a consultant record to and from JSON and gives it value comparison and hashing. Reading
 * goes through a JsonReader that tells required keys from optional ones; writing has a full form
 * and a smaller one for the personal-data form. Comparison and hashing cover the same fields as
 * the full form, so a field added to the struct has to be added to the reader, the full writer,
 * the equality and the hash together.
 */
#include "models/consultora.h"

#include <QHash>

using models::Json;
using models::jsonOf;
using models::JsonReader;

// The four req reads come first, so a record lacking one of them throws before the optional keys
// are looked at, and no half-filled record is returned.
Consultora Consultora::fromJson(const Json& json) {
    const JsonReader r(json, "Consultora");
    Consultora c;
    c.id = r.reqInt("id");
    c.idUsuario = r.reqInt("idUsuario");
    c.nombres = r.reqText("nombres");
    c.apellidos = r.reqText("apellidos");
    c.email = r.optText("email");
    c.celular = r.optText("celular");
    c.direccion = r.optText("direccion");
    c.ciudad = r.optText("ciudad");
    c.barrio = r.optText("barrio");
    c.tipoDocumento = r.optText("tipoDocumento");
    c.documento = r.optText("documento");
    c.cumple = r.optDate("cumple");
    c.createdAt = r.optDate("created_at");
    c.tokenFMS = r.optText("tokenFMS");
    c.so = r.optText("so");
    c.pais = r.optText("pais");
    c.instagram = r.optText("instagram");
    c.tiktok = r.optText("tiktok");
    c.facebook = r.optText("facebook");
    c.twitter = r.optText("twitter");
    c.linkedin = r.optText("linkedin");
    c.linktree = r.optText("linktree");
    c.website = r.optText("website");
    c.youtube = r.optText("youtube");
    c.cargo = r.optText("cargo");
    c.correo = r.optText("correo");
    c.urlFoto = r.optText("urlFoto");
    c.telefonoConfirmado = r.optBool("telefonoConfirmado");
    // Tests whether a value is present, not whether it is true. An explicit false under
    // "telefonoConfirmado" is kept even when "celularConfirmado" is true; the second key counts
    // only when the first gave nothing.
    if (!c.telefonoConfirmado) c.telefonoConfirmado = r.optBool("celularConfirmado");
    return c;
}

Json Consultora::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["idUsuario"] = idUsuario;
    j["nombres"] = jsonOf(nombres);
    j["apellidos"] = jsonOf(apellidos);
    j["email"] = jsonOf(email);
    j["celular"] = jsonOf(celular);
    j["direccion"] = jsonOf(direccion);
    j["ciudad"] = jsonOf(ciudad);
    j["barrio"] = jsonOf(barrio);
    j["tipoDocumento"] = jsonOf(tipoDocumento);
    j["documento"] = jsonOf(documento);
    j["cumple"] = jsonOf(cumple);
    j["created_at"] = jsonOf(createdAt);
    j["tokenFMS"] = jsonOf(tokenFMS);
    j["so"] = jsonOf(so);
    j["pais"] = jsonOf(pais);
    j["instagram"] = jsonOf(instagram);
    j["tiktok"] = jsonOf(tiktok);
    j["facebook"] = jsonOf(facebook);
    j["twitter"] = jsonOf(twitter);
    j["linkedin"] = jsonOf(linkedin);
    j["linktree"] = jsonOf(linktree);
    j["website"] = jsonOf(website);
    j["youtube"] = jsonOf(youtube);
    j["cargo"] = jsonOf(cargo);
    j["correo"] = jsonOf(correo);
    j["urlFoto"] = jsonOf(urlFoto);
    // Written under this one key even when the value was read from "celularConfirmado", so a
    // record read from that key changes its spelling on the way out.
    j["telefonoConfirmado"] = jsonOf(telefonoConfirmado);
    return j;
}

Json Consultora::datosPersonalesJson() const {
    // Replaces a missing value with an empty text before the conversion. Passing the optional
    // straight to jsonOf, as toJson does, would send null instead.
    const auto texto = [](const std::optional<QString>& v) { return jsonOf(v.value_or(QString())); };
    Json j = Json::object();
    j["nombres"] = jsonOf(nombres);
    j["apellidos"] = jsonOf(apellidos);
    j["direccion"] = texto(direccion);
    j["celular"] = texto(celular);
    j["tipoDocumento"] = texto(tipoDocumento);
    j["documento"] = texto(documento);
    j["ciudad"] = texto(ciudad);
    j["barrio"] = texto(barrio);
    j["pais"] = texto(pais);
    return j;
}

// The two dates go through sameDate because QDateTime's own == compares only the instant and would
// call a local and a UTC time equal.
bool Consultora::operator==(const Consultora& o) const {
    using models::sameDate;
    return id == o.id && idUsuario == o.idUsuario && nombres == o.nombres && apellidos == o.apellidos &&
           email == o.email && celular == o.celular && direccion == o.direccion && ciudad == o.ciudad &&
           barrio == o.barrio && tipoDocumento == o.tipoDocumento && documento == o.documento &&
           sameDate(cumple, o.cumple) && sameDate(createdAt, o.createdAt) && tokenFMS == o.tokenFMS && so == o.so &&
           pais == o.pais && instagram == o.instagram && tiktok == o.tiktok && facebook == o.facebook &&
           twitter == o.twitter && linkedin == o.linkedin && linktree == o.linktree && website == o.website &&
           youtube == o.youtube && cargo == o.cargo && correo == o.correo && urlFoto == o.urlFoto &&
           telefonoConfirmado == o.telefonoConfirmado;
}

namespace {

// The + 1 keeps a text whose qHash is 0 apart from a missing one, which gives 0.
size_t h(const std::optional<QString>& v) { return v ? qHash(*v) + 1 : 0; }
size_t h(const QString& v) { return qHash(v); }
size_t h(qint64 v) { return qHash(v); }
// Three states, three values: missing 0, false 1, true 2.
size_t h(const std::optional<bool>& v) { return v ? (*v ? 2 : 1) : 0; }
// An invalid date gets its own value, since it has no meaningful instant to hash. For valid ones
// the instant is mixed with a local or non-local mark, so the same moment held as local time and
// as UTC hashes differently. UTC and fixed-offset times share a mark and may collide, which a hash
// allows.
size_t h(const std::optional<QDateTime>& v) {
    if (!v) return 0;
    if (!v->isValid()) return 1;
    return qHash(v->toMSecsSinceEpoch()) ^ (v->timeSpec() == Qt::LocalTime ? 0x51 : 0xa3);
}

}  // namespace

size_t Consultora::hashValue() const {
    size_t s = 0;
    // The braced list needs a single element type, which is why each h overload returns size_t.
    for (size_t v :
         {h(id),       h(idUsuario), h(nombres),       h(apellidos), h(email),    h(celular),   h(direccion),
          h(ciudad),   h(barrio),    h(tipoDocumento), h(documento), h(cumple),   h(createdAt), h(tokenFMS),
          h(so),       h(pais),      h(instagram),     h(tiktok),    h(facebook), h(twitter),   h(linkedin),
          h(linktree), h(website),   h(youtube),       h(cargo),     h(correo),   h(urlFoto),   h(telefonoConfirmado)})
        s = models::hashCombine(s, v);
    return s;
}
