/*
 * Reads a failed answer's body, strict about its shape but lenient about its fields.
 */
#include "services/backend_failure.h"

#include "services/http/service_exception.h"

namespace BackendFailure {

Values read(const QByteArray& body, const QString& defaultMessage) {
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size());
    } catch (const nlohmann::json::parse_error&) {
        // An empty body also fails to parse and ends here.
        throw FormatException(QStringLiteral("La respuesta de error no es JSON válido"));
    }
    if (!doc.is_object()) throw FormatException(QStringLiteral("La respuesta de error no es un objeto JSON"));
    Values v;
    const auto code = doc.find("code");
    // Null counts as missing, but an empty string or a number such as 42 is kept as it came.
    v.code = code == doc.end() || code->is_null() ? nlohmann::ordered_json("UNKNOWN_ERROR") : *code;
    const auto message = doc.find("message");
    v.message =
        message == doc.end() || message->is_null() ? nlohmann::ordered_json(defaultMessage.toStdString()) : *message;
    return v;
}

}  // namespace BackendFailure
