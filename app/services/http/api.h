#pragma once

#include <QCoroTask>
#include <QString>
#include <initializer_list>
#include <vector>

#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "services/http/service_result.h"
#include "utils/log.h"

// The shapes every service call shares, written once.
namespace Api {

// Throws TransportException when `response` got no HTTP answer, else
// ServiceException(prefix + status) unless its status is one of `accepted`.
const HttpResponse& expect(const HttpResponse& response, const QString& prefix,
                           std::initializer_list<int> accepted = {200});

// The same with a failure text of its own: ServiceException(failure), the
// status left out.
const HttpResponse& expectWithText(const HttpResponse& response, const QString& failure,
                                   std::initializer_list<int> accepted = {200});

// A refused status with a text of its own, which stands before the generic
// prefix + status: a fixed text, or one read from the refusal's body.
struct Refusal {
    Refusal(int status, QString text) : status(status), text(std::move(text)) {}
    Refusal(int status, QString (*fromBody)(const QByteArray& body)) : status(status), fromBody(fromBody) {}

    int status;
    QString text;
    QString (*fromBody)(const QByteArray& body) = nullptr;
};

// `expect` with the statuses that have a text of their own.
const HttpResponse& expect(const HttpResponse& response, const QString& prefix, std::initializer_list<int> accepted,
                           std::initializer_list<Refusal> refusals);

// How a refused answer is told when the status alone is not the text; each
// reads the answer only once it is refused.
enum class Failure {
    Body,            // prefix + the body's text
    StatusAndBody,   // prefix + status + " - " + the body's text
    StatusAndStart,  // prefix + "(" + status + "): " + the body's first 280 characters
};

// `expect` with the refusal told as `failure` says.
const HttpResponse& expect(const HttpResponse& response, const QString& prefix, Failure failure,
                           std::initializer_list<int> accepted = {200});

// A record's body for a write, its relations `keys` as ids: a record
// embedded whole would carry its data across the wire (her client's in
// clear). In a list, stored records become their ids and new ones stay.
nlohmann::ordered_json conRelacionesPorId(nlohmann::ordered_json body, std::initializer_list<const char*> keys);

// Whether an answer came with one of `statuses`; never throws. For a caller
// whose answer to a failure is the same whatever it was (nothing, a default).
bool answered(const HttpResponse& response, std::initializer_list<int> statuses = {200});

// Throws TransportException when `response` got no HTTP answer; else whether
// its status is one of `accepted` (the caller reads the refusal itself).
bool accepted(const HttpResponse& response, std::initializer_list<int> statuses = {200});

// The body read as a list of records (`T::fromJson` on each element);
// FormatException("Se esperaba una lista de " + what) when it is no list.
template <typename T>
std::vector<T> listOf(const HttpResponse& response, const QString& what) {
    const nlohmann::ordered_json list = response.json();
    if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de ") + what);
    std::vector<T> out;
    out.reserve(list.size());
    for (const nlohmann::ordered_json& element : list) out.push_back(T::fromJson(element));
    return out;
}

// Runs `operation` (a callable answering a QCoro::Task<ServiceResultOf<T>>);
// any exception it throws becomes onFailure(failureText(e)).
//
// `operation` is kept in this coroutine's frame, so a lambda may capture by
// value; it must not capture the service's `this`: the service may be gone
// by the time the request answers.
template <typename T, typename Op, typename OnFailure>
QCoro::Task<ServiceResultOf<T>> guardedWith(Op operation, OnFailure onFailure) {
    QString failure;
    try {
        co_return co_await operation();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return onFailure(failure);
}

// The "result map" shape: any exception of `operation` becomes
// fail(code, prefix + failureText(e)), and is logged without the request.
template <typename T, typename Op>
QCoro::Task<ServiceResultOf<T>> guarded(QString code, QString prefix, Op operation) {
    return guardedWith<T>(std::move(operation),
                          [code = std::move(code), prefix = std::move(prefix)](const QString& failure) {
                              qCDebug(lcServices).noquote() << code << failure;
                              return ServiceResultOf<T>::fail(code, prefix + failure);
                          });
}

// The JSON result map, the common case.
template <typename Op>
QCoro::Task<ServiceResult> guarded(QString code, QString prefix, Op operation) {
    return guarded<nlohmann::ordered_json>(std::move(code), std::move(prefix), std::move(operation));
}

}  // namespace Api
