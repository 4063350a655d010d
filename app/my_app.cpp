/*
 * Prepares the process-wide look and language and builds the main window around the root
 * navigator. applyLocaleAndTheme() needs an existing QApplication, because the translator is
 * parented to it. The constructor fills in the routes, registers the navigator as root and only
 * then opens the login route. After the first paint the window emits firstFrame() once.
 */
#include "my_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_registry.h"
#include "shell/custom_home.h"
#include "screens/mantenimiento/mantenimiento_screen.h"
#include "utils/utils.h"
#include "shell/notification_wrapper.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

// Qt's Spanish texts are those of Spain ("fichero"); the program speaks the
// Spanish of its users ("archivo").
class LatinAmericanSpanish : public QTranslator {
public:
    // m_base is both a member and a child of this object. Members are destroyed before the QObject
    // base, so it has left the child list by then and is not deleted twice.
    explicit LatinAmericanSpanish(QObject* parent) : QTranslator(parent), m_base(this) {}
    bool load(const QString& directory) {
        return m_base.load(QLocale(QLocale::Spanish, QLocale::Colombia), QStringLiteral("qtbase"), QStringLiteral("_"),
                           directory);
    }
    // The texts are loaded into m_base, so the inherited isEmpty() would report this translator as
    // empty.
    bool isEmpty() const override { return m_base.isEmpty(); }
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        QString text = m_base.translate(context, sourceText, disambiguation, n);
        // An empty text tells Qt that there is no translation here, so it is passed on unchanged.
        if (text.isEmpty()) return text;
        static const std::pair<QLatin1String, QLatin1String> words[] = {
            {QLatin1String("ficheros"), QLatin1String("archivos")},
            {QLatin1String("Ficheros"), QLatin1String("Archivos")},
            {QLatin1String("fichero"), QLatin1String("archivo")},
            {QLatin1String("Fichero"), QLatin1String("Archivo")}};
        // replace() is case sensitive, hence the capitalised pairs: "Nombre de fichero" becomes
        // "Nombre de archivo".
        for (const auto& [from, to] : words) text.replace(from, to);
        return text;
    }

private:
    QTranslator m_base;
};

}  // namespace

QPointer<MyApp> MyApp::s_instance;

void MyApp::applyLocaleAndTheme() {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
    static bool translationsLoaded = false;
    if (!translationsLoaded) {
        // Set before loading, so a later call neither installs a second translator nor retries a
        // failed load.
        translationsLoaded = true;
        auto* translator = new LatinAmericanSpanish(qApp);
        if (translator->load(QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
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
    setMinimumSize(minimumWindowSize());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* navigator = new Navigator;
    // The factories run only when Navigator::build() opens their route, not here.
    navigator->setRoutes({
        {QStringLiteral("/login"), [] { return ScreenRegistry::create(QStringLiteral("LoginScreen")); }},
        {QStringLiteral("/register"), [] { return ScreenRegistry::create(QStringLiteral("RegisterScreen")); }},
        {QStringLiteral("/home"), [] { return new CustomHome; }},
        {QStringLiteral("/mantenimiento"), [] { return new MantenimientoScreen; }},
    });
    // The sign-in screen, the home and the maintenance page start a stack of
    // their own: what a flow left under them never comes back.
    navigator->setRootRoutes({QStringLiteral("/login"), QStringLiteral("/home"), QStringLiteral("/mantenimiento")});
    layout->addWidget(new NotificationWrapper(navigator, this));
    // Comes before the first push, so a screen built by it can already reach the navigator through
    // root().
    Navigator::setRoot(navigator);

    // The initial route is always the login screen; it decides whether to
    // sign in again by itself.
    navigator->pushReplacementNamed(QStringLiteral("/login"));
}

MyApp::~MyApp() = default;

Navigator* MyApp::navigatorKey() { return Navigator::root(); }

void MyApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_firstFramePainted) {
        // Set before the signal, which goes out from inside the paint event: directly connected
        // slots run while painting, and a repaint they cause does not emit again.
        m_firstFramePainted = true;
        Q_EMIT firstFrame();
    }
}
