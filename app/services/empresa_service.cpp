/*
 * Runs the list, read, create, update and delete requests for companies against the backend's
 * /empresas path. Each public operation wraps a lambda in `guarded`. Inside it, `token` and
 * `consultoraId` read the session, the HTTP call is awaited, `refuse` checks the status and the
 * JSON becomes `Empresa` values. Helpers signal trouble by throwing, and `guarded` is the one
 * place where a throw turns into a failed result, so a new operation should go through it too. The
 * lambdas capture copies and not `this`, so a suspended request does not depend on the service
 * object.
 */
#include "services/empresa_service.h"

#include "config/settings.h"
#include "services/alta_unica.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"

using Json = nlohmann::ordered_json;

namespace {

// The failure of an operation, carried by a result: Spanish text, no code.
struct Falla {
    QString message;
};

// The empty first argument is the missing error code. T has to be named by the caller, since the
// message alone does not tell which result type is wanted.
template <typename T>
ServiceResultOf<T> fail(QString message) {
    return ServiceResultOf<T>::fail({}, std::move(message));
}

// Runs one operation; a Falla becomes its message, any other exception
// "Error de conexión: " and the error's text.
template <typename T, typename Op>
QCoro::Task<ServiceResultOf<T>> guarded(Op operation) {
    // Declared outside the try so that both handlers can fill it and the single failure return
    // below can use it.
    QString message;
    try {
        // `operation` is a by-value parameter, so it lives in this coroutine's frame. The lambda's
        // captures stay in that object while its own coroutine is suspended; taking it by
        // reference would leave them dangling once the calling method returns.
        co_return co_await operation();
    } catch (const Falla& f) {
        // `Falla` does not derive from std::exception, so it needs this handler of its own. Its
        // text is already complete and gets no prefix and no log line.
        message = f.message;
    } catch (const std::exception& e) {
        message = QStringLiteral("Error de conexión: ") + failureText(e);
        qCDebug(lcServices).noquote() << "[EmpresaService]" << message;
    }
    co_return fail<T>(message);
}

// Gives the session's token or ends the operation: with no token the `Falla` skips the rest of the
// lambda, so no request is sent.
QCoro::Task<QString> token() {
    const std::optional<QString> t = co_await Session::token();
    if (!t) throw Falla{Session::kNoToken};
    co_return *t;
}

// Same contract as `token`, for the id that scopes the queries and fills "consultora" in the
// bodies.
QCoro::Task<qint64> consultoraId() {
    const std::optional<qint64> id = co_await Session::consultoraId();
    if (!id) throw Falla{Session::kNoConsultora};
    co_return *id;
}

// A refusal is her failure as it stands; no answer at all reads as a
// connection failure.
void refuse(const HttpResponse& response, std::initializer_list<int> accepted, const QString& prefix) {
    // The caller's prefix ends in ": ", so a 500 while listing reads "Error al obtener empresas:
    // 500".
    if (!Api::accepted(response, accepted)) throw Falla{prefix + QString::number(response.status)};
}

// The suffix goes directly after the path, so it must bring its own slash: "/7" gives /empresas/7,
// and the default gives the collection itself.
QUrl empresasUrl(const QString& base, const QString& suffix = {}, const Query& query = {}) {
    return buildUrl(base, QStringLiteral("/empresas") + suffix, query);
}

QString idSuffix(qint64 id) { return QStringLiteral("/") + QString::number(id); }

}  // namespace

EmpresaService::EmpresaService() : EmpresaService(Settings::instance().backendUrl, AuthService()) {}

EmpresaService::EmpresaService(QString baseUrl, AuthService authService)
    : m_baseUrl(std::move(baseUrl)), m_authService(std::move(authService)) {}

// Writes all six texts without looking at them, so on an update an emptied field is sent as "" and
// not skipped. The ordered JSON type keeps the keys in the order assigned here.
Json EmpresaService::requestBody(const EmpresaDatos& d, qint64 consultoraId) {
    Json body = Json::object();
    body["nombre"] = models::toStdString(d.nombre);
    body["direccion"] = models::toStdString(d.direccion);
    body["ciudad"] = models::toStdString(d.ciudad);
    body["telefono"] = models::toStdString(d.telefono);
    body["pais"] = models::toStdString(d.pais);
    body["nit"] = models::toStdString(d.nit);
    body["consultora"] = consultoraId;
    return body;
}

QCoro::Task<ServiceResultOf<std::vector<Empresa>>> EmpresaService::obtenerEmpresas() {
    // Copied to a local so that the lambda can capture it by value without reaching through
    // `this`.
    const QString base = m_baseUrl;
    return guarded<std::vector<Empresa>>([base]() -> QCoro::Task<ServiceResultOf<std::vector<Empresa>>> {
        // The token is asked for first, so a session lacking both values reports the missing
        // token. Creating and updating ask in the other order and report the missing consultant.
        const QString t = co_await token();
        const qint64 id = co_await consultoraId();
        Query q;
        q.add(QStringLiteral("consultora.id"), id);
        // Names can repeat, so the id breaks ties. Without a total order, two companies with the
        // same name could swap between page requests, and one could come twice while the other is
        // missed.
        q.add(QStringLiteral("_sort"), QStringLiteral("nombre:ASC,id:ASC"));
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/empresas"), q, Http::jsonAuthHeaders(t));
        refuse(response, {200}, QStringLiteral("Error al obtener empresas: "));
        const Json list = response.json();
        // A wrong shape is thrown, not returned as an empty list, so the caller can tell "no
        // companies" from an unusable answer.
        if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de empresas"));
        std::vector<Empresa> empresas;
        empresas.reserve(list.size());
        for (const Json& element : list) {
            // One element that is not an object fails the whole list; no partial list is returned.
            if (!element.is_object()) throw FormatException(QStringLiteral("Se esperaba una empresa"));
            empresas.push_back(Empresa::fromJson(element));
        }
        co_return ServiceResultOf<std::vector<Empresa>>::ok(std::move(empresas));
    });
}

QCoro::Task<ServiceResultOf<Empresa>> EmpresaService::obtenerEmpresaPorId(qint64 empresaId) {
    const QString base = m_baseUrl;
    return guarded<Empresa>([base, empresaId]() -> QCoro::Task<ServiceResultOf<Empresa>> {
        const QString t = co_await token();
        const qint64 id = co_await consultoraId();
        Query q;
        // The consultant's id goes along as a filter even though the path already names the
        // company.
        q.add(QStringLiteral("consultora.id"), id);
        const HttpResponse response =
            co_await Http::get(empresasUrl(base, idSuffix(empresaId), q), Http::jsonAuthHeaders(t));
        refuse(response, {200}, QStringLiteral("Error al obtener empresa: "));
        co_return ServiceResultOf<Empresa>::ok(Empresa::fromJson(response.json()));
    });
}

QCoro::Task<ServiceResultOf<Empresa>> EmpresaService::crearEmpresa(EmpresaDatos datos) {
    const QString base = m_baseUrl;
    return guarded<Empresa>([base, datos]() -> QCoro::Task<ServiceResultOf<Empresa>> {
        const qint64 id = co_await consultoraId();
        const QString t = co_await token();
        // `alta` is a local of this coroutine, so it stays alive until the creation awaited below
        // has finished.
        const AltaUnica::Alta alta = AltaUnica::porCampos(base, QStringLiteral("/empresas"), Http::jsonAuthHeaders(t),
                                                          requestBody(datos, id), "consultora");
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        refuse(response, {201, 200}, QStringLiteral("Error al crear empresa: "));
        co_return ServiceResultOf<Empresa>::ok(Empresa::fromJson(response.json()));
    });
}

QCoro::Task<ServiceResultOf<Empresa>> EmpresaService::actualizarEmpresa(qint64 empresaId, EmpresaDatos datos) {
    const QString base = m_baseUrl;
    return guarded<Empresa>([base, empresaId, datos]() -> QCoro::Task<ServiceResultOf<Empresa>> {
        const qint64 id = co_await consultoraId();
        const QString t = co_await token();
        // The body holds the full set of fields, not just the changed ones, so `datos` must carry
        // the current value of each text.
        const HttpResponse response = co_await Http::putJson(empresasUrl(base, idSuffix(empresaId)),
                                                             Http::jsonAuthHeaders(t), requestBody(datos, id));
        refuse(response, {200}, QStringLiteral("Error al actualizar empresa: "));
        co_return ServiceResultOf<Empresa>::ok(Empresa::fromJson(response.json()));
    });
}

QCoro::Task<ServiceResultOf<std::monostate>> EmpresaService::eliminarEmpresa(qint64 empresaId) {
    const QString base = m_baseUrl;
    return guarded<std::monostate>([base, empresaId]() -> QCoro::Task<ServiceResultOf<std::monostate>> {
        const QString t = co_await token();
        const HttpResponse response =
            co_await Http::del(empresasUrl(base, idSuffix(empresaId)), Http::jsonAuthHeaders(t));
        // Gone already (a try whose answer was lost): deleted, as asked.
        refuse(response, {200, 204, 404}, QStringLiteral("Error al eliminar empresa: "));
        // There is no record to hand back, which is why `resultMap` leaves "data" null for this
        // result type.
        co_return ServiceResultOf<std::monostate>::ok();
    });
}
