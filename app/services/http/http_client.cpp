#include "services/http/http_client.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include "config/settings.h"
#include "models/json_depth.h"
#include "services/http/service_exception.h"
#include "services/http/unauthorized_signal.h"

namespace {

// Qt puts the whole address into some error texts; the query may hold a
// phone number or a one-time code, so only scheme, host and path remain.
QString safeDescription(const QNetworkReply& reply) {
    QString text = reply.errorString();
    const QUrl url = reply.url();
    const QString safe = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    for (const QString& form :
         {url.toString(), url.toString(QUrl::FullyEncoded), url.toString(QUrl::FullyDecoded), url.toDisplayString()})
        if (!form.isEmpty()) text.replace(form, safe);
    static const QRegularExpression anyQuery(QStringLiteral("(https?://[^\\s?]*)\\?\\S*"));
    text.replace(anyQuery, QStringLiteral("\\1"));
    return text;
}

}  // namespace

nlohmann::ordered_json HttpResponse::json() const {
    try {
        return models::parseJsonLimited(std::string_view(body.constData(), size_t(body.size())));
    } catch (const nlohmann::json::parse_error&) {
        throw FormatException(QStringLiteral("La respuesta no es JSON válido"));
    }
}

const HttpResponse& HttpResponse::throwIfTransportError() const {
    if (transportError) throw TransportException(errorDescription);
    return *this;
}

namespace Http {

std::chrono::milliseconds defaultTimeout() { return std::chrono::seconds(Settings::instance().requestTimeoutSecs); }
std::chrono::milliseconds uploadTimeout() { return std::chrono::seconds(Settings::instance().uploadTimeoutSecs); }
std::chrono::milliseconds importTimeout() { return std::chrono::seconds(Settings::instance().importTimeoutSecs); }

QNetworkAccessManager& network() {
    // One per thread; the application uses only the UI thread.
    static thread_local QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager();
        if (QThread::currentThread()->eventDispatcher())
            QObject::connect(QThread::currentThread(), &QThread::finished, m, &QObject::deleteLater);
        return m;
    }();
    return *manager;
}

QCoro::Task<HttpResponse> send(HttpRequest request) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (!request.multipart.empty()) {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const MultipartField& field : request.multipart) {
            QHttpPart part;
            QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(field.name);
            if (!field.fileName.isEmpty()) disposition += QStringLiteral("; filename=\"%1\"").arg(field.fileName);
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            if (!field.contentType.isEmpty()) part.setHeader(QNetworkRequest::ContentTypeHeader, field.contentType);
            part.setBody(field.data);
            multi->append(part);
        }
        reply = network().sendCustomRequest(req, request.method, multi);
        multi->setParent(reply);
    } else if (request.method == "GET") {
        reply = network().get(req);
    } else if (request.method == "DELETE" && request.body.isEmpty()) {
        reply = network().deleteResource(req);
    } else {
        reply = network().sendCustomRequest(req, request.method, request.body);
    }

    // A backend that never answers must not leave a screen waiting.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    timer.start(request.timeout.value_or(defaultTimeout()));

    co_await reply;
    timer.stop();

    HttpResponse response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.body = reply->readAll();
    if (status.isValid() && !timedOut) {
        response.status = status.toInt();
    } else {
        response.transportError = true;
        response.timedOut = timedOut;
        response.errorDescription = timedOut ? QStringLiteral("TimeoutException: la petición superó el tiempo límite")
                                             : safeDescription(*reply);
    }
    reply->deleteLater();
    if (response.status == 401) {
        for (const auto& [name, value] : request.headers) {
            if (name.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Bearer ")) {
                UnauthorizedSignal::instance().setPending();
                Q_EMIT UnauthorizedSignal::instance().unauthorized(QString::fromUtf8(value.mid(7)));
                break;
            }
        }
    }
    co_return response;
}

// These build a plain task rather than awaiting a temporary: g++ 12
// destroys non-trivial temporaries inside a co_await expression twice.
static HttpRequest makeRequest(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    return request;
}

QCoro::Task<HttpResponse> get(QUrl url, HttpHeaders headers) {
    return send(makeRequest("GET", std::move(url), std::move(headers), {}));
}

QCoro::Task<HttpResponse> del(QUrl url, HttpHeaders headers) {
    return send(makeRequest("DELETE", std::move(url), std::move(headers), {}));
}

QCoro::Task<HttpResponse> post(QUrl url, HttpHeaders headers, QByteArray body) {
    return send(makeRequest("POST", std::move(url), std::move(headers), std::move(body)));
}

QCoro::Task<HttpResponse> put(QUrl url, HttpHeaders headers, QByteArray body) {
    return send(makeRequest("PUT", std::move(url), std::move(headers), std::move(body)));
}

QCoro::Task<HttpResponse> postJson(QUrl url, HttpHeaders headers, nlohmann::ordered_json body) {
    return post(std::move(url), std::move(headers), toBody(body));
}

QCoro::Task<HttpResponse> putJson(QUrl url, HttpHeaders headers, nlohmann::ordered_json body) {
    return put(std::move(url), std::move(headers), toBody(body));
}

HttpHeaders jsonHeaders() { return {{"Content-Type", "application/json"}}; }

HttpHeaders jsonAuthHeaders(const QString& token) {
    return {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
}

HttpHeaders authHeaders(const QString& token) { return {{"Authorization", "Bearer " + token.toUtf8()}}; }

QByteArray toBody(const nlohmann::ordered_json& json) {
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace Http
