/*
 * Fetches the subcategories of one category from the backend and turns the JSON list into model
 * objects. The base address is fixed at construction and copied before the request, so the
 * coroutine does not touch the service object after it suspends. The answer passes a status check,
 * then a shape check, before any element is read.
 */
#include "services/subcategoria_service.h"

#include "config/settings.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

SubcategoriaService::SubcategoriaService() : m_baseUrl(Settings::instance().backendUrl) {}
SubcategoriaService::SubcategoriaService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<std::vector<Subcategoria>> SubcategoriaService::getSubcategoriasByCategoria(QString categoriaId,
                                                                                        QString token) {
    Query query;
    query.add(QStringLiteral("categoria.id"), categoriaId);
    const QString base = m_baseUrl;  // before any wait
    const HttpResponse response =
        co_await Http::getAllPages(base, QStringLiteral("/subcategorias"), query, Http::jsonAuthHeaders(token));
    Api::expect(response, QStringLiteral("Error al cargar las subcategorías: "));
    const models::Json list = response.json();
    if (!list.is_array()) throw FormatException(QStringLiteral("se esperaba una lista de subcategorías"));
    std::vector<Subcategoria> out;
    out.reserve(list.size());
    // An empty list gives an empty vector; an element the reader rejects by throwing ends the
    // whole call, with no partial result.
    for (const models::Json& element : list) out.push_back(Subcategoria::fromJson(element));
    co_return out;
}
