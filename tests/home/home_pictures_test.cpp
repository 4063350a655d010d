// Pictures of both homes with the demo consultant's data, taken only when
// VALDORA_SCREENSHOT_DIR names a folder.
#include <httplib.h>

#include <QApplication>
#include <gtest/gtest.h>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_screen_classic.h"
#include "screens/home/home_widgets.h"
#include "widgets/tutorial_overlay.h"
#include "services/cache_service.h"
#include "services/factura_service.h"
#include "support/screen_test.h"
#include "support/screenshots.h"

namespace {

using testsupport::waitFor;

// Signs a demo account in against a local development server and hands the modern home, the
// classic home and the design dialog to shot() one after another. signInDemo has to run first,
// since the session, the preferences and the month cache it stores are what the screens start
// from. The two full home pictures wait until the loading flags have cleared. The modern screen
// stays open beneath the classic one, so it can show the dialog once the classic one is popped.
class HomePictures : public testsupport::ScreenTest {
protected:
    HomePictures() : ScreenTest(QSize(1280, 720)) {}

    // Signs the demo consultant in against `demo`, with the month cache warm.
    void signInDemo(testsupport::DevServerFixture& demo) {
        Settings::setInstance(demo.settings());
        Account account;
        account.jwt = demo.server().tokenFor(1);
        httplib::Client client("127.0.0.1", demo.port());
        const auto me = client.Get("/users/me", {{"Authorization", "Bearer " + account.jwt}});
        ASSERT_TRUE(me && me->status == 200);
        const auto user = nlohmann::json::parse(me->body);
        // The consultant arrives either as a nested object or as a bare id: {"id": 7} and 7 both
        // give 7.
        account.consultoraId = user["consultora"].is_object() ? user["consultora"]["id"].get<long long>()
                                                              : user["consultora"].get<long long>();
        storeSession(account);
        Preferences& prefs = AppContext::instance().preferences();
        prefs.setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
        // With a design chosen and the tour marked as done, neither the dialog nor the tour covers
        // the first picture.
        prefs.setBool(QStringLiteral("tutorial_completed"), true);
        FacturaService facturas;
        VentasMensuales meses =
            testsupport::await(facturas.getVentasMensuales(QString::fromStdString(account.jwt)), 20000);
        testsupport::await(CacheService::saveVentas(std::move(meses)));
    }
};

TEST_F(HomePictures, BothHomesAtThreeSizes) {
    // Checked before the server is built, so an ordinary run skips without starting one.
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    devserver::Options options;
    options.seed = "demo";
    testsupport::DevServerFixture demo(options);
    signInDemo(demo);

    auto* modern = open(new HomeScreen, QStringLiteral("HomeScreen"));
    ASSERT_TRUE(waitFor(
        [&] { return !modern->conteosLoading() && !modern->lanzamientosLoading() && !modern->rankingLoading(); },
        20000));
    testsupport::spin(300);
    shot(QStringLiteral("home_modern"));
    // Keyboard focus on a card, and the tour's first step.
    QApplication::setActiveWindow(window.get());
    modern->clientesCard()->setFocus(Qt::TabFocusReason);
    shot(QStringLiteral("home_modern_focus"));
    // signInDemo stored this mark; it has to go before checkTutorialStatus can show the tour.
    // completeTutorial then closes the tour, so it is out of the way when the dialog is pictured.
    AppContext::instance().preferences().remove(QStringLiteral("tutorial_completed"));
    testsupport::await(modern->checkTutorialStatus());
    shot(QStringLiteral("home_modern_tour"));
    modern->completeTutorial();

    auto* classic = open(new HomeScreenClassic, QStringLiteral("HomeScreenClassic"));
    ASSERT_TRUE(waitFor(
        [&] {
            return !classic->clientesLoading() && !classic->facturasLoading() && !classic->inventarioLoading() &&
                   !classic->mesesLoading();
        },
        20000));
    testsupport::spin(300);
    shot(QStringLiteral("home_classic"));
    nav->pop();

    // The first run's design dialog.
    modern->showDesignSelectionDialog();
    shot(QStringLiteral("home_design_dialog"));
}

}  // namespace
