/*
 * Reacts to a refused token by asking for the password again over the current screen, and signs
 * out if that is declined or no e-mail is saved. The signal's queued handler starts
 * handleUnauthorized(), which checks that the token is still the stored one and awaits
 * pedirInicioDeSesion(). A click in that dialog starts intentarReingreso(), which closes it with
 * true after storing the new session. s_running keeps a second refusal from opening another
 * dialog. Waits are followed by QPointer checks, since dialog and navigator can vanish meanwhile.
 */
#include "screens/auth/session_expiry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "navigator.h"
#include "services/auth_service.h"
#include "services/http/readable_failure.h"
#include "services/http/unauthorized_signal.h"
#include "services/session.h"
#include "utils/log.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

namespace {

// True from the start of one handling until its Done object is destroyed, including the time the
// dialog is open.
bool s_running = false;

// Initialised for its side effect, the connection. The signal object is also the context, so the
// connection lasts as long as that object does.
const bool installed = [] {
    // Queued: the answer is still on its way to its caller, whose screen the
    // sign-out may remove.
    QObject::connect(
        &UnauthorizedSignal::instance(), &UnauthorizedSignal::unauthorized, &UnauthorizedSignal::instance(),
        [](QString token) { SessionExpiry::handleUnauthorized(std::move(token)); }, Qt::QueuedConnection);
    return true;
}();

// One sign-in attempt from the dialog; the dialog closes with true when the
// new session is stored.
QCoro::Task<> intentarReingreso(QPointer<CustomAlertDialog> dialog, QPointer<FormField> password,
                                QPointer<QPushButton> entrar, QString email, QString clave) {
    // Lives in the coroutine's frame, so the request does not depend on the dialog staying open.
    AuthService auth;
    try {
        auto pidiendo = auth.signIn(email, clave);
        const ServiceResult result = co_await std::move(pidiendo);
        // With the dialog gone nobody waits for the outcome, so the new token is dropped before
        // anything is stored.
        if (!dialog) co_return;
        const QString jwt =
            result.success && result.data.is_object() && result.data.contains("jwt") && result.data["jwt"].is_string()
                ? QString::fromStdString(result.data["jwt"].get<std::string>())
                : QString();
        // A refusal and a success without a usable token both leave jwt empty and end as an error
        // under the password field.
        if (!jwt.isEmpty()) {
            auto guardando = auth.storeSignIn(email, clave, jwt);
            co_await std::move(guardando);
            // Comes after the storing has finished, so an answer of true means that the next call
            // can use the new session.
            if (dialog) dialog->finish(true);
            co_return;
        }
        if (password)
            password->setError(readableFailure(result.errorMessage, QStringLiteral("No se pudo iniciar sesión")));
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << "nuevo inicio de sesión:" << failureText(e);
        if (password) password->setError(userMessage(e));
    }
    // Reached after a refusal or an exception, to allow another try; success has returned above
    // with the button still disabled.
    if (entrar) {
        entrar->setEnabled(true);
        entrar->setText(QStringLiteral("Iniciar sesión"));
    }
}

}  // namespace

QCoro::Task<std::optional<bool>> SessionExpiry::pedirInicioDeSesion(QWidget* context, QString email) {
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(cancelar, QStringLiteral("text"));
    auto* entrar = new QPushButton(QStringLiteral("Iniciar sesión"));
    Theme::setVariant(entrar, QStringLiteral("filled"));
    auto* dialog = new CustomAlertDialog(context, kTitle, kPrompt, {cancelar, entrar}, false);
    dialog->setObjectName(QStringLiteral("sesionExpiradaDialog"));
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* correo = new FormField(QStringLiteral("Correo electrónico"));
    correo->setObjectName(QStringLiteral("correoField"));
    correo->setText(email);
    correo->edit()->setReadOnly(true);  // the same account, or her screens would mix two
    auto* password = new FormField(QStringLiteral("Contraseña"));
    password->setObjectName(QStringLiteral("passwordField"));
    password->setAutoValidate(false);
    password->makePassword();
    layout->addWidget(correo);
    layout->addWidget(password);
    dialog->addContent(form);
    dialog->setInitialFocus(password->edit());
    // Enter and Escape press the real buttons, so the handlers below are the one place where an
    // attempt or a cancel is decided.
    dialog->setEnterAction([entrar] { entrar->click(); });
    dialog->setEscapeAction([cancelar] { cancelar->click(); });
    QPointer<CustomAlertDialog> guard(dialog);
    QObject::connect(cancelar, &QPushButton::clicked, dialog, [guard] {
        if (guard) guard->finish(false);
    });
    // The dialog is the context object: the connection ends with it, and with that the use of the
    // captured pointers.
    QObject::connect(entrar, &QPushButton::clicked, dialog, [guard, password, entrar, email] {
        if (!entrar->isEnabled()) return;
        const QString clave = password->text();
        if (clave.isEmpty()) {
            password->setError(QStringLiteral("Ingresa tu contraseña"));
            return;
        }
        password->setError(QString());
        // Disabled before the attempt starts, so a second Enter cannot send the password twice.
        entrar->setEnabled(false);
        entrar->setText(QStringLiteral("Iniciando sesión..."));
        // The returned task is dropped on purpose of the design: a QCoro task starts at once and
        // runs on without its handle, reporting through the dialog.
        intentarReingreso(guard, password, entrar, email, clave);
    });
    dialog->open();
    const QVariant result = co_await dialog->result();
    // An invalid value means the dialog closed without either button, which differs from the false
    // of "Cancelar".
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toBool();
}

QCoro::Task<> SessionExpiry::handleUnauthorized(QString token) {
    QPointer<Navigator> nav = Navigator::root();
    if (s_running) co_return;  // the one already asking answers this 401 too
    // Nothing can be asked here, so the signal is settled directly; the Done object that does it
    // on the later paths does not exist yet.
    if (!nav || token.isEmpty()) {
        UnauthorizedSignal::instance().settle(true);
        co_return;
    }
    s_running = true;
    // Its destructor runs on each co_return below and on an exception, so the flag is cleared and
    // the signal settled once, whichever way the handling ends. It starts as stale, which covers a
    // failure while the stored token is read.
    struct Done {
        bool stale = true;
        ~Done() {
            s_running = false;
            UnauthorizedSignal::instance().settle(stale);
        }
    } done;
    const std::optional<QString> stored = co_await Session::token();
    if (!stored || *stored != token) co_return;
    // From here the refused token is known to be the stored one, so the destructor settles with
    // false.
    done.stale = false;
    const AuthService::Credentials credentials = co_await AuthService::getCredentials();
    if (!nav) co_return;
    // She is asked to sign in again over the screen she is on, so what she
    // typed stays; only "Cancelar" leads to the login. The dialog belongs to
    // the navigator, not to that screen: a form that closes itself meanwhile
    // (its save ended) must not take the dialog with it.
    const QString email = credentials.username.value_or(QString()).trimmed();
    if (!email.isEmpty()) {
        qCDebug(lcAuth) << "El servidor rechazó el token de la sesión; se pide iniciar sesión de nuevo";
        auto pidiendo = pedirInicioDeSesion(nav.data(), email);
        const std::optional<bool> renovada = co_await std::move(pidiendo);
        if (!nav) co_return;
        // An optional without a value also differs from false. So true returns with the success
        // bar, no answer returns silently, and false alone goes on to the sign-out.
        if (renovada != false) {
            if (renovada) SnackBar::success(nav->currentScreen() ? nav->currentScreen() : nav.data(), kRenewed, 4000);
            co_return;
        }
    }
    qCDebug(lcAuth) << "Se cierra la sesión rechazada";
    // The session is ended before the login is pushed, so that screen does not start with the
    // refused one.
    co_await AuthService::logout();
    if (!nav) co_return;
    nav->pushNamedAndRemoveUntil(QStringLiteral("/login"), nullptr);
    // Shown after the navigation, because a bar placed on a screen that is being removed would go
    // with it.
    SnackBar::warning(nav->currentScreen() ? nav->currentScreen() : nav.data(), kMessage, 4000);
}
