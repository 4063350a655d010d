/*
 * Turns the backend's error bodies into codes and texts for the caller. Most readers parse
 * leniently, start from the defaults and replace only what the body supplies, so a plain-text or
 * empty body still gives a usable result. The list and text forms of "message" go through idOf to
 * an id, which knownError looks up in its table. gateway differs: it parses a 200 strictly and
 * throws FormatException when the body is not a JSON object.
 */
#include "services/http/error_readers.h"

#include "models/json_depth.h"
#include "models/json_read.h"
#include "services/http/service_exception.h"

namespace ErrorReaders {
namespace {

using json = nlohmann::ordered_json;

json parse(const QByteArray& body) {
    try {
        // Catching nlohmann::json's parse_error also covers ordered_json, since both name the same
        // exception class.
        return models::parseJsonLimited<json>(std::string_view(body.constData(), size_t(body.size())));
    } catch (const nlohmann::json::parse_error&) {
        throw FormatException(QStringLiteral("La respuesta de error no es JSON válido"));
    }
}

// Error bodies that are not JSON (a plain-text 404, an HTML page, nothing)
// read as an empty object: the server answered, the defaults apply.
json parseLenient(const QByteArray& body) {
    try {
        json doc = models::parseJsonLimited<json>(std::string_view(body.constData(), size_t(body.size())));
        // Valid JSON of another kind, such as a list or a number, also falls through to the empty
        // object, so callers can count on getting an object.
        if (doc.is_object()) return doc;
    } catch (const nlohmann::json::parse_error&) {
    }
    return json::object();
}

// An error body read in a reader's shape must be an object where the shape
// has one; anything else ends the operation on its exception path.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) throw FormatException(QStringLiteral("Forma de respuesta inesperada"));
    return models::memberOf(object, key);
}

// The id of the list form ([{"messages":[{"id":...}]}]) or of the text form.
std::optional<QString> idOf(const json& message) {
    if (message.is_string()) {
        const QString id = QString::fromStdString(message.get<std::string>()).trimmed();
        return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    }
    // Each level is checked for being a non-empty array before front(), which is undefined on an
    // empty one. Only the first message of the first group is read.
    if (!message.is_array() || message.empty()) return std::nullopt;
    const json* messages = models::memberOf(message.front(), "messages");
    if (!messages || !messages->is_array() || messages->empty()) return std::nullopt;
    const json* id = models::memberOf(messages->front(), "id");
    if (!id || !id->is_string()) return std::nullopt;
    return QString::fromStdString(id->get<std::string>());
}

// The list or text form of "message": a known id's text, else the defaults.
ErrorText fromIdForm(const json& message, const QString& defaultCode, const QString& defaultMessage) {
    // An id outside the table is dropped here, not shown: the caller gets both defaults.
    if (const std::optional<QString> id = idOf(message))
        if (std::optional<ErrorText> known = knownError(*id)) return *known;
    return {defaultCode, defaultMessage};
}

ErrorText nested(const QByteArray& body, const char* outer, const QString& defaultCode, const QString& defaultMessage) {
    const json doc = parseLenient(body);
    ErrorText out{defaultCode, defaultMessage};
    const json* inner = models::memberOf(doc, outer);
    // Code and message are replaced independently: {"message":{"code":"X"}} read with outer
    // "message" gives X and the default message. An object at outer ends the search even when it
    // holds neither member. With outer "error", a body such as {"error":"Bad
    // Request","message":"token.invalid"} goes on to the id form below.
    if (inner && inner->is_object()) {
        if (const json* code = models::memberOf(*inner, "code")) out.code = scalarText(*code);
        if (const json* message = models::memberOf(*inner, "message")) out.message = scalarText(*message);
        return out;
    }
    // Not the object form: the users-permissions list or a bare id, in
    // "message" (an "error" text is only the status's reason phrase).
    if (const json* message = models::memberOf(doc, "message"); message && !message->is_object())
        return fromIdForm(*message, defaultCode, defaultMessage);
    return out;
}

}  // namespace

QString scalarText(const json& value) {
    // dump() would keep the quotes and escapes of a string, so strings are taken directly; other
    // values use their JSON form, 404 as "404" and true as "true".
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

std::optional<ErrorText> knownError(const QString& id) {
    struct Known {
        const char* id;
        const char* code;  // null: the id itself
        const char* message;
    };
    static const Known table[] = {
        {"Auth.form.error.invalid", "INVALID_CREDENTIALS",
         "El usuario o contraseña son inválidos.\nVerifica tus credenciales e intenta de nuevo."},
        {"Auth.form.error.confirmed", "ACCOUNT_UNCONFIRMED", "Usuario ya registrado, pero no ha confirmado su cuenta."},
        {"Auth.form.error.email.taken", nullptr, "El correo electrónico ya está registrado."},
        {"Auth.form.error.user.not-exist", nullptr, "El correo ingresado no está registrado."},
        {"Auth.form.error.code.provide", nullptr, "El código no es válido o ya expiró."},
        {"Auth.form.error.password.matching", nullptr, "Las contraseñas no coinciden."},
        {"Auth.form.error.ratelimit", "RATE_LIMITED", "Demasiados intentos. Intenta de nuevo en un minuto."},
        {"token.invalid", nullptr, "El código de confirmación no es válido."},
        {"already.confirmed", nullptr, "Este correo ya fue confirmado. Inicia sesión."},
    };
    // The match is exact and case-sensitive. "token.invalid" has no code of its own, so it comes
    // back as the code, while "Auth.form.error.invalid" comes back as INVALID_CREDENTIALS.
    for (const Known& k : table)
        if (id == QLatin1String(k.id))
            return ErrorText{k.code ? QString::fromUtf8(k.code) : id, QString::fromUtf8(k.message)};
    return std::nullopt;
}

ErrorText messageObject(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage) {
    return nested(body, "message", defaultCode, defaultMessage);
}

ErrorText errorObject(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage) {
    return nested(body, "error", defaultCode, defaultMessage);
}

ErrorText errorThenMessage(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage) {
    const json doc = parseLenient(body);
    ErrorText out{defaultCode, defaultMessage};
    const json* error = models::memberOf(doc, "error");
    const json* errorMessage = nullptr;
    // The code can come only from this object; the branches below change the message alone.
    if (error && error->is_object()) {
        if (const json* code = models::memberOf(*error, "code")) out.code = scalarText(*code);
        errorMessage = models::memberOf(*error, "message");
    }
    // A message inside "error" wins over the top-level one, whatever its JSON type.
    if (errorMessage) {
        out.message = scalarText(*errorMessage);
    } else if (const json* top = models::memberOf(doc, "message")) {
        if (top->is_string()) {
            // Our own texts pass unchanged; a backend id becomes its message.
            const std::optional<ErrorText> known = knownError(scalarText(*top));
            // {"message":"token.invalid"} gives the table's Spanish text but keeps defaultCode,
            // and an unknown text is shown as it came. In the list form below, an unknown id gives
            // the default message instead.
            out.message = known ? known->message : scalarText(*top);
        } else if (top->is_array()) {
            out.message = fromIdForm(*top, defaultCode, defaultMessage).message;
        } else if (const json* inner = models::memberOf(*top, "message"); inner && inner->is_string()) {
            out.message = scalarText(*inner);
        }
    }
    return out;
}

SignInError signIn(const QByteArray& body) {
    const json doc = parseLenient(body);
    const json* message = models::memberOf(doc, "message");
    // When there is no id the optional stays empty and compares unequal to each of the ids below,
    // so no separate check is needed.
    const std::optional<QString> id = message ? idOf(*message) : std::nullopt;
    // The rate limit's body carries neither "statusCode" nor "error".
    if (id == QLatin1String("Auth.form.error.ratelimit")) return SignInError::RateLimited;
    const auto status = doc.find("statusCode");
    const auto error = doc.find("error");
    // is_number() has to come before get<double>(), which throws on a string. A "statusCode" of
    // "400" as text therefore reads as General, as does a known id under another status; only the
    // rate limit is recognised before this test.
    if (status == doc.end() || !status->is_number() || status->get<double>() != 400 || error == doc.end() ||
        *error != "Bad Request")
        return SignInError::General;
    if (id == QLatin1String("Auth.form.error.invalid")) return SignInError::Invalid;
    if (id == QLatin1String("Auth.form.error.confirmed")) return SignInError::Unconfirmed;
    return SignInError::General;
}

ServiceResult gateway(const HttpResponse& response, const QString& defaultCode, const QString& defaultMessage) {
    // Any other status skips parsing and the caller's defaults: the raw body travels along as
    // "responseBody" for the caller to inspect.
    if (response.status != 200) {
        ServiceResult r = ServiceResult::fail(QStringLiteral("WHATSAPP_HTTP_ERROR"),
                                              QStringLiteral("Error al enviar WhatsApp: HTTP %1").arg(response.status));
        r.with("responseBody", response.text().toStdString());
        return r;
    }
    const json doc = parse(response.body);
    // Only the JSON boolean true counts as success; 1 or "true" goes on to the failure below.
    if (const json* success = member(doc, "success"); success && *success == true) {
        const json* data = member(doc, "data");
        // Success without "data" still gives an object, an empty one.
        return ServiceResult::ok(data ? *data : json::object());
    }
    ServiceResult r = ServiceResult::fail(defaultCode, defaultMessage);
    // Each default is replaced on its own, so a reply with just "errorCode" keeps defaultMessage.
    if (const json* code = member(doc, "errorCode")) r.errorCode = scalarText(*code);
    if (const json* message = member(doc, "errorMessage")) r.errorMessage = scalarText(*message);
    return r;
}

QString validation(const QByteArray& body) {
    QString message = QStringLiteral("Error de validación");
    const json doc = parseLenient(body);
    if (const json* m = models::memberOf(doc, "message")) {
        if (m->is_string()) {
            // A bare backend id becomes its Spanish text; other texts pass.
            const std::optional<ErrorText> known = knownError(scalarText(*m));
            message = known ? known->message : scalarText(*m);
        } else if (m->is_array()) {
            // The code is unused here, so an empty one is passed. An unknown id leaves "Error de
            // validación" in place.
            message = fromIdForm(*m, QString(), message).message;
        } else if (const json* inner = models::memberOf(*m, "message"); inner && inner->is_string()) {
            message = scalarText(*inner);
        } else if (!m->is_object()) {
            // What remains is a number, a boolean or null: 42 ends as "Datos inválidos: 42". An
            // object without a text in its own "message" keeps the default, so raw JSON does not
            // reach the screen.
            message = scalarText(*m);
        }
    }
    return QStringLiteral("Datos inválidos: ") + message;
}

}  // namespace ErrorReaders
