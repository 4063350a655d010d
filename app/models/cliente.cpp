#include "models/cliente.h"

#include "crypto/cliente_decryption_session.h"

using models::Json;
using models::jsonOf;
using models::JsonReader;

namespace {

Cliente readFields(const Json& json) {
    const JsonReader r(json, "Cliente");
    Cliente c;
    c.id = r.optInt("id");
    c.nombres = r.optText("nombres");
    c.apellidos = r.optText("apellidos");
    c.email = r.optText("email");
    c.celular = r.optText("celular");
    c.fijo = r.optText("fijo");
    c.direccion = r.optText("direccion");
    c.barrio = r.optText("barrio");
    c.documento = r.optText("documento");
    c.tipoDocumento = r.optText("tipoDocumento");
    c.ciudad = r.optText("ciudad");
    c.genero = r.optText("genero");
    c.idConsultora = r.optInt("idConsultora");
    c.cumple = r.optDate("cumple");
    if (!r.isMissing("idEmpresa"))
        c.empresaId = r.optInt("idEmpresa");
    else
        c.empresaId = r.idOrObjectId("empresa");
    c.esProspecto = r.optBool("esProspecto");
    c.estadoReferido = r.optText("estadoReferido");
    c.tipoPiel = r.optText("tipoPiel");
    c.necesidad = r.optText("necesidad");
    c.skinAnalizer = r.optBool("skinAnalizer");
    c.hizoFacial = r.optBool("hizoFacial");
    c.createdAt = r.optDate("created_at");
    const Json* flag = r.get("isEncrypted");
    if (!flag) flag = r.get("is_encrypted");
    c.isEncrypted = Cliente::parseOptionalBool(flag);
    return c;
}

}  // namespace

Cliente Cliente::fromJson(const Json& json) {
    Cliente c = readFields(json);
    if (c.isFlagged()) return c.withDecryptedSensitiveFields();
    return c;
}

Cliente Cliente::fromPlainJson(const Json& json) { return readFields(json); }

std::optional<bool> Cliente::parseOptionalBool(const Json* value) {
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0.0;
    if (!value->is_string()) return std::nullopt;
    const QString text = models::toQString(value->get_ref<const std::string&>()).toLower().trimmed();
    if (text == u"true" || text == u"1" || text == u"yes") return true;
    if (text == u"false" || text == u"0" || text == u"no") return false;
    return std::nullopt;
}

Cliente Cliente::withDecryptedSensitiveFields() const {
    Cliente c = *this;
    for (std::optional<QString> Cliente::*field :
         {&Cliente::nombres, &Cliente::apellidos, &Cliente::fijo, &Cliente::direccion, &Cliente::barrio,
          &Cliente::documento, &Cliente::tipoDocumento, &Cliente::ciudad, &Cliente::genero, &Cliente::tipoPiel,
          &Cliente::necesidad})
        c.*field = maybeDecryptClienteField(this->*field);
    c.email = deobfuscateEmailLocalKeepDomain(maybeDecryptClienteField(email));
    c.celular = deobfuscateCelularDigits(maybeDecryptClienteField(celular));
    return c;
}

Json Cliente::toJson() const {
    // Its 23 keys placed at once: ten thousand buyers are written at a time.
    Json j = Json::object();
    auto& campos = j.get_ref<Json::object_t&>();
    campos.reserve(23);
    campos.emplace_back("id", jsonOf(id));
    campos.emplace_back("nombres", jsonOf(nombres));
    campos.emplace_back("apellidos", jsonOf(apellidos));
    campos.emplace_back("email", jsonOf(email));
    campos.emplace_back("celular", jsonOf(celular));
    campos.emplace_back("fijo", jsonOf(fijo));
    campos.emplace_back("direccion", jsonOf(direccion));
    campos.emplace_back("barrio", jsonOf(barrio));
    campos.emplace_back("documento", jsonOf(documento));
    campos.emplace_back("tipoDocumento", jsonOf(tipoDocumento));
    campos.emplace_back("ciudad", jsonOf(ciudad));
    campos.emplace_back("genero", jsonOf(genero));
    campos.emplace_back("idConsultora", jsonOf(idConsultora));
    campos.emplace_back("cumple", jsonOf(cumple));
    campos.emplace_back("empresa", jsonOf(empresaId));
    campos.emplace_back("esProspecto", jsonOf(esProspecto));
    campos.emplace_back("estadoReferido", jsonOf(estadoReferido));
    campos.emplace_back("tipoPiel", jsonOf(tipoPiel));
    campos.emplace_back("necesidad", jsonOf(necesidad));
    campos.emplace_back("skinAnalizer", jsonOf(skinAnalizer));
    campos.emplace_back("hizoFacial", jsonOf(hizoFacial));
    campos.emplace_back("created_at", jsonOf(createdAt));
    campos.emplace_back("isEncrypted", jsonOf(isEncrypted));
    return j;
}
