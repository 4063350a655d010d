#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct MultipartField {
    QString name;
    QByteArray data;
    QString fileName;     // empty for a plain field
    QString contentType;  // empty lets the server guess
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    std::vector<MultipartField> multipart;  // when set, sent instead of `body`
    std::optional<std::chrono::milliseconds> timeout;
};

struct HttpResponse {
    int status = 0;  // 0 when no HTTP answer arrived
    QByteArray body;
    bool transportError = false;
    bool timedOut = false;
    // A write that went out and got no answer: the server may have stored
    // it, so it is looked for before it is sent again.
    bool sinRespuesta = false;
    // With `sinRespuesta`: a create whose earlier try got no answer, and the
    // server could not be asked whether it stored it, so nothing was sent.
    bool sinRevisar = false;
    QString errorDescription;  // safe to show or log: no address, no query

    bool ok() const { return !transportError && status >= 200 && status < 300; }
    QString text() const { return QString::fromUtf8(body); }
    // Decodes the body as JSON; throws FormatException when it is not JSON.
    nlohmann::ordered_json json() const;
    // Throws TransportException when no HTTP answer arrived (RespuestaPerdida,
    // or SinRevisar, when it may have been stored).
    const HttpResponse& throwIfTransportError() const;
};

// Sends requests on the one QNetworkAccessManager of the UI thread. No
// retries, and a write is never sent twice behind the caller's back; every
// request ends by its own time-out or the default one.
namespace Http {

QNetworkAccessManager& network();

// The time-outs of the settings: any call, a photo upload, a file import.
std::chrono::milliseconds defaultTimeout();
std::chrono::milliseconds uploadTimeout();
std::chrono::milliseconds importTimeout();

QCoro::Task<HttpResponse> send(HttpRequest request);

// Whether the backend's last answer was none at all (refused, unreachable, a
// read that timed out; not a write whose answer was lost, which went through)
// and no answer has come since: a failure shown now says the server
// could not be reached, even where its screen's text is a fixed one.
bool sinConexion();

QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers = {});
QCoro::Task<HttpResponse> del(QUrl url, HttpHeaders headers = {});
QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body);
QCoro::Task<HttpResponse> put(QUrl url, HttpHeaders headers, QByteArray body);
QCoro::Task<HttpResponse> postJson(QUrl url, HttpHeaders headers, nlohmann::ordered_json body);
QCoro::Task<HttpResponse> putJson(QUrl url, HttpHeaders headers, nlohmann::ordered_json body);

// "Content-Type: application/json"
HttpHeaders jsonHeaders();
// "Content-Type: application/json" and "Authorization: Bearer <token>"
HttpHeaders jsonAuthHeaders(const QString& token);
// "Authorization: Bearer <token>" alone
HttpHeaders authHeaders(const QString& token);

QByteArray toBody(const nlohmann::ordered_json& json);

}  // namespace Http
