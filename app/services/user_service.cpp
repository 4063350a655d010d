/*
 * Fetches one user over HTTP with a bearer token and hands back the decoded JSON; a rejected
 * answer leaves as an exception, since nothing is caught here.
 */
#include "services/user_service.h"

#include "config/settings.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

UserService::UserService() : m_baseUrl(Settings::instance().backendUrl) {}
UserService::UserService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<nlohmann::ordered_json> UserService::getUserById(QString token, qint64 id) {
    const QUrl url = buildUrl(m_baseUrl, QStringLiteral("/users/") + QString::number(id));  // before any wait
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token.toUtf8()));
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    const HttpResponse response = co_await Http::get(url, std::move(headers));
    // Checked before the body is decoded, so an error answer is not returned as a user.
    Api::expect(response, QStringLiteral("Error al cargar el usuario: "));
    co_return response.json();
}
