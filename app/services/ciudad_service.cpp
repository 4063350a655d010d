#include "services/ciudad_service.h"

#include "config/settings.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "utils/busqueda.h"

CiudadService::CiudadService() : m_baseUrl(Settings::instance().backendUrl) {}
CiudadService::CiudadService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

Query CiudadService::buildQuery(int page, const std::optional<QString>& pais) {
    Query q;
    const QString code = pais.value_or(QString()).toUpper();
    if (!code.isEmpty()) {
        if (code == QLatin1String("CO")) {
            // Colombia also owns the cities stored without a country.
            q.add(QStringLiteral("_where[_or][0][pais]"), QStringLiteral("CO"));
            q.add(QStringLiteral("_where[_or][1][pais_null]"), QStringLiteral("true"));
            q.add(QStringLiteral("_where[_or][2][pais]"), QString());
        } else {
            q.add(QStringLiteral("pais"), code);
        }
    }
    q.add(QStringLiteral("_start"), qint64(page - 1) * kPageSize);
    q.add(QStringLiteral("_limit"), qint64(kPageSize));
    // Without an order the database answers rows in no fixed order, and a
    // row saved between two pages can show twice while another never does.
    q.add(QStringLiteral("_sort"), QStringLiteral("id:ASC"));
    return q;
}

QCoro::Task<QList<Ciudad>> CiudadService::getCiudades(QString token, int page, std::optional<QString> pais,
                                                      QString query) {
    const Query q = buildQuery(page, pais);
    // The server's "contains" minds accents: a name is searched here, over
    // every city of the country, as every search is.
    const bool buscando = query.size() > 2;
    const QString base = m_baseUrl;  // before any wait
    HttpResponse response;
    if (buscando)
        response = co_await Http::getAllPages(base, QStringLiteral("/ciudads"), q, Http::jsonAuthHeaders(token));
    else
        response = co_await Http::get(buildUrl(base, QStringLiteral("/ciudads"), q), Http::jsonAuthHeaders(token));
    Api::expect(response, QStringLiteral("Error al cargar las ciudades: "));
    const auto list = response.json();
    if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de ciudades"));
    QList<Ciudad> ciudades;
    ciudades.reserve(int(list.size()));
    for (const auto& element : list) {
        if (!element.is_object()) throw FormatException(QStringLiteral("Ciudad ilegible"));
        try {
            ciudades.append(Ciudad::fromJson(element));
        } catch (const models::JsonReadError& e) {
            throw FormatException(QString::fromUtf8(e.what()));
        }
    }
    if (!buscando) co_return ciudades;
    const auto nombreCiudad = [](const Ciudad& c) { return c.nombre; };
    std::vector<Ciudad> todas(ciudades.begin(), ciudades.end());
    const std::vector<Ciudad> halladas = Busqueda::pagina(std::move(todas), query, nombreCiudad, page, kPageSize);
    co_return QList<Ciudad>(halladas.begin(), halladas.end());
}
