#include "my_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/placeholder_screen.h"

QPointer<Navigator> MyApp::s_navigator;

namespace {

// Brand palette.
const QColor kPrimary(0xEA, 0x89, 0x9A);
const QColor kBrandDark(0x70, 0x38, 0x38);
const QColor kSurfaceTint(0xFD, 0xF2, 0xF6);

}  // namespace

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
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, kSurfaceTint);
    palette.setColor(QPalette::Highlight, kPrimary);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::Link, kBrandDark);
    palette.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
    QApplication::setPalette(palette);
}

MyApp::MyApp(QWidget* parent) : QWidget(parent) {
    setWindowTitle(title());
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* navigator = new Navigator(this);
    navigator->setRoutes({
        {QStringLiteral("/login"), [] { return new PlaceholderScreen(QStringLiteral("Iniciar sesión")); }},
        {QStringLiteral("/register"), [] { return new PlaceholderScreen(QStringLiteral("Registro")); }},
        {QStringLiteral("/home"), [] { return new PlaceholderScreen(QStringLiteral("Inicio")); }},
        {QStringLiteral("/mantenimiento"), [] { return new PlaceholderScreen(QStringLiteral("Mantenimiento")); }},
    });
    layout->addWidget(navigator);
    s_navigator = navigator;

    // The initial route is always the login screen; it decides whether to
    // sign in again by itself.
    navigator->pushReplacementNamed(QStringLiteral("/login"));
}

MyApp::~MyApp() = default;

Navigator* MyApp::navigatorKey() { return s_navigator; }

void MyApp::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_firstFramePainted) {
        m_firstFramePainted = true;
        Q_EMIT firstFrame();
    }
}
