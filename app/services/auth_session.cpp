// AuthService: the session (stored credentials, sign-in and sign-out, the
// consultant record of the signed-in user).
#include <QCoroTask>

#include "crypto/cliente_decryption_session.h"
#include "models/consultora.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/auth_internal.h"
#include "services/auth_service.h"
#include "services/cache_service.h"
#include "services/cliente_service.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/notification_service.h"
#include "services/storage_service.h"
#include "utils/log.h"

using namespace AuthInternal;

// Keeps the session on the device in step with the backend. Signing in posts the credentials,
// stores them with the returned token and then refreshes the push token, which reads that token
// back from the secure store, so storing has to come first. Looking up the consultant record
// stores its id, from which the client cipher session is set. Signing out clears the in-memory
// data first and the stored data after. Reads of the token and the consultant id turn a store
// failure into an empty value, while saving or reading the credentials throws.
QCoro::Task<std::optional<QString>> AuthService::getToken() {
    try {
        // The wait has to happen inside the try; handing the task back unawaited would let a store
        // failure reach the caller as an exception.
        co_return co_await secure().read(kAuthToken);
    } catch (const std::exception&) {
        qCDebug(lcAuth) << "No se pudo leer el almacén seguro (token)";
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> AuthService::getIdConsultora() {
    try {
        const std::optional<QString> stored = co_await secure().read(kIdConsultora);
        if (!stored) co_return std::nullopt;
        bool ok = false;
        const qint64 id = stored->toLongLong(&ok);
        // toLongLong gives 0 for text that is not a number, so the flag is what separates a bad
        // value from an id: "42" returns 42, "abc" falls through to the empty result.
        if (ok) co_return id;
    } catch (const std::exception&) {
        qCDebug(lcAuth) << "No se pudo leer el almacén seguro (consultora)";
    }
    co_return std::nullopt;
}

// Mind the argument order: all three are strings, so swapping password and user name would compile
// and store them under each other's key. The writes run one after another, and the first failure
// skips the rest and is rethrown as a ServiceException.
QCoro::Task<> AuthService::saveCredentials(QString password, QString token, QString username) {
    QString failure;
    try {
        QCoro::Task<> storing = prefs().setBoolAsync(kIsLoggedIn, true);
        co_await std::move(storing);
        co_await secure().write(kAuthToken, token);
        co_await secure().write(kUsername, username);
        co_await secure().write(kPassword, password);
        co_return;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    throw ServiceException(QStringLiteral("Error al guardar las credenciales: ") + failure);
}

// A key that was never stored comes back as an empty optional, not as an error; only a store that
// throws ends in ServiceException.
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

// Answers from the preference flag alone, without looking for a token or asking the backend. A
// missing or unreadable flag counts as signed out.
QCoro::Task<bool> AuthService::isLoggedIn() {
    try {
        co_return prefs().getBool(kIsLoggedIn).value_or(false);
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<ServiceResult> AuthService::login(QString identifier, QString password) {
    QString base = m_baseUrl;
    auto operation = [base, identifier, password]() -> QCoro::Task<ServiceResult> {
        QCoro::Task<ServiceResult> asking = signInAt(base, identifier, password);
        ServiceResult result = co_await std::move(asking);
        // Returns before anything is written, so a failed attempt leaves the stored credentials as
        // they were and carries its extras to the caller.
        if (!result.success) co_return result;
        // signInAt throws when "jwt" is absent or not a string, so the field can be read here
        // without another check.
        co_await saveCredentials(password, text(result.data["jwt"]), identifier);
        // Has its own try because the session is already stored by now: a push-token problem must
        // not reach the outer guard and turn a good sign-in into a network error.
        try {
            co_await updateFcmToken(base);
        } catch (const std::exception& e) {
            qCDebug(lcAuth).noquote() << "Error al actualizar el token de notificaciones:" << failureText(e);
        }
        co_return result;
    };
    return Api::guardedWith<json>(std::move(operation), NetworkFailure{"Error en el inicio de sesión:"});
}

QCoro::Task<ServiceResult> AuthService::signIn(QString identifier, QString password) {
    QString base = m_baseUrl;
    // A plain lambda, not a coroutine: it copies the strings into signInAt's own parameters, so
    // the running task does not depend on the closure.
    auto operation = [base, identifier, password]() { return signInAt(base, identifier, password); };
    return Api::guardedWith<json>(std::move(operation), NetworkFailure{"Error en el inicio de sesión:"});
}

QCoro::Task<> AuthService::storeSignIn(QString identifier, QString password, QString token) {
    const QString base = m_baseUrl;  // before any wait
    co_await saveCredentials(password, token, identifier);
    try {
        co_await updateFcmToken(base);
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "Error al actualizar el token de notificaciones:" << failureText(e);
    }
}

bool AuthService::isCredentialRefusal(const ServiceResult& result) {
    const auto it = result.extras.find(kCredencialesRechazadas);
    // A result without the key, such as one from a network failure, is not a refusal; the end test
    // must come before the value is read.
    return !result.success && it != result.extras.end() && *it == true;
}

// Refusals by the server come back as results, while a lost connection or an accepted reply
// without a token is thrown. Callers therefore run it under a guard.
QCoro::Task<ServiceResult> AuthInternal::signInAt(QString base, QString identifier, QString password) {
    json body;
    body["identifier"] = utf8(identifier);
    body["password"] = utf8(password);
    const HttpResponse response =
        co_await Http::postJson(url(base, QStringLiteral("/auth/local")), Http::jsonHeaders(), std::move(body));
    response.throwIfTransportError();
    if (Api::accepted(response)) {
        json reply = response.json();
        const json* jwt = memberOf(reply, "jwt");
        if (!jwt || !jwt->is_string()) throw FormatException(QStringLiteral("Respuesta sin token"));
        co_return ServiceResult::ok(std::move(reply));
    }
    qCDebug(lcAuth) << "Inicio de sesión rechazado, HTTP" << response.status;
    // Leaves before the refusal mark is set. isCredentialRefusal then finds no key and answers
    // false, so maintenance does not end a session.
    if (response.status == 503)
        co_return ServiceResult::fail(
            QStringLiteral("MAINTENANCE_MODE"),
            QStringLiteral("Estamos realizando un mantenimiento programado en nuestros servidores."));
    // A 429 is decided by status alone; for other refusals the body is read. The test below uses
    // the outcome, not the status, so a 400 whose body reads as a rate limit is no refusal either.
    // A 400 read as Invalid is one; a 500 is not, whatever its body says.
    const ErrorReaders::SignInError read =
        response.status == 429 ? ErrorReaders::SignInError::RateLimited : ErrorReaders::signIn(response.body);
    // Only a refusal of these credentials may end a stored session; a busy
    // or failing server (429, 5xx) says nothing about them.
    const bool refused =
        response.status >= 400 && response.status < 500 && read != ErrorReaders::SignInError::RateLimited;
    ServiceResult result;
    switch (read) {
        case ErrorReaders::SignInError::Invalid:
            result = ServiceResult::fail(
                QStringLiteral("INVALID_CREDENTIALS"),
                QStringLiteral(
                    "El usuario o contraseña son inválidos.\nVerifica tus credenciales e intenta de nuevo."));
            break;
        case ErrorReaders::SignInError::Unconfirmed:
            result = ServiceResult::fail(QStringLiteral("ACCOUNT_UNCONFIRMED"),
                                         QStringLiteral("Usuario ya registrado, pero no ha confirmado su cuenta."));
            break;
        case ErrorReaders::SignInError::RateLimited:
            result = ServiceResult::fail(QStringLiteral("RATE_LIMITED"),
                                         QStringLiteral("Demasiados intentos. Intenta de nuevo en un minuto."));
            break;
        // Shares its code with Invalid, and a 500 can end here too. Code that decides whether to
        // drop the session must use isCredentialRefusal, not the error code.
        case ErrorReaders::SignInError::General:
            result = ServiceResult::fail(QStringLiteral("INVALID_CREDENTIALS"),
                                         QStringLiteral("Error general al autenticarse."));
            break;
    }
    result.with(AuthService::kCredencialesRechazadas, refused);
    co_return result;
}

// The base address is copied into the parameter during the call, so the task does not need the
// instance afterwards.
QCoro::Task<ServiceResult> AuthService::updateFCMTokenForExistingUser() { return updateFcmToken(m_baseUrl); }

// A chain in which each step needs the one before: session token, push token, user id, consultant
// record, and last the update of that record. A missing piece ends it with its own error code, and
// what is thrown on the way goes to the guard.
QCoro::Task<ServiceResult> AuthInternal::updateFcmToken(QString base) {
    auto operation = [base]() -> QCoro::Task<ServiceResult> {
        const std::optional<QString> token = co_await AuthService::getToken();
        if (!token) co_return noTokenResult();

        NotificationService& notifications = NotificationService::instance();
        // Awaited before pushToken is read, so that the value sent is the one left by this
        // refresh.
        co_await notifications.updateTokenAfterLogin();
        const std::optional<QString> pushToken = notifications.pushToken();
        if (!pushToken)
            co_return ServiceResult::fail(QStringLiteral("NO_FCM_TOKEN"),
                                          QStringLiteral("No se pudo obtener el token FCM"));

        const std::optional<QString> userId = co_await currentUserId(base, *token);
        if (!userId)
            co_return ServiceResult::fail(QStringLiteral("USER_NOT_FOUND"),
                                          QStringLiteral("No se pudo obtener el usuario actual"));

        Query query;
        query.add(QStringLiteral("idUsuario"), *userId);
        const HttpResponse list =
            co_await Http::get(url(base, QStringLiteral("/consultoras"), query), Http::jsonAuthHeaders(*token));
        if (Api::accepted(list)) {
            const json consultoras = list.json();
            if (consultoras.is_array() && !consultoras.empty()) {
                const json* id = memberOf(consultoras.front(), "id");
                if (!id) throw FormatException(QStringLiteral("Consultora sin id"));
                json body;
                body["tokenFMS"] = utf8(*pushToken);
                body["so"] = "other";
                const HttpResponse put = co_await Http::putJson(url(base, QStringLiteral("/consultoras/") + text(*id)),
                                                                Http::jsonAuthHeaders(*token), std::move(body));
                if (Api::accepted(put)) co_return ServiceResult::ok();
            }
        }
        // Reached by a refused lookup, an empty list and a refused update alike, so this code does
        // not prove that the record is missing.
        co_return ServiceResult::fail(QStringLiteral("CONSULTORA_NOT_FOUND"),
                                      QStringLiteral("No se encontró la consultora del usuario"));
    };
    return Api::guarded(QStringLiteral("UPDATE_FCM_EXCEPTION"), QStringLiteral("Error al actualizar token FCM: "),
                        std::move(operation));
}

// An empty result means the backend did not accept the request; an accepted reply without an id is
// thrown as a format error instead.
QCoro::Task<std::optional<QString>> AuthInternal::currentUserId(QString base, QString token) {
    const HttpResponse me = co_await Http::get(url(base, QStringLiteral("/users/me")), Http::jsonAuthHeaders(token));
    if (!Api::accepted(me)) co_return std::nullopt;
    const json user = me.json();
    const json* id = memberOf(user, "id");
    if (!id) throw FormatException(QStringLiteral("Usuario sin id"));
    co_return text(*id);
}

QCoro::Task<ServiceResult> AuthService::logout() {
    // At once, before any wait: no later step may see the old session.
    ClienteDecryptionSession::clear();
    // These caches are static and outlive any service instance, so without the reset the next user
    // could be shown the previous one's clients.
    ClienteService::s_cachedClientes.reset();
    ClienteService::s_cachedClientesConsultoraId.reset();

    QString failure;
    try {
        prefs().remove(kAuthToken);
        // Goes before the first wait, so isLoggedIn already answers false while the secure store
        // is still being emptied.
        prefs().remove(kIsLoggedIn);
        // The sales caches hold her sales and her clients' names: they go with the session.
        CacheService::olvidarCaches();
        co_await secure().remove(kAuthToken);
        co_await secure().remove(kUsername);
        co_await secure().remove(kPassword);
        co_await secure().remove(kIdConsultora);
        co_await secure().remove(CacheService::kClaveCache);  // the caches it kept went above
        co_await StorageService::removePais();
        co_await StorageService::removePhoneConfirmed();
        qCDebug(lcAuth) << "Sesión cerrada";
        co_return ServiceResult::ok();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qCDebug(lcAuth).noquote() << "Error al cerrar sesión:" << failure;
    // Even with this answer the in-memory data is gone, because it was cleared before the try.
    // What remains is whatever followed the step that failed.
    co_return ServiceResult::fail(QStringLiteral("LOGOUT_ERROR"), QStringLiteral("Error al cerrar sesión: ") + failure);
}

QCoro::Task<ServiceResultOf<Consultora>> AuthService::getConsultoraByUserId(qint64 userId, QString token) {
    using Result = ServiceResultOf<Consultora>;
    QString base = m_baseUrl;
    auto operation = [base, userId, token]() -> QCoro::Task<Result> {
        Query query;
        query.add(QStringLiteral("idUsuario"), userId);
        const HttpResponse response =
            co_await Http::get(url(base, QStringLiteral("/consultoras"), query), Http::jsonAuthHeaders(token));
        response.throwIfTransportError();
        // Parsed ahead of the status test because both outcomes need it: the record on success,
        // and the empty-list check on failure.
        const json reply = response.json();
        if (response.status == 200 && reply.is_array() && !reply.empty()) {
            Consultora consultora = Consultora::fromJson(reply.front());
            // Must be written before syncClienteDecryptionSession runs, since that reads the id
            // back from the store rather than receiving it.
            co_await secure().write(kIdConsultora, QString::number(consultora.id));
            // A record that lacks the flag counts as an unconfirmed phone.
            co_await StorageService::savePhoneConfirmed(consultora.telefonoConfirmado.value_or(false));
            co_await syncClienteDecryptionSession();
            co_return Result::ok(std::move(consultora));
        }
        qCDebug(lcAuth) << "Consultora no encontrada, HTTP" << response.status;
        Result result = Result::fail(QStringLiteral("CONSULTORA_NOT_FOUND"),
                                     QStringLiteral("No hay consultora asociada a este usuario."));
        // A 200 with [] gives true; a 200 with an object, or a 500 with any body, gives false.
        result.with(kSinConsultora, response.status == 200 && reply.is_array() && reply.empty());
        co_return result;
    };
    auto onFailure = [](const QString& failure) {
        Result result = Result::fail(QStringLiteral("CONSULTORA_EXCEPTION"),
                                     QStringLiteral("Error al buscar consultora: ") + failure);
        // Set explicitly so that a failed lookup says outright that it proves nothing about the
        // record's absence.
        result.with(kSinConsultora, false);
        return result;
    };
    return Api::guardedWith<Consultora>(std::move(operation), std::move(onFailure));
}

// Takes the id from the store, so it can run without a fresh lookup. A missing or non-numeric id
// is passed on as empty, just like an unreadable store.
QCoro::Task<> AuthService::syncClienteDecryptionSession() {
    // getIdConsultora never throws: an unreadable store clears the session.
    const std::optional<qint64> id = co_await getIdConsultora();
    ClienteDecryptionSession::setSessionConsultoraId(id);
}
