/*
 * Receives links of the application's scheme and logs them. init() first handles the link the
 * application was started with, then replaces the old subscription with a new one and starts
 * listening. The two connections and the navigator lookup are shared by the whole process, so
 * there is one subscription at a time.
 */
#include "shell/deep_link_handler.h"

#include <QDebug>
#include <QUrl>

#include "my_app.h"
#include "platform/app_context.h"
#include "platform/deep_links.h"

namespace {

QMetaObject::Connection g_linkConnection;
QMetaObject::Connection g_errorConnection;

// A local static is built on first use, so it does not depend on the order in which other globals
// are initialised.
std::function<Navigator*()>& navigatorLookup() {
    static std::function<Navigator*()> lookup = [] { return MyApp::navigatorKey(); };
    return lookup;
}

}  // namespace

void DeepLinkHandler::setNavigatorLookup(std::function<Navigator*()> lookup) {
    // An empty function restores the default lookup.
    navigatorLookup() = lookup ? std::move(lookup) : [] { return MyApp::navigatorKey(); };
}

void DeepLinkHandler::handleLink(const QString& link) {
    const QUrl url(link);
    if (url.scheme().toLower() != QLatin1String("valdora")) return;
    qDebug().noquote() << "Deep link recibido: " + url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!navigatorLookup()()) {
        qDebug().noquote() << "Navigator no disponible aún";
        return;
    }
    qDebug().noquote() << "Ruta no reconocida: " + url.host();
}

QCoro::Task<> DeepLinkHandler::init() {
    try {
        DeepLinks& links = AppContext::instance().deepLinks();
        const std::optional<QString> initial = co_await links.initialLink();
        if (initial) handleLink(*initial);
        // Drops what an earlier init() connected; otherwise each later link would be handled
        // twice.
        dispose();
        DeepLinks& current = AppContext::instance().deepLinks();
        g_linkConnection = QObject::connect(&current, &DeepLinks::linkReceived, &current,
                                            [](const QString& link) { handleLink(link); });
        g_errorConnection = QObject::connect(&current, &DeepLinks::linkError, &current, [](const QString& error) {
            qDebug().noquote() << "Error en deep link: " + error;
        });
        // Called after both connections are made, so a link reported at once is not lost.
        current.listen();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error inicializando deep links: " + QString::fromUtf8(e.what());
    }
}

void DeepLinkHandler::dispose() {
    QObject::disconnect(g_linkConnection);
    QObject::disconnect(g_errorConnection);
    g_linkConnection = {};
    g_errorConnection = {};
}
