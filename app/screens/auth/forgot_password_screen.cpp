/*
 * Checks the typed address, requests a reset code for it and opens ResetPasswordScreen with the
 * same address. The button and the Return key share one path into sendResetCode(), and m_busy
 * keeps that to one request at a time. A request that got no answer still leads on to the next
 * screen, with a notice, while a refusal or a thrown failure stays here with a snack bar.
 */
#include "screens/auth/forgot_password_screen.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/reset_password_screen.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ForgotPasswordScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("Recuperar Contraseña")));

    auto* content = new QWidget;
    content->setMaximumWidth(460);
    content->setMinimumWidth(320);
    auto* body = new QVBoxLayout(content);
    body->setSpacing(16);
    body->addWidget(AuthUi::logo(120));
    auto* hint = new QLabel(QStringLiteral("Ingresa tu correo electrónico para recibir el código de recuperación"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(Theme::font(11));
    body->addWidget(hint);
    // The first failing test gives the message, so an empty field asks for an address instead of
    // calling it invalid; a null string means valid.
    m_email = new FormField(QStringLiteral("Correo electrónico"), [](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Por favor ingresa tu correo electrónico");
        if (!Utils::isValidEmail(v)) return QStringLiteral("Por favor ingresa un correo electrónico válido");
        return QString();
    });
    body->addWidget(m_email);
    m_send = new BusyButton(QStringLiteral("Enviar Código"));
    const auto enviar = [this] {
        runAction(this, QStringLiteral("Error al solicitar recuperación de contraseña: "), sendResetCode());
    };
    connect(m_send, &BusyButton::clicked, this, enviar);
    connect(m_email->edit(), &QLineEdit::returnPressed, this, enviar);
    body->addWidget(m_send);
    body->addWidget(AuthUi::footer());
    layout->addWidget(AuthUi::centredPage(content), 1);
}

void ForgotPasswordScreen::setBusy(bool busy) {
    m_busy = busy;
    m_send->setBusy(busy);
}

QCoro::Task<> ForgotPasswordScreen::sendResetCode() {
    // The busy test is needed beside the button's own busy look because Return in the field also
    // starts this coroutine.
    if (m_busy || !m_email->validate()) co_return;
    ScreenGuard guard(this);
    setBusy(true);
    try {
        // Lower-cased once and kept, so the request and the next screen use the identical text
        // whatever she does to the field while waiting.
        const QString email = m_email->text().toLower();
        const ServiceResult result = co_await m_auth.forgotPassword(email);
        if (guard) {
            if (result.success) {
                // Pushed rather than replaced: this screen stays beneath for a way back.
                if (auto* nav = Navigator::of(this)) nav->push(new ResetPasswordScreen(email));
            } else if (result.errorCode == QLatin1String("SIN_RESPUESTA")) {
                // The e-mail may have gone: she goes on to enter the code that
                // arrived, told so there, rather than ask again and void it.
                if (auto* nav = Navigator::of(this)) {
                    auto* reset = new ResetPasswordScreen(email);
                    reset->avisarCodigoQuizaEnviado(readableFailure(result.errorMessage));
                    nav->push(reset);
                }
            } else {
                SnackBar::error(
                    this,
                    readableFailure(result.errorMessage, QStringLiteral("El correo ingresado no está registrado.")),
                    4000);
            }
        }
    } catch (const std::exception&) {
        if (guard) SnackBar::error(this, QStringLiteral("Error al solicitar recuperación de contraseña."), 4000);
    }
    // Needed after success too, as the screen remains under the pushed one and must accept another
    // request when she returns.
    if (guard) setBusy(false);
}
