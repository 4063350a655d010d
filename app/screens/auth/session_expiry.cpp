#include "screens/auth/session_expiry.h"

#include <QPointer>

#include "my_app.h"
#include "navigator.h"
#include "services/auth_service.h"
#include "services/http/unauthorized_signal.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/snack_bar.h"

namespace {

bool s_running = false;

const bool installed = [] {
    // Queued: the answer is still on its way to its caller, whose screen the
    // sign-out may remove.
    QObject::connect(
        &UnauthorizedSignal::instance(), &UnauthorizedSignal::unauthorized, &UnauthorizedSignal::instance(),
        [](QString token) { SessionExpiry::handleUnauthorized(std::move(token)); }, Qt::QueuedConnection);
    return true;
}();

}  // namespace

QCoro::Task<> SessionExpiry::handleUnauthorized(QString token) {
    QPointer<Navigator> nav = MyApp::navigatorKey();
    if (!nav || s_running || token.isEmpty()) co_return;
    s_running = true;
    struct Done {
        ~Done() { s_running = false; }
    } done;
    const std::optional<QString> stored = co_await Session::token();
    if (!stored || *stored != token) co_return;
    qCDebug(lcAuth) << "El servidor rechazó el token de la sesión; se cierra la sesión";
    co_await AuthService::logout();
    if (!nav) co_return;
    nav->pushNamedAndRemoveUntil(QStringLiteral("/login"), nullptr);
    SnackBar::warning(nav->currentScreen() ? nav->currentScreen() : nav.data(), kMessage, 4000);
}
