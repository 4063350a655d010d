/*
 * Finds the links between cost batches and invoice lines, starting from one batch or from a set of
 * lines. Both lookups build a filter and wrap the shared request helper in an operation that takes
 * the session token. That operation goes to BackendFailure::withToken with the NETWORK_ERROR code,
 * and its result is returned unchanged.
 */
#include "services/item_costos_service.h"

#include "config/settings.h"
#include "services/auth_service.h"
#include "services/backend_failure.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

namespace {

using json = nlohmann::ordered_json;
using Result = ServiceResultOf<std::vector<ItemCosto>>;

// Takes its arguments by value: they are copied into the coroutine's frame and stay valid while
// the request is suspended, even after the lambda that called it is gone. An answer that is not
// accepted becomes a failure built from its body, with defaultMessage passed along.
QCoro::Task<Result> buscar(QString base, QString token, Query query, QString defaultMessage) {
    const HttpResponse response =
        co_await Http::getAllPages(base, QStringLiteral("/item-costos"), query, Http::authHeaders(token));
    if (!Api::accepted(response))
        co_return BackendFailure::fromBody<std::vector<ItemCosto>>(response.body, defaultMessage);
    co_return Result::ok(Api::listOf<ItemCosto>(response, QStringLiteral("items costos")));
}

}  // namespace

ItemCostosService::ItemCostosService() : ItemCostosService(AuthService(), Settings::instance().backendUrl) {}
ItemCostosService::ItemCostosService(AuthService authService, QString baseUrl)
    : m_authService(std::move(authService)), m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<ServiceResultOf<std::vector<ItemCosto>>> ItemCostosService::buscarPorCosto(qint64 costoId) {
    Query q;
    q.add(QStringLiteral("costo.id"), costoId);
    const QString base = m_baseUrl;
    auto operation = [base, q](QString token) {
        return buscar(base, token, q, QStringLiteral("Error al buscar items costos por costo"));
    };
    auto guarded =
        BackendFailure::withToken<std::vector<ItemCosto>>(QStringLiteral("NETWORK_ERROR"), std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<std::vector<ItemCosto>>> ItemCostosService::buscarPorListaItems(
    std::vector<qint64> itemIds) {
    // Without lines there is nothing to link; an unfiltered request would
    // bring every link of the consultant.
    if (itemIds.empty()) co_return Result::ok(std::vector<ItemCosto>{});
    Query q;
    // Adds one entry per line, so ids 4 and 9 put item.id_in in the query twice. Repeated ids are
    // not filtered out here.
    for (const qint64 id : itemIds) q.add(QStringLiteral("item.id_in"), id);
    const QString base = m_baseUrl;
    auto operation = [base, q](QString token) {
        return buscar(base, token, q, QStringLiteral("Error al buscar items costos por item"));
    };
    auto guarded =
        BackendFailure::withToken<std::vector<ItemCosto>>(QStringLiteral("NETWORK_ERROR"), std::move(operation));
    co_return co_await std::move(guarded);
}
