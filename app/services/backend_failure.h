#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include "services/http/service_result.h"

// The failure map of the stock, cost and order services: a failed answer's
// "code" (else "UNKNOWN_ERROR") and "message" (else the operation's default).
namespace BackendFailure {

struct Values {
    nlohmann::ordered_json code;     // as the body holds it
    nlohmann::ordered_json message;  // as the body holds it; a list stays a list
};

// Throws FormatException when the body is not a JSON object, so the
// operation ends on its NETWORK_ERROR path.
Values read(const QByteArray& body, const QString& defaultMessage);

// The values as a result. The texts carry a non-text value in its JSON form;
// the map form (toJson) keeps the value itself.
template <typename T>
ServiceResultOf<T> result(const Values& values) {
    const auto text = [](const nlohmann::ordered_json& v) {
        return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    };
    ServiceResultOf<T> r = ServiceResultOf<T>::fail(text(values.code), text(values.message));
    if (!values.code.is_string()) r.with("errorCode", values.code);
    if (!values.message.is_string()) r.with("errorMessage", values.message);
    return r;
}

template <typename T>
ServiceResultOf<T> fromBody(const QByteArray& body, const QString& defaultMessage) {
    return result<T>(read(body, defaultMessage));
}

// "No hay sesión activa", answered before any request.
template <typename T>
ServiceResultOf<T> noToken() {
    return ServiceResultOf<T>::fail(QStringLiteral("NO_TOKEN"), QStringLiteral("No hay sesión activa"));
}

}  // namespace BackendFailure
