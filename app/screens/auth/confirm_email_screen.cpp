/*
 * Lets her enter the code sent by e-mail, confirms it, signs her in and hands the user and token
 * to CompleteRegistrationScreen. confirmCode() drives that path: it takes the stored credentials
 * or else the password from setSignUpPassword(), which must therefore be set beforehand if nothing
 * was stored. Without a usable token she is sent to the login route instead. The resend dialog
 * runs solicitarNuevoCodigo() and shares m_email with the confirmation, so both requests work on
 * the same address. A ScreenGuard is tested after the awaits before widgets are touched, since the
 * screen may be gone by then.
 */
#include "screens/auth/confirm_email_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/auth/complete_registration_screen.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

using json = nlohmann::ordered_json;

ConfirmEmailScreen::ConfirmEmailScreen(QString email, QWidget* parent) : QWidget(parent), m_email(std::move(email)) {
    setObjectName(QStringLiteral("ConfirmEmailScreen"));
    Theme::setSurface(this, "white");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Confirmar Email"));
    connect(bar, &AppBar::backRequested, this, &ConfirmEmailScreen::volver);
    layout->addWidget(bar);

    auto* content = new QWidget;
    content->setMaximumWidth(460);
    content->setMinimumWidth(340);
    auto* body = new QVBoxLayout(content);
    body->setSpacing(14);
    m_logo = AuthUi::logo(120);
    body->addWidget(m_logo);
    auto* welcome = new QLabel(QStringLiteral("Bienvenid(a)"));
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setFont(Theme::font(18, QFont::Bold));
    body->addWidget(welcome);
    auto* sub = new QLabel(QStringLiteral("Confirma tu correo electrónico para continuar."));
    sub->setAlignment(Qt::AlignCenter);
    sub->setWordWrap(true);
    body->addWidget(sub);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("emailCard"));
    Theme::setSurface(card, "pink");
    auto* cardLayout = new QVBoxLayout(card);
    auto* sent = new QLabel(QStringLiteral("Te enviamos un código a:"));
    sent->setAlignment(Qt::AlignCenter);
    cardLayout->addWidget(sent);
    m_emailLabel = new QLabel(m_email);
    m_emailLabel->setAlignment(Qt::AlignCenter);
    m_emailLabel->setFont(Theme::font(11, QFont::Bold));
    cardLayout->addWidget(m_emailLabel);
    body->addWidget(card);
    m_aviso = AuthUi::avisoCodigo();
    body->addWidget(m_aviso);
    m_code = new CodeInputRow(CodeInputRow::ErrorPlacement::UnderPasteButton);
    m_code->listenForPasteOn(this);
    body->addWidget(m_code);
    m_confirm = new BusyButton(QStringLiteral("Confirmar"));
    m_confirm->setMinimumButtonHeight(50);
    connect(m_confirm, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al confirmar el correo: "), confirmCode()); });
    body->addWidget(m_confirm);
    m_resend = new QPushButton(QStringLiteral("Reenviar código"));
    Theme::setVariant(m_resend, QStringLiteral("text"));
    connect(m_resend, &QPushButton::clicked, this, &ConfirmEmailScreen::showResendCodeModal);
    body->addWidget(m_resend, 0, Qt::AlignHCenter);
    layout->addWidget(AuthUi::centredPage(content), 1);
}

// Both the confirmation and the resend read m_email, so the label must change with it or it would
// show another address than the one in use.
void ConfirmEmailScreen::setEmail(const QString& email) {
    m_email = email;
    m_emailLabel->setText(email);
}

// Stays visible until confirmCode() or solicitarNuevoCodigo() hides it at its start.
void ConfirmEmailScreen::avisarCodigoQuizaEnviado(const QString& texto) {
    m_aviso->setText(texto);
    m_aviso->show();
}

// Keeps the flag that confirmCode() tests and the look of the button in step.
void ConfirmEmailScreen::setLoading(bool loading) {
    m_loading = loading;
    m_confirm->setBusy(loading);
}

// The logout is started but not awaited, so the register route replaces this screen at once.
void ConfirmEmailScreen::volver() {
    runAction(this, QStringLiteral("Error al cerrar sesión: "), m_auth.logout());
    if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/register"));
}

// Turns a throw into an empty result. confirmCode() would otherwise catch it and report an invalid
// code, although the code had been accepted by then.
QCoro::Task<ServiceResult> ConfirmEmailScreen::loginWithCredentials(QString identifier, QString password) {
    try {
        co_return co_await m_auth.login(identifier, password);
    } catch (...) {
        co_return ServiceResult{};
    }
}

void ConfirmEmailScreen::showErrorModal() {
    auto* ok = new QPushButton(QStringLiteral("OK"));
    Theme::setVariant(ok, QStringLiteral("text"));
    auto* dialog = new CustomAlertDialog(this, QStringLiteral("Error"),
                                         QStringLiteral("Código inválido o vencido. Por favor, solicita otro."), {ok});
    connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    dialog->open();
}

QCoro::Task<> ConfirmEmailScreen::confirmCode() {
    // Set from the row's present content each time, so a mark left by an earlier incomplete
    // attempt is cleared once the code is complete.
    m_code->setCodeIncomplete(m_code->isIncomplete());
    // m_loading is tested before the first await, so a second click while a request runs does
    // nothing.
    if (m_code->codeIncomplete() || m_loading) co_return;
    ScreenGuard guard(this);
    m_aviso->hide();
    setLoading(true);
    try {
        const ServiceResult confirmed = co_await m_auth.confirmEmail(m_email, m_code->fullCode());
        if (confirmed.success) {
            if (guard) {
                SnackBar::success(this, QStringLiteral("Correo confirmado correctamente."), 3000);
                AuthService::Credentials credentials = co_await m_auth.getCredentials();
                if (!guard) co_return;
                // Stored credentials win. If either half is missing both are replaced, so a stored
                // name is never paired with the sign-up password.
                if ((!credentials.username || !credentials.password) && !m_signUpPassword.isEmpty()) {
                    credentials.username = m_email;
                    credentials.password = m_signUpPassword;
                }
                ServiceResult signedIn;
                // With neither source the result stays as constructed, without a token, and the
                // flow ends at the login route.
                if (credentials.username && credentials.password)
                    signedIn = co_await loginWithCredentials(*credentials.username, *credentials.password);
                if (!guard) co_return;
                const json& data = signedIn.data;
                // The order of the tests matters: on a const json, indexing a missing key is not
                // allowed, and get<std::string>() throws on another type. A jwt that is null, a
                // number or an empty string counts as no token.
                const bool hasToken = signedIn.success && data.is_object() && data.contains("jwt") &&
                                      data["jwt"].is_string() && !data["jwt"].get<std::string>().empty();
                Navigator* nav = Navigator::of(this);
                // A token without a user is not enough, as the next screen is built from both.
                if (hasToken && data.contains("user")) {
                    const User user = User::fromJson(data["user"]);
                    if (nav)
                        nav->pushReplacement(new CompleteRegistrationScreen(
                            user, QString::fromStdString(data["jwt"].get<std::string>())));
                } else {
                    SnackBar::error(this, QStringLiteral("Error al procesar credenciales. Inicia sesión normalmente."),
                                    3000);
                    if (nav) nav->pushReplacementNamed(QStringLiteral("/login"));
                }
            }
        } else if (guard) {
            showErrorModal();
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error en la confirmación:" << failureText(e);
        if (guard) showErrorModal();
    }
    // Reached after success as well as failure; the early returns above skip it only when the
    // screen is gone or nothing was started.
    if (guard) setLoading(false);
}

void ConfirmEmailScreen::showResendCodeModal() {
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    // A null string means the field is valid; only emptiness is checked here, not the form of the
    // address.
    auto* field = new FormField(QStringLiteral("Correo electrónico"), [](const QString& v) {
        return v.isEmpty() ? QStringLiteral("Por favor ingresa tu correo electrónico") : QString();
    });
    field->setObjectName(QStringLiteral("resendEmailField"));
    field->setText(m_email);
    formLayout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    Theme::setVariant(cancelar, QStringLiteral("text"));
    auto* solicitar = new BusyButton(QStringLiteral("Solicitar"), QStringLiteral("strong"));
    solicitar->setObjectName(QStringLiteral("resendSolicitar"));
    buttons->addWidget(cancelar);
    buttons->addWidget(solicitar);
    formLayout->addLayout(buttons);
    form->setMinimumWidth(300);

    auto* dialog = new CustomAlertDialog(
        this, QStringLiteral("Solicitar nuevo código"),
        QStringLiteral("Ingresa tu correo electrónico para enviar un nuevo código de confirmación."), {}, true);
    dialog->setObjectName(QStringLiteral("resendCodeDialog"));
    dialog->addContent(form);
    // Connected after the field was filled, so the prefill triggers nothing. From here on each
    // edit goes straight to m_email, which is where solicitarNuevoCodigo() takes the address from.
    connect(field->edit(), &QLineEdit::textChanged, this, [this](const QString& t) { setEmail(t); });
    connect(cancelar, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    // Closed either way, she goes on with the code she is waiting for.
    connect(dialog, &ModalOverlay::finished, m_code, [this] { m_code->focusFirstEmpty(); });
    connect(solicitar, &BusyButton::clicked, this, [this, field, solicitar, cancelar, dialog] {
        // An invalid field returns before anything is locked, so she can correct it or cancel.
        if (!field->validate()) return;
        m_resending = true;
        solicitar->setBusy(true);
        cancelar->setEnabled(false);
        // Reflects the end of the request on the dialog, if it is still open.
        QPointer<CustomAlertDialog> open(dialog);
        // The lambda captures nothing and takes the pointers as parameters. Parameters are copied
        // into the coroutine's frame, while captures would die with this lambda object when the
        // slot returns, before the request has ended.
        auto pedir = [](QPointer<ConfirmEmailScreen> screen, QPointer<CustomAlertDialog> open) -> QCoro::Task<> {
            if (!screen) co_return;
            // Outcomes are reported on the screen by the call itself, so the dialog closes after a
            // failure as well as a success.
            co_await screen->solicitarNuevoCodigo();
            if (open) open->finish();
        };
        runAction(this, QStringLiteral("Error al reenviar el código: "),
                  pedir(QPointer<ConfirmEmailScreen>(this), open));
    });
    dialog->open();
}

// Three endings are told apart: success and refusal show a passing snack bar, while SIN_RESPUESTA
// leaves the lasting notice, because it is not known whether the code was sent.
QCoro::Task<> ConfirmEmailScreen::solicitarNuevoCodigo() {
    ScreenGuard guard(this);
    m_resending = true;
    // A notice from an earlier request goes away first and returns only if this one also stays
    // without an answer.
    m_aviso->hide();
    try {
        const ServiceResult result = co_await m_auth.resendEmailConfirmation(m_email);
        if (guard) {
            if (result.success)
                SnackBar::success(this, QStringLiteral("Código reenviado. Por favor, revisa tu correo."), 3000);
            else if (result.errorCode == QLatin1String("SIN_RESPUESTA"))
                // The code may be on its way: it stays said until she acts.
                avisarCodigoQuizaEnviado(readableFailure(result.errorMessage));
            else
                SnackBar::error(
                    this,
                    readableFailure(result.errorMessage,
                                    QStringLiteral("Error al reenviar el código. Por favor, intenta de nuevo.")),
                    3000);
        }
    } catch (const std::exception& e) {
        if (guard) SnackBar::error(this, userMessage(e), 5000);
    }
    if (guard) m_resending = false;
}
