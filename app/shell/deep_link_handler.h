#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class Navigator;

// Listens for links with the application's scheme ("valdora"). Links are
// only logged (without their query, which may carry personal data); no
// host of theirs names a route yet.
class DeepLinkHandler {
public:
    // Handles the starting link, then subscribes to later ones. Never fails.
    static QCoro::Task<> init();
    // Cancels the subscription, if any.
    static void dispose();

    static void handleLink(const QString& link);

    // Where the navigator is looked up (MyApp::navigatorKey unless replaced).
    static void setNavigatorLookup(std::function<Navigator*()> lookup);
};
