/*
 * Builds the sign-up form and turns the backend's answer into the next step of registration.
 * registerUser() validates the fields, sends them through AuthService and reads the returned JSON:
 * an account waiting for its code goes to ConfirmEmailScreen, one with a user and a token to
 * CompleteRegistrationScreen. A refusal sets m_unconfirmed and opens an error dialog, from which
 * solicitarCodigo() can ask for a new code. Both coroutines test a ScreenGuard after their wait,
 * because the screen may be gone by then. The two link labels are served by eventFilter().
 */
#include "screens/common/open_link.h"
#include "screens/auth/register_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "config/settings.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/link_opener.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/complete_registration_screen.h"
#include "screens/auth/confirm_email_screen.h"
#include "screens/common/screen_registry.h"
#include "utils/utils.h"
#include "widgets/card.h"
#include "widgets/modal_overlay.h"
#include "widgets/no_connection_widget.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"

using json = nlohmann::ordered_json;

namespace {

// Initialised for its side effect: the factory is in the registry under this name before a
// navigation can ask for it. The constant itself is not read.
[[maybe_unused]] const bool registerScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("RegisterScreen"), [] { return new RegisterScreen; });

// Drops trailing slashes because the paths appended below start with one: a base ending in "//"
// loses both. An empty base ends the loop at once.
QString siteBase() {
    QString base = Settings::instance().makerSiteUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

// A QLabel emits no clicked signal, so the hand cursor and the role give the look of a link, while
// RegisterScreen::eventFilter() supplies the behaviour.
QLabel* linkLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setCursor(Qt::PointingHandCursor);
    label->setFont(Theme::font(10, QFont::DemiBold));
    Theme::setRole(label, "link");
    return label;
}

// font() gives no write access to the label's font, hence the changed copy that is set back.
void setUnderline(QLabel* label, bool on) {
    QFont f = label->font();
    f.setUnderline(on);
    label->setFont(f);
}

}  // namespace

// The base is read from Settings at the time of the call, so no address is kept in the screen.
QString RegisterScreen::termsUrl() { return siteBase() + QStringLiteral("/valdora/tyc.html"); }
QString RegisterScreen::privacyUrl() { return siteBase() + QStringLiteral("/valdora/politicas.html"); }

RegisterScreen::RegisterScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RegisterScreen"));
    Theme::setSurface(this, "pinkPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = AuthUi::formCard();
    // Kept for resizeEvent(), which sets the card's width.
    m_card = card;
    auto* body = card->body();

    m_email = AuthUi::emailField(QStringLiteral("Ingresa un correo electrónico válido"));
    body->addWidget(m_email);
    m_password = new FormField(QStringLiteral("Contraseña"), [](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Por favor ingresa tu contraseña");
        if (v.size() < 6) return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
        return QString();
    });
    m_password->makePassword();
    body->addWidget(m_password);
    // Compares with the password as it stands when the validator runs, not as it was when the
    // field was built. That is why it captures this.
    m_confirm = new FormField(QStringLiteral("Confirmar contraseña"), [this](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Por favor confirma tu contraseña");
        if (v != m_password->text()) return QStringLiteral("Las contraseñas no coinciden");
        return QString();
    });
    m_confirm->makePassword();
    body->addWidget(m_confirm);

    m_next = new BusyButton(QStringLiteral("Siguiente"));
    connect(m_next, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al registrar: "), registerUser()); });
    body->addWidget(m_next);
    // Enter presses the real button, so it takes the same path as a click, and click() does
    // nothing while that button is disabled.
    FormField::submitOnEnter(this, [this] { m_next->button()->click(); });
    auto* tengo = new QPushButton(QStringLiteral("Ya tengo una cuenta"));
    Theme::setVariant(tengo, QStringLiteral("outlined"));
    tengo->setMinimumHeight(44);
    connect(tengo, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
    });
    body->addWidget(tengo);

    auto* links = new QHBoxLayout;
    links->setSpacing(18);
    links->addStretch(1);
    m_terms = linkLabel(QStringLiteral("Términos y Condiciones"));
    m_privacy = linkLabel(QStringLiteral("Aviso de privacidad"));
    // Hover and release reach eventFilter() through these two calls; without them the labels would
    // be plain text.
    m_terms->installEventFilter(this);
    m_privacy->installEventFilter(this);
    links->addWidget(m_terms);
    links->addWidget(m_privacy);
    links->addStretch(1);
    body->addLayout(links);
    body->addWidget(AuthUi::footer());
    layout->addWidget(AuthUi::centredPage(card));
}

// Two fixed widths with the step just above 850: a screen 850 wide gets a card of 420, one of 851
// gets 460.
void RegisterScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_card->setFixedWidth(width() > 850 ? 460 : 420);
}

// The cast holds because watched has just been compared with the two labels. Enter and Leave
// switch the underline and still go on to the label, while a mouse release opens the page and is
// consumed by returning true.
bool RegisterScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_terms || watched == m_privacy) {
        auto* label = static_cast<QLabel*>(watched);
        bool& hover = watched == m_terms ? m_termsHover : m_privacyHover;
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            hover = event->type() == QEvent::Enter;
            setUnderline(label, hover);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            watched == m_terms ? abrirTerminos() : abrirPrivacidad();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RegisterScreen::abrirTerminos() { openLinkOrCopy(this, QUrl(termsUrl())); }
void RegisterScreen::abrirPrivacidad() { openLinkOrCopy(this, QUrl(privacyUrl())); }

void RegisterScreen::setBusy(bool busy) {
    m_busy = busy;
    m_next->setBusy(busy);
}

QCoro::Task<> RegisterScreen::registerUser() {
    // The busy test comes first, so a second submit during a request returns before the validators
    // run.
    if (m_busy || !FormField::validateAll({m_email, m_password, m_confirm})) co_return;
    ScreenGuard guard(this);
    setBusy(true);
    try {
        // A copy in the coroutine's frame: the confirmation screen gets the address that was sent,
        // even if the field changes during the wait.
        const QString email = m_email->text();
        const ServiceResult result = co_await m_auth.registerUser(email, m_password->text());
        if (!guard) co_return;
        if (result.success) {
            const json& data = result.data;
            const bool hasUser = data.is_object() && data.contains("user") && data["user"].is_object();
            // A missing user or a missing "confirmed" becomes JSON null, so the comparisons below
            // need no further checks.
            const json confirmed = hasUser && data["user"].contains("confirmed") ? data["user"]["confirmed"] : json();
            const bool hasToken = data.is_object() && data.contains("jwt") && data["jwt"].is_string() &&
                                  !data["jwt"].get<std::string>().empty();
            // A backend with e-mail confirmation on answers "confirmed" null
            // (or false) and no token: the account waits for its code.
            const bool unconfirmed = confirmed == json(false) || (hasUser && !hasToken && confirmed != json(true));
            Navigator* nav = Navigator::of(this);
            if (unconfirmed) {
                auto* confirm = new ConfirmEmailScreen(email);
                // Nothing was stored without a token: the sign-in after the
                // code uses the password typed here.
                confirm->setSignUpPassword(m_password->text());
                if (nav) nav->pushReplacement(confirm);
                co_return;
            }
            if (hasUser && hasToken) {
                const User user = User::fromJson(data["user"]);
                const QString jwt = QString::fromStdString(data["jwt"].get<std::string>());
                if (nav) nav->pushReplacement(new CompleteRegistrationScreen(user, jwt));
                co_return;
            }
            SnackBar::error(this, QStringLiteral("Error: Datos de usuario incompletos"), 3000);
        } else {
            QString message = readableFailure(result.errorMessage, QStringLiteral("Error desconocido"));
            // Each refusal decides anew: only an address waiting for its code
            // offers a new one.
            m_unconfirmed = result.errorCode == QLatin1String("ACCOUNT_UNCONFIRMED");
            // The full stop is added where absent, so "Text" and "Text." both read "Text." before
            // the question on the next line.
            if (m_unconfirmed) {
                if (!message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
                message += QStringLiteral("\n¿Quieres solicitar un nuevo código de confirmación?");
            }
            // Must follow the assignment of m_unconfirmed, which decides there whether the dialog
            // offers a new code.
            showErrorDialog(message);
        }
    } catch (const std::exception& e) {
        if (guard)
            SnackBar::showContent(this, new NoConnectionLiteWidget(userMessage(e), NoConnectionLiteWidget::largoDe(e)),
                                  SnackKind::Standard, 3000);
    }
    // Reached after a refusal, incomplete data or an exception, where the form stays for another
    // try. The branches that replace the screen return earlier.
    if (guard) setBusy(false);
}

void RegisterScreen::showErrorDialog(QString message) {
    // Left empty unless the account waits for its code; the dialog receives it either way.
    std::function<void()> solicitar;
    if (m_unconfirmed)
        solicitar = [this] { runAction(this, QStringLiteral("Error al reenviar el código: "), solicitarCodigo()); };
    AuthUi::errorDialog(this, QStringLiteral("Error de registro"), message, QStringLiteral("OK"),
                        QStringLiteral("registerErrorDialog"), std::move(solicitar));
}

// Runs while the error dialog is still open. A definite failure leaves that dialog in place, and
// an exception is not caught here but passes to the runAction() that started the task.
QCoro::Task<> RegisterScreen::solicitarCodigo() {
    ScreenGuard guard(this);
    const QString email = m_email->text();
    const ServiceResult result = co_await m_auth.resendEmailConfirmation(email);
    if (!guard) co_return;
    // No answer does not prove that nothing was sent, so this code is treated like a success,
    // apart from the wording.
    const bool quizaEnviado = result.errorCode == QLatin1String("SIN_RESPUESTA");
    if (result.success || quizaEnviado) {
        if (result.success)
            SnackBar::success(this, QStringLiteral("Código reenviado. Por favor, revisa tu correo."), 3000);
        // Finds the dialog by the object name given in showErrorDialog(); the two strings must
        // stay equal, or it would remain open while the next screen is pushed.
        for (ModalOverlay* open : ModalOverlay::openOverlays(window()))
            if (open->objectName() == QLatin1String("registerErrorDialog")) open->finish();
        if (auto* nav = Navigator::of(this)) {
            auto* confirm = new ConfirmEmailScreen(email);
            // The code may have gone: she goes on to enter it, told so there.
            if (quizaEnviado) confirm->avisarCodigoQuizaEnviado(readableFailure(result.errorMessage));
            // Pushed on top rather than replacing, unlike after registerUser(), so the form stays
            // underneath.
            nav->push(confirm);
        }
    } else {
        SnackBar::error(this, readableFailure(result.errorMessage, QStringLiteral("Error al reenviar el código.")),
                        3000);
    }
}
