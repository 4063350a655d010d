/*
 * Signs in, logs out, looks up consultants and reads stored values through AuthService, then
 * checks what is left in the secure store, the preferences, the session's consultant id and the
 * recorded requests. Cases that need one exact answer point the service at a CannedServer, and
 * cases that need no answer use a loopback port where no server is expected. A test that watches
 * or breaks the store installs a RecordingStore in AppContext before the call it checks. The
 * keyring test at the end does not use the fixture and resets the platform state itself.
 */
#include <QDir>
#include <QProcessEnvironment>

#include "models/consultora.h"
#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/auth_service.h"
#include "services/cache_service.h"
#include "services/http/service_exception.h"

using namespace svctest;

namespace {

Preferences& prefs() { return AppContext::instance().preferences(); }

class AuthSessionTest : public ServiceTest {};

TEST_F(AuthSessionTest, SignInStoresTheSessionInOrderAndSkipsThePushRetry) {
    auto ana = consultant("ana@example.com");
    auto* store = new RecordingStore();
    // Ownership moves to AppContext here. The raw pointer is kept only to inspect the store, must
    // not be deleted, and is good only while this store stays installed.
    AppContext::instance().setSecureStore(std::unique_ptr<SecureStore>(store));

    AuthService auth;
    const ServiceResult result = await(auth.login("ana@example.com", "Secreta123"));

    // A failed result need not carry a jwt, so the test stops here before the reads below.
    ASSERT_TRUE(result.success) << result.errorMessage.toStdString();
    watchSecret(QString::fromStdString(result.data["jwt"].get<std::string>()));
    EXPECT_EQ(result.data["user"]["id"], ana.userId);
    // Noted by the store at its first write, so the logged-in mark has to be set before the token
    // is written. Setting it after the three writes would fail here.
    EXPECT_TRUE(store->loggedInAtFirstWrite);
    const std::vector<std::string> writes{"write:auth_token", "write:username", "write:password"};
    std::vector<std::string> seen;
    // rfind with position 0 can match only at the start, so other kinds of event in the log do not
    // disturb the comparison of the order.
    for (const auto& e : store->events)
        if (e.rfind("write:", 0) == 0) seen.push_back(e);
    // Comparing whole vectors checks the order and also that there is no fourth write.
    EXPECT_EQ(seen, writes);
    EXPECT_EQ(store->values().value("auth_token").toStdString(), result.data["jwt"].get<std::string>());
    EXPECT_EQ(store->values().value("username"), "ana@example.com");
    EXPECT_EQ(store->values().value("password"), "Secreta123");
    EXPECT_TRUE(await(auth.isLoggedIn()));

    const json login = only("/auth/local");
    // Compared as raw text, so the order of the two fields counts as well as their values.
    EXPECT_EQ(login["body"], R"({"identifier":"ana@example.com","password":"Secreta123"})");
    EXPECT_EQ(header(login, "Authorization"), "");
    // No push facility: the token step gives up at once, without the 3 s retry
    // and without asking the backend for the user.
    EXPECT_TRUE(sleeps->empty());
    EXPECT_TRUE(dev().requestsTo("/users/me").empty());
    EXPECT_FALSE(NotificationService::instance().pushToken());
}

TEST_F(AuthSessionTest, RefusedSignInsMapToTheirCodesAndStoreNothing) {
    consultant("ana@example.com");
    // Eva's password is the right one for her account. Only the missing confirmation can refuse
    // her, which keeps the second case apart from the first.
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    // Code and message are checked separately because they do not pair one to one: a wrong
    // password and an empty identifier share INVALID_CREDENTIALS but show different texts.
    struct Case {
        const char* identifier;
        const char* password;
        const char* code;
        const char* message;
    } cases[] = {
        {"ana@example.com", "otra-clave", "INVALID_CREDENTIALS",
         "El usuario o contraseña son inválidos.\nVerifica tus credenciales e intenta de nuevo."},
        {"eva@example.com", "Secreta123", "ACCOUNT_UNCONFIRMED",
         "Usuario ya registrado, pero no ha confirmado su cuenta."},
        {"", "Secreta123", "INVALID_CREDENTIALS", "Error general al autenticarse."},  // another message id
    };
    AuthService auth;
    for (const Case& c : cases) {
        const ServiceResult r = await(auth.login(c.identifier, c.password));
        EXPECT_FALSE(r.success) << c.identifier;
        EXPECT_EQ(r.errorCode.toStdString(), c.code) << c.identifier;
        EXPECT_EQ(r.errorMessage.toStdString(), c.message) << c.identifier;
    }
    // One check after the loop is enough for the three attempts, since they all share this store.
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    EXPECT_FALSE(prefs().contains("is_logged_in"));
}

TEST_F(AuthSessionTest, SignInFailureBodiesAndTransport) {
    // The status decides first for 429 and 503, which keep their codes even when the body is not
    // JSON. A 400 whose message is empty, nested but empty, or plain text falls back to the
    // general text. A 200 that is not JSON, or that has a user but no jwt, is no sign-in and reads
    // as NETWORK_ERROR.
    struct Case {
        int status;
        std::string body;
        const char* code;
        const char* message;
    } cases[] = {
        {400, R"({"statusCode":400,"error":"Bad Request","message":[]})", "INVALID_CREDENTIALS",
         "Error general al autenticarse."},
        {400, R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[]}]})", "INVALID_CREDENTIALS",
         "Error general al autenticarse."},
        {400, R"({"statusCode":400,"error":"Bad Request","message":"texto"})", "INVALID_CREDENTIALS",
         "Error general al autenticarse."},
        {429, R"({"message":[{"messages":[{"id":"Auth.form.error.ratelimit","message":"Too many attempts"}]}]})",
         "RATE_LIMITED", "Demasiados intentos. Intenta de nuevo en un minuto."},
        {429, "Too Many Requests", "RATE_LIMITED", "Demasiados intentos. Intenta de nuevo en un minuto."},
        {503, "<html>mantenimiento</html>", "MAINTENANCE_MODE",
         "Estamos realizando un mantenimiento programado en nuestros servidores."},
        {500, "<html>error</html>", "INVALID_CREDENTIALS", "Error general al autenticarse."},
        {200, "<html>no es json</html>", "NETWORK_ERROR", "No se pudo conectar con el servidor."},
        {200, R"({"user":{"id":1}})", "NETWORK_ERROR", "No se pudo conectar con el servidor."},
    };
    for (const Case& c : cases) {
        // Each case gets its own server, used for both addresses of the service. It lives until
        // the end of the iteration, so it is still there while await runs.
        CannedServer server(c.status, c.body);
        AuthService auth(server.base(), server.base());
        const ServiceResult r = await(auth.login("ana@example.com", "Secreta123"));
        // Several rows share a status, so the body is printed too, to show which row failed.
        EXPECT_EQ(r.errorCode.toStdString(), c.code) << c.status << " " << c.body;
        EXPECT_EQ(r.errorMessage.toStdString(), c.message) << c.status << " " << c.body;
    }
    AuthService offline(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1"));
    EXPECT_EQ(await(offline.login("ana@example.com", "Secreta123")).errorCode, "NETWORK_ERROR");

    // Here the development backend gives the maintenance answer itself, and it must map to the
    // same code as the canned 503. No account was created in this test, yet the result is not a
    // refusal of the credentials.
    dev().setMaintenance(true);
    EXPECT_EQ(await(AuthService().login("ana@example.com", "Secreta123")).errorCode, "MAINTENANCE_MODE");
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
}

// Only a refusal of the credentials may end a stored session: the rate
// limit, a failing server and no answer say nothing about them.
TEST_F(AuthSessionTest, OnlyARefusalOfTheCredentialsCountsAsOne) {
    consultant("ana@example.com");
    AuthService auth;
    // The order of the next three calls matters. The good sign-in and the refused one use up the
    // limit of 2, so the third is rate limited although its password is right. One more attempt
    // before it would move the limit to the wrong check.
    dev().server().setAuthRateLimit(2);
    const ServiceResult first = await(auth.signIn("ana@example.com", "Secreta123"));
    ASSERT_TRUE(first.success);
    watchSecret(QString::fromStdString(first.data["jwt"].get<std::string>()));
    // signIn reads the answer and stores nothing; login stores it.
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    EXPECT_FALSE(prefs().contains("is_logged_in"));

    const ServiceResult refused = await(auth.signIn("ana@example.com", "otra-clave"));
    EXPECT_EQ(refused.errorCode, "INVALID_CREDENTIALS");
    EXPECT_TRUE(AuthService::isCredentialRefusal(refused));

    // Uses login rather than signIn, so the empty store below also shows that a rate-limited login
    // saves nothing.
    const ServiceResult limited = await(auth.login("ana@example.com", "Secreta123"));
    EXPECT_EQ(limited.errorCode, "RATE_LIMITED");
    EXPECT_EQ(limited.errorMessage, "Demasiados intentos. Intenta de nuevo en un minuto.");
    EXPECT_FALSE(AuthService::isCredentialRefusal(limited));
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());

    CannedServer failing(
        500, R"({"statusCode":500,"error":"Internal Server Error","message":"An internal server error occurred"})");
    // signIn needs only the first address, the backend's, so the second one is left empty.
    const ServiceResult broken = await(AuthService(failing.base(), "").signIn("ana@example.com", "Secreta123"));
    EXPECT_EQ(broken.errorMessage, "Error general al autenticarse.");
    // The table test above shows a 500 reported as INVALID_CREDENTIALS, the code of a real
    // refusal. Code that decides whether to end a session must therefore ask isCredentialRefusal
    // and not compare errorCode.
    EXPECT_FALSE(AuthService::isCredentialRefusal(broken));
    const ServiceResult offline = await(AuthService("http://127.0.0.1:1", "").signIn("ana@example.com", "Secreta123"));
    EXPECT_EQ(offline.errorCode, "NETWORK_ERROR");
    EXPECT_FALSE(AuthService::isCredentialRefusal(offline));
}

TEST_F(AuthSessionTest, LogoutRemovesTheSessionAndTheSalesCachesButKeepsChoices) {
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    // Two stored months, one large enough for a file of its own beside the
    // preferences, even compressed: a name that does not repeat itself.
    const auto mes = [](int m, int largo) {
        std::string nombre(size_t(largo), 'x');
        std::uint32_t azar = 12345;
        // The fixed seed gives the same letters on every run, and unsigned arithmetic wraps on
        // overflow. From 12345 the first step gives 3554416254, whose remainder by 26 is 12, so
        // the name starts with 'm'. The 'x' filling is overwritten completely.
        for (char& c : nombre) c = char('a' + (azar = azar * 1103515245u + 12345u) % 26);
        return models::Json{
            {"mes", m},         {"anio", 2026},         {"total", 1},
            {"totalAbonos", 0}, {"cantidadRecibos", 1}, {"items", models::Json::array({{{"producto", nombre}}})}};
    };
    await(CacheService::saveVentas(models::Json::array({mes(3, 100000), mes(2, 10)})));
    const QDir lado(prefs().fileName() + QStringLiteral(".valores"));
    // Year 2026 and month 3 make the key suffix 2026-03. This check and the next one are
    // preconditions: without a month key and a side file now, finding neither after logout would
    // prove nothing.
    ASSERT_TRUE(prefs().contains("ventas_mensuales.2026-03"));
    ASSERT_FALSE(lado.entryList(QDir::Files).isEmpty());
    // The value "x" is arbitrary, since only the presence of each key is checked later. The list
    // mixes keys that logout must remove with keys it must keep.
    for (const char* key : {"auth_token", "pais_seleccionado", "ventas_mensuales", "productos_historicos",
                            "ventas_last_update", "home_selected", "banner_id_app_text"})
        prefs().setString(key, "x");
    prefs().setBool("phone_confirmed", true);
    prefs().setBool("seguimiento_triple_2", false);
    ClienteDecryptionSession::setSessionConsultoraId(ana.consultoraId);
    // An empty list still counts as a cached value, so the check after logout shows that the cache
    // was dropped and not merely emptied.
    ClienteService::s_cachedClientes = std::vector<Cliente>{};
    ClienteService::s_cachedClientesConsultoraId = ana.consultoraId;

    const ServiceResult r = await(AuthService().logout());

    ASSERT_TRUE(r.success);
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    for (const char* gone : {"auth_token", "is_logged_in", "pais_seleccionado", "phone_confirmed", "ventas_mensuales",
                             "productos_historicos", "ventas_last_update"})
        EXPECT_FALSE(prefs().contains(gone)) << gone;
    for (const char* kept : {"home_selected", "seguimiento_triple_2", "banner_id_app_text"})
        EXPECT_TRUE(prefs().contains(kept)) << kept;
    // The prefix also catches the keys of single months, such as the one for 2026-02, which the
    // list of removed names does not contain.
    for (const QString& key : prefs().keys()) EXPECT_FALSE(key.startsWith("ventas_mensuales")) << key.toStdString();
    // Removing the preference key is not enough: the large month's file has to go with it.
    EXPECT_TRUE(lado.entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(ClienteDecryptionSession::sessionConsultoraId());
    EXPECT_FALSE(ClienteService::s_cachedClientes);
    EXPECT_FALSE(ClienteService::s_cachedClientesConsultoraId);
    // Logout works on local state alone, so it does not depend on the backend answering.
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(AuthSessionTest, LogoutStoreFailureKeepsWhatWasRemoved) {
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    auto* store = new RecordingStore();
    await(store->write("auth_token", "t"));
    await(store->write("password", "Secreta123"));
    // Set only after both entries are written, because a failing key refuses writes too and the
    // password would never get in.
    store->failOn = "password";
    AppContext::instance().setSecureStore(std::unique_ptr<SecureStore>(store));
    ClienteDecryptionSession::setSessionConsultoraId(ana.consultoraId);

    const ServiceResult r = await(AuthService().logout());

    EXPECT_EQ(r.errorCode, "LOGOUT_ERROR");
    EXPECT_TRUE(r.errorMessage.startsWith("Error al cerrar sesión: ")) << r.errorMessage.toStdString();
    // Logout is not all or nothing. The token removed before the failure stays removed and the
    // password remains, yet the logged-in mark and the session's consultant id are cleared, so the
    // app does not look signed in afterwards.
    EXPECT_FALSE(store->values().contains("auth_token"));
    EXPECT_TRUE(store->values().contains("password"));
    EXPECT_FALSE(prefs().contains("is_logged_in"));
    EXPECT_FALSE(ClienteDecryptionSession::sessionConsultoraId());
}

TEST_F(AuthSessionTest, ConsultantLookupTellsNoneFromFailure) {
    auto ana = consultant("ana@example.com", {{"telefonoConfirmado", nullptr}});
    AuthService auth;
    const QString token = QString::fromStdString(ana.jwt);

    const ServiceResultOf<Consultora> found = await(auth.getConsultoraByUserId(ana.userId, token));
    ASSERT_TRUE(found.success && found.hasData()) << found.errorMessage.toStdString();
    EXPECT_EQ(found.data->id, ana.consultoraId);
    // The lookup does more than return the record: it also stores the id as decimal text, saves
    // the phone flag and sets the consultant id of the decryption session.
    EXPECT_EQ(testsupport::memorySecureStore().values().value("id_consultora"), QString::number(ana.consultoraId));
    EXPECT_EQ(prefs().getBool("phone_confirmed"), false);  // missing flag stores false
    EXPECT_EQ(ClienteDecryptionSession::sessionConsultoraId(), ana.consultoraId);
    const json sent = only("/consultoras");
    EXPECT_EQ(param(sent, "idUsuario"), std::to_string(ana.userId));
    EXPECT_EQ(header(sent, "Authorization"), "Bearer " + ana.jwt);

    // A user of her own without a consultant record.
    const json users =
        dev().seed({{"users", json::array({{{"email", "sin@example.com"}, {"password", "Secreta123"}}})}});
    const long long userId = users["users"][0]["id"];
    // The token is issued directly for the new user, so this part does not depend on a sign-in.
    const QString otherToken = QString::fromStdString(dev().server().tokenFor(userId));
    const ServiceResultOf<Consultora> none = await(auth.getConsultoraByUserId(userId, otherToken));
    EXPECT_EQ(none.errorCode, "CONSULTORA_NOT_FOUND");
    EXPECT_EQ(none.errorMessage, "No hay consultora asociada a este usuario.");
    EXPECT_TRUE(AuthService::isSinConsultora(none));

    // Failures keep their codes but never read as "no consultant".
    CannedServer refused(500, R"({"error":"boom"})");
    const ServiceResultOf<Consultora> status =
        await(AuthService(refused.base(), refused.base()).getConsultoraByUserId(1, token));
    // A failing server gets the same code as a user who really has no consultant. Only
    // isSinConsultora tells the two apart, so callers must not decide by errorCode.
    EXPECT_EQ(status.errorCode, "CONSULTORA_NOT_FOUND");
    EXPECT_FALSE(AuthService::isSinConsultora(status));

    CannedServer html(200, "<html></html>", "text/html");
    const ServiceResultOf<Consultora> format =
        await(AuthService(html.base(), html.base()).getConsultoraByUserId(1, token));
    // A good status with an unreadable body shares its code with the lost connection below.
    EXPECT_EQ(format.errorCode, "CONSULTORA_EXCEPTION");
    EXPECT_TRUE(format.errorMessage.startsWith("Error al buscar consultora: "));
    EXPECT_FALSE(AuthService::isSinConsultora(format));

    const ServiceResultOf<Consultora> offline =
        await(AuthService("http://127.0.0.1:1", "http://127.0.0.1:1").getConsultoraByUserId(1, token));
    EXPECT_EQ(offline.errorCode, "CONSULTORA_EXCEPTION");
    EXPECT_FALSE(AuthService::isSinConsultora(offline));
}

TEST_F(AuthSessionTest, StoredValuesReadSafely) {
    auto& store = testsupport::memorySecureStore();
    AuthService auth;
    EXPECT_FALSE(await(auth.getToken()));
    EXPECT_FALSE(await(auth.isLoggedIn()));

    // The whole text has to be a number: taking the leading 12 from "12a" would fail here.
    await(store.write("id_consultora", "12a"));
    EXPECT_FALSE(await(auth.getIdConsultora()));
    // A stale id is set first, so the sync has to clear it. Without this line the check below
    // would pass even if the sync did nothing.
    ClienteDecryptionSession::setSessionConsultoraId(7);
    await(auth.syncClienteDecryptionSession());
    EXPECT_FALSE(ClienteDecryptionSession::sessionConsultoraId());

    await(store.write("id_consultora", "42"));
    await(auth.syncClienteDecryptionSession());
    EXPECT_EQ(ClienteDecryptionSession::sessionConsultoraId(), 42);

    prefs().setString("is_logged_in", "si");  // wrong kind reads as false
    EXPECT_FALSE(await(auth.isLoggedIn()));
}

TEST_F(AuthSessionTest, CredentialStoreFailuresThrowTheirMessages) {
    auto* store = new RecordingStore();
    // The username is the second of the three writes, so the token is already stored when the save
    // fails and the password is not reached.
    store->failOn = "username";
    AppContext::instance().setSecureStore(std::unique_ptr<SecureStore>(store));
    AuthService auth;
    try {
        await(auth.saveCredentials("Secreta123", "tok", "ana@example.com"));
        // Without this line a call that does not throw would let the test pass unnoticed.
        FAIL() << "no lanzó";
    } catch (const ServiceException& e) {
        EXPECT_TRUE(e.message().startsWith("Error al guardar las credenciales: ")) << e.message().toStdString();
    }
    EXPECT_TRUE(store->values().contains("auth_token"));  // writes made stay
    try {
        // The failing key refuses reads as well, so fetching the credentials throws, with its own
        // message prefix.
        await(auth.getCredentials());
        FAIL() << "no lanzó";
    } catch (const ServiceException& e) {
        EXPECT_TRUE(e.message().startsWith("Error al obtener las credenciales: "));
    }
    store->failOn = "auth_token";
    // Unlike getCredentials, getToken turns a store failure into an empty result, so its callers
    // see the same as when no token is stored.
    EXPECT_FALSE(await(auth.getToken()));
}

// Against the desktop's real secret service; scripts/test provides one.
TEST(AuthKeyring, SessionRoundTripInTheRealSecretService) {
    // Only the presence of the variable counts, not its value.
    if (!qEnvironmentVariableIsSet("VALDORA_TEST_KEYRING"))
        GTEST_SKIP() << "VALDORA_TEST_KEYRING no está definida: se necesita un Secret Service desbloqueado "
                        "(scripts/test lo arranca con dbus-run-session y gnome-keyring)";
    // A plain TEST has no fixture to prepare or tidy the shared state, so it is reset by hand here
    // and again at the end.
    testsupport::resetPlatformState();
    AppContext::instance().setSecureStore(std::make_unique<KeychainSecureStore>(QStringLiteral("valdora-test")));
    AuthService auth;
    await(auth.saveCredentials("Clave-de-prueba-1", "token-de-prueba", "keyring@example.com"));
    const AuthService::Credentials credentials = await(auth.getCredentials());
    EXPECT_EQ(credentials.username, QStringLiteral("keyring@example.com"));
    EXPECT_EQ(credentials.password, QStringLiteral("Clave-de-prueba-1"));
    EXPECT_EQ(await(auth.getToken()), QStringLiteral("token-de-prueba"));
    // This is a checked step and also the clean-up: it takes the test entries out of the real
    // keyring, as the two reads below confirm.
    ASSERT_TRUE(await(auth.logout()).success);
    EXPECT_FALSE(await(auth.getToken()));
    // Missing entries do not throw. The credentials come back with an empty password, unlike with
    // the failing store in the test before.
    EXPECT_FALSE(await(auth.getCredentials()).password);
    testsupport::resetPlatformState();
}

}  // namespace
