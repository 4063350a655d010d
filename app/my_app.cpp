#include "my_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <QVBoxLayout>

#include "navigator.h"
#include "services/auth_service.h"
#include "screens/common/screen_registry.h"
#include "shell/custom_home.h"
#include "screens/mantenimiento/mantenimiento_screen.h"
#include "utils/utils.h"
#include "shell/notification_wrapper.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

QPointer<Navigator> MyApp::s_navigator;
QPointer<MyApp> MyApp::s_instance;

void MyApp::applyLocaleAndTheme() {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
    static bool translationsLoaded = false;
    if (!translationsLoaded) {
        translationsLoaded = true;
        auto* translator = new QTranslator(qApp);
        if (translator->load(QLocale(QLocale::Spanish, QLocale::Colombia), QStringLiteral("qtbase"),
                             QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(translator);
    }
    Theme::install();
    // The helpers' notices use the kit's snack bar.
    Utils::setSnackBarPresenter([](QWidget* context, const SnackBarRequest& request) {
        SnackBar::showCustom(context, request.text, request.background, request.textColor, request.durationMs,
                             request.actionLabel, request.action);
    });
}

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    s_instance = this;
    setWindowTitle(title());
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* navigator = new Navigator;
    navigator->setRoutes({
        {QStringLiteral("/login"), [] { return ScreenRegistry::create(QStringLiteral("LoginScreen")); }},
        {QStringLiteral("/register"), [] { return ScreenRegistry::create(QStringLiteral("RegisterScreen")); }},
        {QStringLiteral("/home"), [] { return new CustomHome; }},
        {QStringLiteral("/mantenimiento"), [] { return new MantenimientoScreen; }},
    });
    layout->addWidget(new NotificationWrapper(navigator, this));
    s_navigator = navigator;

    // The initial route is always the login screen; it decides whether to
    // sign in again by itself.
    navigator->pushReplacementNamed(QStringLiteral("/login"));
}

MyApp::~MyApp() = default;

Navigator* MyApp::navigatorKey() { return s_navigator; }

AuthService& MyApp::authService() {
    // Without an application object (tests of single screens) one service
    // lives for the process.
    static AuthService fallback;
    if (!s_instance) return fallback;
    if (!s_instance->m_auth) s_instance->m_auth = std::make_unique<AuthService>();
    return *s_instance->m_auth;
}

void MyApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_firstFramePainted) {
        m_firstFramePainted = true;
        Q_EMIT firstFrame();
    }
}
