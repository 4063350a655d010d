// The real program against the stand-in with the demo consultant: she signs
// in, lands on the modern home whose figures agree with her receipts, and
// chooses the classic design, which shows the same figures.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "app_entry.h"
#include "config/settings.h"
#include "my_app.h"
#include "navigator.h"
#include "screens/auth/login_screen.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_screen_classic.h"
#include "screens/home/home_widgets.h"
#include "services/http/http_client.h"
#include "shell/custom_home.h"
#include "support/app_window.h"
#include "support/dev_server_fixture.h"
#include "support/test_clock.h"
#include "support/wait.h"
#include "utils/utils.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"

namespace {

// The seed fills the server with the demo consultant's records. The password has to equal the one
// typed in the sign-in test, because the form sends exactly those keys.
devserver::Options homeDemoOptions() {
    devserver::Options options;
    options.seed = "demo";
    options.demoPassword = "Demo-secret1";
    return options;
}

// Runs the whole program in this process against its own demo server. The server is a member, so
// it lives until after TearDown, when the window and its connections are already gone.
class HomeEndToEnd : public ::testing::Test {
protected:
    HomeEndToEnd() : demo(homeDemoOptions()) {}
    void SetUp() override {
        testsupport::prepareAppStart(demo.settings());
        testsupport::TestClock::uninstall();  // the real clock
        // This switch is static and outlives the fixture, so TearDown turns it on again for tests
        // that run later in the same process.
        CustomHome::setStartupChecksEnabled(false);
    }
    void TearDown() override {
        // The window goes first, while server and settings still stand; pending events run next,
        // and only then are the cached connections dropped and the default settings put back.
        root.reset();
        QCoreApplication::processEvents();
        Http::network().clearConnectionCache();
        Settings::setInstance(Settings::defaults());
        CustomHome::setStartupChecksEnabled(true);
    }
    // Null while there is no navigator or another type of screen is on top, so a polled condition
    // can read null as "not yet".
    template <typename T>
    T* current() {
        Navigator* nav = MyApp::navigatorKey();
        return nav ? qobject_cast<T*>(nav->currentScreen()) : nullptr;
    }

    // Her issued receipts as the server holds them: count and sum of totals.
    std::pair<qint64, qint64> recibosEmitidos() {
        // A client of its own keeps the expected figures independent of the program's HTTP and
        // parsing code.
        httplib::Client client("127.0.0.1", demo.port());
        // The program's own loads may still keep the server busy on a loaded machine.
        client.set_read_timeout(60, 0);
        // The token must belong to the consultant who signs in below, or the two sides would
        // compare different receipts.
        const std::string token = demo.server().tokenFor(1);
        const auto me = client.Get("/users/me", {{"Authorization", "Bearer " + token}});
        if (!me || me->status != 200) {
            // ASSERT macros need a void function, so the failure is recorded and zeros are
            // returned; the caller's check for more than 0 receipts then stops the test.
            ADD_FAILURE() << "the server did not answer /users/me";
            return {0, 0};
        }
        const nlohmann::json user = nlohmann::json::parse(me->body);
        // The user may carry the consultant as a nested object or as a bare id; both give the same
        // number.
        const long long consultora = user["consultora"].is_object() ? user["consultora"]["id"].get<long long>()
                                                                    : user["consultora"].get<long long>();
        // Count and sum are only right over the complete list, hence the limit of -1.
        const auto list = client.Get("/facturas?consultora.id=" + std::to_string(consultora) + "&_limit=-1",
                                     {{"Authorization", "Bearer " + token}});
        if (!list || list->status != 200) {
            ADD_FAILURE() << "the server did not answer the receipt list";
            return {0, 0};
        }
        qint64 count = 0, total = 0;
        for (const nlohmann::json& f : nlohmann::json::parse(list->body)) {
            const std::string estado = f.value("estado", "");
            // A draft is marked by its state or by a flag, and either excludes it: totals of 100
            // paid, 50 annulled and 30 flagged as draft give a count of 1 and a sum of 100.
            if (estado == "Borrador" || estado == "Anulado" || f.value("borrador", false)) continue;
            ++count;
            total += f["total"].get<qint64>();
        }
        return {count, total};
    }

    testsupport::DevServerFixture demo;
    std::unique_ptr<QWidget> root;
};

TEST_F(HomeEndToEnd, SignInLandsOnTheModernHomeWithHerFigures) {
    root.reset(valdora_app_main(0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(root);
    root->resize(1280, 720);
    root->show();
    QApplication::setActiveWindow(root.get());
    // The login screen can be current before its form is showing, so both are awaited before any
    // key is sent.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* l = current<LoginScreen>();
            return l && l->face() == LoginScreen::Face::Form;
        },
        15000));
    auto* login = current<LoginScreen>();
    login->emailField()->edit()->setFocus();
    QTest::keyClicks(login->emailField()->edit(), QStringLiteral("demo@valdora.test"));
    login->passwordField()->edit()->setFocus();
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("Demo-secret1"));
    QTest::keyClick(login->passwordField()->edit(), Qt::Key_Return);

    // Set inside the polled condition, so after the wait it points to the very dashboard whose
    // loads were seen to finish.
    HomeScreen* home = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            auto* shell = current<CustomHome>();
            home = shell ? qobject_cast<HomeScreen*>(shell->dashboard()) : nullptr;
            return home && !home->mesesLoading() && !home->conteosLoading();
        },
        30000));
    const auto [recibos, total] = recibosEmitidos();
    // With no receipts, an empty home would match an empty server and prove nothing.
    ASSERT_GT(recibos, 0);
    EXPECT_EQ(home->totalVentasTexto(), Utils::formatCurrency(double(total)));
    EXPECT_EQ(home->recibosCard()->valor(), home::formatoConteo(recibos));
    EXPECT_GT(home->totalClientes(), 0);
    EXPECT_GT(home->totalInventario(), 0);
    EXPECT_EQ(ModalOverlay::topmost(root.get()), nullptr) << "a signed-in consultant is asked no design";

    // Choosing the classic design from the first-run dialog.
    home->showDesignSelectionDialog();
    ModalOverlay* dialog = ModalOverlay::topmost(root.get());
    ASSERT_NE(dialog, nullptr);
    auto* clasico = dialog->findChild<QAbstractButton*>(QStringLiteral("designClasico"));
    // Works the button from the keyboard: Space presses the button that has the focus.
    clasico->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clasico, Qt::Key_Space);
    HomeScreenClassic* classic = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            classic = current<HomeScreenClassic>();
            return classic && !classic->mesesLoading() && !classic->facturasLoading();
        },
        15000));
    // Compared with the figures fetched before the switch, since changing the design must not
    // alter them.
    EXPECT_EQ(classic->cardTexto(2), Utils::formatCurrency(double(total)));
    EXPECT_EQ(classic->cardTexto(3), home::formatoConteo(recibos));
}

}  // namespace
