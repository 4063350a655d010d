/*
 * Exercises the account side of the auth service: sign-up, e-mail confirmation, password reset and
 * change, user update, account cancelling and the creation of the consultant record. Calls go to a
 * local development server, and the checks compare the returned result, the requests that server
 * recorded and what was left in the secure store and the preferences. Answers with a chosen status
 * and body come from a CannedServer, and a port where no server is expected plays the lost
 * connection. Because the store and preferences are shared through the application context, the
 * order of filling the store, calling the service and reading the store matters within each test.
 */
#include "models/consultora.h"
#include "models/user.h"
#include <QNetworkAccessManager>

#include "platform/preferences.h"
#include "services/http/http_client.h"
#include "service_test_support.h"
#include "support/dropping_proxy.h"
#include "services/auth_service.h"
#include "services/http/service_exception.h"

using namespace svctest;

namespace {

class AuthAccountTest : public ServiceTest {};

// A key that is absent reads as an empty string here, so checks that something was never stored
// use contains() or isEmpty() on the map instead.
QString storeValue(const char* key) { return testsupport::memorySecureStore().values().value(key); }

// Signs up three times: against a server that wants confirmation, against a fixed answer with
// "confirmed" null, and against a server that signs her in directly. Only the last may leave a
// token and the logged-in flag behind.
TEST_F(AuthAccountTest, RegisterStoresTheBackendTokenWhenItGivesOne) {
    // E-mail confirmation on: the backend answers "confirmed" null or false
    // and no token. Nothing is stored: a session with an empty token would
    // sign in by itself at the next start.
    const ServiceResult pending = await(AuthService().registerUser("nueva@example.com", "Secreta123"));
    ASSERT_TRUE(pending.success) << pending.errorMessage.toStdString();
    EXPECT_EQ(pending.data["user"]["confirmed"], false);
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    EXPECT_FALSE(AppContext::instance().preferences().contains("is_logged_in"));
    // The address is sent as the username too. Comparing the raw text also pins the order of the
    // keys.
    EXPECT_EQ(only("/auth/local/register")["body"],
              R"({"email":"nueva@example.com","password":"Secreta123","username":"nueva@example.com"})");
    // A null "confirmed" is a different JSON value from the false checked above, and must be taken
    // as pending just the same.
    CannedServer nullConfirmed(200, R"({"user":{"id":7,"email":"x@y.co","confirmed":null,"blocked":null}})");
    ASSERT_TRUE(await(AuthService(nullConfirmed.base(), "").registerUser("x@y.co", "Secreta123")).success);
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    EXPECT_FALSE(AppContext::instance().preferences().contains("is_logged_in"));

    devserver::Options open;
    // With confirmation switched off the server puts a jwt in its sign-up answer, which is the
    // case that has to open a session.
    open.emailConfirmation = false;
    testsupport::DevServerFixture direct(open);
    // Clears the shared state once more, so the token and flag found below can only come from this
    // last sign-up.
    testsupport::resetPlatformState();
    const ServiceResult r =
        await(AuthService(direct.baseQUrl(), direct.baseQUrl()).registerUser("b@example.com", "Secreta123"));
    ASSERT_TRUE(r.success);
    const QString jwt = QString::fromStdString(r.data["jwt"].get<std::string>());
    watchSecret(jwt);
    EXPECT_FALSE(jwt.isEmpty());
    // The stored token must be the one from the answer, and the logged-in flag goes with it: one
    // without the other would describe half a session.
    EXPECT_EQ(storeValue("auth_token"), jwt);
    EXPECT_EQ(AppContext::instance().preferences().getBool("is_logged_in"), true);
    Http::network().clearConnectionCache();  // let the second server stop at once
}

// A refusal is read in whatever shape the server words it; the server
// answered, so it is never "no connection".
TEST_F(AuthAccountTest, AccountRefusalsInEveryBodyForm) {
    // The account has to exist first: "already taken" and "already confirmed" can only be refused
    // for a known address.
    consultant("ana@example.com");
    AuthService auth;
    // The same five refusals are read under both forms with one AuthService, so how an answer is
    // read cannot depend on the form of the one before.
    for (auto form : {devserver::AccountErrorForm::List, devserver::AccountErrorForm::Object}) {
        SCOPED_TRACE(form == devserver::AccountErrorForm::List ? "list form" : "object form");
        dev().server().setAccountErrorForm(form);
        const ServiceResult taken = await(auth.registerUser("ana@example.com", "Secreta123"));
        // The code is the server's own identifier, while the message is the Spanish text shown to
        // the user.
        EXPECT_EQ(taken.errorCode, "Auth.form.error.email.taken");
        EXPECT_EQ(taken.errorMessage, "El correo electrónico ya está registrado.");
        const ServiceResult unknown = await(auth.forgotPassword("nadie@example.com"));
        EXPECT_EQ(unknown.errorCode, "Auth.form.error.user.not-exist");
        EXPECT_FALSE(unknown.errorMessage.isEmpty());
        EXPECT_NE(unknown.errorCode, "NETWORK_ERROR");
        // No code was ever requested for this account, so whatever digits are given must be
        // refused.
        const ServiceResult badCode = await(auth.resetPassword("123456", "ana@example.com", "Nueva123", "Nueva123"));
        EXPECT_EQ(badCode.errorCode, "Auth.form.error.code.provide");
        EXPECT_EQ(badCode.errorMessage, "El código no es válido o ya expiró.");
        const ServiceResult confirmed = await(auth.resendEmailConfirmation("ana@example.com"));
        EXPECT_EQ(confirmed.errorCode, "already.confirmed");
        EXPECT_FALSE(confirmed.errorMessage.isEmpty());
        const ServiceResult wrong = await(auth.confirmEmail("ana@example.com", "000000"));
        EXPECT_EQ(wrong.errorCode, "token.invalid");
    }
    // The stock server's own wording of these: the Spanish texts we keep.
    dev().server().setAccountErrorForm(devserver::AccountErrorForm::List);
    EXPECT_EQ(await(auth.forgotPassword("nadie@example.com")).errorMessage, "El correo ingresado no está registrado.");
    EXPECT_EQ(await(auth.resendEmailConfirmation("ana@example.com")).errorMessage,
              "Este correo ya fue confirmado. Inicia sesión.");

    // Answers that carry no usable message: an entry with only an id, a body with only the status,
    // plain text, HTML and an empty body. Each must give the general error without failing on the
    // parsing.
    struct Canned {
        int status;
        std::string body;
        std::string type;
    } canned[] = {
        {400, R"({"statusCode":400,"message":[{"messages":[{"id":"x"}]}]})", "application/json"},
        {400, R"({"statusCode":400})", "application/json"},
        {404, "Not Found", "text/plain; charset=utf-8"},
        {502, "<html>Bad gateway</html>", "text/html"},
        {500, "", "application/json"},
    };
    for (const Canned& c : canned) {
        SCOPED_TRACE(c.body);
        CannedServer server(c.status, c.body, c.type);
        AuthService there(server.base(), "");
        // The three calls are all awaited while the list is built, before the first check runs.
        // The list lives until the loop ends, so the reference to its elements stays valid.
        for (const ServiceResult& r :
             {await(there.forgotPassword("a@b.co")), await(there.resendEmailConfirmation("a@b.co")),
              await(there.confirmEmail("a@b.co", "123456"))}) {
            EXPECT_EQ(r.errorCode, "UNKNOWN_ERROR");
            EXPECT_EQ(r.errorMessage, "Error desconocido");
        }
        // A sign-up answered with a server error may have made the account:
        // not found by its sign-in, she reads that the answer was lost.
        const ServiceResult alta = await(there.registerUser("a@b.co", "Secreta123"));
        // The status alone decides here: 404 with "Not Found" gives UNKNOWN_ERROR, while 502 and
        // 500 give SIN_RESPUESTA, because after a server error it is not known whether the account
        // was made.
        EXPECT_EQ(alta.errorCode, c.status >= 500 ? "SIN_RESPUESTA" : "UNKNOWN_ERROR");
        EXPECT_EQ(alta.errorMessage, c.status >= 500 ? kTextoSinRespuesta : QStringLiteral("Error desconocido"));
        const ServiceResult reset = await(there.resetPassword("1", "a@b.co", "x", "x"));
        // The reset has its own general code and text, even for the 5xx answers that the sign-up
        // reports as a lost answer.
        EXPECT_EQ(reset.errorCode, "RESET_PASSWORD_ERROR");
        EXPECT_EQ(reset.errorMessage, "Error al restablecer la contraseña");
    }
    // None of the refused sign-ups or resets above may leave a password in the store.
    EXPECT_FALSE(testsupport::memorySecureStore().values().contains("password"));
}

// Follows one account from sign-up through a wrong code, a resend and the right code to a password
// reset, so each step relies on the state the step before it left on the server.
TEST_F(AuthAccountTest, EmailConfirmationAndForgottenPassword) {
    const ServiceResult reg = await(AuthService().registerUser("ana+ventas@example.com", "Secreta123"));
    ASSERT_TRUE(reg.success);
    AuthService auth;

    const ServiceResult wrong = await(auth.confirmEmail("ana+ventas@example.com", "000000"));
    EXPECT_FALSE(wrong.success);
    const json sent = dev().requestsTo("/auth/email-confirmation").back();
    // In a query string a bare plus can be decoded as a space, which would turn "ana+ventas" into
    // "ana ventas" and miss the account.
    EXPECT_EQ(param(sent, "email"), "ana+ventas@example.com");  // the "+" survives

    std::string code;
    // Each match overwrites the one before, so the code kept is that of the last matching mail in
    // the outbox.
    for (const auto& mail : dev().outbox())
        if (mail["kind"] == "email") code = mail["code"];
    watchSecret(QString::fromStdString(code));
    EXPECT_TRUE(await(auth.resendEmailConfirmation("ana+ventas@example.com")).success);
    // Read again after the resend, so that the confirmation below uses the code of the last mail
    // and not the one from the sign-up.
    for (const auto& mail : dev().outbox())
        if (mail["kind"] == "email") code = mail["code"];
    watchSecret(QString::fromStdString(code));
    EXPECT_TRUE(await(auth.confirmEmail("ana+ventas@example.com", QString::fromStdString(code))).success);

    // The earlier test checks the address that is already confirmed; this one checks the unknown
    // address, with the refusal in the object form.
    dev().server().setAccountErrorForm(devserver::AccountErrorForm::Object);
    const ServiceResult unknown = await(auth.resendEmailConfirmation("nadie@example.com"));
    EXPECT_EQ(unknown.errorMessage, "Este correo no está registrado.");
    CannedServer notJson(200, "<html>", "text/html");
    // Status 200 is not enough: a body that is not JSON is reported as a network error, just like
    // the unreachable server at the end of this test.
    EXPECT_EQ(await(AuthService(notJson.base(), "").resendEmailConfirmation("a@b.co")).errorCode, "NETWORK_ERROR");

    EXPECT_TRUE(await(auth.forgotPassword("ana+ventas@example.com")).success);
    EXPECT_EQ(await(AuthService("http://127.0.0.1:1", "").forgotPassword("a@b.co")).errorCode, "NETWORK_ERROR");
}

// A reset request whose answer was lost may have sent the e-mail: she is
// told so, and that only the newest code counts, not that nothing went.
TEST_F(AuthAccountTest, AResetRequestWhoseAnswerWasLostSaysTheMailMayHaveGone) {
    consultant("ana@example.com");
    // The proxy stands between the service and the development server: the request gets through
    // and is carried out, and only its answer is lost.
    testsupport::DroppingProxy proxy(dev().port());
    proxy.dropAnswerTo("POST", "/auth/forgot-password");
    const ServiceResult lost = await(AuthService(proxy.base(), "").forgotPassword("ana@example.com"));
    EXPECT_FALSE(lost.success);
    EXPECT_EQ(lost.errorCode, "SIN_RESPUESTA");
    EXPECT_EQ(lost.errorMessage,
              "No llegó la respuesta del servidor, pero el correo con el código pudo haberse enviado. Revisa tu "
              "correo; si pides otro código, solo servirá el más reciente.");
    size_t mails = 0;
    // Each comparison adds 0 or 1, so the sum counts the matching mails. Exactly one shows both
    // that the request was carried out and that it was not sent a second time.
    for (const auto& mail : dev().outbox()) mails += mail["kind"] == "email";
    EXPECT_EQ(mails, 1u);
    EXPECT_FALSE(Http::sinConexion());  // the connection worked
}

// Goes from a requested code through a refused attempt to a successful reset, then checks the two
// ways a reset can fail without a useful answer.
TEST_F(AuthAccountTest, ResetPasswordRewritesTheStoredCredentials) {
    auto ana = consultant("ana@example.com");
    // Another username is planted first, so the test can tell an entry rewritten by the reset from
    // one that was already right.
    await(testsupport::memorySecureStore().write("username", "otra@example.com"));
    AuthService auth;
    ASSERT_TRUE(await(auth.forgotPassword("ana@example.com")).success);
    std::string code;
    for (const auto& mail : dev().outbox())
        if (mail["kind"] == "email") code = mail["code"];
    watchSecret(QString::fromStdString(code));

    const ServiceResult mismatch =
        await(auth.resetPassword(QString::fromStdString(code), "ana@example.com", "Nueva123", "Otra123"));
    EXPECT_EQ(mismatch.errorMessage, "Las contraseñas no coinciden.");
    // A refused reset leaves the stored username alone. The same code is used again below, so the
    // mismatch must not have used it up either.
    EXPECT_EQ(storeValue("username"), "otra@example.com");

    watchSecret("Nueva-Clave-9");
    const ServiceResult ok =
        await(auth.resetPassword(QString::fromStdString(code), "ana@example.com", "Nueva-Clave-9", "Nueva-Clave-9"));
    ASSERT_TRUE(ok.success) << ok.errorMessage.toStdString();
    EXPECT_EQ(storeValue("username"), "ana@example.com");
    EXPECT_EQ(storeValue("password"), "Nueva-Clave-9");
    // The reset stores the new username and password but no token, so it does not by itself open a
    // session.
    EXPECT_FALSE(testsupport::memorySecureStore().values().contains("auth_token"));

    CannedServer bare(500, "{}");
    const ServiceResult defaults = await(AuthService(bare.base(), "").resetPassword("1", "a@b.co", "x", "x"));
    // An answer without a message gives the _ERROR code and a fixed text. With no connection the
    // code ends in _EXCEPTION, and the same text is followed by a colon and the detail.
    EXPECT_EQ(defaults.errorCode, "RESET_PASSWORD_ERROR");
    EXPECT_EQ(defaults.errorMessage, "Error al restablecer la contraseña");
    const ServiceResult offline = await(AuthService("http://127.0.0.1:1", "").resetPassword("1", "a@b.co", "x", "x"));
    EXPECT_EQ(offline.errorCode, "RESET_PASSWORD_EXCEPTION");
    EXPECT_TRUE(offline.errorMessage.startsWith("Error al restablecer la contraseña: "));
}

// Covers two calls that get their token in different ways: updateUser() relies on the stored
// session, while updatePassword() is handed the token as an argument.
TEST_F(AuthAccountTest, UpdateUserAndPassword) {
    auto ana = consultant("ana@example.com");
    AuthService auth;
    User user;
    user.id = ana.userId;
    user.username = "ana@example.com";
    user.email = "ana@example.com";
    user.provider = "local";
    user.confirmed = true;
    user.blocked = false;

    // Without a stored token the call ends before anything is sent, which the empty request list
    // on the next line confirms.
    EXPECT_EQ(await(auth.updateUser(ana.userId, user)).errorCode, "NO_TOKEN");
    EXPECT_TRUE(dev().requests().empty());

    // From here on the store holds a session, and the canned answers below need it too: without a
    // token updateUser() would stop at NO_TOKEN.
    storeSession(ana);
    const ServiceResult updated = await(auth.updateUser(ana.userId, user));
    ASSERT_TRUE(updated.success) << updated.errorMessage.toStdString();
    const json put = only("/users/" + std::to_string(ana.userId));
    EXPECT_EQ(json::parse(put["body"].get<std::string>())["email"], "ana@example.com");
    // The token sent is the one from the stored session, as the caller passes none.
    EXPECT_EQ(header(put, "Authorization"), "Bearer " + ana.jwt);

    CannedServer empty(200, "{}");
    // A 200 whose object is empty is still a failure, since there is no user in it to return.
    EXPECT_EQ(await(AuthService(empty.base(), "").updateUser(1, user)).errorCode, "EMPTY_RESPONSE");
    CannedServer refused(400, R"({"error":{"code":"E1","message":"malo"}})");
    const ServiceResult bad = await(AuthService(refused.base(), "").updateUser(1, user));
    // When the server gives both a code and a message, they are passed on unchanged.
    EXPECT_EQ(bad.errorCode, "E1");
    EXPECT_EQ(bad.errorMessage, "malo");

    watchSecret("Cambiada-77");
    const ServiceResult changed =
        await(auth.updatePassword(ana.userId, "Cambiada-77", QString::fromStdString(ana.jwt)));
    ASSERT_TRUE(changed.success) << changed.errorMessage.toStdString();
    // The stored password follows the change, so the saved credentials keep matching the account.
    EXPECT_EQ(storeValue("password"), "Cambiada-77");
    EXPECT_EQ(ClienteDecryptionSession::sessionConsultoraId(), ana.consultoraId);
    const ServiceResult refusedPw = await(AuthService(refused.base(), "").updatePassword(1, "x", "t"));
    EXPECT_EQ(refusedPw.errorCode, "E1");
    CannedServer bare(500, "{}");
    // With nothing usable in the body the call falls back to its own text, and with no connection
    // at all it reports the _EXCEPTION code instead.
    EXPECT_EQ(await(AuthService(bare.base(), "").updatePassword(1, "x", "t")).errorMessage,
              "Error al actualizar la contraseña");
    EXPECT_EQ(await(AuthService("http://127.0.0.1:1", "").updatePassword(1, "x", "t")).errorCode,
              "UPDATE_PASSWORD_EXCEPTION");
}

// The method answers only true or false, so the store and the request list are what show that it
// had no side effects.
TEST_F(AuthAccountTest, ValidarPasswordChecksWithoutTouchingTheSession) {
    auto ana = consultant("ana@example.com");
    AuthService auth;
    // A username alone is not enough: with no token in the store the answer is false even for the
    // right password.
    await(testsupport::memorySecureStore().write("username", "ana@example.com"));
    EXPECT_FALSE(await(auth.validarPassword("Secreta123")));  // no token: no request
    EXPECT_TRUE(dev().requests().empty());

    storeSession(ana);
    EXPECT_TRUE(await(auth.validarPassword("Secreta123")));
    EXPECT_FALSE(await(auth.validarPassword("otra")));
    // Checked after both a right and a wrong password: neither may replace or remove the token of
    // the open session.
    EXPECT_EQ(storeValue("auth_token").toStdString(), ana.jwt);
}

// Cancelling goes through three outcomes here: no stored credentials, a full success, and a
// session whose user cannot be fetched.
TEST_F(AuthAccountTest, CancelarCuentaRenamesTheUserAndSignsOut) {
    auto ana = consultant("ana@example.com");
    AuthService auth;
    EXPECT_EQ(await(auth.cancelarCuenta()).errorCode, "NO_CREDENTIALS");

    storeSession(ana);
    const ServiceResult r = await(auth.cancelarCuenta());
    ASSERT_TRUE(r.success) << r.errorMessage.toStdString();
    const json put = only("/users/" + std::to_string(ana.userId));
    // The account is renamed and not deleted: the same suffix is added to both the e-mail and the
    // username, and nothing else is sent.
    EXPECT_EQ(put["body"], R"({"email":"ana@example.com_deactivated","username":"ana@example.com_deactivated"})");
    // A successful cancellation ends with a sign-out that leaves nothing in the store.
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());

    CannedServer gone(401, "{}");
    // The first cancellation emptied the store, so the session is put back. Otherwise this call
    // would stop at NO_CREDENTIALS and never meet the 401.
    storeSession(ana);
    const ServiceResult noUser = await(AuthService(gone.base(), "").cancelarCuenta());
    EXPECT_EQ(noUser.errorCode, "USER_NOT_FOUND");
    EXPECT_EQ(noUser.errorMessage, "No se pudo obtener el usuario actual.");
}

// Once the account has been renamed the cancellation counts as done, so an error while clearing
// the store must not turn the result into a failure.
TEST_F(AuthAccountTest, CancelarCuentaSucceedsEvenWhenSignOutFails) {
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    // The application context takes ownership further down, and this raw pointer is kept only to
    // read the events afterwards. It must not be deleted here.
    auto* store = new RecordingStore();
    await(store->write("auth_token", QString::fromStdString(ana.jwt)));
    await(store->write("username", "ana@example.com"));
    store->failOn = "password";
    // Drops the events of the two writes above, so the list holds only what cancelling the account
    // does to the store.
    store->events.clear();
    AppContext::instance().setSecureStore(std::unique_ptr<SecureStore>(store));
    EXPECT_TRUE(await(AuthService().cancelarCuenta()).success);
    // Without this check the test would also pass if the sign-out never reached the failing key,
    // and success would prove nothing.
    EXPECT_NE(std::find(store->events.begin(), store->events.end(), "remove:password"), store->events.end());
}

// Creates the consultant record for a user who has none yet, then checks the stored id, the
// session and the exact body sent.
TEST_F(AuthAccountTest, CreateConsultoraStoresItsIdAndSyncsTheSession) {
    const json users = dev().seed({{"users", json::array({{{"email", "c@example.com"}, {"password", "Secreta123"}}})}});
    const long long userId = users["users"][0]["id"];
    // The token is taken straight from the server object and not through a sign-in, which would
    // add requests to the log.
    const std::string jwt = dev().server().tokenFor(userId);
    watchSecret(QString::fromStdString(jwt));

    // Nearly all the arguments are strings, so two of them swapped would still compile; keep their
    // order in mind when changing this call.
    const ServiceResultOf<Consultora> r =
        await(AuthService().createConsultora("Pérez", "Centro", "3001234567", "Bogotá", "Calle 1", "1010", userId,
                                             "Ana", "CO", "CC", QString::fromStdString(jwt)));
    // The data is optional and is dereferenced on the next line, so it must be known to be there
    // first.
    ASSERT_TRUE(r.success && r.hasData()) << r.errorMessage.toStdString();
    const Consultora created = *r.data;
    EXPECT_EQ(storeValue("id_consultora"), QString::number(created.id));
    // The session must take up the new id at once, in step with the value written to the store.
    EXPECT_EQ(ClienteDecryptionSession::sessionConsultoraId(), created.id);
    const json enviadas = dev().requestsTo("/consultoras");
    ASSERT_EQ(enviadas.size(), 2u);  // the newest record read, then the create
    ASSERT_EQ(enviadas[1]["method"], "POST");
    const json body = json::parse(enviadas[1]["body"].get<std::string>());
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    // The expected keys are not in alphabetical order, so this comparison relies on a json type
    // that keeps the order of insertion, and it pins the order in which the fields are sent.
    EXPECT_EQ(keys, (std::vector<std::string>{"idUsuario", "direccion", "barrio", "pais", "celular", "ciudad",
                                              "longitud", "latitud", "nombres", "apellidos", "documento",
                                              "tipoDocumento", "tokenFMS", "tokenVencido"}));
    EXPECT_EQ(body["idUsuario"], userId);
    // The coordinate is the text "0" and not a number, and the empty tokenFMS below is sent as an
    // empty string instead of being left out.
    EXPECT_EQ(body["longitud"], "0");
    EXPECT_EQ(body["tokenFMS"], "");
    EXPECT_EQ(body["tokenVencido"], false);

    CannedServer refused(400, R"({"error":{"message":"dup"}})");
    const ServiceResultOf<Consultora> bad =
        await(AuthService(refused.base(), "").createConsultora("", "", "", "", "", "", 1, "", "", "", "t"));
    // The server's error has no code, so the service supplies its own and keeps the message "dup".
    // With no connection, as below, the code ends in _EXCEPTION instead.
    EXPECT_EQ(bad.errorCode, "CREATE_CONSULTORA_ERROR");
    EXPECT_EQ(bad.errorMessage, "dup");
    EXPECT_EQ(await(AuthService("http://127.0.0.1:1", "").createConsultora("", "", "", "", "", "", 1, "", "", "", "t"))
                  .errorCode,
              "CREATE_CONSULTORA_EXCEPTION");
}

}  // namespace
