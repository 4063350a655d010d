#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QString>
#include <initializer_list>

#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "services/http/service_result.h"

// The shapes every service call shares, written once.
namespace Api {

// Throws TransportException when `response` got no HTTP answer, else
// ServiceException(prefix + status) unless its status is one of `accepted`.
const HttpResponse& expect(const HttpResponse& response, const QString& prefix,
                           std::initializer_list<int> accepted = {200});

// The "result map" shape: runs `operation` (a callable answering a
// QCoro::Task<ServiceResultOf<T>>); any exception it throws becomes
// fail(code, prefix + failureText(e)), and is logged without the request.
//
// `operation` is kept in this coroutine's frame, so a lambda may capture by
// value; it must not capture the service's `this` (see docs/architecture.md).
template <typename T, typename Op>
QCoro::Task<ServiceResultOf<T>> guarded(QString code, QString prefix, Op operation) {
    QString failure;
    try {
        co_return co_await operation();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qDebug().noquote() << "[Servicio]" << code << failure;
    co_return ServiceResultOf<T>::fail(code, prefix + failure);
}

// The JSON result map, the common case.
template <typename Op>
QCoro::Task<ServiceResult> guarded(QString code, QString prefix, Op operation) {
    return guarded<nlohmann::ordered_json>(std::move(code), std::move(prefix), std::move(operation));
}

}  // namespace Api
