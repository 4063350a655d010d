/*
 * Takes the mailed code and a new password, has AuthService change the password, then tries to
 * sign in with it straight away to find out where the user belongs. Someone without a consultora
 * record goes on to CompleteRegistrationScreen; the other outcomes after a successful reset lead
 * to "/login". A refused reset keeps the form open for another try. m_loading blocks a second
 * submit, and a ScreenGuard is tested after each wait, before the screen is touched again.
 */
#include "screens/auth/reset_password_screen.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/auth/complete_registration_screen.h"
#include "widgets/app_bar.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

using json = nlohmann::ordered_json;

ResetPasswordScreen::ResetPasswordScreen(QString email, QWidget* parent) : QWidget(parent), m_email(std::move(email)) {
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Restablecer Contraseña")));

    auto* content = new QWidget;
    content->setMaximumWidth(460);
    content->setMinimumWidth(340);
    auto* body = new QVBoxLayout(content);
    body->setSpacing(12);
    body->addWidget(AuthUi::logo(130));
    auto* sent = new QLabel(QStringLiteral("Ingresa el código enviado a "));
    sent->setAlignment(Qt::AlignCenter);
    body->addWidget(sent);
    auto* address = new QLabel(m_email);
    address->setObjectName(QStringLiteral("resetEmail"));
    address->setAlignment(Qt::AlignCenter);
    address->setFont(Theme::font(11, QFont::Bold));
    body->addWidget(address);
    // Filled and shown by avisarCodigoQuizaEnviado(), and hidden again once a complete form is
    // submitted.
    m_aviso = AuthUi::avisoCodigo();
    body->addWidget(m_aviso);
    m_code = new CodeInputRow(CodeInputRow::ErrorPlacement::UnderBoxes);
    m_code->listenForPasteOn(this);
    body->addWidget(m_code);
    m_password = new FormField(QStringLiteral("Nueva contraseña"), [](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Por favor ingresa tu nueva contraseña");
        if (v.size() < 6) return QStringLiteral("La contraseña debe tener al menos 6 caracteres");
        return QString();
    });
    m_password->makePassword();
    body->addWidget(m_password);
    // Reads the first field when the validator runs, so a later change to the new password is
    // noticed at the next validation.
    m_confirm = new FormField(QStringLiteral("Confirmar nueva contraseña"), [this](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Por favor confirma tu nueva contraseña");
        if (v != m_password->text()) return QStringLiteral("Las contraseñas no coinciden");
        return QString();
    });
    m_confirm->makePassword();
    body->addWidget(m_confirm);
    m_reset = new BusyButton(QStringLiteral("Restablecer Contraseña"));
    m_reset->setMinimumButtonHeight(50);
    connect(m_reset, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al restablecer la contraseña: "), resetPassword()); });
    body->addWidget(m_reset);
    layout->addWidget(AuthUi::centredPage(content), 1);
}

// May be called before the screen is on display: show() on a child then takes effect together with
// its parent.
void ResetPasswordScreen::avisarCodigoQuizaEnviado(const QString& texto) {
    m_aviso->setText(texto);
    m_aviso->show();
}

void ResetPasswordScreen::setLoading(bool loading) {
    m_loading = loading;
    m_reset->setBusy(loading);
}

// Turns an exception into a default result, which the caller reads as having no token. Were it to
// escape, the catch in resetPassword() would report a failed reset although the password had
// already changed. The arguments are taken by value so that the coroutine's frame owns them during
// the wait.
QCoro::Task<ServiceResult> ResetPasswordScreen::loginWithCredentials(QString identifier, QString password) {
    try {
        co_return co_await m_auth.login(identifier, password);
    } catch (...) {
        co_return ServiceResult{};
    }
}

QCoro::Task<> ResetPasswordScreen::resetPassword() {
    // The flag is refreshed before it is tested below, and the fields are validated before the
    // first return, so a missing code and a bad password are both marked in one go.
    m_code->setCodeIncomplete(m_code->isIncomplete());
    const bool formValid = FormField::validateAll({m_password, m_confirm});
    if (!formValid || m_code->codeIncomplete() || m_loading) co_return;
    ScreenGuard guard(this);
    m_aviso->hide();
    setLoading(true);
    try {
        // Trimmed and lower-cased once, then used for the reset and the sign-in alike; the label
        // keeps the address as it was given.
        const QString email = normalizedEmail();
        // Copied before the wait, so the sign-in uses the password the reset was sent with,
        // whatever the field holds by then.
        const QString password = m_password->text();
        const ServiceResult reset =
            co_await m_auth.resetPassword(m_code->fullCode().trimmed(), email, password, m_confirm->text());
        if (!guard) co_return;
        if (reset.success) {
            SnackBar::success(this, QStringLiteral("Contraseña restablecida exitosamente"), 3000);
            const ServiceResult signedIn = co_await loginWithCredentials(email, password);
            if (!guard) co_return;
            const json& data = signedIn.data;
            // The type is checked before get<std::string>(), which throws on another type; an
            // empty string counts as no token.
            const bool hasToken = signedIn.success && data.is_object() && data.contains("jwt") &&
                                  data["jwt"].is_string() && !data["jwt"].get<std::string>().empty();
            // The password is already changed here, so a failed sign-in is no reset error: she
            // signs in by hand.
            if (!hasToken) {
                if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
                co_return;
            }
            const QString jwt = QString::fromStdString(data["jwt"].get<std::string>());
            const json userJson = data.contains("user") ? data["user"] : json();
            // Falls back to 0 when the user or its id is missing, or the id is not an integer: the
            // text "7" gives 0, the number 7 gives 7.
            const qint64 userId = userJson.is_object() && userJson.contains("id") && userJson["id"].is_number_integer()
                                      ? userJson["id"].get<qint64>()
                                      : 0;
            const ServiceResultOf<Consultora> lookup = co_await m_auth.getConsultoraByUserId(userId, jwt);
            if (!guard) co_return;
            Navigator* nav = Navigator::of(this);
            // Only a user who really has no record completes one; a failed
            // look-up goes to the login, whose gate reports it.
            if (lookup.success && lookup.hasData()) {
                if (nav) nav->pushReplacementNamed(QStringLiteral("/login"));
            } else if (AuthService::isSinConsultora(lookup)) {
                if (nav) nav->pushReplacement(new CompleteRegistrationScreen(User::fromJson(userJson), jwt));
            } else {
                if (nav) nav->pushReplacementNamed(QStringLiteral("/login"));
            }
            co_return;
        }
        // A refusal, for instance of the code, leaves the fields filled and continues to the last
        // line, which releases the button.
        SnackBar::error(
            this, readableFailure(reset.errorMessage, QStringLiteral("Error al restablecer la contraseña.")), 3000);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error:" << failureText(e);
        // Logging touches no member and may come first; the bar and the navigation need the screen
        // alive.
        if (guard) {
            SnackBar::error(this, QStringLiteral("Error al restablecer la contraseña. Intenta de nuevo."), 3000);
            if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
            co_return;
        }
    }
    // Of the paths that get here, a refused reset is the one with the screen still alive. The
    // others have returned or lost it.
    if (guard) setLoading(false);
}
