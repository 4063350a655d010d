#include "main.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_entry.h"
#include "config/settings.h"
#include "my_app.h"
#include "platform/app_context.h"
#include "platform/deep_links.h"
#include "platform/firebase.h"
#include "platform/memoria.h"
#include "providers/pais_provider.h"
#include "services/notification_service.h"
#include "services/recibo_pendientes.h"
#include "utils/log.h"

namespace {

FirebaseOptions firebaseOptions() {
    const Settings& s = Settings::instance();
    return {s.firebaseApiKey,    s.firebaseAppId,      s.firebaseMessagingSenderId,
            s.firebaseProjectId, s.firebaseAuthDomain, s.firebaseStorageBucket};
}

QCoro::Task<> initializeFirebase() {
    FirebaseCore& firebase = AppContext::instance().firebase();
    if (firebase.hasDefaultApp()) co_return;
    try {
        co_await firebase.initializeDefaultApp(firebaseOptions());
    } catch (const FirebaseException& e) {
        qCDebug(lcPlatform).noquote() << "[Firebase] init FirebaseException " + e.code + ": " + e.message;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        if (text.contains(QLatin1String("duplicate-app")))
            qCDebug(lcPlatform).noquote() << "[Firebase] Ya había una app inicializada, continuando...";
        else
            qCDebug(lcPlatform).noquote() << "[Firebase] init no crítica: " + text;
    }
}

}  // namespace

QCoro::Task<> runStartSequence() {
    memoria::preparar();
    co_await initializeFirebase();
    co_await NotificationService::initialize();
    co_await PaisProvider::instance().initialize();
    // The key of the create notes and the owed steps, loaded while the
    // sign-in replays; each create and receipt action awaits it. Not awaited
    // here: a locked keyring's prompt would hold the window back.
    RecibosPendientes::abrir();
}

namespace {

// A second start knocked: her window comes forward, restored if minimised.
// One not shown yet is left to the host, which shows it at its first frame.
void traerAlFrente(QWidget* root) {
    QWidget* window = root->window();
    if (!window->isVisible()) return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

// A failure of the start sequence ends the program before the application
// object exists; without this it would wait forever behind a hidden window.
QCoro::Task<bool> startOrQuit() {
    try {
        co_await runStartSequence();
        co_return true;
    } catch (const std::exception& e) {
        qCCritical(lcUi).noquote() << "no se pudo iniciar la aplicación:" << e.what();
    }
    QCoreApplication::exit(1);
    co_return false;
}

}  // namespace

extern "C" {

int valdora_app_interface_version() { return VALDORA_APP_INTERFACE_VERSION; }

QWidget* valdora_app_main(int /*argc*/, const char* const* /*argv*/, ValdoraFirstFrameCallback onFirstFrame,
                          void* context) {
    // The host owns the QApplication and its event loop.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    Log::installLogFilter();
    try {
        Settings::instance();
    } catch (const SettingsError& e) {
        qCCritical(lcUi).noquote() << "configuración inválida:" << e.what();
        return nullptr;
    }
    // One copy runs on her preferences: a second start hands its link (or
    // only a knock) to the running one and leaves without a window: the
    // first frame never comes, so the host never shows one.
    auto* links = qobject_cast<DesktopDeepLinks*>(&AppContext::instance().deepLinks());
    if (links && !links->claim()) {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return new QWidget();
    }
    MyApp::applyLocaleAndTheme();

    // The root view exists at once; the application object fills it when
    // the start sequence has finished.
    auto* root = new QWidget();
    root->setWindowTitle(MyApp::title());
    root->setMinimumSize(MyApp::minimumWindowSize());
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(root);
    if (links) QObject::connect(links, &DeepLinks::activationRequested, root, [root] { traerAlFrente(root); });

    QCoro::connect(startOrQuit(), root, [guard, onFirstFrame, context](bool started) {
        if (!guard || !started) return;
        auto* app = new MyApp(guard);
        guard->layout()->addWidget(app);
        if (onFirstFrame)
            QObject::connect(
                app, &MyApp::firstFrame, app, [onFirstFrame, context] { onFirstFrame(context); },
                Qt::SingleShotConnection);
        app->show();
        // A hidden host window paints nothing; render once so the first
        // frame exists before the window is shown.
        app->grab();
    });
    return root;
}

int valdora_app_register_plugin(const char* name) {
    // The host's plugins name the facilities of our platform layer, which
    // the application reaches through AppContext.
    static const QStringList known = {QStringLiteral("DeepLinksPlugin"),     QStringLiteral("FileSelectionPlugin"),
                                      QStringLiteral("FirebaseCorePlugin"),  QStringLiteral("LocalizationPlugin"),
                                      QStringLiteral("SecureStoragePlugin"), QStringLiteral("LocalAuthPlugin"),
                                      QStringLiteral("SharePlugin"),         QStringLiteral("UrlLauncherPlugin")};
    const QString plugin = QString::fromUtf8(name ? name : "");
    return known.contains(plugin) ? 1 : 0;
}

}  // extern "C"
