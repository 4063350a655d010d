/*
 * Fetches the product categories from the backend through the paged reader and turns the JSON list
 * into records. The result is all or nothing: an exception at any step, from the request to a
 * single element, discards what was read and surfaces as one fixed error.
 */
#include "services/categoria_service.h"

#include "config/settings.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

CategoriaService::CategoriaService() : m_baseUrl(Settings::instance().backendUrl) {}
CategoriaService::CategoriaService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<std::vector<Categoria>> CategoriaService::getCategorias(QString token) {
    const QString base = m_baseUrl;  // before any wait: the owner may be gone by the answer
    std::vector<Categoria> out;
    bool failed = false;
    try {
        auto pidiendo = Http::getAllPages(base, QStringLiteral("/categorias"), Query{}, Http::jsonAuthHeaders(token));
        const HttpResponse response = co_await std::move(pidiendo);
        Api::expect(response, QString());
        const models::Json list = response.json();
        // An answer that is valid JSON but not a list counts as a failure, while an empty list is
        // a normal, empty result.
        if (!list.is_array()) throw FormatException(QStringLiteral("se esperaba una lista"));
        out.reserve(list.size());
        for (const models::Json& element : list) out.push_back(Categoria::fromJson(element));
    } catch (...) {
        failed = true;
    }
    // Every cause is hidden behind the one message the screens show.
    if (failed) throw ServiceException(QStringLiteral("Error al conectar con el servidor::Categorias."));
    co_return out;
}
