/*
 * Lets a user prove that a phone number is theirs by typing a code sent by SMS or WhatsApp, then
 * records the confirmation and hands control to a callback. Button handlers start coroutines that
 * change a few state members, and redraw() turns those members into texts, colours and enabled
 * states. The resend countdown holds back both sending buttons until it reaches zero. Confirming
 * runs in two stages, checking the code and then marking the consultant record, and the first is
 * not repeated if the second fails. After an await, the coroutines that go on to use the screen
 * first test a ScreenGuard, as it may have closed meanwhile.
 */
#include "screens/auth/phone_confirmation_screen.h"

#include <algorithm>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "platform/app_context.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/common/screen_links.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "utils/pais.h"
#include "widgets/app_bar.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

namespace {

// Calling get<std::string>() on a number or null would throw, so any value that is not a string
// becomes an empty text, which metodoUsadoEsWhatsApp then treats as not WhatsApp.
QString phoneText(const nlohmann::ordered_json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// If the image resource cannot be loaded, the result is an empty icon and the button shows just
// its text.
QIcon whatsAppIcon(bool enabled) {
    QPixmap logo(QStringLiteral(":/images/icons/whatsapp.png"));
    if (logo.isNull()) return {};
    logo = logo.scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (enabled) return QIcon(logo);
    // The copy takes the scaled size, not a fixed 22 by 22, because keeping the aspect ratio can
    // leave one side shorter: a 44 by 22 image becomes 22 by 11.
    QPixmap faded(logo.size());
    // A new pixmap starts with undefined pixels, so it has to be cleared before a translucent logo
    // is drawn over it.
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.45);
    painter.drawPixmap(0, 0, logo);
    // Painting must be finished before the pixmap is handed to the icon, since the painter is
    // still active on it until then.
    painter.end();
    return QIcon(faded);
}

// The style sheet has no disabled rule, so the colours depend on the flag alone. Callers must pass
// the same value here as to setEnabled(), or the look and the behaviour drift apart.
void paintButton(QPushButton* button, const QColor& color, bool enabled) {
    const QColor bg = enabled ? color : Theme::disabledFill();
    const QColor fg = enabled ? QColor(Qt::white) : Theme::grey();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                         " padding: 10px 18px; font-weight: 600; }"
                                         "QPushButton:focus { border: 2px solid %3; }")
                              .arg(bg.name(), fg.name(), Theme::focusRing().name()));
}

}  // namespace

// m_viaWhatsApp is computed from the member m_metodoUsado, because the parameter has already been
// moved from. That relies on m_metodoUsado being declared before m_viaWhatsApp in the class, as
// members are initialised in declaration order.
PhoneConfirmationScreen::PhoneConfirmationScreen(QString fullPhone, QString jwt, std::function<void()> onConfirmed,
                                                 QString rawPhone, QString otp, qint64 consultoraId, User user,
                                                 QString pais, QString metodoUsado, QWidget* parent)
    : QWidget(parent),
      m_fullPhone(std::move(fullPhone)),
      m_jwt(std::move(jwt)),
      m_onConfirmed(std::move(onConfirmed)),
      m_rawPhone(std::move(rawPhone)),
      m_consultoraId(consultoraId),
      m_user(std::move(user)),
      m_pais(std::move(pais)),
      m_metodoUsado(std::move(metodoUsado)),
      m_consultoras(AuthService()),
      m_currentOtp(std::move(otp)),
      m_viaWhatsApp(metodoUsadoEsWhatsApp(m_metodoUsado)) {
    setObjectName(QStringLiteral("PhoneConfirmationScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("Verifica tu teléfono"));
    connect(bar, &AppBar::backRequested, this, &PhoneConfirmationScreen::volver);
    auto* salir = bar->addAction(QStringLiteral("logout"), QStringLiteral("Cerrar sesión"));
    connect(salir, &QToolButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al cerrar sesión: "), cerrarSesion()); });
    layout->addWidget(bar);

    auto* content = new QWidget;
    content->setMaximumWidth(520);
    content->setMinimumWidth(360);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("channelBox"));
    Theme::setSurface(box, "outlined");
    auto* boxLayout = new QVBoxLayout(box);
    m_channel = new QLabel;
    m_channel->setAlignment(Qt::AlignCenter);
    m_channel->setWordWrap(true);
    m_channel->setTextFormat(Qt::RichText);
    boxLayout->addWidget(m_channel);
    body->addWidget(box);
    auto* numero = new QLabel(QStringLiteral("Número"));
    numero->setProperty("role", "muted");
    body->addWidget(numero);
    m_phone = new QLabel(formatPhone(m_fullPhone, m_pais));
    m_phone->setObjectName(QStringLiteral("maskedPhone"));
    m_phone->setFont(Theme::font(18, QFont::Bold));
    body->addWidget(m_phone);
    auto* expira = new QLabel(QStringLiteral("El código expira en 2 minuto(s)."));
    expira->setProperty("role", "muted");
    body->addWidget(expira);
    m_code = new CodeInputRow(CodeInputRow::ErrorPlacement::UnderBoxesCentred);
    m_code->listenForPasteOn(this);
    body->addWidget(m_code);
    m_confirm = new BusyButton(QStringLiteral("Confirmar"));
    connect(m_confirm, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al confirmar el número: "), submitCode()); });
    body->addWidget(m_confirm);
    m_countdown = new QLabel;
    m_countdown->setAlignment(Qt::AlignCenter);
    body->addWidget(m_countdown);
    m_resend = new QPushButton;
    m_resend->setObjectName(QStringLiteral("resendButton"));
    m_resend->setMinimumHeight(44);
    connect(m_resend, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al reenviar el código: "), resendCode()); });
    body->addWidget(m_resend);
    m_whatsApp = new QPushButton;
    m_whatsApp->setObjectName(QStringLiteral("whatsAppButton"));
    m_whatsApp->setMinimumHeight(44);
    // Visibility is settled here; redraw() later changes the button's text, icon, colours and
    // enabled state but not whether it is shown.
    m_whatsApp->setVisible(ofreceSolicitarWhatsApp());
    connect(m_whatsApp, &QPushButton::clicked, this, [this] {
        runAction(this, QStringLiteral("Error al enviar el código por WhatsApp: "), enviarOtpActualPorWhatsApp());
    });
    body->addWidget(m_whatsApp);
    layout->addWidget(AuthUi::centredPage(content), 1);

    // This has to come last: it calls redraw(), which dereferences the labels and buttons created
    // above.
    startResendCountdown();
}

PhoneConfirmationScreen::~PhoneConfirmationScreen() { ++m_countdownGeneration; }

// The combined "sms_y_whatsapp" counts as WhatsApp. Any other text, including an empty one, gives
// false and so the SMS wording and colour.
bool PhoneConfirmationScreen::metodoUsadoEsWhatsApp(const QString& metodo) {
    return metodo == QLatin1String("whatsapp") || metodo == QLatin1String("sms_y_whatsapp");
}

// Each X in the mask takes the next digit and other characters are copied as they are. With "XXX
// XXX XXXX", "3001234567" gives "300 123 4567". When digits run out the remaining X are skipped,
// so "30012" gives "300 12" once the trailing space is trimmed. Digits beyond the last X are not
// shown.
QString PhoneConfirmationScreen::formatLocal(const QString& digits, const QString& mask) {
    QString out;
    int next = 0;
    for (QChar c : mask) {
        if (c != QLatin1Char('X'))
            out += c;
        else if (next < digits.size())
            out += digits.at(next++);
    }
    return out.trimmed();
}

// The country may be given as its code or as its dialling prefix, and a match supplies both prefix
// and mask. Without a match, a number starting with "+" is split after three characters:
// "+573001234567" becomes "+57" and "3001234567", shown as "+57 300 123 4567".
QString PhoneConfirmationScreen::formatPhone(const QString& phone, const QString& pais) {
    QString dial;
    QString mask;
    const auto known = std::find_if(Pais::todos().begin(), Pais::todos().end(),
                                    [&pais](const Pais& p) { return p.codigo == pais || p.prefijo == pais; });
    if (known != Pais::todos().end()) {
        dial = known->prefijo;
        mask = known->mascaraTelefono;
    } else if (phone.startsWith(QLatin1Char('+')) && phone.size() > 3) {
        dial = phone.left(3);
        mask = QStringLiteral("XXX XXX XXXX");
    }
    QString rest = phone;
    // The prefix is removed only if present, so a number stored with or without it is displayed
    // the same way.
    if (!dial.isEmpty() && rest.startsWith(dial)) rest = rest.mid(dial.size());
    QString digits;
    for (QChar c : rest)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    return (dial + QLatin1Char(' ') + formatLocal(digits, mask)).trimmed();
}

// Derives the changing parts of the screen from the state members and changes none of them, so it
// can be called at any time once the widgets exist. Code that changes m_submitting, m_resending,
// m_sendingWhatsApp, m_remaining or m_viaWhatsApp must call it for the change to show.
void PhoneConfirmationScreen::redraw() {
    const QString word =
        m_viaWhatsApp
            ? QStringLiteral("<span style='color:%1; font-weight:600'>WhatsApp</span>")
                  .arg(Theme::whatsAppGreen().name())
            : QStringLiteral("<span style='color:%1; font-weight:600'>SMS</span>").arg(Theme::smsBlue().name());
    m_channel->setText(QStringLiteral("Hemos enviado un código de verificación por ") + word);
    m_confirm->setBusy(m_submitting);
    if (m_remaining > 0) {
        m_countdown->setText(QStringLiteral("Puedes reenviar un código en %1 segundos").arg(m_remaining));
        Theme::setRole(m_countdown, "faint");
    } else {
        m_countdown->setText(QStringLiteral("¿No recibiste el código?"));
        Theme::setRole(m_countdown, "");
    }
    const bool canResend = m_remaining <= 0 && !m_resending;
    m_resend->setEnabled(canResend);
    m_resend->setText(m_resending ? QStringLiteral("Enviando...") : QStringLiteral("Reenviar código"));
    if (m_viaWhatsApp)
        m_resend->setIcon(whatsAppIcon(canResend));
    else
        m_resend->setIcon(
            Theme::icon(QStringLiteral("sms"), canResend ? QColor(Qt::white) : Theme::faded(Theme::grey()), 22));
    paintButton(m_resend, m_viaWhatsApp ? Theme::whatsAppGreen() : Theme::smsBlue(), canResend);

    const bool canWhatsApp = m_remaining <= 0 && !m_resending && !m_sendingWhatsApp;
    m_whatsApp->setEnabled(canWhatsApp);
    m_whatsApp->setText(m_sendingWhatsApp ? QStringLiteral("Enviando por WhatsApp...")
                                          : QStringLiteral("Solicita tu código por WhatsApp"));
    m_whatsApp->setIcon(whatsAppIcon(canWhatsApp));
    paintButton(m_whatsApp, Theme::whatsAppGreen(), canWhatsApp);
}

// The generation number matters because a loop sleeps one more second after reaching zero. If a
// resend restarted the countdown in that second, the old loop would wake, find m_remaining above
// zero and go on counting beside the new one, at double speed.
void PhoneConfirmationScreen::startResendCountdown() {
    const quint64 generation = ++m_countdownGeneration;  // cancels the running one
    m_remaining = kResendPeriod;
    redraw();
    runAction(this, QString(), runCountdown(generation));
}

QCoro::Task<> PhoneConfirmationScreen::runCountdown(quint64 generation) {
    ScreenGuard guard(this);
    m_countdownRunning = true;
    for (;;) {
        co_await AppContext::instance().clock().sleep(std::chrono::seconds(1));
        // The guard is tested first, so the member is not read once the screen is gone. A
        // superseded loop leaves without clearing m_countdownRunning, because the newer loop has
        // set it for itself.
        if (!guard || generation != m_countdownGeneration) co_return;
        // Zero is tested before the decrement, so m_remaining does not go negative. From 2, the
        // ticks give 1, then 0 with the buttons enabled by redraw(), and the third tick ends the
        // loop.
        if (m_remaining <= 0) break;
        --m_remaining;
        redraw();
    }
    m_countdownRunning = false;
}

// Replaces this screen with the registration screen instead of popping, passing along the user and
// token it needs.
void PhoneConfirmationScreen::volver() {
    if (auto* nav = Navigator::of(this))
        nav->pushReplacement(ScreenLinks::completeRegistration().create(m_user, m_jwt));
}

QCoro::Task<> PhoneConfirmationScreen::cerrarSesion() {
    ScreenGuard guard(this);
    // The sign-out is awaited before moving on, because the login screen begins by trying a stored
    // sign-in.
    co_await m_auth.logout();
    if (!guard) co_return;
    if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
}

// Sends just the one changed field. A standard exception is logged and turned into false, so
// submitCode() can offer a retry without its own try block.
QCoro::Task<bool> PhoneConfirmationScreen::marcarTelefonoConfirmado() {
    try {
        nlohmann::ordered_json cambios;
        cambios["telefonoConfirmado"] = true;
        co_await m_consultoras.actualizarConsultora(m_consultoraId, m_jwt, std::move(cambios));
        co_return true;
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "No se pudo marcar el teléfono confirmado:" << failureText(e);
        co_return false;
    }
}

// m_submitting ignores a second press while one is running. Every exit after it is set, other than
// the screen closing, clears it and redraws, or the button would stay busy.
QCoro::Task<> PhoneConfirmationScreen::submitCode() {
    if (m_submitting) co_return;
    ScreenGuard guard(this);
    // Once a code has been accepted, a further press skips both the completeness test and the
    // verification and goes straight to marking the record.
    if (!m_codeVerified) {
        m_code->setCodeIncomplete(m_code->isIncomplete());
        if (m_code->codeIncomplete()) co_return;
    }
    m_submitting = true;
    redraw();
    if (!m_codeVerified) {
        const ServiceResult verified =
            co_await m_auth.verifyPhoneConfirmationCode(m_code->fullCode().trimmed(), m_fullPhone, m_jwt);
        if (!guard) co_return;
        if (!verified.success) {
            m_submitting = false;
            redraw();
            SnackBar::error(this, readableFailure(verified.errorMessage, QStringLiteral("Código inválido")), 4000);
            co_return;
        }
        m_codeVerified = true;  // the code is used up on the backend now
    }
    const bool marked = co_await marcarTelefonoConfirmado();
    if (!guard) co_return;
    m_submitting = false;
    redraw();
    if (!marked) {
        // Going home now would leave the record unconfirmed behind her back.
        SnackBar::error(
            this, QStringLiteral("No se pudo confirmar el número. Revisa tu conexión y presiona Confirmar de nuevo."),
            4000);
        co_return;
    }
    // The local flag is stored only after the backend record has been marked, so a failed update
    // cannot leave the device believing the number is confirmed.
    co_await StorageService::savePhoneConfirmed(true);
    if (!guard) co_return;
    SnackBar::success(this, QStringLiteral("Número confirmado exitosamente"), 4000);
    // The callback runs last, and nothing after it touches this screen, so it is free to navigate
    // elsewhere.
    if (m_onConfirmed) m_onConfirmed();
}

// Creates a new code, sends it, then registers it with its expiry for later verification.
// m_currentOtp changes only after the send succeeds, so a failure keeps the earlier code and
// leaves the countdown at zero, ready for another try.
QCoro::Task<> PhoneConfirmationScreen::resendCode() {
    if (m_resending || m_remaining > 0) co_return;
    ScreenGuard guard(this);
    m_resending = true;
    redraw();
    const QString code = AuthService::generateOtpCode();
    const ServiceResult sent = co_await m_auth.enviarCodigoOTP(m_rawPhone, code);
    if (!guard) co_return;
    if (!sent.success) {
        m_resending = false;
        redraw();
        SnackBar::error(this, readableFailure(sent.errorMessage, QStringLiteral("No se pudo reenviar el código")),
                        4000);
        co_return;
    }
    // The 120 seconds match the two minutes announced on the screen and are counted from the end
    // of the send: finishing at 10:00:00 gives an expiry of 10:02:00.
    const QDateTime expiry = AppContext::instance().clock().now().addSecs(120);
    co_await m_auth.sendPhoneConfirmationCode(code, expiry, m_fullPhone, m_jwt);
    if (!guard) co_return;
    m_resending = false;
    m_currentOtp = code;
    // The backend may pick a different channel from last time. If it does not report one, the
    // previous channel is kept.
    if (sent.extras.contains("metodoUsado"))
        m_viaWhatsApp = metodoUsadoEsWhatsApp(phoneText(sent.extras["metodoUsado"]));
    // The digits typed so far belong to the replaced code.
    m_code->clear();
    // A new code replaces a verified-but-unmarked one.
    m_codeVerified = false;
    redraw();
    if (m_viaWhatsApp)
        SnackBar::success(this, QStringLiteral("Código reenviado por WhatsApp"), 4000);
    else
        SnackBar::showCustom(this, QStringLiteral("Código reenviado por SMS"), Theme::smsBlue(), Qt::white, 4000);
    startResendCountdown();
}

// Sends the current code again over WhatsApp instead of creating one, so digits already typed
// remain usable. It leaves the countdown and the channel shown at the top unchanged.
QCoro::Task<> PhoneConfirmationScreen::enviarOtpActualPorWhatsApp() {
    if (m_remaining > 0 || m_resending || m_sendingWhatsApp) co_return;
    ScreenGuard guard(this);
    m_sendingWhatsApp = true;
    redraw();
    const ServiceResult sent = co_await m_auth.enviarCodigoOTPPorWhatsApp(m_rawPhone, m_currentOtp);
    if (!guard) co_return;
    if (sent.success)
        SnackBar::success(this, QStringLiteral("Código enviado por WhatsApp"), 4000);
    else
        SnackBar::error(
            this, readableFailure(sent.errorMessage, QStringLiteral("No se pudo enviar el código por WhatsApp")), 4000);
    m_sendingWhatsApp = false;
    redraw();
}
