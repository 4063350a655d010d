#pragma once
// Shared fixture of the sign-in and sign-up screen tests: the stand-in
// server, settings pointed at it, the real application object (routes and
// navigator) in a shown window, and clocks that do not make tests sleep.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "config/settings.h"
#include "models/user.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/push_messaging.h"
#include "platform/secure_store.h"
#include "providers/pais_provider.h"
#include "shell/custom_home.h"
#include "crypto/cliente_decryption_session.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "services/notification_service.h"
#include "support/app_window.h"
#include "support/await.h"
#include "support/screen_test.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"
#include "support/test_clock.h"
#include "support/wait.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"

namespace authtest {

using json = nlohmann::ordered_json;

// Short waits (the gate's pauses, the countdown's ticks) end on the next
// turn of the event loop; longer ones (snack bars) run for real so their
// texts can be read. "now" may be shifted.
class QuickClock : public testsupport::TestClock {
public:
    explicit QuickClock(qint64 shiftSecs = 0) : TestClock(instant()) {
        realAbove(std::chrono::milliseconds(1000));
        shift(shiftSecs);
    }
};

// Time moves only when the test says so (by setting *now).
class ManualClock : public testsupport::TestClock {
public:
    explicit ManualClock(std::shared_ptr<QDateTime> now) : TestClock(manual(std::move(now))) {}
};

inline void processEvents(int ms = 20) { testsupport::spin(ms); }

// A signed-up user whose username is her e-mail.
inline User userOf(qint64 id, const QString& email) {
    User user;
    user.id = id;
    user.username = email;
    user.email = email;
    return user;
}

using testsupport::waitUntil;

class AuthScreenTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::prepareAppStart(dev().settings());
        ClienteDecryptionSession::clear();
        ClienteService::clearClientesCache();
        AppContext::instance().setClock(std::make_unique<QuickClock>());
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
        Http::network().clearConnectionCache();
        QCoreApplication::processEvents();
        AppContext::instance().setClock(std::make_unique<Clock>());
        Settings::setInstance(Settings::defaults());
    }

    // The application object with its navigator; "/login" opens on it.
    Navigator* startApp() {
        app = testsupport::startApp(window.get());
        return MyApp::navigatorKey();
    }
    Navigator* nav() { return MyApp::navigatorKey(); }
    template <typename T>
    T* top() {
        return nav() ? qobject_cast<T*>(nav()->currentScreen()) : nullptr;
    }
    QString topRoute() { return nav() && !nav()->routeNames().isEmpty() ? nav()->routeNames().last() : QString(); }
    bool waitForTop(const QString& className, int timeoutMs = 10000) {
        return waitUntil(
            [&] {
                return nav() && nav()->currentScreen() &&
                       QString(nav()->currentScreen()->metaObject()->className()) == className;
            },
            timeoutMs);
    }
    QString snackText() { return testsupport::snackText(window.get()); }
    ModalOverlay* dialog() { return ModalOverlay::topmost(window.get()); }
    static QString labelText(QWidget* root, const QString& objectName) {
        auto* label = root ? root->findChild<QLabel*>(objectName) : nullptr;
        return label ? label->text() : QString();
    }
    static QPushButton* buttonWithText(QWidget* root, const QString& text) {
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    std::optional<QString> secure(const QString& key) {
        return testsupport::await(AppContext::instance().secureStore().read(key));
    }
    Preferences& prefs() { return AppContext::instance().preferences(); }

    json requestsTo(const std::string& method, const std::string& path) {
        json out = json::array();
        for (const json& r : dev().requestsTo(path))
            if (r.value("method", "") == method) out.push_back(r);
        return out;
    }

    std::unique_ptr<QWidget> window;
    MyApp* app = nullptr;
};

}  // namespace authtest
