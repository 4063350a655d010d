/*
 * Lists, creates, finds, edits and deletes the consultant's orders at the backend. Each method
 * packs its request into an operation that receives the session token, and gives it to
 * BackendFailure::withToken together with the network error code. Inside the operation an accepted
 * answer becomes a successful result, and another answer becomes a failure built from its body and
 * a Spanish text for that action. Listing and finding also need the consultant's id from the
 * session and stop before any request when it is missing.
 */
#include "services/orden_service.h"

#include "config/settings.h"
#include "services/alta_unica.h"
#include "services/auth_service.h"
#include "services/backend_failure.h"
#include "services/session.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/stock_requests.h"

namespace {

using json = nlohmann::ordered_json;
using OrdenResult = ServiceResultOf<Orden>;

const QString kOrdenNetworkError = QStringLiteral("NETWORK_ERROR");

QString ordenPath(qint64 id) { return QStringLiteral("/ordens/") + QString::number(id); }

// A template because the list and the single order have different result types but share this
// failure.
template <typename T>
ServiceResultOf<T> noConsultora() {
    return ServiceResultOf<T>::fail(QStringLiteral("NO_CONSULTORA"), QStringLiteral("No se encontró la consultora"));
}

// Reads the order from the answer rather than echoing the one sent, so the caller gets the values
// the backend returned, such as a new order's id.
OrdenResult stored(const HttpResponse& response) { return OrdenResult::ok(Orden::fromJson(response.json())); }

}  // namespace

OrdenService::OrdenService() : OrdenService(AuthService(), Settings::instance().backendUrl) {}
OrdenService::OrdenService(AuthService authService, QString baseUrl)
    : m_authService(std::move(authService)), m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<ServiceResultOf<std::vector<Orden>>> OrdenService::listarOrdenes() {
    using Result = ServiceResultOf<std::vector<Orden>>;
    // Copied so that the operation captures the address itself and not this object, which may be
    // gone while a request is pending.
    const QString base = m_baseUrl;
    // This lambda is itself a coroutine: its captures live in the lambda object, not in the
    // coroutine's frame, so that object has to outlive the task it returns. That is why it is
    // moved into withToken instead of being lent by reference.
    auto operation = [base](QString token) -> QCoro::Task<Result> {
        // Never "consultora=null": without the id the filter would be empty.
        const std::optional<qint64> consultoraId = co_await Session::consultoraId();
        if (!consultoraId) co_return noConsultora<std::vector<Orden>>();
        Query q;
        q.add(QStringLiteral("consultora"), *consultoraId);
        // Newest date first; the id settles equal dates. With a fixed order among orders of the
        // same day, rows do not trade places between one page request and the next.
        q.add(QStringLiteral("_sort"), QStringLiteral("fecha:DESC,id:DESC"));
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/ordens"), q, Http::authHeaders(token));
        if (!Api::accepted(response))
            co_return BackendFailure::fromBody<std::vector<Orden>>(response.body,
                                                                   QStringLiteral("Error al listar las órdenes"));
        co_return Result::ok(Api::listOf<Orden>(response, QStringLiteral("órdenes")));
    };
    auto guarded = BackendFailure::withToken<std::vector<Orden>>(kOrdenNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<Orden>> OrdenService::crearOrden(Orden orden) {
    const QString base = m_baseUrl;
    auto operation = [base, orden](QString token) -> QCoro::Task<OrdenResult> {
        // The body is built from the order with its consultora relation passed through
        // conRelacionesPorId, as in editarOrden. Creation goes through AltaUnica instead of a
        // plain POST, with "consultora" named as the owner field. The value is a named local, so
        // it stays alive until the awaited creation has finished.
        const AltaUnica::Alta alta =
            AltaUnica::porCampos(base, QStringLiteral("/ordens"), Http::jsonAuthHeaders(token),
                                 Api::conRelacionesPorId(orden.toJson(), {"consultora"}), "consultora");
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        // Both 200 and 201 count as created; any other status takes the failure path.
        if (Api::accepted(response, {200, 201})) co_return stored(response);
        co_return BackendFailure::fromBody<Orden>(response.body, QStringLiteral("Error al crear la orden"));
    };
    auto guarded = BackendFailure::withToken<Orden>(kOrdenNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<Orden>> OrdenService::buscarOrdenPorNumero(QString numero) {
    const QString base = m_baseUrl;
    auto operation = [base, numero](QString token) -> QCoro::Task<OrdenResult> {
        const std::optional<qint64> consultoraId = co_await Session::consultoraId();
        if (!consultoraId) co_return noConsultora<Orden>();
        // The number goes whole as one encoded value; the backend matches it exactly.
        Query q;
        q.add(QStringLiteral("numero"), numero);
        // Limits the match to this consultant's own orders, so the same number under another
        // account is not returned.
        q.add(QStringLiteral("consultora"), *consultoraId);
        const HttpResponse response =
            co_await Http::get(buildUrl(base, QStringLiteral("/ordens"), q), Http::authHeaders(token));
        if (!Api::accepted(response))
            co_return BackendFailure::fromBody<Orden>(response.body, QStringLiteral("Error al buscar la orden"));
        const json list = response.json();
        // The filter answers a list even for one order. The first element is taken if there are
        // several; an empty list, or an answer that is not a list, ends in NOT_FOUND.
        if (list.is_array() && !list.empty()) co_return OrdenResult::ok(Orden::fromJson(list.front()));
        co_return OrdenResult::fail(QStringLiteral("NOT_FOUND"),
                                    QStringLiteral("No existe una orden con ese número para tu cuenta."));
    };
    auto guarded = BackendFailure::withToken<Orden>(kOrdenNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

// The order's own id picks the row to overwrite, so it must be that of a stored order. The whole
// order is sent, not just the changed fields, and the result holds the backend's version of it.
QCoro::Task<ServiceResultOf<Orden>> OrdenService::editarOrden(Orden orden) {
    const QString base = m_baseUrl;
    auto operation = [base, orden](QString token) -> QCoro::Task<OrdenResult> {
        const json body = Api::conRelacionesPorId(orden.toJson(), {"consultora"});
        const HttpResponse response =
            co_await Http::putJson(buildUrl(base, ordenPath(orden.id)), Http::jsonAuthHeaders(token), body);
        if (Api::accepted(response)) co_return stored(response);
        co_return BackendFailure::fromBody<Orden>(response.body, QStringLiteral("Error al editar la orden"));
    };
    auto guarded = BackendFailure::withToken<Orden>(kOrdenNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResult> OrdenService::eliminarOrden(qint64 id) {
    const QString base = m_baseUrl;
    // Unlike the other operations this lambda is no coroutine: it only starts the shared delete
    // request and returns its task. The inner function captures nothing and supplies this
    // service's wording for a refused deletion.
    auto operation = [base, id](QString token) {
        return stock_requests::eliminar(buildUrl(base, ordenPath(id)), token, [](const HttpResponse& response) {
            return BackendFailure::fromBody<json>(response.body, QStringLiteral("Error al eliminar la orden"));
        });
    };
    auto guarded = BackendFailure::withToken<json>(kOrdenNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}
