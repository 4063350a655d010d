// AuthService: the account (sign-up, e-mail confirmation, passwords, the
// user record, cancellation and the consultant record's creation).
#include <QCoroTask>

#include "models/consultora.h"
#include "platform/secure_store.h"
#include "services/alta_unica.h"
#include "services/auth_internal.h"
#include "services/auth_service.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "services/notification_service.h"
#include "utils/log.h"

using namespace AuthInternal;

namespace {

// The e-mail calls of sign-up and password recovery: 200 is success, a
// refusal carries the body's message object.
ServiceResult emailCallResult(const HttpResponse& response) {
    // A refusal becomes a failed result here; the unknown code and text are handed over as the
    // fallback for a body without a usable message.
    if (Api::accepted(response)) return ServiceResult::ok();
    return failFrom(ErrorReaders::messageObject(response.body, kUnknownError, kUnknownMessage));
}

// POST {"email"} to `path`; `jsonOnly`: a reply that is not JSON is a
// failure, whatever its status.
// A lost answer may have sent the e-mail: she is told so, and that only the
// newest code counts, rather than to try again as if nothing went.
QCoro::Task<ServiceResult> postEmail(QString base, QString path, QString email, bool jsonOnly, const char* what) {
    // Everything is captured by value. This function is no coroutine: it returns the guarded task
    // at once, and its own parameters are gone while the request may still be waiting.
    auto operation = [base, path, email, jsonOnly]() -> QCoro::Task<ServiceResult> {
        json body;
        body["email"] = utf8(email);
        const HttpResponse response = co_await Http::postJson(url(base, path), Http::jsonHeaders(), std::move(body));
        // Thrown before the body is looked at, so a missing answer reaches NetworkFailure instead
        // of being read as a refusal by the backend.
        response.throwIfTransportError();
        // An accepted reply must be JSON; a refusal is read in any shape.
        if (jsonOnly && Api::accepted(response)) response.json();
        co_return emailCallResult(response);
    };
    return Api::guardedWith<json>(std::move(operation), NetworkFailure{what, kCorreoQuizaEnviado});
}

// The account a sign-up may have made: its sign-in answer, or, while it
// waits for its e-mail code, the sign-up's own answer of that case.
QCoro::Task<std::optional<json>> cuentaYaCreada(QString base, QString email, QString password) {
    // The plain sign-in call stores nothing, so looking for the account leaves the saved session
    // as it was. Saving credentials is left to registerUser, which does so when the answer holds a
    // token.
    auto entrando = AuthInternal::signInAt(base, email, password);
    try {
        const ServiceResult result = co_await std::move(entrando);
        if (result.success) co_return result.data;
        // The backend knows these credentials but the e-mail is not confirmed yet. The object
        // built here has no "jwt", so registerUser returns it as a success without storing a
        // session.
        if (result.errorCode == QLatin1String("ACCOUNT_UNCONFIRMED"))
            co_return json{{"user", {{"email", utf8(email)}, {"confirmed", false}}}};
    } catch (const std::exception&) {
    }
    // Reached by a refused sign-in and by one that threw. Empty therefore means "not found or
    // could not tell", and the caller must not take it as proof that no account exists.
    co_return std::nullopt;
}

// Null, {} and [] count as empty. A number or a boolean does not, so 0 and false are still
// content.
bool isEmptyJson(const json& value) {
    return value.is_null() || ((value.is_object() || value.is_array() || value.is_string()) && value.empty());
}

}  // namespace

// Sign-up ("register" is a reserved word in C++).
QCoro::Task<ServiceResult> AuthService::registerUser(QString email, QString password) {
    // Copied into the operation together with the arguments, because this function returns its
    // task at once and the lambda does not capture the service object.
    QString base = m_baseUrl;
    auto operation = [base, email, password]() -> QCoro::Task<ServiceResult> {
        json body;
        body["email"] = utf8(email);
        body["password"] = utf8(password);
        body["username"] = utf8(email);
        // A sign-up whose answer was lost may have made the account: the
        // same e-mail and password then sign in (or wait for the code), and
        // that is this sign-up's answer rather than "already registered".
        const QString ruta = QStringLiteral("/auth/local/register");
        // The key of the pending mark: trimmed and in lower case, so a retry typed with other
        // capitals or a stray space meets the same mark. The request itself sends the e-mail as it
        // was typed.
        const QString huella = email.trimmed().toLower();
        // Must be read before the next line sets the mark. The other way round, a first attempt
        // would look like a retry, and a plain 400 for a taken e-mail would start a sign-in.
        const bool previo = AltaUnica::pendiente(ruta, huella);
        // Set before the request goes out, so the attempt is already on record if its answer is
        // lost.
        AltaUnica::anotar(ruta, huella);
        auto registrando = Http::postJson(url(base, ruta), Http::jsonHeaders(), std::move(body));
        const HttpResponse response = co_await std::move(registrando);
        // A server error may come after the account was made (a gateway's 502).
        const bool quizaHecha = response.sinRespuesta || response.status >= 500;
        // Three cases: a first attempt answered 400 is a plain refusal and skips this block; a 502
        // or a lost answer looks for the account at once; a 400 on a retry looks too, since the
        // earlier attempt may be what took the e-mail.
        if (quizaHecha || (previo && response.status == 400)) {
            auto buscando = cuentaYaCreada(base, email, password);
            std::optional<json> hecha = co_await std::move(buscando);
            if (hecha) {
                // The account is found and the sign-up is settled, so a later attempt with this
                // e-mail starts without the mark.
                AltaUnica::quitar(ruta, huella);
                const json* jwt = memberOf(*hecha, "jwt");
                // A found account that still waits for its code comes without a token. It is
                // reported as a success, but nothing is saved.
                if (jwt && jwt->is_string() && !jwt->get<std::string>().empty())
                    co_await saveCredentials(password, text(*jwt), email);
                co_return ServiceResult::ok(std::move(*hecha));
            }
        }
        // After a 502 or a lost answer the mark stays, and that is what lets the next attempt read
        // a 400 as its own earlier success. A 200 or a 400 settles the matter and clears it.
        if (!quizaHecha) AltaUnica::quitar(ruta, huella);
        // This has to follow the search and the handling of the mark: thrown earlier, it would
        // skip both for a lost answer.
        response.throwIfTransportError();
        // Not found, and it may be made: she reads so, and her retry looks first.
        if (quizaHecha) throw RespuestaPerdida(QStringLiteral("el servidor respondió %1").arg(response.status));
        // What gets here is an answer below 500. An accepted one must parse as JSON; otherwise the
        // exception goes to the guard, and no credentials have been stored.
        if (Api::accepted(response)) {
            json reply = response.json();
            // With e-mail confirmation on the backend gives no token: the
            // account is not usable yet, and a session stored now (signed in,
            // empty token) would replay itself at the next start.
            const json* jwt = memberOf(reply, "jwt");
            if (jwt && jwt->is_string() && !jwt->get<std::string>().empty())
                co_await saveCredentials(password, text(*jwt), email);
            co_return ServiceResult::ok(std::move(reply));
        }
        qCDebug(lcAuth) << "Registro rechazado, HTTP" << response.status;
        co_return failFrom(ErrorReaders::messageObject(response.body, kUnknownError, kUnknownMessage));
    };
    return Api::guardedWith<json>(std::move(operation), NetworkFailure{"Error en el registro:", kTextoSinRespuesta});
}

QCoro::Task<ServiceResult> AuthService::resendEmailConfirmation(QString email) {
    // The true asks for a JSON reply: a 200 with a plain text body counts as a failure here, while
    // forgotPassword accepts the same reply.
    return postEmail(m_baseUrl, QStringLiteral("/auth/send-email-confirmation"), std::move(email), true,
                     "Error al reenviar la confirmación:");
}

QCoro::Task<ServiceResult> AuthService::confirmEmail(QString email, QString code) {
    QString base = m_baseUrl;
    // Code and e-mail travel in the query of a GET, without a token. The success carries no data
    // and stores no session, so confirming does not sign her in.
    auto operation = [base, email, code]() -> QCoro::Task<ServiceResult> {
        Query query;
        query.add(QStringLiteral("email"), email).add(QStringLiteral("code"), code);
        const HttpResponse response =
            co_await Http::get(url(base, QStringLiteral("/auth/email-confirmation"), query), Http::jsonHeaders());
        co_return emailCallResult(response);
    };
    // No text for a lost answer is given, so that case is told like any other failure to reach the
    // server.
    return Api::guardedWith<json>(std::move(operation), NetworkFailure{"Error al confirmar el correo:"});
}

QCoro::Task<ServiceResult> AuthService::forgotPassword(QString email) {
    // The false leaves an accepted reply unread: the status alone decides, whatever the body looks
    // like.
    return postEmail(m_baseUrl, QStringLiteral("/auth/forgot-password"), std::move(email), false,
                     "Error al pedir el restablecimiento:");
}

QCoro::Task<ServiceResult> AuthService::resetPassword(QString code, QString email, QString password,
                                                      QString passwordConfirmation) {
    // Both the password and its confirmation are sent as given; they are not compared here, so a
    // mismatch is left to the backend.
    json body;
    body["email"] = utf8(email);
    body["code"] = utf8(code);
    body["password"] = utf8(password);
    body["passwordConfirmation"] = utf8(passwordConfirmation);
    QString base = m_baseUrl;
    auto operation = [base, body, email, password]() -> QCoro::Task<ServiceResult> {
        const HttpResponse response =
            co_await Http::postJson(url(base, QStringLiteral("/auth/reset-password")), Http::jsonHeaders(), body);
        if (Api::accepted(response)) {
            // The stored pair is replaced once the backend has accepted the change.
            // validarPassword takes its username from this store, so the old values must survive a
            // refused reset.
            co_await secure().write(kUsername, email);
            co_await secure().write(kPassword, password);
            co_return ServiceResult::ok();
        }
        co_return failFrom(ErrorReaders::messageObject(response.body, QStringLiteral("RESET_PASSWORD_ERROR"),
                                                       QStringLiteral("Error al restablecer la contraseña")));
    };
    return Api::guarded(QStringLiteral("RESET_PASSWORD_EXCEPTION"),
                        QStringLiteral("Error al restablecer la contraseña: "), std::move(operation));
}

QCoro::Task<ServiceResult> AuthService::updateUser(qint64 userId, User user) {
    QString base = m_baseUrl;
    auto operation = [base, userId, user]() -> QCoro::Task<ServiceResult> {
        // Read inside the operation, so that a failure while getting the token also ends as
        // UPDATE_EXCEPTION instead of escaping to the caller.
        const std::optional<QString> token = co_await getToken();
        if (!token) co_return noTokenResult();
        const QUrl target = url(base, QStringLiteral("/users/") + QString::number(userId));
        const HttpResponse response = co_await Http::putJson(target, Http::jsonAuthHeaders(*token), user.toJson());
        if (Api::accepted(response)) {
            json reply = response.json();
            // An accepted status is not enough: the caller expects the updated user as data, so a
            // reply such as null or {} is turned into EMPTY_RESPONSE.
            if (isEmptyJson(reply))
                co_return ServiceResult::fail(QStringLiteral("EMPTY_RESPONSE"),
                                              QStringLiteral("Error al recuperar usuario actualizado."));
            co_return ServiceResult::ok(std::move(reply));
        }
        co_return failFrom(ErrorReaders::errorObject(response.body, QStringLiteral("UPDATE_ERROR"),
                                                     QStringLiteral("Error al actualizar el usuario")));
    };
    return Api::guarded(QStringLiteral("UPDATE_EXCEPTION"), QStringLiteral("Error al actualizar el usuario: "),
                        std::move(operation));
}

QCoro::Task<ServiceResult> AuthService::updatePassword(qint64 userId, QString newPassword, QString token) {
    QString base = m_baseUrl;
    // Uses the token the caller hands in, not the stored one, and sends the password as the sole
    // field of the user record.
    auto operation = [base, userId, newPassword, token]() -> QCoro::Task<ServiceResult> {
        json body;
        body["password"] = utf8(newPassword);
        const QUrl target = url(base, QStringLiteral("/users/") + QString::number(userId));
        const HttpResponse response = co_await Http::putJson(target, Http::jsonAuthHeaders(token), std::move(body));
        if (Api::accepted(response)) {
            // Written after the backend accepted, so a refusal leaves the old password in place.
            // The session sync comes second and finds the new password already in the store.
            co_await secure().write(kPassword, newPassword);
            co_await syncClienteDecryptionSession();
            co_return ServiceResult::ok();
        }
        co_return failFrom(ErrorReaders::errorObject(response.body, QStringLiteral("UPDATE_PASSWORD_ERROR"),
                                                     QStringLiteral("Error al actualizar la contraseña")));
    };
    return Api::guarded(QStringLiteral("UPDATE_PASSWORD_EXCEPTION"),
                        QStringLiteral("Error al actualizar la contraseña: "), std::move(operation));
}

// Unlike the methods that return a ServiceResult, this one has no guard around it: its failures
// reach the caller as exceptions.
QCoro::Task<qint64> AuthService::idUsuarioActual(QString token) {
    const QString base = m_baseUrl;  // before any wait
    const QString fallo = QStringLiteral("No se pudo obtener el usuario actual.");
    const HttpResponse response = co_await Http::get(url(base, QStringLiteral("/users/me")), Http::authHeaders(token));
    Api::expectWithText(response, fallo);
    const json user = response.json();
    const json* id = memberOf(user, "id");
    // The id must be a JSON integer: 15 passes, while "15" as text or a missing member throws with
    // the same message as above.
    if (!id || !id->is_number_integer()) throw ServiceException(fallo);
    co_return id->get<qint64>();
}

// Tests a password by trying a sign-in with the stored username. The reply's token is not kept, so
// the current session stays as it is.
QCoro::Task<bool> AuthService::validarPassword(QString password) {
    const QString base = m_baseUrl;  // before any wait: the caller may be gone by the answer
    const std::optional<QString> username = co_await secure().read(kUsername);
    if (!username) co_return false;
    try {
        const std::optional<QString> token = co_await getToken();
        // False also stands for a missing username, a missing token or a failed request, so a
        // caller can't conclude from it alone that the password is wrong.
        if (!token) co_return false;
        json body;
        body["identifier"] = utf8(*username);
        body["password"] = utf8(password);
        const HttpResponse response =
            co_await Http::postJson(url(base, QStringLiteral("/auth/local")), Http::jsonHeaders(), std::move(body));
        co_return Api::answered(response);
    } catch (const std::exception&) {
    }
    co_return false;
}

QCoro::Task<ServiceResult> AuthService::cancelarCuenta() {
    QString base = m_baseUrl;
    auto operation = [base]() -> QCoro::Task<ServiceResult> {
        // The username is read from the store because the new name is built from it. Without it or
        // the token nothing is sent.
        const std::optional<QString> username = co_await secure().read(kUsername);
        const std::optional<QString> token = co_await getToken();
        if (!username || !token)
            co_return ServiceResult::fail(QStringLiteral("NO_CREDENTIALS"),
                                          QStringLiteral("No se encontraron credenciales para cancelar la cuenta."));
        const std::optional<QString> id = co_await currentUserId(base, *token);
        // Empty means the backend refused the lookup. A user that comes without an id throws
        // instead and ends as CANCEL_EXCEPTION.
        if (!id)
            co_return ServiceResult::fail(QStringLiteral("USER_NOT_FOUND"),
                                          QStringLiteral("No se pudo obtener el usuario actual."));
        json body;
        // Cancelling renames the user and deletes nothing: "ana" becomes "ana_deactivated" in both
        // e-mail and username, so the old name no longer belongs to this record.
        body["email"] = utf8(*username + QStringLiteral("_deactivated"));
        body["username"] = utf8(*username + QStringLiteral("_deactivated"));
        const HttpResponse put = co_await Http::putJson(url(base, QStringLiteral("/users/") + *id),
                                                        Http::jsonAuthHeaders(*token), std::move(body));
        if (!Api::accepted(put))
            co_return ServiceResult::fail(QStringLiteral("UPDATE_FAILED"),
                                          QStringLiteral("No se pudo cancelar la cuenta."));
        // Comes after the accepted update, which needed the token. The earlier returns leave her
        // signed in, so she can try again.
        co_await logout();  // the account is gone either way
        co_return ServiceResult::ok();
    };
    return Api::guarded(QStringLiteral("CANCEL_EXCEPTION"), QStringLiteral("Error al cancelar la cuenta: "),
                        std::move(operation));
}

QCoro::Task<ServiceResultOf<Consultora>> AuthService::createConsultora(QString apellidos, QString barrio,
                                                                       QString celular, QString ciudad,
                                                                       QString direccion, QString documento,
                                                                       qint64 idUsuario, QString nombres, QString pais,
                                                                       QString tipoDocumento, QString token) {
    using Result = ServiceResultOf<Consultora>;
    json body;
    body["idUsuario"] = idUsuario;
    body["direccion"] = utf8(direccion);
    body["barrio"] = utf8(barrio);
    body["pais"] = utf8(pais);
    body["celular"] = utf8(celular);
    body["ciudad"] = utf8(ciudad);
    // The coordinates are sent as the text "0", not as numbers; this method takes no location from
    // its caller.
    body["longitud"] = "0";
    body["latitud"] = "0";
    body["nombres"] = utf8(nombres);
    body["apellidos"] = utf8(apellidos);
    body["documento"] = utf8(documento);
    body["tipoDocumento"] = utf8(tipoDocumento);
    // Without a push token yet, an empty string is sent, so the field is present in the body
    // either way.
    body["tokenFMS"] = utf8(NotificationService::instance().pushToken().value_or(QString()));
    body["tokenVencido"] = false;
    QString base = m_baseUrl;
    auto operation = [base, body, token]() -> QCoro::Task<Result> {
        // The creation is described by its path, headers, body and the "idUsuario" field, and goes
        // through AltaUnica like the sign-up's marks. It is a named local, so it outlives the
        // awaited call below.
        const AltaUnica::Alta alta =
            AltaUnica::porCampos(base, QStringLiteral("/consultoras"), Http::jsonAuthHeaders(token), body, "idUsuario");
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        if (Api::accepted(response, {200, 201})) {
            const json reply = response.json();
            const json* id = memberOf(reply, "id");
            // The id is needed for the store, so an accepted reply without one is a failure: the
            // exception ends as CREATE_CONSULTORA_EXCEPTION.
            if (!id) throw FormatException(QStringLiteral("Consultora sin id"));
            // Parsed before anything is written: a reply that can't be read as a Consultora leaves
            // the stored id untouched.
            Consultora consultora = Consultora::fromJson(reply);
            // Kept as text, so a numeric id of 15 is stored as "15". The session sync follows once
            // the id is in place.
            co_await secure().write(kIdConsultora, text(*id));
            co_await syncClienteDecryptionSession();
            co_return Result::ok(std::move(consultora));
        }
        qCDebug(lcAuth) << "Creación de consultora rechazada, HTTP" << response.status;
        const ErrorReaders::ErrorText refused = ErrorReaders::errorObject(
            response.body, QStringLiteral("CREATE_CONSULTORA_ERROR"), QStringLiteral("Error al crear consultora"));
        // ServiceResultOf<Consultora> is another type than ServiceResult, so failFrom does not fit
        // and the code and text are passed on by hand.
        co_return Result::fail(refused.code, refused.message);
    };
    return Api::guarded<Consultora>(QStringLiteral("CREATE_CONSULTORA_EXCEPTION"),
                                    QStringLiteral("Error al crear consultora: "), std::move(operation));
}
