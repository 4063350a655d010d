/*
 * Checks how deep links reach the app: the handler that logs and routes them, and the desktop
 * source that finds them in the arguments or receives them from a second start through a local
 * socket. The handler's tests drive a fake source by emitting its signals and read the result from
 * the captured log. Handler, navigator lookup and link source are shared by the whole process, so
 * TearDown clears them after each test.
 */
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/deep_links.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/wait.h"
#include "shell/deep_link_handler.h"

namespace {

class FakeLinks : public DeepLinks {
public:
    // Set before init(), which reads it through initialLink().
    std::optional<QString> initial;
    int listens = 0;
    QCoro::Task<std::optional<QString>> initialLink() override { co_return initial; }
    void listen() override { ++listens; }
};

class DeepLinkHandlerTest : public ::testing::Test {
protected:
    void TearDown() override {
        DeepLinkHandler::dispose();
        DeepLinkHandler::setNavigatorLookup({});
        AppContext::instance().setDeepLinks(nullptr);
    }
    testsupport::LogCapture logged;
};

TEST_F(DeepLinkHandlerTest, LinksAreLoggedWithoutQueryAndOnlyForOurScheme) {
    // Null at first, and the lookup captures it by reference, so the test can make a navigator
    // appear later without registering again.
    Navigator* navigator = nullptr;
    DeepLinkHandler::setNavigatorLookup([&navigator] { return navigator; });
    // AppContext takes ownership; the raw pointer is kept only to emit signals and read the count.
    auto* links = new FakeLinks();
    links->initial = QStringLiteral("valdora://factura/12?celular=3001234567&codigo=123456");
    AppContext::instance().setDeepLinks(std::unique_ptr<DeepLinks>(links));

    testsupport::await(DeepLinkHandler::init());
    EXPECT_EQ(links->listens, 1);
    EXPECT_EQ(logged.lines(), (QStringList{"Deep link recibido: valdora://factura/12", "Navigator no disponible aún"}));

    Navigator real;
    navigator = &real;
    logged.clear();
    // The scheme matches whatever its case and is logged in lower case. The https link leaves no
    // line at all.
    Q_EMIT links->linkReceived(QStringLiteral("VALDORA://factura/12"));
    Q_EMIT links->linkReceived(QStringLiteral("https://example.com/x"));
    EXPECT_EQ(logged.lines(), (QStringList{"Deep link recibido: valdora://factura/12", "Ruta no reconocida: factura"}));

    logged.clear();
    Q_EMIT links->linkError(QStringLiteral("roto"));
    EXPECT_EQ(logged.lines(), QStringList{"Error en deep link: roto"});

    // After dispose() a signal from the same source must no longer reach the handler.
    DeepLinkHandler::dispose();
    logged.clear();
    Q_EMIT links->linkReceived(QStringLiteral("valdora://tareas"));
    EXPECT_TRUE(logged.lines().isEmpty());
}

TEST_F(DeepLinkHandlerTest, CommandLineLinkAndASecondStartHandOver) {
    EXPECT_EQ(DesktopDeepLinks::linkInArguments({"--verbose", "valdora://home"}), QStringLiteral("valdora://home"));
    EXPECT_FALSE(DesktopDeepLinks::linkInArguments({"--verbose", "otra://x"}));

    // The server's name follows the preferences file: this program's own
    // keeps it from the real program that other tests start meanwhile.
    auto* desktop = new DesktopDeepLinks({"valdora://inicio"});
    AppContext::instance().setDeepLinks(std::unique_ptr<DeepLinks>(desktop));
    EXPECT_EQ(testsupport::await(desktop->initialLink()), QStringLiteral("valdora://inicio"));

    QStringList received;
    QObject::connect(desktop, &DeepLinks::linkReceived, [&received](const QString& l) { received.append(l); });
    desktop->listen();
    // The second process would block in forwardToRunningInstance; here a
    // socket of our own does the same over the event loop.
    QLocalSocket socket;
    socket.connectToServer(DesktopDeepLinks::serverName());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The newline ends the message and is not part of the link received.
    socket.write("valdora://facturas\n");
    socket.flush();
    testsupport::waitUntil([&] { return !received.isEmpty(); }, 2000);
    EXPECT_EQ(received, QStringList{"valdora://facturas"});
}

}  // namespace
