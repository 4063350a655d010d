#include "services/http/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <memory>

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

// A write's body, which Qt may send only once. Its HTTP channel sends a
// request again by itself when the connection closes before the answer,
// whatever the method, though the server may have stored the first. A body
// that will not rewind turns that resend into ContentReSendError: the
// answer is lost, and the caller looks before it tries again.
class OnceBody : public QIODevice {
public:
    explicit OnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    // The first send never rewinds; only a resend does.
    bool seek(qint64 pos) override { return pos == QIODevice::pos() && QIODevice::seek(pos); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = qMin(max, m_data.size() - pos());
        if (n > 0) memcpy(out, m_data.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// multipart/form-data written out, so that it goes as a OnceBody too.
QByteArray multipartBody(const std::vector<MultipartField>& fields, const QByteArray& boundary) {
    QByteArray out;
    for (const MultipartField& field : fields) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field.name.toUtf8() + '"';
        if (!field.fileName.isEmpty()) out += "; filename=\"" + field.fileName.toUtf8() + '"';
        out += "\r\n";
        if (!field.contentType.isEmpty()) out += "Content-Type: " + field.contentType.toUtf8() + "\r\n";
        out += "\r\n" + field.data + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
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
    if (sinRevisar) throw SinRevisar(errorDescription);
    if (sinRespuesta) throw RespuestaPerdida(errorDescription);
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

namespace {
bool s_sinConexion = false;
}  // namespace

bool sinConexion() { return s_sinConexion; }

QCoro::Task<HttpResponse> send(HttpRequest request) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (request.method == "GET") {
        reply = network().get(req);
    } else {
        QByteArray body = request.body;
        if (!request.multipart.empty()) {
            const QByteArray boundary = "valdora-" + QUuid::createUuid().toByteArray(QUuid::Id128);
            req.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
            body = multipartBody(request.multipart, boundary);
        }
        auto* device = new OnceBody(std::move(body));
        reply = network().sendCustomRequest(req, request.method, device);
        device->setParent(reply);
    }
    // Held apart from this frame: the reply, deleted later, can still say
    // it sent the request after the frame is gone.
    const auto sent = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [sent] { *sent = true; });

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
        // A write that went out and got no answer may have been stored.
        response.sinRespuesta = request.method != "GET" && *sent;
        if (reply->error() == QNetworkReply::ContentReSendError)
            response.errorDescription = QStringLiteral("La conexión se cerró antes de la respuesta del servidor");
    }
    reply->deleteLater();
    // A lost answer came over a working connection: it is not told as none.
    s_sinConexion = response.transportError && !response.sinRespuesta;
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
