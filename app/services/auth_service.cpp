#include "services/auth_service.h"

#include <QDebug>
#include <openssl/rand.h>

#include "config/settings.h"
#include "models/consultora.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/cliente_decryption_session.h"
#include "services/cliente_service.h"
#include "services/http/error_readers.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/notification_service.h"
#include "services/storage_service.h"
#include "utils/clock.h"

namespace {

using json = nlohmann::ordered_json;

SecureStore& secure() { return AppContext::instance().secureStore(); }
Preferences& prefs() { return AppContext::instance().preferences(); }

const QString kNetworkError = QStringLiteral("NETWORK_ERROR");
const QString kNetworkMessage = QStringLiteral("No se pudo conectar con el servidor.");
const QString kUnknownError = QStringLiteral("UNKNOWN_ERROR");
const QString kUnknownMessage = QStringLiteral("Error desconocido");

// The sales-summary caches hold the previous consultant's sales and her
// clients' names; they go with the session.
const QStringList kSalesCacheKeys{QStringLiteral("ventas_mensuales"), QStringLiteral("productos_historicos"),
                                  QStringLiteral("ventas_last_update")};

QString text(const json& value) { return ErrorReaders::scalarText(value); }

std::string utf8(const QString& s) { return s.toStdString(); }

ServiceResult failFrom(const ErrorReaders::ErrorText& e) { return ServiceResult::fail(e.code, e.message); }

// A member that is present and not null, or nullptr.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QUrl url(const QString& base, const QString& path, const Query& query = {}) { return buildUrl(base, path, query); }

bool isEmptyJson(const json& value) {
    return value.is_null() || ((value.is_object() || value.is_array() || value.is_string()) && value.empty());
}

}  // namespace

const QString AuthService::kAuthToken = QStringLiteral("auth_token");
const QString AuthService::kUsername = QStringLiteral("username");
const QString AuthService::kPassword = QStringLiteral("password");
const QString AuthService::kIdConsultora = QStringLiteral("id_consultora");
const QString AuthService::kIsLoggedIn = QStringLiteral("is_logged_in");

bool AuthService::isSinConsultora(const ServiceResult& result) {
    const auto it = result.extras.find(kSinConsultora);
    return !result.success && it != result.extras.end() && *it == true;
}

AuthService::AuthService() : AuthService(Settings::instance().backendUrl, Settings::instance().gatewayBaseUrl) {}

AuthService::AuthService(QString baseUrl, QString gatewayBaseUrl)
    : m_baseUrl(std::move(baseUrl)), m_gatewayBaseUrl(std::move(gatewayBaseUrl)), m_whatsApp(m_gatewayBaseUrl) {}

// ---------------------------------------------------------------------------
// Session

QCoro::Task<std::optional<QString>> AuthService::getToken() {
    try {
        co_return co_await secure().read(kAuthToken);
    } catch (const std::exception&) {
        qDebug().noquote() << "[Auth] No se pudo leer el almacén seguro (token)";
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> AuthService::getIdConsultora() {
    try {
        const std::optional<QString> stored = co_await secure().read(kIdConsultora);
        if (!stored) co_return std::nullopt;
        bool ok = false;
        const qint64 id = stored->toLongLong(&ok);
        if (ok) co_return id;
    } catch (const std::exception&) {
        qDebug().noquote() << "[Auth] No se pudo leer el almacén seguro (consultora)";
    }
    co_return std::nullopt;
}

QCoro::Task<> AuthService::saveCredentials(QString password, QString token, QString username) {
    QString failure;
    try {
        prefs().setBool(kIsLoggedIn, true);
        co_await secure().write(kAuthToken, token);
        co_await secure().write(kUsername, username);
        co_await secure().write(kPassword, password);
        co_return;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    throw ServiceException(QStringLiteral("Error al guardar las credenciales: ") + failure);
}

QCoro::Task<AuthService::Credentials> AuthService::getCredentials() {
    QString failure;
    try {
        Credentials credentials;
        credentials.username = co_await secure().read(kUsername);
        credentials.password = co_await secure().read(kPassword);
        co_return credentials;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    throw ServiceException(QStringLiteral("Error al obtener las credenciales: ") + failure);
}

QCoro::Task<bool> AuthService::isLoggedIn() {
    try {
        co_return prefs().getBool(kIsLoggedIn).value_or(false);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<ServiceResult> AuthService::login(QString identifier, QString password) {
    try {
        json body;
        body["identifier"] = utf8(identifier);
        body["password"] = utf8(password);
        const HttpResponse response =
            co_await Http::postJson(url(m_baseUrl, QStringLiteral("/auth/local")), Http::jsonHeaders(), std::move(body));
        response.throwIfTransportError();
        if (response.status == 200) {
            json reply = response.json();
            const json* jwt = member(reply, "jwt");
            if (!jwt || !jwt->is_string()) throw FormatException(QStringLiteral("Respuesta sin token"));
            const QString token = text(*jwt);
            co_await saveCredentials(password, token, identifier);
            try {
                co_await updateFCMTokenForExistingUser();
            } catch (const std::exception& e) {
                qDebug().noquote() << "[Auth] Error al actualizar el token de notificaciones:" << failureText(e);
            }
            co_return ServiceResult::ok(std::move(reply));
        }
        qDebug().noquote() << "[Auth] Inicio de sesión rechazado, HTTP" << response.status;
        if (response.status == 503)
            co_return ServiceResult::fail(
                QStringLiteral("MAINTENANCE_MODE"),
                QStringLiteral("Estamos realizando un mantenimiento programado en nuestros servidores."));
        switch (ErrorReaders::signIn(response.body)) {
        case ErrorReaders::SignInError::Invalid:
            co_return ServiceResult::fail(
                QStringLiteral("INVALID_CREDENTIALS"),
                QStringLiteral("El usuario o contraseña son inválidos.\nVerifica tus credenciales e intenta de nuevo."));
        case ErrorReaders::SignInError::Unconfirmed:
            co_return ServiceResult::fail(QStringLiteral("ACCOUNT_UNCONFIRMED"),
                                          QStringLiteral("Usuario ya registrado, pero no ha confirmado su cuenta."));
        case ErrorReaders::SignInError::General:
            break;
        }
        co_return ServiceResult::fail(QStringLiteral("INVALID_CREDENTIALS"),
                                      QStringLiteral("Error general al autenticarse."));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auth] Error en el inicio de sesión:" << failureText(e);
    }
    co_return ServiceResult::fail(kNetworkError, kNetworkMessage);
}

QCoro::Task<ServiceResult> AuthService::updateFCMTokenForExistingUser() {
    QString failure;
    try {
        const std::optional<QString> token = co_await getToken();
        if (!token)
            co_return ServiceResult::fail(QStringLiteral("NO_TOKEN"), QStringLiteral("No hay token de autenticación"));

        NotificationService& notifications = NotificationService::instance();
        co_await notifications.updateTokenAfterLogin();
        const std::optional<QString> pushToken = notifications.pushToken();
        if (!pushToken)
            co_return ServiceResult::fail(QStringLiteral("NO_FCM_TOKEN"),
                                          QStringLiteral("No se pudo obtener el token FCM"));

        const HttpResponse me = co_await Http::get(url(m_baseUrl, QStringLiteral("/users/me")),
                                                   Http::jsonAuthHeaders(*token));
        me.throwIfTransportError();
        if (me.status != 200)
            co_return ServiceResult::fail(QStringLiteral("USER_NOT_FOUND"),
                                          QStringLiteral("No se pudo obtener el usuario actual"));
        const json user = me.json();
        const json* userId = member(user, "id");
        if (!userId) throw FormatException(QStringLiteral("Usuario sin id"));

        Query query;
        query.add(QStringLiteral("idUsuario"), text(*userId));
        const HttpResponse list = co_await Http::get(url(m_baseUrl, QStringLiteral("/consultoras"), query),
                                                     Http::jsonAuthHeaders(*token));
        list.throwIfTransportError();
        if (list.status == 200) {
            const json consultoras = list.json();
            if (consultoras.is_array() && !consultoras.empty()) {
                const json* id = member(consultoras.front(), "id");
                if (!id) throw FormatException(QStringLiteral("Consultora sin id"));
                json body;
                body["tokenFMS"] = utf8(*pushToken);
                body["so"] = "other";
                const HttpResponse put = co_await Http::putJson(
                    url(m_baseUrl, QStringLiteral("/consultoras/") + text(*id)), Http::jsonAuthHeaders(*token),
                    std::move(body));
                put.throwIfTransportError();
                if (put.status == 200) co_return ServiceResult::ok();
            }
        }
        co_return ServiceResult::fail(QStringLiteral("CONSULTORA_NOT_FOUND"),
                                      QStringLiteral("No se encontró la consultora del usuario"));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("UPDATE_FCM_EXCEPTION"),
                                  QStringLiteral("Error al actualizar token FCM: ") + failure);
}

QCoro::Task<ServiceResult> AuthService::logout() {
    // At once, before any wait: no later step may see the old session.
    ClienteDecryptionSession::clear();
    ClienteService::s_cachedClientes.reset();
    ClienteService::s_cachedClientesConsultoraId.reset();

    QString failure;
    try {
        prefs().remove(kAuthToken);
        prefs().remove(kIsLoggedIn);
        for (const QString& key : kSalesCacheKeys) prefs().remove(key);
        co_await secure().remove(kAuthToken);
        co_await secure().remove(kUsername);
        co_await secure().remove(kPassword);
        co_await secure().remove(kIdConsultora);
        co_await StorageService::removePais();
        co_await StorageService::removePhoneConfirmed();
        qDebug().noquote() << "[Auth] Sesión cerrada";
        co_return ServiceResult::ok();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qDebug().noquote() << "[Auth] Error al cerrar sesión:" << failure;
    co_return ServiceResult::fail(QStringLiteral("LOGOUT_ERROR"), QStringLiteral("Error al cerrar sesión: ") + failure);
}

QCoro::Task<ServiceResult> AuthService::getConsultoraByUserId(qint64 userId, QString token) {
    QString failure;
    try {
        Query query;
        query.add(QStringLiteral("idUsuario"), userId);
        const HttpResponse response = co_await Http::get(url(m_baseUrl, QStringLiteral("/consultoras"), query),
                                                         Http::jsonAuthHeaders(token));
        response.throwIfTransportError();
        const json reply = response.json();
        if (response.status == 200 && reply.is_array() && !reply.empty()) {
            const Consultora consultora = Consultora::fromJson(reply.front());
            co_await secure().write(kIdConsultora, QString::number(consultora.id));
            co_await StorageService::savePhoneConfirmed(consultora.telefonoConfirmado.value_or(false));
            co_await syncClienteDecryptionSession();
            co_return ServiceResult::ok(consultora.toJson());
        }
        qDebug().noquote() << "[Auth] Consultora no encontrada, HTTP" << response.status;
        ServiceResult result = ServiceResult::fail(QStringLiteral("CONSULTORA_NOT_FOUND"),
                                                   QStringLiteral("No hay consultora asociada a este usuario."));
        result.with(kSinConsultora, response.status == 200 && reply.is_array() && reply.empty());
        co_return result;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    ServiceResult result = ServiceResult::fail(QStringLiteral("CONSULTORA_EXCEPTION"),
                                               QStringLiteral("Error al buscar consultora: ") + failure);
    result.with(kSinConsultora, false);
    co_return result;
}

QCoro::Task<> AuthService::syncClienteDecryptionSession() {
    // getIdConsultora never throws: an unreadable store clears the session.
    const std::optional<qint64> id = co_await getIdConsultora();
    ClienteDecryptionSession::setSessionConsultoraId(id);
}

// ---------------------------------------------------------------------------
// Account

QCoro::Task<ServiceResult> AuthService::registerUser(QString email, QString password) {
    try {
        json body;
        body["email"] = utf8(email);
        body["password"] = utf8(password);
        body["username"] = utf8(email);
        const HttpResponse response = co_await Http::postJson(url(m_baseUrl, QStringLiteral("/auth/local/register")),
                                                              Http::jsonHeaders(), std::move(body));
        response.throwIfTransportError();
        if (response.status == 200) {
            json reply = response.json();
            // Keep the token the backend gave, so the next screens can call it.
            QString token;
            if (const json* jwt = member(reply, "jwt"); jwt && jwt->is_string()) token = text(*jwt);
            co_await saveCredentials(password, token, email);
            co_return ServiceResult::ok(std::move(reply));
        }
        qDebug().noquote() << "[Auth] Registro rechazado, HTTP" << response.status;
        co_return failFrom(ErrorReaders::messageObject(response.body, kUnknownError, kUnknownMessage));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auth] Error en el registro:" << failureText(e);
    }
    co_return ServiceResult::fail(kNetworkError, kNetworkMessage);
}

QCoro::Task<ServiceResult> AuthService::resendEmailConfirmation(QString email) {
    try {
        json body;
        body["email"] = utf8(email);
        const HttpResponse response =
            co_await Http::postJson(url(m_baseUrl, QStringLiteral("/auth/send-email-confirmation")),
                                    Http::jsonHeaders(), std::move(body));
        response.throwIfTransportError();
        response.json();  // a reply that is not JSON is a failure, whatever the status
        if (response.status == 200) co_return ServiceResult::ok();
        co_return failFrom(ErrorReaders::messageObject(response.body, kUnknownError, kUnknownMessage));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auth] Error al reenviar la confirmación:" << failureText(e);
    }
    co_return ServiceResult::fail(kNetworkError, kNetworkMessage);
}

QCoro::Task<ServiceResult> AuthService::confirmEmail(QString email, QString code) {
    try {
        Query query;
        query.add(QStringLiteral("email"), email).add(QStringLiteral("code"), code);
        const HttpResponse response =
            co_await Http::get(url(m_baseUrl, QStringLiteral("/auth/email-confirmation"), query), Http::jsonHeaders());
        response.throwIfTransportError();
        if (response.status == 200) co_return ServiceResult::ok();
        co_return failFrom(ErrorReaders::messageObject(response.body, kUnknownError, kUnknownMessage));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auth] Error al confirmar el correo:" << failureText(e);
    }
    co_return ServiceResult::fail(kNetworkError, kNetworkMessage);
}

QCoro::Task<ServiceResult> AuthService::forgotPassword(QString email) {
    try {
        json body;
        body["email"] = utf8(email);
        const HttpResponse response = co_await Http::postJson(url(m_baseUrl, QStringLiteral("/auth/forgot-password")),
                                                              Http::jsonHeaders(), std::move(body));
        response.throwIfTransportError();
        if (response.status == 200) co_return ServiceResult::ok();
        co_return failFrom(ErrorReaders::messageObject(response.body, kUnknownError, kUnknownMessage));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Auth] Error al pedir el restablecimiento:" << failureText(e);
    }
    co_return ServiceResult::fail(kNetworkError, kNetworkMessage);
}

QCoro::Task<ServiceResult> AuthService::resetPassword(QString code, QString email, QString password,
                                                      QString passwordConfirmation) {
    QString failure;
    try {
        json body;
        body["email"] = utf8(email);
        body["code"] = utf8(code);
        body["password"] = utf8(password);
        body["passwordConfirmation"] = utf8(passwordConfirmation);
        const HttpResponse response = co_await Http::postJson(url(m_baseUrl, QStringLiteral("/auth/reset-password")),
                                                              Http::jsonHeaders(), std::move(body));
        response.throwIfTransportError();
        if (response.status == 200) {
            co_await secure().write(kUsername, email);
            co_await secure().write(kPassword, password);
            co_return ServiceResult::ok();
        }
        co_return failFrom(ErrorReaders::messageObject(response.body, QStringLiteral("RESET_PASSWORD_ERROR"),
                                                       QStringLiteral("Error al restablecer la contraseña")));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("RESET_PASSWORD_EXCEPTION"),
                                  QStringLiteral("Error al restablecer la contraseña: ") + failure);
}

QCoro::Task<ServiceResult> AuthService::updateUser(qint64 userId, User user) {
    QString failure;
    try {
        const std::optional<QString> token = co_await getToken();
        if (!token)
            co_return ServiceResult::fail(QStringLiteral("NO_TOKEN"), QStringLiteral("No hay token de autenticación"));
        const HttpResponse response =
            co_await Http::putJson(url(m_baseUrl, QStringLiteral("/users/") + QString::number(userId)),
                                   Http::jsonAuthHeaders(*token), user.toJson());
        response.throwIfTransportError();
        if (response.status == 200) {
            json reply = response.json();
            if (isEmptyJson(reply))
                co_return ServiceResult::fail(QStringLiteral("EMPTY_RESPONSE"),
                                              QStringLiteral("Error al recuperar usuario actualizado."));
            co_return ServiceResult::ok(std::move(reply));
        }
        co_return failFrom(ErrorReaders::errorObject(response.body, QStringLiteral("UPDATE_ERROR"),
                                                     QStringLiteral("Error al actualizar el usuario")));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("UPDATE_EXCEPTION"),
                                  QStringLiteral("Error al actualizar el usuario: ") + failure);
}

QCoro::Task<ServiceResult> AuthService::updatePassword(qint64 userId, QString newPassword, QString token) {
    QString failure;
    try {
        json body;
        body["password"] = utf8(newPassword);
        const HttpResponse response =
            co_await Http::putJson(url(m_baseUrl, QStringLiteral("/users/") + QString::number(userId)),
                                   Http::jsonAuthHeaders(token), std::move(body));
        response.throwIfTransportError();
        if (response.status == 200) {
            co_await secure().write(kPassword, newPassword);
            co_await syncClienteDecryptionSession();
            co_return ServiceResult::ok();
        }
        co_return failFrom(ErrorReaders::errorObject(response.body, QStringLiteral("UPDATE_PASSWORD_ERROR"),
                                                     QStringLiteral("Error al actualizar la contraseña")));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("UPDATE_PASSWORD_EXCEPTION"),
                                  QStringLiteral("Error al actualizar la contraseña: ") + failure);
}

QCoro::Task<bool> AuthService::validarPassword(QString password) {
    const std::optional<QString> username = co_await secure().read(kUsername);
    if (!username) co_return false;
    try {
        const std::optional<QString> token = co_await getToken();
        if (!token) co_return false;
        json body;
        body["identifier"] = utf8(*username);
        body["password"] = utf8(password);
        const HttpResponse response =
            co_await Http::postJson(url(m_baseUrl, QStringLiteral("/auth/local")), Http::jsonHeaders(), std::move(body));
        co_return !response.transportError && response.status == 200;
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<ServiceResult> AuthService::cancelarCuenta() {
    QString failure;
    try {
        const std::optional<QString> username = co_await secure().read(kUsername);
        const std::optional<QString> token = co_await getToken();
        if (!username || !token)
            co_return ServiceResult::fail(QStringLiteral("NO_CREDENTIALS"),
                                          QStringLiteral("No se encontraron credenciales para cancelar la cuenta."));
        const HttpResponse me = co_await Http::get(url(m_baseUrl, QStringLiteral("/users/me")),
                                                   Http::jsonAuthHeaders(*token));
        me.throwIfTransportError();
        if (me.status != 200)
            co_return ServiceResult::fail(QStringLiteral("USER_NOT_FOUND"),
                                          QStringLiteral("No se pudo obtener el usuario actual."));
        const json user = me.json();
        const json* id = member(user, "id");
        if (!id) throw FormatException(QStringLiteral("Usuario sin id"));
        json body;
        body["email"] = utf8(*username + QStringLiteral("_deactivated"));
        body["username"] = utf8(*username + QStringLiteral("_deactivated"));
        const HttpResponse put = co_await Http::putJson(url(m_baseUrl, QStringLiteral("/users/") + text(*id)),
                                                        Http::jsonAuthHeaders(*token), std::move(body));
        put.throwIfTransportError();
        if (put.status != 200)
            co_return ServiceResult::fail(QStringLiteral("UPDATE_FAILED"), QStringLiteral("No se pudo cancelar la cuenta."));
        co_await logout();  // the account is gone either way
        co_return ServiceResult::ok();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("CANCEL_EXCEPTION"),
                                  QStringLiteral("Error al cancelar la cuenta: ") + failure);
}

QCoro::Task<ServiceResult> AuthService::createConsultora(QString apellidos, QString barrio, QString celular,
                                                         QString ciudad, QString direccion, QString documento,
                                                         qint64 idUsuario, QString nombres, QString pais,
                                                         QString tipoDocumento, QString token) {
    QString failure;
    try {
        const QString pushToken = NotificationService::instance().pushToken().value_or(QString());
        json body;
        body["idUsuario"] = idUsuario;
        body["direccion"] = utf8(direccion);
        body["barrio"] = utf8(barrio);
        body["pais"] = utf8(pais);
        body["celular"] = utf8(celular);
        body["ciudad"] = utf8(ciudad);
        body["longitud"] = "0";
        body["latitud"] = "0";
        body["nombres"] = utf8(nombres);
        body["apellidos"] = utf8(apellidos);
        body["documento"] = utf8(documento);
        body["tipoDocumento"] = utf8(tipoDocumento);
        body["tokenFMS"] = utf8(pushToken);
        body["tokenVencido"] = false;
        const HttpResponse response = co_await Http::postJson(url(m_baseUrl, QStringLiteral("/consultoras")),
                                                              Http::jsonAuthHeaders(token), std::move(body));
        response.throwIfTransportError();
        if (response.status == 200 || response.status == 201) {
            const json reply = response.json();
            const json* id = member(reply, "id");
            if (!id) throw FormatException(QStringLiteral("Consultora sin id"));
            const Consultora consultora = Consultora::fromJson(reply);
            co_await secure().write(kIdConsultora, text(*id));
            co_await syncClienteDecryptionSession();
            co_return ServiceResult::ok(consultora.toJson());
        }
        qDebug().noquote() << "[Auth] Creación de consultora rechazada, HTTP" << response.status;
        co_return failFrom(ErrorReaders::errorObject(response.body, QStringLiteral("CREATE_CONSULTORA_ERROR"),
                                                     QStringLiteral("Error al crear consultora")));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("CREATE_CONSULTORA_EXCEPTION"),
                                  QStringLiteral("Error al crear consultora: ") + failure);
}

// ---------------------------------------------------------------------------
// Phone codes

QString AuthService::generateOtpCode() {
    // Rejection sampling keeps the 900000 values equally likely.
    constexpr quint32 kRange = 900000;
    constexpr quint32 kLimit = (0xFFFFFFFFu / kRange) * kRange;
    for (;;) {
        quint32 value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("No hay fuente aleatoria segura disponible");
        if (value < kLimit) return QString::number(100000 + value % kRange);
    }
}

QCoro::Task<ServiceResult> AuthService::sendPhoneConfirmationCode(QString code, QDateTime expiresAt, QString phone,
                                                                  QString token) {
    QString failure;
    try {
        json body;
        body["phone"] = utf8(phone);
        body["used"] = false;
        body["expiresAt"] = utf8(expiresAt.toUTC().toString(Qt::ISODateWithMs));
        body["code"] = utf8(code);
        const HttpResponse response =
            co_await Http::postJson(url(m_baseUrl, QStringLiteral("/phone-confirmation-codes")),
                                    Http::jsonAuthHeaders(token), std::move(body));
        response.throwIfTransportError();
        json reply = response.json();
        if (response.status >= 200 && response.status < 300) co_return ServiceResult::ok(std::move(reply));
        qDebug().noquote() << "[Auth] Registro del código rechazado, HTTP" << response.status;
        co_return failFrom(ErrorReaders::errorThenMessage(response.body, QStringLiteral("PHONE_CODE_SEND_ERROR"),
                                                         QStringLiteral("No se pudo enviar el código de confirmación")));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_SEND_EXCEPTION"), failure);
}

QCoro::Task<ServiceResult> AuthService::verifyPhoneConfirmationCode(QString code, QString phone, QString token) {
    QString failure;
    try {
        Query query;
        query.add(QStringLiteral("phone"), phone)
            .add(QStringLiteral("used"), QStringLiteral("false"))
            .add(QStringLiteral("_limit"), QStringLiteral("1"))
            .add(QStringLiteral("_sort"), QStringLiteral("created_at:DESC"));
        const HttpResponse response = co_await Http::get(
            url(m_baseUrl, QStringLiteral("/phone-confirmation-codes"), query), Http::jsonAuthHeaders(token));
        response.throwIfTransportError();
        if (response.status < 200 || response.status >= 300)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_FETCH_ERROR"),
                                          QStringLiteral("No se pudo consultar el código de verificación"));
        const json list = response.json();
        if (!list.is_array() || list.empty())
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_NOT_FOUND"),
                                          QStringLiteral("No se encontró un código activo para este teléfono"));
        const json& record = list.front();
        const json* storedCode = member(record, "code");
        const QString stored = storedCode ? text(*storedCode) : QString();
        if (stored.isEmpty() || stored != code)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_INVALID"), QStringLiteral("Código inválido"));

        const json* used = member(record, "used");
        if (!used) used = member(record, "Used");
        if (used && *used == true)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_ALREADY_USED"),
                                          QStringLiteral("Este código ya fue utilizado"));

        const json* expires = member(record, "expiresAt");
        if (!expires) expires = member(record, "ExpiresAt");
        if (expires && expires->is_string()) {
            const QString expiresText = text(*expires);
            QDateTime expiry = QDateTime::fromString(expiresText, Qt::ISODateWithMs);
            if (!expiry.isValid()) expiry = QDateTime::fromString(expiresText, Qt::ISODate);
            if (!expiresText.isEmpty() && expiry.isValid() && AppContext::instance().clock().now() > expiry)
                co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_EXPIRED"),
                                              QStringLiteral("El código ha expirado"));
        }

        const json* id = member(record, "id");
        if (!id)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_ENTRY_INVALID"),
                                          QStringLiteral("Entrada de código inválida"));
        json body;
        body["used"] = true;
        const HttpResponse put =
            co_await Http::putJson(url(m_baseUrl, QStringLiteral("/phone-confirmation-codes/") + text(*id)),
                                   Http::jsonAuthHeaders(token), std::move(body));
        put.throwIfTransportError();
        if (put.status < 200 || put.status >= 300)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_CONFIRM_ERROR"),
                                          QStringLiteral("No se pudo confirmar el código en el backend"));
        co_return ServiceResult::ok(put.json());
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_VERIFY_EXCEPTION"), failure);
}

QCoro::Task<ServiceResult> AuthService::enviarCodigoOTP(QString phone, QString code) {
    const ServiceResult sms =
        co_await enviarSMS(phone, QStringLiteral("Tu código de verificación de celular es ") + code);
    ServiceResult whatsapp;
    QString failure;
    bool thrown = false;
    try {
        whatsapp = co_await m_whatsApp.enviarCodigoOTP(phone, code);
    } catch (const std::exception& e) {
        thrown = true;
        failure = failureText(e);
    }
    if (thrown)
        whatsapp = ServiceResult::fail(QStringLiteral("WHATSAPP_EXCEPTION"),
                                       QStringLiteral("Error al enviar por WhatsApp: ") + failure);

    auto channel = [](const ServiceResult& r) {
        json out;
        out["success"] = r.success;
        out["errorMessage"] = r.success ? json(nullptr) : json(utf8(r.errorMessage));
        return out;
    };
    if (sms.success || whatsapp.success) {
        ServiceResult result = ServiceResult::ok();
        result.with("metodoUsado", sms.success && whatsapp.success ? "sms_y_whatsapp" : sms.success ? "sms" : "whatsapp");
        result.with("sms", channel(sms));
        result.with("whatsapp", channel(whatsapp));
        co_return result;
    }
    const QString smsMessage = sms.errorMessage.isEmpty() ? kUnknownMessage : sms.errorMessage;
    const QString waMessage = whatsapp.errorMessage.isEmpty() ? kUnknownMessage : whatsapp.errorMessage;
    qDebug().noquote() << "[OTP] No se pudo enviar el código por ningún canal";
    ServiceResult result = ServiceResult::fail(
        QStringLiteral("OTP_SEND_FAILED"), QStringLiteral("No se pudo enviar el código por SMS ni por WhatsApp. SMS: ") +
                                               smsMessage + QStringLiteral(". WhatsApp: ") + waMessage +
                                               QStringLiteral("."));
    result.with("sms", channel(sms));
    result.with("whatsapp", channel(whatsapp));
    co_return result;
}

QCoro::Task<ServiceResult> AuthService::enviarCodigoOTPPorWhatsApp(QString phone, QString code) {
    QString failure;
    try {
        co_return co_await m_whatsApp.enviarCodigoOTP(phone, code);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("WHATSAPP_EXCEPTION"),
                                  QStringLiteral("Error al enviar OTP por WhatsApp: ") + failure);
}

// ---------------------------------------------------------------------------
// Gateway

QCoro::Task<ServiceResult> AuthService::enviarSMS(QString phone, QString text, std::optional<QString> dialPrefix) {
    QString prefix;
    if (dialPrefix) prefix = *dialPrefix;
    else prefix = co_await selectedDialPrefix();
    QString failure;
    try {
        Query query;
        query.add(QStringLiteral("celular"), prefix + phone).add(QStringLiteral("mensaje"), text);
        // No headers and no body; the gateway reads the query.
        HttpHeaders noHeaders;
        QByteArray noBody;
        const HttpResponse response = co_await Http::post(
            url(m_gatewayBaseUrl, QStringLiteral("/send-sms-ondemand.php"), query), std::move(noHeaders), std::move(noBody));
        response.throwIfTransportError();
        qDebug().noquote() << "[SMS] Respuesta HTTP" << response.status;
        if (response.status == 200) co_return ServiceResult::ok();
        co_return ServiceResult::fail(QStringLiteral("SMS_ERROR"), QStringLiteral("Error al enviar SMS"));
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("SMS_EXCEPTION"), QStringLiteral("Error al enviar SMS: ") + failure);
}

QCoro::Task<ServiceResult> AuthService::enviarMensaje() {
    const Settings& settings = Settings::instance();
    const QString phone = settings.adminAlertPhone;
    const QString prefix = settings.adminAlertDialPrefix;
    const QString texto = QStringLiteral("App Valdora: Alerta de auditoría. Se registró un mensaje no encolado.");
    ServiceResult whatsapp = co_await m_whatsApp.enviarMensajeTexto(phone, texto, prefix);
    if (whatsapp.success) {
        whatsapp.with("metodoUsado", "whatsapp");
        co_return whatsapp;
    }
    ServiceResult sms = co_await enviarSMS(phone, texto, prefix);
    if (sms.success) {
        sms.with("usadoRespaldo", true);
        sms.with("metodoOriginal", "whatsapp");
        sms.with("metodoUsado", "sms");
    }
    co_return sms;
}

// ---------------------------------------------------------------------------
// Client notices

QCoro::Task<ServiceResult> AuthService::notify(QString phone, QString plantilla, QStringList parametros,
                                               QString texto) {
    QString idioma = QStringLiteral("es_CO");
    ServiceResult answer = co_await m_whatsApp.enviarMensajeConPlantilla(phone, plantilla, std::move(parametros),
                                                                         std::move(idioma), true);
    if (!answer.success) answer = co_await m_whatsApp.enviarMensajeTexto(phone, texto);
    if (answer.success) {
        answer.with("metodoUsado", "whatsapp");
        co_return answer;
    }
    ServiceResult sms = co_await enviarSMS(phone, texto);
    if (sms.success) {
        sms.with("usadoRespaldo", true);
        sms.with("metodoOriginal", "whatsapp");
        sms.with("metodoUsado", "sms");
    }
    co_return sms;
}

QCoro::Task<ServiceResult> AuthService::enviarNotificacionFacturaGenerada(QString phone, QString nombreCliente,
                                                                          QString nombreConsultora,
                                                                          QString numeroFactura, QString monto) {
    QString texto = nombreConsultora +
                    QStringLiteral(" ha generado un recibo de productos Belcora a tu nombre por un valor de ") + monto +
                    QStringLiteral(". ¡Gracias por preferirnos!");
    QStringList parametros{nombreCliente, monto, numeroFactura};
    QString plantilla = QStringLiteral("notificacion_factura_generada");
    co_return co_await notify(std::move(phone), std::move(plantilla), std::move(parametros), std::move(texto));
}

QCoro::Task<ServiceResult> AuthService::enviarNotificacionPagoRecibido(QString phone, QString nombreCliente,
                                                                       QString numeroFactura, QString saldo,
                                                                       QString montoAbonado) {
    QString texto = nombreCliente + QStringLiteral(", se ha registrado tu pago por valor de ") + montoAbonado +
                    QStringLiteral(". Quedando un saldo para el recibo ") + numeroFactura + QStringLiteral(" de ") +
                    saldo + QStringLiteral(". ¡Gracias por preferirnos!");
    QStringList parametros{nombreCliente, montoAbonado, numeroFactura, saldo};
    QString plantilla = QStringLiteral("notificacion_pago_recibido");
    co_return co_await notify(std::move(phone), std::move(plantilla), std::move(parametros), std::move(texto));
}

QCoro::Task<ServiceResult> AuthService::enviarRecordatorioPagoVencido(QString phone, QString nombreCliente,
                                                                      QString nombreConsultora, QString monto) {
    QString texto = nombreConsultora + QStringLiteral(" te recuerda pago vencido de productos Belcora por valor de ") +
                    monto + QStringLiteral(". Si ya pagaste por favor omite este mensaje.");
    QStringList parametros{nombreCliente, monto};
    QString plantilla = QStringLiteral("recordatorio_pago_vencido");
    co_return co_await notify(std::move(phone), std::move(plantilla), std::move(parametros), std::move(texto));
}
