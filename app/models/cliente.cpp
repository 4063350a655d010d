/*
 * Reads a client record from JSON and writes it back as JSON or as text. fromJson fills the fields
 * through readFields and then, if the record's flag is set, returns a copy with the enciphered
 * fields deciphered, while fromPlainJson stops after readFields. Both writers walk the one list in
 * cadaCampo, so they share keys and order. The flag outlives the deciphering, so the output can
 * say true over plain values and then has to be read back with fromPlainJson.
 */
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
    // An idEmpresa that is present decides alone: {"idEmpresa": 3, "empresa": {"id": 8}} gives 3.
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
    // Must happen once per record. The copy keeps isEncrypted set, so nothing on it shows that the
    // work is already done.
    if (c.isFlagged()) return c.withDecryptedSensitiveFields();
    return c;
}

Cliente Cliente::fromPlainJson(const Json& json) { return readFields(json); }

std::optional<bool> Cliente::parseOptionalBool(const Json* value) {
    if (!value || value->is_null()) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>();
    // Any number other than zero counts as true, 2 and -0.5 included.
    if (value->is_number()) return value->get<double>() != 0.0;
    if (!value->is_string()) return std::nullopt;
    const QString text = models::toQString(value->get_ref<const std::string&>()).toLower().trimmed();
    if (text == u"true" || text == u"1" || text == u"yes") return true;
    if (text == u"false" || text == u"0" || text == u"no") return false;
    // An unknown word such as "maybe" gives empty, which isFlagged takes as not enciphered.
    return std::nullopt;
}

Cliente Cliente::withDecryptedSensitiveFields() const {
    Cliente c = *this;
    // Pointers to members let one loop cover the eleven fields that need deciphering and nothing
    // more. A new enciphered field has to be added here and in Scanner::build, which repeats these
    // steps for the list reader.
    for (std::optional<QString> Cliente::*field :
         {&Cliente::nombres, &Cliente::apellidos, &Cliente::fijo, &Cliente::direccion, &Cliente::barrio,
          &Cliente::documento, &Cliente::tipoDocumento, &Cliente::ciudad, &Cliente::genero, &Cliente::tipoPiel,
          &Cliente::necesidad})
        c.*field = maybeDecryptClienteField(this->*field);
    c.email = deobfuscateEmailLocalKeepDomain(maybeDecryptClienteField(email));
    c.celular = deobfuscateCelularDigits(maybeDecryptClienteField(celular));
    return c;
}

namespace {

// Its 23 keys in wire order, each with its value: the JSON and its text are
// written from this one list.
template <typename F>
void cadaCampo(const Cliente& c, F&& campo) {
    campo("id", c.id);
    campo("nombres", c.nombres);
    campo("apellidos", c.apellidos);
    campo("email", c.email);
    campo("celular", c.celular);
    campo("fijo", c.fijo);
    campo("direccion", c.direccion);
    campo("barrio", c.barrio);
    campo("documento", c.documento);
    campo("tipoDocumento", c.tipoDocumento);
    campo("ciudad", c.ciudad);
    campo("genero", c.genero);
    campo("idConsultora", c.idConsultora);
    campo("cumple", c.cumple);
    campo("empresa", c.empresaId);
    campo("esProspecto", c.esProspecto);
    campo("estadoReferido", c.estadoReferido);
    campo("tipoPiel", c.tipoPiel);
    campo("necesidad", c.necesidad);
    campo("skinAnalizer", c.skinAnalizer);
    campo("hizoFacial", c.hizoFacial);
    campo("created_at", c.createdAt);
    campo("isEncrypted", c.isEncrypted);
}

// A JSON string as nlohmann's dump writes it: UTF-8 kept, quotes,
// backslashes and control characters escaped.
void textoJson(std::string& out, std::string_view texto) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : texto) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    out += "\\u00";
                    out += kHex[u >> 4];
                    out += kHex[u & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void valorTexto(std::string& out, const QString& v) {
    // Kept in a local because the view on the next line points into it.
    const QByteArray utf8 = v.toUtf8();
    textoJson(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}
void valorTexto(std::string& out, qint64 v) { out += std::to_string(v); }
void valorTexto(std::string& out, bool v) { out += v ? "true" : "false"; }
void valorTexto(std::string& out, const QDateTime& v) {
    if (v.isValid())
        textoJson(out, models::formatIsoDate(v));
    else
        out += "null";
}
// Has to stand after the overloads it calls: qint64 and bool bring no namespace of their own into
// the lookup, so one declared later would not be found.
template <typename T>
void valorTexto(std::string& out, const std::optional<T>& v) {
    if (v)
        valorTexto(out, *v);
    else
        out += "null";
}

}  // namespace

Json Cliente::toJson() const {
    // Its keys placed at once: ten thousand buyers are written at a time.
    Json j = Json::object();
    // Appending straight to the container skips the search for an existing key, so cadaCampo must
    // name each key only once.
    auto& campos = j.get_ref<Json::object_t&>();
    campos.reserve(23);
    cadaCampo(*this, [&campos](const char* clave, const auto& valor) { campos.emplace_back(clave, jsonOf(valor)); });
    return j;
}

std::string Cliente::toJsonText() const {
    // Written straight, not through the JSON: a sign-in writes every buyer.
    std::string out;
    out.reserve(512);
    // Holds the opening brace for the first field and a comma from then on. This relies on
    // cadaCampo giving at least one field; with none, the brace would be missing.
    char separador = '{';
    cadaCampo(*this, [&out, &separador](const char* clave, const auto& valor) {
        out += separador;
        separador = ',';
        out += '"';
        // Copied without escaping, which holds as long as the names in cadaCampo contain no quote,
        // backslash or control character.
        out += clave;
        out += "\":";
        valorTexto(out, valor);
    });
    out += '}';
    return out;
}
