#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>

#include "services/http/api.h"
#include "services/http/service_result.h"
#include "services/session.h"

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

// The shape of every operation of these services: the token first (none:
// NO_TOKEN, before any request), then `operation(token)`; whatever either
// throws becomes `code` with the failure text.
template <typename T, typename Op>
QCoro::Task<ServiceResultOf<T>> withToken(QString code, Op operation) {
    auto withSession = [operation = std::move(operation)]() -> QCoro::Task<ServiceResultOf<T>> {
        const std::optional<QString> token = co_await Session::token();
        if (!token) co_return noToken<T>();
        QCoro::Task<ServiceResultOf<T>> task = operation(*token);
        co_return co_await std::move(task);
    };
    return Api::guarded<T>(std::move(code), QString(), std::move(withSession));
}

}  // namespace BackendFailure
