/*
 * Keeps the device's push token up to date at the backend and passes opened notifications on to
 * the application's listeners. A single instance holds the token and the link to the platform's
 * push object. Start-up connects that link once; after each sign-in the token is obtained, kept in
 * memory and in the preferences, and then sent with the session's own token. Failures along that
 * path are logged and go no further.
 */
#include "services/notification_service.h"

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/session.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace {
const QString kFcmToken = QStringLiteral("fcm_token");
}

// Registers the message type with Qt's meta-object system, which queued signal connections need in
// order to copy their arguments.
NotificationService::NotificationService() { qRegisterMetaType<NotificationMessage>(); }

NotificationService& NotificationService::instance() {
    static NotificationService* service = new NotificationService();  // lives for the whole process
    return *service;
}

// Repeated calls with the same push object do nothing; a second connection would deliver each
// opened message twice. When the platform object has been replaced, the old link is dropped before
// the new one is made.
void NotificationService::connectPlatform() {
    PushMessaging& push = AppContext::instance().pushMessaging();
    if (m_connectedTo == &push) return;
    QObject::disconnect(m_openedConnection);
    // Connects signal to signal: an opened message is emitted again from this object with no slot
    // in between.
    m_openedConnection = connect(&push, &PushMessaging::messageOpened, this, &NotificationService::onMessageOpenedApp);
    m_connectedTo = &push;
}

QCoro::Task<> NotificationService::initialize() {
    NotificationService& self = instance();
    if (self.m_initialized) co_return;
    // Set before any work, so a later call returns at once, also on a platform where push
    // messaging is unavailable.
    self.m_initialized = true;
    self.connectPlatform();
    if (!AppContext::instance().pushMessaging().isAvailable())
        qCDebug(lcServices).noquote()
            << "ℹ️ Firebase Cloud Messaging omitido en esta plataforma (p. ej. Windows sin FCM).";
}

// Clearing m_connectedTo matters as much as disconnecting: otherwise the next connectPlatform
// would take the link as still in place and return early. The token saved in the preferences is
// not removed.
void NotificationService::resetForTesting() {
    m_pushToken.reset();
    m_initialized = false;
    QObject::disconnect(m_openedConnection);
    m_connectedTo = nullptr;
}

void NotificationService::emitNavigation(const QString& word) { Q_EMIT navigationStream(word); }

QCoro::Task<> NotificationService::updateTokenAfterLogin() {
    qCDebug(lcServices).noquote() << "🔐 Actualizando token FCM después del login...";
    try {
        PushMessaging& push = AppContext::instance().pushMessaging();
        std::optional<QString> token = co_await push.getToken();
        bool retried = false;
        // No token and an empty token count the same, both here and after the retry. If the second
        // try gives none either, the method ends and the previously kept token stays.
        if (!token || token->isEmpty()) {
            qCDebug(lcServices).noquote() << "⚠️ No se pudo obtener token FCM después del login, reintentando...";
            co_await AppContext::instance().clock().sleep(std::chrono::seconds(3));
            // The push object is looked up again after the pause instead of reusing the reference
            // taken before it.
            token = co_await AppContext::instance().pushMessaging().getToken();
            retried = true;
            if (!token || token->isEmpty()) {
                qCDebug(lcServices).noquote() << "❌ No se pudo obtener token FCM después del reintento";
                co_return;
            }
        }
        // Kept and saved before it is sent, so the token is still known here when the report to
        // the backend fails.
        m_pushToken = token;
        AppContext::instance().preferences().setString(kFcmToken, *token);
        co_await _sendTokenToServer(*token);
        qCDebug(lcServices).noquote() << (retried ? "✅ Token FCM obtenido en reintento"
                                                  : "✅ Token FCM actualizado y enviado al servidor después del login");
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "❌ Error al actualizar token después del login: " +
                                             QString::fromUtf8(e.what());
    }
}

QCoro::Task<> NotificationService::_sendTokenToServer(QString pushToken) {
    // Without a session token the report is skipped; nothing here queues it for later, so the next
    // attempt comes with the next call to updateTokenAfterLogin.
    const std::optional<QString> authToken = co_await Session::token();
    if (!authToken) {
        qCDebug(lcServices).noquote() << "⚠️ No hay token de autenticación para enviar FCM token";
        co_return;
    }
    nlohmann::ordered_json body;
    body["tokenFMS"] = pushToken.toStdString();
    const HttpResponse response =
        co_await Http::putJson(buildUrl(Settings::instance().backendUrl, QStringLiteral("/api/consultora")),
                               Http::jsonAuthHeaders(*authToken), std::move(body));
    // Checked ahead of the status, which means something only when an answer arrived.
    if (response.transportError)
        qCDebug(lcServices).noquote() << "❌ Error al enviar token FCM al servidor: " + response.errorDescription;
    else if (response.status == 200)
        qCDebug(lcServices).noquote() << "✅ Token FCM enviado al servidor correctamente";
    else
        qCDebug(lcServices).noquote() << "❌ Error al enviar token FCM: " + QString::number(response.status);
}
