#include "services/auth_service.h"

#include "config/settings.h"
#include "platform/app_context.h"
#include "services/auth_internal.h"
#include "services/http/service_exception.h"
#include "utils/log.h"

// The operations live by concern in auth_session.cpp, auth_account.cpp,
// auth_phone_codes.cpp and auth_notices.cpp. None of their coroutines reads
// the instance after its first wait: screens hold the service as a member and
// may be closed while a call is out.

namespace AuthInternal {

SecureStore& secure() { return AppContext::instance().secureStore(); }
Preferences& prefs() { return AppContext::instance().preferences(); }

const QString kNetworkError = QStringLiteral("NETWORK_ERROR");
const QString& kNetworkMessage = kTextoSinConexion;
const QString kUnknownError = QStringLiteral("UNKNOWN_ERROR");
const QString kUnknownMessage = QStringLiteral("Error desconocido");

const QString kSinRespuestaError = QStringLiteral("SIN_RESPUESTA");
const QString kCorreoQuizaEnviado = QStringLiteral(
    "No llegó la respuesta del servidor, pero el correo con el código pudo haberse enviado. Revisa tu "
    "correo; si pides otro código, solo servirá el más reciente.");

ServiceResult NetworkFailure::operator()(const QString& failure) const {
    qCDebug(lcAuth).noquote() << what << failure;
    if (!sinRespuesta.isEmpty() && esRespuestaPerdida(failure))
        return ServiceResult::fail(kSinRespuestaError, sinRespuesta);
    return ServiceResult::fail(kNetworkError, kNetworkMessage);
}

}  // namespace AuthInternal

const QString AuthService::kAuthToken = QStringLiteral("auth_token");
const QString AuthService::kUsername = QStringLiteral("username");
const QString AuthService::kPassword = QStringLiteral("password");
const QString AuthService::kIdConsultora = QStringLiteral("id_consultora");
const QString AuthService::kIsLoggedIn = QStringLiteral("is_logged_in");

AuthService::AuthService() : AuthService(Settings::instance().backendUrl, Settings::instance().gatewayBaseUrl) {}

AuthService::AuthService(QString baseUrl, QString gatewayBaseUrl)
    : m_baseUrl(std::move(baseUrl)), m_gatewayBaseUrl(std::move(gatewayBaseUrl)), m_whatsApp(m_gatewayBaseUrl) {}
