#pragma once
// The application object (its routes, navigator and home) in a test's window.
#include <QWidget>

#include <memory>

#include "config/settings.h"
#include "my_app.h"
#include "platform/app_context.h"
#include "platform/push_messaging.h"
#include "services/notification_service.h"
#include "shell/custom_home.h"
#include "support/test_env.h"

namespace testsupport {

// A clean start for the application object against `settings`: fresh
// platform state, the desktop push facility, no notifications kept, and no
// start-up checks (update, maintenance) of the home.
inline void prepareAppStart(const Settings& settings) {
    resetPlatformState();
    Settings::setInstance(settings);
    AppContext::instance().setPushMessaging(std::make_unique<DesktopPushMessaging>());
    NotificationService::instance().resetForTesting();
    CustomHome::setStartupChecksEnabled(false);
}

// A MyApp filling the shown `window`; MyApp::navigatorKey() is its navigator.
inline MyApp* startApp(QWidget* window) {
    auto* app = new MyApp(window);
    app->resize(window->size());
    app->show();
    return app;
}

}  // namespace testsupport
