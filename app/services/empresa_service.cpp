#include "services/empresa_service.h"

#include "config/settings.h"
#include "models/empresa.h"
#include "services/http/http_client.h"
#include "services/http/query.h"

namespace {
ServiceResult failure(QString message) {
    ServiceResult r = ServiceResult::fail({}, std::move(message));
    r.data = nullptr;
    return r;
}
}  // namespace

EmpresaService::EmpresaService() : EmpresaService(Settings::instance().backendUrl, AuthService()) {}

EmpresaService::EmpresaService(QString baseUrl, AuthService authService)
    : m_baseUrl(std::move(baseUrl)), m_authService(std::move(authService)) {}

QCoro::Task<ServiceResult> EmpresaService::obtenerEmpresaPorId(qint64 id) {
    QString description;
    try {
        const std::optional<QString> token = co_await m_authService.getToken();
        if (!token) co_return failure(QStringLiteral("No se encontró el token de autenticación"));
        const std::optional<qint64> consultoraId = co_await m_authService.getIdConsultora();
        if (!consultoraId) co_return failure(QStringLiteral("No se encontró el ID de la consultora"));
        Query query;
        query.add(QStringLiteral("consultora.id"), *consultoraId);
        const HttpResponse response = co_await Http::get(
            buildUrl(m_baseUrl, QStringLiteral("/empresas/") + QString::number(id), query),
            Http::jsonAuthHeaders(*token));
        response.throwIfTransportError();
        if (response.status != 200)
            co_return failure(QStringLiteral("Error al obtener empresa: ") + QString::number(response.status));
        co_return ServiceResult::ok(Empresa::fromJson(response.json()).toJson());
    } catch (const std::exception& e) {
        description = failureText(e);
    }
    co_return failure(QStringLiteral("Error de conexión: ") + description);
}
