/*
 * Drives the app's shell as a user would: startup banner, update prompt, navigation words,
 * notifications, drawer, sign-out, settings and maintenance page. Most tests start the app in a
 * window, put a home on the navigator's stack, act on real buttons and keys, and then compare
 * route names, stored preferences and open overlays. The banner and update checks finish only
 * after their modal closes, so those tests queue a timer that answers the modal before they await
 * the check.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "config/settings.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/common/placeholder_screen.h"
#include "screens/common/screen_registry.h"
#include "screens/config/config_screen.h"
#include "shell/custom_home.h"
#include "screens/home/home_screen.h"
#include "screens/mantenimiento/mantenimiento_screen.h"
#include "services/storage_service.h"
#include "support/app_window.h"
#include "support/await.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"
#include "widgets/app_bar.h"
#include "widgets/banner_app_modal.h"
#include "widgets/drawer_widget.h"
#include "widgets/notification_modal.h"
#include "widgets/snack_bar.h"
#include "widgets/update_app_modal.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;
using json = nlohmann::ordered_json;

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        AppContext::instance().setClock(std::make_unique<InstantClock>(sleeps));
        // The home would otherwise run its own startup checks, and a modal of theirs could mix
        // with the one a test opens.
        CustomHome::setStartupChecksEnabled(false);
        window = makeWindow();
        app = testsupport::startApp(window.get());
        nav = MyApp::navigatorKey();
    }
    void TearDown() override {
        // The window goes first, so its widgets are destroyed while the clock is still set.
        window.reset();
        AppContext::instance().setClock(nullptr);
    }
    Preferences& prefs() { return AppContext::instance().preferences(); }
    template <typename T>
    T* top() {
        // Null when nothing is open and also when the topmost overlay is of another kind, so it
        // serves as a test for both.
        return qobject_cast<T*>(ModalOverlay::topmost(window.get()));
    }
    CustomHome* goHome() {
        // A returning consultant: the dashboard asks no design and shows no tour.
        prefs().setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
        prefs().setBool(QStringLiteral("tutorial_completed"), true);
        auto* home = new CustomHome;
        // Replaces the login instead of covering it, so "/home" is the only route and an opened
        // screen makes the depth 2.
        nav->pushReplacement(home, QStringLiteral("/home"));
        processEvents();
        return home;
    }

    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::unique_ptr<QWidget> window;
    MyApp* app = nullptr;
    Navigator* nav = nullptr;
};

// Builds a source that answers with the given record, or with nothing, in place of the backend.
// The record is captured by value, so the source does not depend on the caller's variable.
BannerSource bannerOf(std::optional<json> record) {
    return [record]() -> QCoro::Task<std::optional<Parametro>> {
        if (!record) co_return std::nullopt;
        co_return Parametro::fromJson(*record);
    };
}

// ---- banner ----

TEST_F(ShellTest, BannerShowsOnlyARequiredParameterNewerThanTheStoredId) {
    // A banner shows when its flag is true or the number 1 and its id is greater than the stored
    // one, with nothing stored counting as 0. With id 5, a stored 4 shows it, while 5 and 7 do
    // not.
    struct Case {
        const char* name;
        std::optional<json> record;
        std::optional<qint64> stored;
        bool shown;
    };
    const json required = {{"id", 5}, {"codigo", "BANNER"}, {"mensaje", "Hola"}, {"isRequerida", true}};
    json notRequired = required;
    notRequired["isRequerida"] = false;
    json textFlag = required;
    textFlag["isRequerida"] = "true";
    json numberFlag = required;
    numberFlag["isRequerida"] = 1;
    const std::vector<Case> cases = {
        {"no parameter", std::nullopt, std::nullopt, false},
        {"not required", notRequired, std::nullopt, false},
        {"the text \"true\" is no flag", textFlag, std::nullopt, false},
        {"nothing stored: 0 < 5", required, std::nullopt, true},
        {"number 1 is a flag", numberFlag, 4, true},
        {"already seen", required, 5, false},
        {"seen a newer one", required, 7, false},
    };
    auto* home = goHome();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no stored id, so what an earlier case left behind cannot decide
        // this one.
        prefs().remove("banner_id_app");
        if (c.stored) prefs().setInt("banner_id_app", *c.stored);
        bool shown = false;
        // Queued before the await, because the check returns only once its modal has closed. The
        // timer runs inside that wait, notes the modal and finishes it; with no modal, shown stays
        // false.
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* modal = top<BannerAppModal>()) {
                shown = true;
                modal->finish({});
            }
        });
        testsupport::await(chequearBannerApp(home, bannerOf(c.record)), 3000);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(ShellTest, BannerCerrarStoresTheIdBeforeClosingAndOnlyCerrarCloses) {
    auto* home = goHome();
    const json record = {{"id", 9}, {"mensaje", "Nuevo catálogo"}, {"isRequerida", true}};
    QTimer::singleShot(0, window.get(), [&] {
        auto* modal = top<BannerAppModal>();
        ASSERT_NE(modal, nullptr);
        QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(3, 3));  // outside
        QTest::keyClick(modal, Qt::Key_Escape);
        EXPECT_FALSE(modal->isFinished());
        // Checked at the moment the modal finishes: the id must already be stored by then, not
        // only after the check returns.
        QObject::connect(modal, &ModalOverlay::finished, [this] { EXPECT_EQ(prefs().getInt("banner_id_app"), 9); });
        QTest::mouseClick(modal->cerrarButton(), Qt::LeftButton);
    });
    testsupport::await(chequearBannerApp(home, bannerOf(record)), 3000);
    // With 9 stored, the same record is no longer newer, since 9 < 9 is false. The second check
    // therefore ends by itself, and no timer is queued to close anything.
    EXPECT_EQ(prefs().getInt("banner_id_app"), 9);
    // Closed once: not shown again at the next start.
    testsupport::await(chequearBannerApp(home, bannerOf(record)), 3000);
    EXPECT_EQ(top<BannerAppModal>(), nullptr);
}

class BannerBackendTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        // The settings are one instance for the whole process, so the old ones are kept and put
        // back in TearDown. Only the backend address changes in between.
        previous = Settings::instance();
        Settings s = previous;
        s.backendUrl = dev().baseQUrl();
        Settings::setInstance(s);
    }
    void TearDown() override { Settings::setInstance(previous); }
    Settings previous;
};

TEST_F(BannerBackendTest, BackendBannerIsAskedForWithoutCredentials) {
    // Seeded without an id: the server gives one, which is why the last check asks only for a
    // stored value above 0.
    dev().seed({{"parametros", {{{"codigo", "BANNER"}, {"mensaje", "Hola"}, {"isRequerida", true}}}}});
    auto window = makeWindow();
    bool shown = false;
    // Waits 300 ms instead of 0, because here the record has to arrive over HTTP before the modal
    // can open.
    QTimer::singleShot(300, window.get(), [&] {
        if (auto* modal = qobject_cast<BannerAppModal*>(ModalOverlay::topmost(window.get()))) {
            shown = true;
            QTest::mouseClick(modal->cerrarButton(), Qt::LeftButton);
        }
    });
    testsupport::await(chequearBannerApp(window.get()), 5000);
    EXPECT_TRUE(shown);
    const auto sent = dev().requestsTo("/parametros");
    ASSERT_EQ(sent.size(), 1u);
    // Nobody is signed in when the banner is asked for, so the request must carry no Authorization
    // header.
    EXPECT_FALSE(sent[0]["headers"].contains("Authorization"));
    EXPECT_GT(AppContext::instance().preferences().getInt("banner_id_app").value_or(0), 0);
}

// ---- update prompt ----

UpdatePolicySource policyOf(std::optional<RemoteAppUpdatePolicy> policy) {
    // Answers with a fixed policy, or with none, in place of a remote one.
    return [policy]() -> QCoro::Task<std::optional<RemoteAppUpdatePolicy>> { co_return policy; };
}

TEST_F(ShellTest, UpdatePromptComparesBuildsAndHonoursTheSnooze) {
    auto* home = goHome();
    // Runs one whole check and tells whether the prompt appeared. The prompt is closed either by
    // "Más tarde" or by finish(), which stores no snooze.
    auto prompted = [&](qint64 minimum, bool required, const QString& build, bool pressMasTarde) {
        RemoteAppUpdatePolicy policy;
        policy.minimumBuild = minimum;
        policy.required = required;
        bool shown = false;
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* modal = top<UpdateAppModal>()) {
                shown = true;
                // A required update has no "Más tarde" button and cannot be dismissed by a click
                // outside; an optional one allows both.
                EXPECT_EQ(modal->masTardeButton() == nullptr, required);
                EXPECT_EQ(modal->barrierDismissible(), !required);
                if (pressMasTarde && modal->masTardeButton())
                    QTest::mouseClick(modal->masTardeButton(), Qt::LeftButton);
                else
                    modal->finish({});
            }
        });
        testsupport::await(chequearUpdateApp(home, policyOf(policy), build), 3000);
        processEvents();
        return shown;
    };
    // The prompt appears when the build is below the minimum: 44 < 45 asks and 44 < 44 does not. A
    // minimum of 0 asks nobody.
    EXPECT_FALSE(prompted(0, false, "44", false));
    EXPECT_TRUE(prompted(45, false, "44", false));
    EXPECT_FALSE(prompted(44, false, "44", false));
    EXPECT_TRUE(prompted(45, false, "no-es-numero", false));  // counts as 0
    EXPECT_TRUE(prompted(45, false, "44", true));             // "Más tarde"
    // The snooze stores the minimum that was put off, 45. The same minimum is then silent, while
    // 46 lies above it and asks again.
    EXPECT_EQ(prefs().getInt(StorageService::snoozeKey(2)), 45);
    EXPECT_FALSE(prompted(45, false, "44", false));
    EXPECT_TRUE(prompted(46, false, "44", false));
    EXPECT_TRUE(prompted(45, true, "44", false));  // a required update ignores the snooze
}

TEST_F(ShellTest, DesktopHasNoUpdatePolicy) {
    auto* home = goHome();
    // Without a source argument the check uses the desktop's own, which has no policy to offer, so
    // it ends without a modal.
    testsupport::await(chequearUpdateApp(home), 3000);
    EXPECT_EQ(top<UpdateAppModal>(), nullptr);
}

// ---- words and notifications ----

TEST_F(ShellTest, NavigationWordsOpenTheirScreensExactly) {
    auto* home = goHome();
    // Each word is paired with the object name of the screen it must open; the home is bare again
    // after every pop.
    const QList<QPair<QString, QString>> words = {{"abonos", "AbonosScreen"},
                                                  {"tareas", "TareasScreen"},
                                                  {"facturas", "FacturasScreen"},
                                                  {"inventarios", "InventariosScreen"},
                                                  {"productos", "ProductosScreen"}};
    for (const auto& [word, screen] : words) {
        home->abrirPantalla(word);
        ASSERT_NE(nav->currentScreen(), nullptr);
        EXPECT_EQ(nav->currentScreen()->objectName(), screen);
        nav->pop();
    }
    // The match is exact: a capital letter or an unknown word opens nothing, and the stack stays
    // at "/home".
    home->abrirPantalla("Facturas");
    home->abrirPantalla("otra");
    EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
}

TEST_F(ShellTest, SecondNotificationIsDroppedWhileTheFirstIsOpen) {
    auto* home = goHome();
    NotificationMessage first;
    first.data["type"] = "factura";
    NotificationMessage second;
    second.data["type"] = "tarea";
    // The message has a type but no title, so the modal falls back to "Nueva notificación".
    home->mostrarNotificacion(first);
    home->mostrarNotificacion(second);
    auto* modal = top<NotificationModal>();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(ModalOverlay::openOverlays(window.get()).size(), 1);
    EXPECT_EQ(modal->type(), QStringLiteral("factura"));
    EXPECT_EQ(modal->findChild<QLabel*>("notificationTitle")->text(), QStringLiteral("Nueva notificación"));
    // "Ver" closes the modal and opens the screen that belongs to the type "factura".
    QTest::mouseClick(modal->verButton(), Qt::LeftButton);
    EXPECT_FALSE(NotificationModal::isOpen());
    EXPECT_EQ(nav->currentScreen()->objectName(), QStringLiteral("FacturasScreen"));

    // After it closed, the next one shows.
    home->mostrarNotificacion(second);
    EXPECT_TRUE(NotificationModal::isOpen());
    top<NotificationModal>()->finish({});
    EXPECT_FALSE(NotificationModal::isOpen());
}

TEST_F(ShellTest, HomeBarOpensTheOverdueInstalmentsAndTheAgenda) {
    goHome();
    auto* home = nav->currentScreen()->findChild<HomeScreen*>();
    ASSERT_NE(home, nullptr);
    QToolButton* cartera = home->carteraVencidaButton();
    QToolButton* tareas = home->tareasButton();
    EXPECT_EQ(cartera->toolTip(), QStringLiteral("Cartera vencida"));
    EXPECT_EQ(tareas->toolTip(), QStringLiteral("Tareas por gestionar"));
    // Left to right the bar holds the title, the overdue instalments and the agenda.
    EXPECT_LT(home->appBar()->findChild<QLabel*>("appBarTitle")->x(), cartera->x());
    EXPECT_LT(cartera->x(), tareas->x());

    struct Case {
        QToolButton* button;
        const char* screen;
        const char* title;
    };
    for (const Case& c : {Case{cartera, "AbonosScreen", "Abonos"}, Case{tareas, "TareasScreen", "Tareas"}}) {
        SCOPED_TRACE(c.screen);
        // From the keyboard alone: the button takes the focus and Space presses it.
        c.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.button, Qt::Key_Space);
        ASSERT_EQ(nav->depth(), 2);
        QWidget* opened = nav->currentScreen();
        EXPECT_EQ(opened->objectName(), QString::fromLatin1(c.screen));
        // A class the registry can build must open as itself. One it cannot build opens as a
        // placeholder that carries the title.
        if (ScreenRegistry::has(c.screen))
            EXPECT_TRUE(opened->inherits(c.screen));
        else
            EXPECT_EQ(qobject_cast<PlaceholderScreen*>(opened)->title(), QString::fromLatin1(c.title));
        nav->pop();
        processEvents();
        EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
    }
}

// ---- drawer ----

TEST_F(ShellTest, DrawerEntriesCloseTheDrawerAndPushTheirScreen) {
    goHome();
    for (const ScreenRegistry::Screen& entry : ScreenRegistry::drawerEntries()) {
        SCOPED_TRACE(entry.title.toStdString());
        // Looked up afresh on each pass, because the drawer's own Home entry replaces the whole
        // stack and with it the earlier home.
        auto* home = nav->currentScreen()->findChild<HomeScreen*>();
        ASSERT_NE(home, nullptr);
        DrawerWidget* drawer = home->abrirMenu();
        // The drawer may be deleted while events run. The guarded pointer then reads as null,
        // which counts as closed just like a drawer that still exists but is not open.
        QPointer<DrawerWidget> drawerRef(drawer);
        QTest::mouseClick(drawer->entryButton(entry.title), Qt::LeftButton);
        processEvents();
        EXPECT_TRUE(!drawerRef || !drawerRef->isOpen());
        EXPECT_EQ(nav->currentScreen()->objectName(), entry.className);
        if (entry.className == QLatin1String("ConfigScreen")) {
            EXPECT_NE(qobject_cast<ConfigScreen*>(nav->currentScreen()), nullptr);
        }
        if (entry.className == QLatin1String("CustomHome")) {
            // A fresh home is the whole stack: back never returns to the old one.
            EXPECT_NE(qobject_cast<CustomHome*>(nav->currentScreen()), nullptr);
            EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
            // Nothing lies below the new home, so the depth check and the pop that follow would
            // not fit this entry.
            continue;
        }
        EXPECT_EQ(nav->depth(), 2);
        nav->pop();
    }
}

TEST_F(ShellTest, DrawerListsItsEntriesInOrderWithDividersBetweenGroups) {
    goHome();
    DrawerWidget* drawer = nav->currentScreen()->findChild<HomeScreen*>()->abrirMenu();
    QStringList labels;
    QStringList layoutOrder;  // entries and dividers as laid out top to bottom
    // Any entry's parent leads to the column that holds them all; "Home" is just a handy one to
    // start from.
    auto* column = drawer->entryButton(QStringLiteral("Home"))->parentWidget()->layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget* widget = column->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and are neither an entry nor a divider.
        if (!widget) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            labels << button->text();
            layoutOrder << button->text();
        } else {
            layoutOrder << QStringLiteral("|");
        }
    }
    EXPECT_EQ(labels, (QStringList{"Home", "Recibos", "Mi Catálogo", "Mis Órdenes", "Mis ventas", "Cartera", "Empresas",
                                   "Mis Clientes", "Prospectos", "Mi Perfil", "Configuración", "Cerrar Sesión"}));
    // No divider comes earlier, so the first one stands at index 6, the place "Empresas" has among
    // the labels.
    EXPECT_EQ(layoutOrder.indexOf("|"), labels.indexOf("Empresas"));
    // The first divider shifts later entries by one. "Configuración" is label 10, so the divider
    // just before it stands at 10 + 1 = 11.
    EXPECT_EQ(layoutOrder.lastIndexOf("|"), labels.indexOf("Configuración") + 1);
    drawer->close();
}

TEST_F(ShellTest, SignOutLeavesOnlyTheLoginScreen) {
    prefs().setBool("is_logged_in", true);
    testsupport::await(AppContext::instance().secureStore().write("auth_token", "jwt"));
    goHome();
    // Builds a stack of home, settings and a second home, so that sign-out has screens underneath
    // to clear.
    nav->push(new ConfigScreen, "ConfigScreen");
    nav->push(new CustomHome, "/home");
    processEvents();
    DrawerWidget* drawer = nav->currentScreen()->findChild<HomeScreen*>()->abrirMenu();
    testsupport::await(drawer->cerrarSesion(), 3000);
    processEvents();
    // The whole stack is gone, not just the top screen, so back cannot return to a signed-in page.
    EXPECT_EQ(nav->routeNames(), QStringList{"/login"});
    EXPECT_FALSE(prefs().contains("is_logged_in"));
    EXPECT_EQ(testsupport::await(AppContext::instance().secureStore().read("auth_token")), std::nullopt);
    EXPECT_TRUE(ModalOverlay::openOverlays(window.get()).isEmpty());
}

TEST_F(ShellTest, SignOutOfAnUnmountedDrawerStaysOnThePage) {
    prefs().setBool("is_logged_in", true);
    goHome();
    auto* host = nav->currentScreen();
    DrawerWidget* drawer = DrawerWidget::openFor(host, false);
    testsupport::await(drawer->cerrarSesion(), 3000);
    // The stored session is cleared all the same; only the move to the login does not happen.
    EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
    EXPECT_FALSE(prefs().contains("is_logged_in"));
}

// ---- configuration and maintenance ----

TEST_F(ShellTest, ConfigDefaultsAndSaveWritesBothPreferences) {
    goHome();
    auto* config = new ConfigScreen;
    nav->push(config, "ConfigScreen");
    processEvents();
    ASSERT_FALSE(config->isLoading());
    // With no stored choice the page starts with the follow-up switched on, and saving writes that
    // value even though nobody touched it.
    EXPECT_TRUE(config->activadoOption()->isChecked());
    testsupport::await(config->guardar(), 3000);
    EXPECT_EQ(prefs().getString("home_selected"), QStringLiteral("modern"));
    EXPECT_EQ(prefs().getBool("seguimiento_triple_2"), true);
    ASSERT_NE(SnackBar::current(window.get()), nullptr);
    EXPECT_EQ(SnackBar::current(window.get())->text(), QStringLiteral("Configuración guardada"));
    // A fresh home that is the whole stack: Esc on it goes nowhere, and
    // never back to the settings page.
    EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
    // Lets pending work of the new home run first, so that Escape meets the screen in its settled
    // state.
    processEvents();
    QTest::keyClick(nav->currentScreen(), Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
    EXPECT_NE(qobject_cast<CustomHome*>(nav->currentScreen()), nullptr);
}

TEST_F(ShellTest, ConfigBackWritesNothing) {
    // The stored value is the opposite of what the test picks, so a write on the way out would
    // show. goHome() is left out because it stores "home_selected" itself, which also explains why
    // the login lies below.
    prefs().setBool("seguimiento_triple_2", true);
    auto* config = new ConfigScreen;
    nav->push(config, "ConfigScreen");
    processEvents();
    QTest::mouseClick(config->desactivadoOption(), Qt::LeftButton);
    // The click changes the page's own state only; the preference is written by saving.
    EXPECT_FALSE(config->seguimiento());
    QTest::keyClick(config, Qt::Key_Escape);  // same as the bar's arrow
    EXPECT_EQ(prefs().getBool("seguimiento_triple_2"), true);
    EXPECT_FALSE(prefs().contains("home_selected"));
    // Back returns to the screen below and builds none.
    EXPECT_EQ(nav->routeNames(), QStringList{"/login"});
}

TEST_F(ShellTest, MaintenanceRetryReplacesItWithTheLogin) {
    // Takes the login's place, so the retry has no login below to fall back on and must put one
    // there itself.
    nav->pushReplacementNamed("/mantenimiento");
    auto* screen = qobject_cast<MantenimientoScreen*>(nav->currentScreen());
    ASSERT_NE(screen, nullptr);
    QTest::mouseClick(screen->reintentarButton(), Qt::LeftButton);
    EXPECT_EQ(nav->routeNames(), QStringList{"/login"});
}

}  // namespace
