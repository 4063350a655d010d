#include "services/auditoria_service.h"

#include <QDebug>

#include "config/settings.h"
#include "platform/app_context.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "utils/clock.h"

namespace {

using json = nlohmann::ordered_json;

// Runs on its own copy of the service: the caller does not wait for it.
QCoro::Task<> alertAdministrator(AuthService authService) {
    try {
        const ServiceResult result = co_await authService.enviarMensaje();
        if (!result.success) qDebug().noquote() << "[Auditoría] La alerta al administrador no se pudo enviar";
    } catch (const std::exception&) {
        qDebug().noquote() << "[Auditoría] La alerta al administrador falló";
    }
}

}  // namespace

AuditoriaService::AuditoriaService()
    : AuditoriaService(AuthService(), Settings::instance().backendUrl, Settings::instance().webhookBaseUrl) {}

AuditoriaService::AuditoriaService(AuthService authService, QString baseUrl, QString webhookBaseUrl)
    : m_authService(std::move(authService)), m_baseUrl(std::move(baseUrl)), m_webhookBaseUrl(std::move(webhookBaseUrl)) {}

QCoro::Task<bool> AuditoriaService::registrarMensajeNoEncolado(QString codigoError, bool contingencia,
                                                               QString mensaje, QString mensajeError) {
    alertAdministrator(m_authService);

    try {
        const std::optional<QString> token = co_await m_authService.getToken();
        if (!token) {
            qDebug().noquote() << "[Auditoría] Sin token de autenticación; no se registra";
            co_return false;
        }
        const QDateTime now = AppContext::instance().clock().now();
        json record;
        record["fechaHora"] = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
        record["nombreProceso"] = "inventario-update";
        record["mensaje"] = mensaje.toStdString();
        record["estado"] = contingencia ? "CONTINGENCIA" : "ERROR";
        record["codigoError"] = codigoError.toStdString();
        record["mensajeError"] = mensajeError.toStdString();
        const HttpResponse response = co_await Http::postJson(buildUrl(m_baseUrl, QStringLiteral("/auditorias")),
                                                              Http::jsonAuthHeaders(*token), std::move(record));
        if (response.transportError) {
            qDebug().noquote() << "[Auditoría] Error de conexión:" << response.errorDescription;
            co_return false;
        }
        if (response.status != 200 && response.status != 201) {
            qDebug().noquote() << "[Auditoría] Registro rechazado, HTTP" << response.status;
            co_return false;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auditoría] Error al registrar:" << failureText(e);
        co_return false;
    }

    try {
        QByteArray noBody;
        const HttpResponse webhook =
            co_await Http::post(buildUrl(m_webhookBaseUrl, QStringLiteral("/trigger-contingencia-colas")),
                                Http::jsonHeaders(), std::move(noBody));
        if (webhook.transportError)
            qDebug().noquote() << "[Auditoría] El webhook de contingencia falló:" << webhook.errorDescription;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auditoría] El webhook de contingencia falló:" << failureText(e);
    }
    co_return true;
}
