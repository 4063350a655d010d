/*
 * Checks how a push token travels from the push facility to memory, the preferences and the
 * server, and how an opened notification turns into a navigation word. Tests put a scripted push
 * facility into the shared AppContext, run the service and then read back the singleton's state,
 * the recorded requests and the log. Waits between tries go to an instant clock, so they show up
 * in `sleeps` without taking time. The singletons outlive a single test, which is why the fixture
 * resets them before each one.
 */
#include "platform/app_context.h"
#include "platform/deep_links.h"
#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/auth_service.h"
#include "services/notification_service.h"
#include "shell/notification_wrapper.h"

#include <QSignalSpy>

using namespace svctest;

namespace {

// No real socket in tests.
class NoLinks : public DeepLinks {
public:
    QCoro::Task<std::optional<QString>> initialLink() override { co_return std::nullopt; }
    void listen() override {}
};

class NotificationServiceTest : public ServiceTest {
protected:
    // AppContext owns the object; the returned pointer is only for reading `calls` and holds until
    // another push facility is installed. Call it before the service asks for a token, as it
    // replaces the desktop facility that SetUp put in.
    ScriptedPush* scripted(std::vector<std::optional<QString>> answers) {
        auto* push = new ScriptedPush(std::move(answers));
        AppContext::instance().setPushMessaging(std::unique_ptr<PushMessaging>(push));
        return push;
    }
};

TEST_F(NotificationServiceTest, TokenOnTheSecondTryIsStoredSavedAndSentOnce) {
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    const QString pushToken = QStringLiteral("push-token-de-prueba-123");
    watchSecret(pushToken);
    // The first getToken call answers nothing and the second gives the token, so the expected
    // trace is two calls with one recorded wait of 3000 ms between them.
    ScriptedPush* push = scripted({std::nullopt, pushToken});
    markLog();

    await(NotificationService::instance().updateTokenAfterLogin());

    EXPECT_EQ(push->calls, 2);
    ASSERT_EQ(sleeps->size(), 1u);
    EXPECT_EQ(sleeps->front(), std::chrono::milliseconds(3000));
    EXPECT_EQ(NotificationService::instance().pushToken(), pushToken);
    EXPECT_EQ(AppContext::instance().preferences().getString("fcm_token"), pushToken);
    const json put = only("/api/consultora");
    // Compared as text, not as parsed JSON, so an added key or a space in the body fails here too.
    EXPECT_EQ(put["body"], R"({"tokenFMS":"push-token-de-prueba-123"})");
    EXPECT_EQ(header(put, "Authorization"), "Bearer " + ana.jwt);
    EXPECT_TRUE(logSinceMark().contains("✅ Token FCM obtenido en reintento"));
}

TEST_F(NotificationServiceTest, NoTokenTwiceStopsWithoutARequest) {
    // The second answer is present but empty. It must count as no token, just like nullopt, or an
    // empty string would be stored and sent.
    scripted({std::nullopt, QString()});
    markLog();
    await(NotificationService::instance().updateTokenAfterLogin());
    EXPECT_TRUE(logSinceMark().contains("❌ No se pudo obtener token FCM después del reintento"));
    EXPECT_FALSE(NotificationService::instance().pushToken());
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(NotificationServiceTest, WithoutSignInTokenTheTokenIsStillSaved) {
    // No session is stored here, so the token has to reach the preferences even though the sending
    // step finds nothing to sign in with.
    scripted({QStringLiteral("push-sin-sesion-1")});
    markLog();
    await(NotificationService::instance().updateTokenAfterLogin());
    EXPECT_EQ(AppContext::instance().preferences().getString("fcm_token"), "push-sin-sesion-1");
    EXPECT_TRUE(logSinceMark().contains("⚠️ No hay token de autenticación para enviar FCM token"));
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(NotificationServiceTest, PushTokenRefreshAfterSignIn) {
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    const QString pushToken = QStringLiteral("push-token-abc-987");
    watchSecret(pushToken);
    scripted({pushToken});
    const ServiceResult r = await(AuthService().updateFCMTokenForExistingUser());
    ASSERT_TRUE(r.success) << r.errorMessage.toStdString();
    const json put = only("/consultoras/" + std::to_string(ana.consultoraId));
    EXPECT_EQ(put["body"], R"({"tokenFMS":"push-token-abc-987","so":"other"})");
    EXPECT_EQ(param(only("/consultoras"), "idUsuario"), std::to_string(ana.userId));

    // The next consultant's record gets this token at creation.
    EXPECT_EQ(NotificationService::instance().pushToken(), pushToken);

    // This drops the session, so the missing sign-in token is reported before any push token is
    // asked for.
    testsupport::resetPlatformState();
    EXPECT_EQ(await(AuthService().updateFCMTokenForExistingUser()).errorCode, "NO_TOKEN");
    storeSession(ana);
    AppContext::instance().setPushMessaging(std::make_unique<DesktopPushMessaging>());
    // The notification singleton still holds the token from the first half, as checked above. It
    // is reset so that the desktop facility is the only source left.
    NotificationService::instance().resetForTesting();
    const ServiceResult none = await(AuthService().updateFCMTokenForExistingUser());
    EXPECT_EQ(none.errorCode, "NO_FCM_TOKEN");
    EXPECT_EQ(none.errorMessage, "No se pudo obtener el token FCM");
    // Unlike the update after login, this path gives up at once: no wait was recorded in any of
    // the calls.
    EXPECT_TRUE(sleeps->empty());
}

TEST_F(NotificationServiceTest, InitializeRunsOnce) {
    markLog();
    await(NotificationService::initialize());
    await(NotificationService::initialize());
    // QStringList::count compares whole lines, so the text must match the logged line exactly; two
    // runs would give 2.
    EXPECT_EQ(
        logSinceMark().count("ℹ️ Firebase Cloud Messaging omitido en esta plataforma (p. ej. Windows sin FCM)."),
        1);
}

// Spanish and English types lead to the same word. "Factura" with a capital gives none, so the
// comparison is case-sensitive, and an empty type gives none either.
TEST_F(NotificationServiceTest, OpenedNotificationsBecomeNavigationWords) {
    struct Case {
        const char* type;
        const char* word;
    } cases[] = {{"abono", "abonos"},           {"payment", "abonos"},
                 {"tarea", "tareas"},           {"task", "tareas"},
                 {"factura", "facturas"},       {"invoice", "facturas"},
                 {"inventario", "inventarios"}, {"inventory", "inventarios"},
                 {"producto", "productos"},     {"product", "productos"},
                 {"Factura", nullptr},          {"", nullptr}};
    await(NotificationService::initialize());
    AppContext::instance().setDeepLinks(std::make_unique<NoLinks>());
    auto* child = new QWidget();
    NotificationWrapper wrapper(child);
    EXPECT_EQ(wrapper.child(), child);
    QSignalSpy words(&NotificationService::instance(), &NotificationService::navigationStream);
    for (const Case& c : cases) {
        words.clear();
        NotificationMessage message;
        message.data.insert("type", QString::fromUtf8(c.type));
        // Raising the signal by hand stands for the platform reporting a tap, so the connections
        // made earlier are tested along with the mapping.
        Q_EMIT AppContext::instance().pushMessaging().messageOpened(message);
        if (c.word) {
            // Exactly one word: if two listeners both relayed the message, the size would be 2 and
            // she would be taken there twice.
            ASSERT_EQ(words.size(), 1) << c.type;
            EXPECT_EQ(words.at(0).at(0).toString().toStdString(), c.word);
        } else {
            EXPECT_EQ(words.size(), 0) << c.type;
        }
    }
    markLog();
    NotificationMessage untyped;
    // Calls the handler directly with no "type" key at all, which is logged as null.
    NotificationWrapper::handleOpenedMessage(untyped);
    EXPECT_TRUE(logSinceMark().contains("📱 Tipo de notificación no reconocido: null"));
}

}  // namespace
