#include "services/http/error_readers.h"

#include "models/json_depth.h"
#include "models/json_read.h"
#include "services/http/service_exception.h"

namespace ErrorReaders {
namespace {

using json = nlohmann::ordered_json;

json parse(const QByteArray& body) {
    try {
        return models::parseJsonLimited<json>(std::string_view(body.constData(), size_t(body.size())));
    } catch (const nlohmann::json::parse_error&) {
        throw FormatException(QStringLiteral("La respuesta de error no es JSON válido"));
    }
}

// An error body read in a reader's shape must be an object where the shape
// has one; anything else ends the operation on its exception path.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) throw FormatException(QStringLiteral("Forma de respuesta inesperada"));
    return models::memberOf(object, key);
}

ErrorText nested(const QByteArray& body, const char* outer, const QString& defaultCode,
                 const QString& defaultMessage) {
    const json doc = parse(body);
    ErrorText out{defaultCode, defaultMessage};
    const json* inner = member(doc, outer);
    if (!inner) return out;
    if (const json* code = member(*inner, "code")) out.code = scalarText(*code);
    if (const json* message = member(*inner, "message")) out.message = scalarText(*message);
    return out;
}

}  // namespace

QString scalarText(const json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

ErrorText messageObject(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage) {
    return nested(body, "message", defaultCode, defaultMessage);
}

ErrorText errorObject(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage) {
    return nested(body, "error", defaultCode, defaultMessage);
}

ErrorText errorThenMessage(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage) {
    const json doc = parse(body);
    ErrorText out{defaultCode, defaultMessage};
    const json* error = member(doc, "error");
    const json* errorMessage = nullptr;
    if (error) {
        if (const json* code = member(*error, "code")) out.code = scalarText(*code);
        errorMessage = member(*error, "message");
    }
    if (errorMessage) {
        out.message = scalarText(*errorMessage);
    } else if (const json* top = member(doc, "message")) {
        out.message = scalarText(*top);
    }
    return out;
}

SignInError signIn(const QByteArray& body) {
    json doc;
    try {
        doc = models::parseJsonLimited<json>(std::string_view(body.constData(), size_t(body.size())));
    } catch (const nlohmann::json::parse_error&) {
        doc = json::object();
    }
    if (!doc.is_object()) doc = json::object();
    const auto status = doc.find("statusCode");
    const auto error = doc.find("error");
    if (status == doc.end() || !status->is_number() || status->get<double>() != 400 || error == doc.end() ||
        *error != "Bad Request")
        return SignInError::General;
    json message = json::array();
    if (auto it = doc.find("message"); it != doc.end() && !it->is_null()) message = *it;
    if (!message.is_array()) throw FormatException(QStringLiteral("Forma de error de inicio de sesión inesperada"));
    if (message.empty()) return SignInError::General;
    const json& first = message.front();
    const json* messages = member(first, "messages");
    if (!messages) return SignInError::General;
    if (!messages->is_array() || messages->empty())
        throw FormatException(QStringLiteral("Forma de error de inicio de sesión inesperada"));
    const json* id = member(messages->front(), "id");
    if (id && *id == "Auth.form.error.invalid") return SignInError::Invalid;
    if (id && *id == "Auth.form.error.confirmed") return SignInError::Unconfirmed;
    return SignInError::General;
}

ServiceResult gateway(const HttpResponse& response, const QString& defaultCode, const QString& defaultMessage) {
    if (response.status != 200) {
        ServiceResult r = ServiceResult::fail(QStringLiteral("WHATSAPP_HTTP_ERROR"),
                                              QStringLiteral("Error al enviar WhatsApp: HTTP %1").arg(response.status));
        r.with("responseBody", response.text().toStdString());
        return r;
    }
    const json doc = parse(response.body);
    if (const json* success = member(doc, "success"); success && *success == true) {
        const json* data = member(doc, "data");
        return ServiceResult::ok(data ? *data : json::object());
    }
    ServiceResult r = ServiceResult::fail(defaultCode, defaultMessage);
    if (const json* code = member(doc, "errorCode")) r.errorCode = scalarText(*code);
    if (const json* message = member(doc, "errorMessage")) r.errorMessage = scalarText(*message);
    return r;
}

QString validation(const QByteArray& body) {
    QString message = QStringLiteral("Error de validación");
    try {
        const json doc = models::parseJsonLimited<json>(std::string_view(body.constData(), size_t(body.size())));
        if (doc.is_object())
            if (auto it = doc.find("message"); it != doc.end() && !it->is_null()) message = scalarText(*it);
    } catch (const nlohmann::json::parse_error&) {
    }
    return QStringLiteral("Datos inválidos: ") + message;
}

}  // namespace ErrorReaders
