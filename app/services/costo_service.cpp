#include "services/costo_service.h"

#include <cmath>

#include "config/settings.h"
#include "services/alta_unica.h"
#include "services/auth_service.h"
#include "services/backend_failure.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/stock_requests.h"

namespace {

using json = nlohmann::ordered_json;
using CostoResult = ServiceResultOf<Costo>;

const QString kCostoNetworkError = QStringLiteral("NETWORK_ERROR");
const QString kCostoParseError = QStringLiteral("PARSE_ERROR");
// A merge that found the lot's count neither before nor after an earlier
// merge of the same units whose answer was lost.
const QString kCostoSinCerteza = QStringLiteral("SIN_CERTEZA");

QString costoPath(qint64 id) { return QStringLiteral("/costos/") + QString::number(id); }

qint64 inventarioIdOf(const Costo& c) {
    if (const Inventario* i = c.inventario.record()) return i->id.value_or(0);
    return c.inventario.id().value_or(0);
}

qint64 ordenIdOf(const Costo& c) {
    if (const Orden* o = c.orden.record()) return o->id;
    return c.orden.id().value_or(0);
}

// A failed answer's body as an object, or nullopt when it is not one.
std::optional<BackendFailure::Values> readFailure(const QByteArray& body, const QString& defaultMessage) {
    try {
        return BackendFailure::read(body, defaultMessage);
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

QCoro::Task<CostoResult> buscar(QString base, QString token, Costo costo) {
    const qint64 inventarioId = inventarioIdOf(costo);
    const qint64 ordenId = ordenIdOf(costo);
    // Without either id there is nothing to look for: an unfiltered search
    // would pick any batch, and a merge would then change the wrong one.
    if (inventarioId <= 0 && ordenId <= 0)
        co_return CostoResult::fail(QStringLiteral("NO_COST"), QStringLiteral("No se encontró el costo"));
    Query q;
    if (inventarioId > 0) q.add(QStringLiteral("inventario.id"), inventarioId);
    if (ordenId > 0) q.add(QStringLiteral("orden.id"), ordenId);
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/costos"), q), Http::authHeaders(token));
    response.throwIfTransportError();
    const QByteArray body = response.body.trimmed();
    if (response.status == 200) {
        if (!body.isEmpty()) {
            const json list = response.json();
            if (list.is_array() && !list.empty()) co_return CostoResult::ok(Costo::fromJson(list.front()));
        }
        co_return CostoResult::fail(QStringLiteral("NO_COST"), QStringLiteral("No se encontró el costo"));
    }
    if (body.isEmpty())
        co_return CostoResult::fail(QStringLiteral("NO_COST"), QStringLiteral("No se encontró el costo"));
    const auto failure = readFailure(response.body, QStringLiteral("Error al buscar el costo"));
    if (!failure)
        co_return CostoResult::fail(kCostoParseError, QStringLiteral("Error al procesar la respuesta del servidor"));
    co_return BackendFailure::result<Costo>(*failure);
}

QCoro::Task<CostoResult> editar(QString base, QString token, Costo costo) {
    const json body = Api::conRelacionesPorId(costo.toJson(), {"inventario", "orden"});
    const HttpResponse response =
        co_await Http::putJson(buildUrl(base, costoPath(costo.id)), Http::jsonAuthHeaders(token), body);
    if (Api::accepted(response)) co_return CostoResult::ok(Costo::fromJson(response.json()));
    co_return BackendFailure::fromBody<Costo>(response.body, QStringLiteral("Error al editar el costo"));
}

// `paso` with the session's token, as the operations of this service run.
QCoro::Task<CostoResult> conSesion(QString base, Costo costo,
                                   QCoro::Task<CostoResult> (*paso)(QString, QString, Costo)) {
    auto operation = [base, costo, paso](QString token) { return paso(base, token, costo); };
    auto guarded = BackendFailure::withToken<Costo>(kCostoNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

}  // namespace

CostoService::CostoService() : CostoService(AuthService(), Settings::instance().backendUrl) {}
CostoService::CostoService(AuthService authService, QString baseUrl)
    : m_authService(std::move(authService)), m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<ServiceResultOf<Costo>> CostoService::crearCosto(Costo costo) {
    const QString base = m_baseUrl;
    auto operation = [base, costo](QString token) -> QCoro::Task<CostoResult> {
        // The lot's date is the clock's: a retry the same day is the same lot.
        const AltaUnica::Alta alta = AltaUnica::porCampos(
            base, QStringLiteral("/costos"), Http::jsonAuthHeaders(token),
            Api::conRelacionesPorId(costo.toJson(), {"inventario", "orden"}), "inventario", {"fecha"});
        // A lot an unanswered try of this same lot may have made is looked
        // for before any merge: merged into, its units would count twice.
        auto revisando = AltaUnica::revisar(alta);
        if (const std::optional<HttpResponse> previa = co_await std::move(revisando)) {
            previa->throwIfTransportError();
            co_return CostoResult::ok(Costo::fromJson(previa->json()));
        }
        // A failed search of any kind (none found, an error answer, no
        // answer) leads to a new batch.
        auto search = [base, token, costo]() { return buscar(base, token, costo); };
        QCoro::Task<CostoResult> searching = Api::guarded<Costo>(kCostoNetworkError, QString(), std::move(search));
        const CostoResult found = co_await std::move(searching);
        if (found.success && found.data) {
            // One batch per row and order: the new units join it, and its unit
            // cost becomes the mean weighted by units, so the units already
            // there keep what they cost her.
            Costo merged = *found.data;
            const qint64 total = merged.cantidad + costo.cantidad;
            if (total > 0)
                merged.costo =
                    std::round((merged.costo * double(merged.cantidad) + costo.costo * double(costo.cantidad)) /
                               double(total) * 100.0) /
                    100.0;
            else
                merged.costo = costo.costo;
            merged.cantidad = total;
            merged.descuento = costo.descuento;
            // The merge is a raise of the lot's units: one whose answer was
            // lost is settled against the count it wrote before it goes again.
            AltaUnica::Aumento aumento;
            aumento.base = base;
            aumento.ruta = costoPath(merged.id);
            aumento.headers = Http::jsonAuthHeaders(token);
            aumento.cuerpo = Api::conRelacionesPorId(merged.toJson(), {"inventario", "orden"});
            aumento.leida = found.data->cantidad;
            aumento.unidades = costo.cantidad;
            auto subiendo = AltaUnica::aumentar(std::move(aumento));
            const AltaUnica::Subido subido = co_await std::move(subiendo);
            switch (subido.estado) {
                case AltaUnica::Subida::YaGuardada:
                    co_return CostoResult::ok(*found.data);
                case AltaUnica::Subida::Incierta:
                    co_return CostoResult::fail(
                        kCostoSinCerteza,
                        QStringLiteral("No se pudo saber si el costo anterior de %1 unidades quedó guardado: el lote "
                                       "de esta orden tiene ahora %2 unidades. No se sumó nada; revísalo en la orden.")
                            .arg(costo.cantidad)
                            .arg(found.data->cantidad));
                case AltaUnica::Subida::Enviada:
                    break;
            }
            if (Api::accepted(subido.respuesta)) co_return CostoResult::ok(Costo::fromJson(subido.respuesta.json()));
            co_return BackendFailure::fromBody<Costo>(subido.respuesta.body,
                                                      QStringLiteral("Error al editar el costo"));
        }
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        if (Api::accepted(response, {200, 201})) co_return CostoResult::ok(Costo::fromJson(response.json()));
        co_return BackendFailure::fromBody<Costo>(response.body, QStringLiteral("Error al crear el costo"));
    };
    auto guarded = BackendFailure::withToken<Costo>(kCostoNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<Costo>> CostoService::editarCosto(Costo costo) {
    return conSesion(m_baseUrl, std::move(costo), editar);
}

QCoro::Task<ServiceResult> CostoService::eliminarCosto(qint64 id) {
    const QString base = m_baseUrl;
    auto operation = [base, id](QString token) {
        return stock_requests::eliminar(buildUrl(base, costoPath(id)), token, [](const HttpResponse& response) {
            const auto failure = readFailure(response.body, QStringLiteral("Error al eliminar el costo"));
            if (!failure)
                return ServiceResult::fail(
                    kCostoParseError, QStringLiteral("Error al procesar respuesta del servidor: ") + response.text());
            return BackendFailure::result<json>(*failure);
        });
    };
    auto guarded = BackendFailure::withToken<json>(kCostoNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}

QCoro::Task<ServiceResultOf<Costo>> CostoService::buscarCostoByInventarioId(Costo costo) {
    return conSesion(m_baseUrl, std::move(costo), buscar);
}

QCoro::Task<ServiceResultOf<std::vector<Costo>>> CostoService::listarCostosPorOrden(qint64 ordenId) {
    using Result = ServiceResultOf<std::vector<Costo>>;
    const QString base = m_baseUrl;
    auto operation = [base, ordenId](QString token) -> QCoro::Task<Result> {
        Query q;
        q.add(QStringLiteral("orden"), ordenId);
        q.add(QStringLiteral("inventario_null"), QStringLiteral("false"));
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/costos"), q, Http::authHeaders(token));
        if (!Api::accepted(response))
            co_return BackendFailure::fromBody<std::vector<Costo>>(
                response.body, QStringLiteral("Error al listar los costos por orden"));
        co_return Result::ok(Api::listOf<Costo>(response, QStringLiteral("costos")));
    };
    auto guarded = BackendFailure::withToken<std::vector<Costo>>(kCostoNetworkError, std::move(operation));
    co_return co_await std::move(guarded);
}
