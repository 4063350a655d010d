/*
 * Fetches the single BANNER parameter from the backend, turning an empty list into "none" and a
 * bad status or shape into an exception.
 */
#include "services/parametro_service.h"

#include "config/settings.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

ParametroService::ParametroService() : m_baseUrl(Settings::instance().backendUrl) {}
ParametroService::ParametroService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<std::optional<Parametro>> ParametroService::getParametroByName() {
    Query query;
    query.add(QStringLiteral("codigo"), QStringLiteral("BANNER")).add(QStringLiteral("_limit"), qint64(1));
    // The address is complete before the coroutine suspends, so nothing after the wait reads the
    // object's members.
    const QUrl url = buildUrl(m_baseUrl, QStringLiteral("/parametros"), query);  // before any wait
    const HttpResponse response = co_await Http::get(url);
    Api::expectWithText(response, QStringLiteral("Error al obtener el parámetro"));
    const auto list = response.json();
    // An object or null in the body would have no first element to read, so it's refused before
    // front().
    if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de parámetros"));
    if (list.empty()) co_return std::nullopt;
    co_return Parametro::fromJson(list.front());
}
