#include "support/screen_test.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QNetworkAccessManager>
#include <QVBoxLayout>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "my_app.h"
#include "services/cliente_service.h"
#include "services/http/http_client.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/network_image.h"

namespace testsupport {
namespace {

// Notes the text of each snack bar as it shows.
class SnackWatch : public QObject {
public:
    // Filtering on the application sees the events of widgets in whichever window a bar appears.
    explicit SnackWatch(QStringList& texts) : m_texts(texts) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* bar = qobject_cast<SnackBar*>(object)) m_texts << bar->text();
        // False lets the event go on to its widget.
        return false;
    }

private:
    // Borrowed from the fixture, so the list must outlive this watcher.
    QStringList& m_texts;
};

}  // namespace

void ScreenTest::SetUp() {
    resetPlatformState();
    Settings::setInstance(dev().settings());
    // The session context and the client cache are static, so an earlier test in the same process
    // could otherwise leak into this one.
    ClienteDecryptionSession::clear();
    ClienteService::clearClientesCache();
    MyApp::applyLocaleAndTheme();
    window = std::make_unique<QWidget>();
    window->resize(m_windowSize);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    nav = new Navigator(window.get());
    layout->addWidget(nav);
    QHash<QString, Navigator::RouteFactory> routes;
    routes.insert(QStringLiteral("/login"), [] { return new QWidget; });
    routes.insert(QStringLiteral("/home"), [] { return new QWidget; });
    nav->setRoutes(routes);
    nav->pushReplacementNamed(QStringLiteral("/home"));
    window->show();
    m_shownSnacks.clear();
    m_snackWatch = std::make_unique<SnackWatch>(m_shownSnacks);
}

void ScreenTest::TearDown() {
    // The watcher goes before the widgets, so nothing is noted during their destruction.
    m_snackWatch.reset();
    window.reset();
    // The window owned the navigator and has just deleted it.
    nav = nullptr;
    // Idle keep-alive connections to this test's server would outlive it.
    Http::network().clearConnectionCache();
    NetworkImage::network().clearConnectionCache();
    QCoreApplication::processEvents();
    ClienteDecryptionSession::clear();
    ClienteService::clearClientesCache();
    Settings::setInstance(Settings::defaults());
}

ScreenTest::Account ScreenTest::signIn(const json& fields) {
    Account a = dev().addConsultant("ana@example.com", "Secreta123", fields);
    // A virtual call: a derived fixture that overrides storeSession changes what signing in leaves
    // behind.
    storeSession(a);
    return a;
}

void ScreenTest::storeSession(const Account& a) {
    // The qualified name picks the free function; unqualified, this method would call itself.
    testsupport::storeSession(a);
    ClienteDecryptionSession::setSessionConsultoraId(a.consultoraId);
}

QString ScreenTest::snack() const { return snackText(window.get()); }

SnackKind ScreenTest::snackKind() const {
    SnackBar* s = SnackBar::current(window.get());
    return s ? s->kind() : SnackKind::Standard;
}

ScreenTest::json ScreenTest::requests(const std::string& method, const std::string& pathPrefix) {
    return requestsWith(dev().requests(), method, pathPrefix);
}

ScreenTest::json ScreenTest::requestsTo(const std::string& method, const std::string& path) {
    json out = json::array();
    for (const json& r : dev().requestsTo(path))
        if (r.value("method", "") == method) out.push_back(r);
    return out;
}

void ScreenTest::screenshot(QWidget* w, const QString& name) {
    // The short spin happens even when no picture is wanted.
    spin(30);
    if (!screenshotDir().isEmpty()) w->grab().save(screenshotPath(name + QStringLiteral(".png")));
}

void ScreenTest::shot(const QString& name) {
    if (screenshotDir().isEmpty()) return;
    const QSize before = window->size();
    // The width alone tells the files apart, as in `name_1280.png`, so two sizes here must not
    // share one.
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        window->resize(size);
        spin(60);
        window->grab().save(screenshotPath(QStringLiteral("%1_%2.png").arg(name).arg(size.width())));
    }
    // Later steps of the test get the window size they had.
    window->resize(before);
    spin(20);
}

}  // namespace testsupport
