/*
 * Reports an unqueued stock change by three routes: a message to the administrator, a record on
 * the backend and a contingency webhook. The alert starts first and runs detached, while the
 * webhook waits until the backend has answered 200 or 201. The returned bool speaks for the record
 * alone, so a failed alert or webhook is logged and does not change it. The base URLs come from
 * Settings unless the caller passes its own.
 */
#include "services/auditoria_service.h"

#include "config/settings.h"
#include "platform/app_context.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace {

using json = nlohmann::ordered_json;

// Runs on its own copy of the service: the caller does not wait for it.
QCoro::Task<> alertAdministrator(AuthService authService) {
    // Nobody awaits this task, so an exception leaving it would reach no caller; it ends here, in
    // the log.
    try {
        const ServiceResult result = co_await authService.enviarMensaje();
        if (!result.success) qCDebug(lcServices) << "Auditoría: la alerta al administrador no se pudo enviar";
    } catch (const std::exception&) {
        qCDebug(lcServices) << "Auditoría: la alerta al administrador falló";
    }
}

}  // namespace

AuditoriaService::AuditoriaService()
    : AuditoriaService(AuthService(), Settings::instance().backendUrl, Settings::instance().webhookBaseUrl) {}

AuditoriaService::AuditoriaService(AuthService authService, QString baseUrl, QString webhookBaseUrl)
    : m_authService(std::move(authService)),
      m_baseUrl(std::move(baseUrl)),
      m_webhookBaseUrl(std::move(webhookBaseUrl)) {}

QCoro::Task<bool> AuditoriaService::registrarMensajeNoEncolado(QString codigoError, bool contingencia, QString mensaje,
                                                               QString mensajeError) {
    // Started before the token check, so the alert is attempted even when no record can be stored.
    alertAdministrator(m_authService);
    // Copies before any wait: the owner may be gone by the answer.
    const QString base = m_baseUrl;
    const QString webhookBase = m_webhookBaseUrl;

    try {
        const std::optional<QString> token = co_await Session::token();
        if (!token) {
            qCDebug(lcServices) << "Auditoría: sin token de autenticación; no se registra";
            co_return false;
        }
        const QDateTime now = AppContext::instance().clock().now();
        json record;
        // Milliseconds are written but no zone suffix; the text carries the clock's own time as it
        // is.
        record["fechaHora"] = now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
        record["nombreProceso"] = "inventario-update";
        record["mensaje"] = mensaje.toStdString();
        record["estado"] = contingencia ? "CONTINGENCIA" : "ERROR";
        record["codigoError"] = codigoError.toStdString();
        record["mensajeError"] = mensajeError.toStdString();
        const HttpResponse response = co_await Http::postJson(buildUrl(base, QStringLiteral("/auditorias")),
                                                              Http::jsonAuthHeaders(*token), std::move(record));
        // Checked before the status, which means nothing when no answer came.
        if (response.transportError) {
            qCDebug(lcServices).noquote() << "Auditoría: error de conexión:" << response.errorDescription;
            co_return false;
        }
        if (response.status != 200 && response.status != 201) {
            qCDebug(lcServices) << "Auditoría: registro rechazado, HTTP" << response.status;
            co_return false;
        }
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "Auditoría: error al registrar:" << failureText(e);
        co_return false;
    }

    // A try block of its own: the record is stored by now, and a webhook failure must not turn the
    // result into false.
    try {
        QByteArray noBody;
        const HttpResponse webhook =
            co_await Http::post(buildUrl(webhookBase, QStringLiteral("/trigger-contingencia-colas")),
                                Http::jsonHeaders(), std::move(noBody));
        if (webhook.transportError)
            qCDebug(lcServices).noquote() << "Auditoría: el webhook de contingencia falló:" << webhook.errorDescription;
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "Auditoría: el webhook de contingencia falló:" << failureText(e);
    }
    co_return true;
}
