/*
 * Signs her in, either from the form or from stored credentials at start, and decides which screen
 * comes next. login() and loginWithCredentials() both call signIn() and pass a success to
 * handleLoginResponse(), leaving the identifier and password in the pending members for it to
 * take. That gate leads to the registration form, the phone confirmation or the home. The screen
 * has three faces chosen by face() from state flags, so code changes the flags and then calls
 * redraw(). After awaits the ScreenGuard is tested before the screen is used.
 */
#include "screens/auth/login_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "config/settings.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/complete_registration_screen.h"
#include "screens/auth/confirm_email_screen.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/phone_confirmation_screen.h"
#include "screens/common/screen_registry.h"
#include "services/cache_service.h"
#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "services/notification_service.h"
#include "services/storage_service.h"
#include "utils/clock.h"
#include "utils/pais_formato.h"
#include "utils/utils.h"
#include "widgets/card.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/no_connection_widget.h"
#include "widgets/readable_failure.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "utils/log.h"

using json = nlohmann::ordered_json;

namespace {

// Runs as a static initialiser and puts a factory for this screen in the registry. The constant
// exists only for that side effect, hence maybe_unused.
[[maybe_unused]] const bool loginScreenRegistered =
    ScreenRegistry::registerScreen(QStringLiteral("LoginScreen"), [] { return new LoginScreen; });

// Waits, the code's expiry, the account's age and today's date all come from this one clock, so
// they follow whatever clock the AppContext holds.
Clock& appClock() { return AppContext::instance().clock(); }

// Keeps ASCII digits only. QChar::isDigit() also accepts digits of other scripts, which the bound
// of 128 shuts out; "+57 300-12" gives "5730012".
QString digitsOf(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128) digits += c;
    return digits;
}

// Null, numbers and other non-strings give an empty text instead of the exception
// get<std::string>() would throw.
QString loginText(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QString textoRecibosOmitidos(qint64 n) {
    if (n == 1) return QStringLiteral("Un recibo no se pudo leer y no se cuenta en tus ventas.");
    return QString::number(n) + QStringLiteral(" recibos no se pudieron leer y no se cuentan en tus ventas.");
}

}  // namespace

LoginScreen::LoginScreen(QWidget* parent, bool autoStart)
    : QWidget(parent), m_facturas(Settings::instance().backendUrl) {
    setObjectName(QStringLiteral("LoginScreen"));
    m_faces = new QStackedLayout(this);

    // Splash.
    m_splash = new QWidget;
    m_splash->setObjectName(QStringLiteral("loginSplash"));
    Theme::setSurface(m_splash, "page");
    auto* splash = new QVBoxLayout(m_splash);
    splash->addStretch(1);
    splash->addWidget(AuthUi::logo(140), 0, Qt::AlignHCenter);
    auto* syncing = new QLabel(QStringLiteral("Sincronizando información..."));
    syncing->setAlignment(Qt::AlignCenter);
    syncing->setFont(Theme::font(12));
    splash->addWidget(syncing);
    splash->addSpacing(12);
    splash->addWidget(new Spinner(36), 0, Qt::AlignHCenter);
    splash->addStretch(1);
    m_faces->addWidget(m_splash);

    // No connection.
    m_noConnection = new QWidget;
    auto* noConn = new QVBoxLayout(m_noConnection);
    noConn->addStretch(1);
    m_noConnectionPage = new NoConnectionWidget;
    noConn->addWidget(m_noConnectionPage);
    m_noConnectionDetail = new QLabel;
    m_noConnectionDetail->setObjectName(QStringLiteral("loginNoConnectionDetail"));
    m_noConnectionDetail->setAlignment(Qt::AlignCenter);
    m_noConnectionDetail->setWordWrap(true);
    m_noConnectionDetail->setContentsMargins(0, 0, 0, 12);  // room above the button
    m_noConnectionDetail->hide();
    noConn->addWidget(m_noConnectionDetail);
    auto* retry = new QPushButton(QStringLiteral("Reintentar"));
    Theme::setVariant(retry, QStringLiteral("filled"));
    connect(retry, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al reintentar: "), reintentar()); });
    m_retryButton = retry;
    noConn->addWidget(retry, 0, Qt::AlignHCenter);
    noConn->addStretch(1);
    m_faces->addWidget(m_noConnection);

    // Form.
    m_formPage = new QWidget;
    m_formPage->setObjectName(QStringLiteral("loginForm"));
    Theme::setSurface(m_formPage, "pinkPage");
    auto* formLayout = new QVBoxLayout(m_formPage);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = AuthUi::formCard();
    m_card = card;
    auto* body = card->body();
    m_email = AuthUi::emailField(QStringLiteral("Por favor ingrese un correo electrónico válido"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    body->addWidget(m_email);
    m_password = new FormField(QStringLiteral("Contraseña"), [](const QString& v) {
        return v.isEmpty() ? QStringLiteral("Por favor ingresa tu contraseña") : QString();
    });
    m_password->makePassword();
    // Return and the button start the same coroutine, and m_busy in login() lets only one of them
    // through.
    connect(m_password->edit(), &QLineEdit::returnPressed, this,
            [this] { runAction(this, QStringLiteral("Error al iniciar sesión: "), login()); });
    body->addWidget(m_password);
    m_loginButton = new BusyButton(QStringLiteral("Iniciar sesión"));
    connect(m_loginButton, &BusyButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al iniciar sesión: "), login()); });
    body->addWidget(m_loginButton);
    auto* crear = new QPushButton(QStringLiteral("Crear cuenta"));
    Theme::setVariant(crear, QStringLiteral("outlined"));
    crear->setMinimumHeight(44);
    connect(crear, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/register"));
    });
    m_registerButton = crear;
    body->addWidget(crear);
    auto* olvido = new QPushButton(QStringLiteral("¿Olvidaste tu contraseña?"));
    Theme::setVariant(olvido, QStringLiteral("text"));
    connect(olvido, &QPushButton::clicked, this, [this] {
        if (auto* nav = Navigator::of(this)) nav->push(new ForgotPasswordScreen);
    });
    m_forgotButton = olvido;
    body->addWidget(olvido, 0, Qt::AlignHCenter);
    body->addWidget(AuthUi::footer());
    formLayout->addWidget(AuthUi::centredPage(card));
    m_faces->addWidget(m_formPage);

    // Dimming layer while a new code is requested.
    m_overlayWidget = new QWidget(m_formPage);
    m_overlayWidget->setObjectName(QStringLiteral("loginOverlay"));
    Theme::setSurface(m_overlayWidget, "scrim");
    auto* overlay = new QVBoxLayout(m_overlayWidget);
    overlay->addWidget(new Spinner(40), 0, Qt::AlignCenter);
    m_overlayWidget->hide();

    // Has to follow the building of all three faces and the overlay, because redraw() touches the
    // fields, the button and the overlay without null checks.
    redraw();
    if (autoStart) {
        runAction(this, QString(), resetearPreferenciaUpdate());
        runAction(this, QString(), checkAutoLogin());
    }
}

// The order is the priority: while m_autoLogin is set the splash covers a connection error too, so
// a failing automatic sign-in must lower it for the no-connection face to show.
LoginScreen::Face LoginScreen::face() const {
    if (m_autoLogin) return Face::Splash;
    if (m_connectionError) return Face::NoConnection;
    return Face::Form;
}

// Brings focus proxy, face, button and overlay in line with the flags. Changing m_autoLogin,
// m_connectionError, m_busy or m_overlay shows nothing until this runs.
void LoginScreen::redraw() {
    // The focus the screen itself is given (the navigator's, the window's
    // at its start) goes to the form's first field.
    setFocusProxy(face() == Face::Form ? m_email->edit() : nullptr);
    switch (face()) {
        case Face::Splash:
            m_faces->setCurrentWidget(m_splash);
            break;
        case Face::NoConnection:
            m_faces->setCurrentWidget(m_noConnection);
            break;
        // Redraws while the form is already current, such as those around login(), leave the focus
        // in the field she is using.
        case Face::Form:
            // The form opens on its first field, focused once it shows (a
            // hidden field does not keep the focus it is given).
            if (m_faces->currentWidget() != m_formPage) {
                m_faces->setCurrentWidget(m_formPage);
                m_email->edit()->setFocus(Qt::OtherFocusReason);
            }
            break;
    }
    m_loginButton->setBusy(m_busy);
    // The overlay is a child of the form page but in no layout, so its size is set by hand here
    // and in resizeEvent(), and it is raised to lie above the card.
    m_overlayWidget->setGeometry(m_formPage->rect());
    m_overlayWidget->setVisible(m_overlay);
    if (m_overlay) m_overlayWidget->raise();
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Above 700 pixels of width the card is 460 wide, otherwise 420; exactly 700 still gives 420.
    m_card->setFixedWidth(width() > 700 ? 460 : 420);
    m_overlayWidget->setGeometry(m_formPage->rect());
}

QCoro::Task<> LoginScreen::resetearPreferenciaUpdate() {
    // The home shell's update check asks again after every visit here.
    co_await StorageService::setUpdatePostPuesto();
    co_await StorageService::clearUpdateSnooze();
}

// Shows the splash, then goes by what is stored. Without a session, without both credentials or
// after a failed read she gets the form; with both, loginWithCredentials() takes over and settles
// the face itself, so this returns without touching it.
QCoro::Task<> LoginScreen::checkAutoLogin() {
    ScreenGuard guard(this);
    m_autoLogin = true;
    redraw();
    try {
        const bool loggedIn = co_await m_auth.isLoggedIn();
        if (!guard) co_return;
        if (!loggedIn) {
            m_autoLogin = false;
            redraw();
            co_return;
        }
        const AuthService::Credentials credentials = co_await m_auth.getCredentials();
        if (!guard) co_return;
        if (credentials.username && credentials.password) {
            co_await loginWithCredentials(*credentials.username, *credentials.password);
            co_return;
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error en auto-login: " + failureText(e);
    }
    if (!guard) co_return;
    m_autoLogin = false;
    redraw();
}

// The path without the form. A success goes to the gate, maintenance opens its page, a refusal of
// the credentials ends the stored session, and other failures keep that session and offer a retry.
QCoro::Task<> LoginScreen::loginWithCredentials(QString username, QString password) {
    ScreenGuard guard(this);
    try {
        const ServiceResult result = co_await m_auth.signIn(username, password);
        if (!guard) co_return;
        if (result.success) {
            m_pendingIdentifier = username;
            m_pendingPassword = password;
            co_await handleLoginResponse(result.data);
            co_return;
        }
        if (result.errorCode == QLatin1String("MAINTENANCE_MODE")) {
            auto* cerrar = new QPushButton(QStringLiteral("Cerrar"));
            Theme::setVariant(cerrar, QStringLiteral("text"));
            auto* alert = new CustomAlertDialog(this, QStringLiteral("Mantenimiento"),
                                                readableFailure(result.errorMessage), {cerrar});
            connect(cerrar, &QPushButton::clicked, alert, [alert] { alert->finish(); });
            alert->open();
            // The maintenance page takes the alert's place; the login stays beneath.
            alert->finish();
            if (auto* nav = Navigator::of(this)) nav->pushNamed(QStringLiteral("/mantenimiento"));
            co_return;
        }
        if (!AuthService::isCredentialRefusal(result)) {
            // A rate limit, a failing server or no connection say nothing
            // about the stored credentials: keep them, and let her retry.
            qCDebug(lcUi).noquote() << "Inicio automático sin respuesta útil:" << result.errorCode;
            m_autoLogin = false;
            m_connectionError = true;
            m_retryReplays = true;
            m_noConnectionPage->setIlegible(esRespuestaIlegible(result.errorMessage));
            // Only a rate limit puts a text under the page; for other codes the label is emptied
            // and hidden, so an earlier message does not linger.
            m_noConnectionDetail->setText(
                result.errorCode == QLatin1String("RATE_LIMITED") ? readableFailure(result.errorMessage) : QString());
            m_noConnectionDetail->setVisible(!m_noConnectionDetail->text().isEmpty());
            redraw();
            co_return;
        }
        m_autoLogin = false;
        redraw();
        co_await m_auth.logout();
        if (!guard) co_return;
        if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
    } catch (const std::exception& e) {
        // Failures of the gate arrive here too, such as a consultant look-up that failed, since
        // handleLoginResponse() is awaited inside the try.
        qCDebug(lcUi).noquote() << "Error en el inicio automático:" << failureText(e);
        if (!guard) co_return;
        m_autoLogin = false;
        m_connectionError = true;
        m_noConnectionPage->setFallo(e);
        // Nothing refused her stored sign-in: "Reintentar" replays it and
        // never signs her out.
        m_retryReplays = true;
        redraw();
    }
}

QCoro::Task<> LoginScreen::login() {
    if (!FormField::validateAll({m_email, m_password})) co_return;
    if (m_busy) co_return;
    ScreenGuard guard(this);
    m_busy = true;
    redraw();
    try {
        const QString email = m_email->text();
        const QString password = m_password->text();
        const ServiceResult result = co_await m_auth.signIn(email, password);
        if (!guard) co_return;
        if (result.success) {
            m_pendingIdentifier = email;
            m_pendingPassword = password;
            co_await handleLoginResponse(result.data);
        } else if (result.errorCode == QLatin1String("MAINTENANCE_MODE")) {
            if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/mantenimiento"));
        } else {
            QString message = readableFailure(result.errorMessage, QStringLiteral("Error desconocido"));
            // An unconfirmed account adds the question, and the same flag makes showErrorDialog()
            // pass the action that requests a code.
            if (result.errorCode == QLatin1String("ACCOUNT_UNCONFIRMED")) m_unconfirmed = true;
            if (m_unconfirmed) message += QStringLiteral("\n¿Quieres solicitar un nuevo código?");
            showErrorDialog(message);
        }
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al validar información:" << failureText(e);
        if (guard)
            SnackBar::showContent(this, new NoConnectionLiteWidget(QStringLiteral("Error al validar información.")),
                                  SnackKind::Error, 4000);
    }
    if (!guard) co_return;
    m_busy = false;
    redraw();
}

// The resend action is filled only for an unconfirmed account; otherwise an empty std::function is
// passed. handleResendCode() later searches for the dialog by the object name given here, so both
// places must agree.
void LoginScreen::showErrorDialog(QString message) {
    std::function<void()> solicitar;
    if (m_unconfirmed)
        solicitar = [this] { runAction(this, QStringLiteral("Error al reenviar el código: "), handleResendCode()); };
    AuthUi::errorDialog(this, QStringLiteral("Error de login"), message, QStringLiteral("Cerrar"),
                        QStringLiteral("loginErrorDialog"), std::move(solicitar));
}

QCoro::Task<> LoginScreen::handleResendCode() {
    ScreenGuard guard(this);
    m_overlay = true;
    redraw();
    // The dialog that started this is found by name among the window's open overlays and closed,
    // leaving the dimmed form.
    for (ModalOverlay* open : ModalOverlay::openOverlays(window()))
        if (open->objectName() == QLatin1String("loginErrorDialog")) open->finish();
    try {
        const QString email = m_email->text();
        const ServiceResult result = co_await m_auth.resendEmailConfirmation(email);
        if (!guard) co_return;
        m_overlay = false;
        redraw();
        if (result.success) {
            SnackBar::success(this, QStringLiteral("Código reenviado. Por favor, revisa tu correo."), 3000);
            if (auto* nav = Navigator::of(this)) nav->push(new ConfirmEmailScreen(email));
        } else if (result.errorCode == QLatin1String("SIN_RESPUESTA")) {
            // The code may have gone: she goes on to enter it, told so there.
            if (auto* nav = Navigator::of(this)) {
                auto* confirm = new ConfirmEmailScreen(email);
                confirm->avisarCodigoQuizaEnviado(readableFailure(result.errorMessage));
                nav->push(confirm);
            }
        } else {
            SnackBar::error(
                this,
                readableFailure(result.errorMessage,
                                QStringLiteral("Error al reenviar el código. Por favor, intenta de nuevo.")),
                3000);
        }
    } catch (const std::exception&) {
        if (!guard) co_return;
        m_overlay = false;
        redraw();
        SnackBar::error(this, QStringLiteral("Error al reenviar el código. Por favor, intenta de nuevo."), 3000);
    }
}

QCoro::Task<> LoginScreen::reintentar() {
    ScreenGuard guard(this);
    m_connectionError = false;
    // Lowered before the replay because loginWithCredentials() raises it again if that fails as
    // well; the button can then be used repeatedly.
    if (m_retryReplays) {
        // The stored sign-in was kept: replay it.
        m_retryReplays = false;
        m_noConnectionDetail->hide();
        co_await checkAutoLogin();
        co_return;
    }
    m_busy = true;
    redraw();
    // The fresh screen must find no stored sign-in.
    co_await m_auth.logout();
    if (!guard) co_return;
    if (auto* nav = Navigator::of(this)) nav->pushReplacementNamed(QStringLiteral("/login"));
}

// ---------------------------------------------------------------------------
// The account gate.

QString LoginScreen::generateOtp() { return AuthService::generateOtpCode(); }

// A missing country is treated as an empty code, and lower case is raised first, so "co" and "CO"
// give the same prefix.
QString LoginScreen::dialCodeForCountry(std::optional<QString> pais) {
    return PaisFormato::dialCode(pais.value_or(QString()).toUpper());
}

// Asks while an unconfirmed account is younger than eight whole days. 7 days 23 hours divides down
// to 7 and asks; exactly 8 days is 691,200,000 ms, or 691,200,000,000 microseconds, which gives 8
// and does not. A missing or invalid creation date counts as now, so 0 days and a request.
bool LoginScreen::shouldRequestPhoneConfirmation(const Consultora& consultora, bool phoneConfirmed, QDateTime now) {
    if (phoneConfirmed) return false;
    const QDateTime created = consultora.createdAt && consultora.createdAt->isValid() ? *consultora.createdAt : now;
    const qint64 micros = created.msecsTo(now) * 1000;
    const qint64 days = micros / 86'400'000'000LL;  // truncates toward zero
    return days < 8;
}

// Given to the phone screen as its callback, hence the root navigator: this screen has been
// replaced by then and cannot serve as a starting point.
void LoginScreen::goHomeRemovingAll() {
    if (Navigator* nav = Navigator::root()) nav->pushNamedAndRemoveUntil(QStringLiteral("/home"), nullptr);
}

// Has three ways out: no record opens registration, a young account with an unconfirmed phone goes
// to the code, and the rest load sales and go home. Each stores the session at its own point. A
// failed look-up is thrown to the catch of login() or loginWithCredentials().
QCoro::Task<> LoginScreen::handleLoginResponse(json loginData) {
    ScreenGuard guard(this);
    // The session is stored only once the gate has read what it needs, so a
    // sign-in whose consultant record cannot be read leaves nothing behind
    // that would replay the same failure at every start.
    const QString identifier = std::exchange(m_pendingIdentifier, QString());
    // exchange() empties the members, so the password does not stay in the screen and a later
    // response cannot reuse it. If either part is empty, storeSession does nothing.
    const QString password = std::exchange(m_pendingPassword, QString());
    // A copy, because the last store below runs without a guard check and may come after the
    // screen is gone.
    AuthService auth = m_auth;
    // The task reads the captures from this lambda object, which must outlive it; it does, as it
    // sits in this coroutine's frame until each task has been awaited.
    auto storeSession = [auth, identifier, password](QString token) mutable -> QCoro::Task<> {
        if (identifier.isEmpty() || password.isEmpty()) co_return;
        co_await auth.storeSignIn(identifier, password, token);
    };
    try {
        // The two waits add up to 1.5 seconds ahead of the token update. A failure in this block
        // is only logged, and the sign-in goes on.
        co_await appClock().sleep(std::chrono::milliseconds(500));
        // Nothing opens the application from a notification on the desktop.
        co_await appClock().sleep(std::chrono::milliseconds(1000));
        co_await NotificationService::instance().updateTokenAfterLogin();
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "Error al actualizar token FCM: " + failureText(e);
    }
    if (!guard) co_return;

    const json userJson = loginData.contains("user") ? loginData["user"] : json();
    // An id that is missing or not an integer, such as "12" in quotes, gives 0 instead of a throw.
    const qint64 userId = userJson.is_object() && userJson.contains("id") && userJson["id"].is_number_integer()
                              ? userJson["id"].get<qint64>()
                              : 0;
    const QString token = loginData.contains("jwt") ? loginText(loginData["jwt"]) : QString();
    const ServiceResultOf<Consultora> lookup = co_await m_auth.getConsultoraByUserId(userId, token);
    if (!guard) co_return;

    // For a missing record the steps below store the session, the country and the phone state
    // first, because the registration form then replaces this screen.
    if (!lookup.success || !lookup.hasData()) {
        // Only an empty answer means "no record"; a failed look-up must not
        // lead to a second consultant record.
        if (!AuthService::isSinConsultora(lookup)) throw ServiceException(lookup.errorMessage);
        QCoro::Task<> storing = storeSession(token);
        co_await std::move(storing);
        co_await PaisProvider::instance().setPais(QStringLiteral("CO"));
        co_await StorageService::savePhoneConfirmed(false);
        if (!guard) co_return;
        if (auto* nav = Navigator::of(this))
            nav->pushReplacement(new CompleteRegistrationScreen(User::fromJson(userJson), token));
        co_return;
    }

    const Consultora consultora = *lookup.data;
    co_await PaisProvider::instance().setPais(consultora.pais.value_or(QString()));
    const bool phoneConfirmed = consultora.telefonoConfirmado.value_or(false);
    co_await StorageService::savePhoneConfirmed(phoneConfirmed);
    if (!guard) co_return;

    if (shouldRequestPhoneConfirmation(consultora, phoneConfirmed, appClock().now())) {
        // Stored before the code is sent, so the session is kept even if sending fails.
        QCoro::Task<> storing = storeSession(token);
        co_await std::move(storing);
        if (!guard) co_return;
        co_await redirectToPhoneConfirmation(consultora, token, User::fromJson(userJson));
        if (!guard) co_return;
        // After a failed send this brings back the form, with the message already shown by the
        // call; after a successful one the phone screen has taken its place.
        m_autoLogin = false;
        m_busy = false;
        redraw();
        co_return;
    }

    // Only whether there are months: their figures, not every month read.
    auto leyendo = CacheService::resumenVentas();
    // Chooses between the full load and the refresh of one month: with nothing cached the whole
    // monthly list is fetched, otherwise only the current month.
    const bool sinVentas = (co_await std::move(leyendo))->empty();
    if (!guard) co_return;
    // Receipts that could not be read are left out of her figures, and she is told.
    auto omitidas = std::make_shared<qint64>(0);
    // Whichever fetch runs is given the shared counter and can add to it across its own
    // suspensions; it is read once both branches have joined.
    if (sinVentas) {
        try {
            QCoro::Task<VentasMensuales> fetching = m_facturas.getVentasMensuales(token, omitidas);
            VentasMensuales list = co_await std::move(fetching);
            // Kept as built: the home needs only the figures and the ranking.
            QCoro::Task<> saving = CacheService::saveVentas(std::move(list));
            co_await std::move(saving);
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "Error al cargar ventas:" << failureText(e);
            if (guard) SnackBar::error(this, QStringLiteral("Error al cargar datos de ventas."), 4000);
        }
    } else {
        // Her stored figures stand when this month's cannot be read (one
        // damaged receipt, a failing server): she gets in, and is told.
        try {
            // Year and month come from one reading of the clock, so they cannot fall on two sides
            // of a year's end.
            const QDate today = appClock().now().date();
            auto leyendoMes = m_facturas.getResumenVentasMes(token, today.year(), today.month(), omitidas);
            json month = co_await std::move(leyendoMes);
            auto guardandoMes = CacheService::updateVentasMes(std::move(month));
            co_await std::move(guardandoMes);
        } catch (const std::exception& e) {
            qCDebug(lcUi).noquote() << "Error al actualizar las ventas del mes:" << failureText(e);
            if (guard)
                SnackBar::warning(this,
                                  QStringLiteral("No se pudieron actualizar las ventas de este mes; se muestran las "
                                                 "guardadas. ") +
                                      userMessage(e),
                                  6000);
        }
    }
    if (*omitidas > 0 && guard) SnackBar::warning(this, textoRecibosOmitidos(*omitidas), 6000);
    {
        // Last on this path and without a guard check before it: the session is kept even if the
        // screen went away while sales were loading.
        QCoro::Task<> storing = storeSession(token);
        co_await std::move(storing);
    }
    if (!guard) co_return;

    try {
        const std::optional<QString> home = co_await StorageService::getHomeSelected();
        // Only a missing or blank choice is filled in, so one she made stays. Any failure in this
        // block is swallowed and the sign-in goes on.
        if (!home || home->trimmed().isEmpty()) {
            co_await StorageService::setHomeSelected(QStringLiteral("modern"));
            QCoro::Task<> storing =
                AppContext::instance().preferences().setBoolAsync(QStringLiteral("tutorial_completed"), true);
            co_await std::move(storing);
        }
    } catch (...) {
    }
    // Also reached with an unconfirmed phone once the account is eight days old, so the false
    // saved further up becomes true here.
    co_await StorageService::savePhoneConfirmed(true);
    if (!guard) co_return;
    // The home is made and shown in a turn of its own: this step's saves
    // and its first paint would otherwise hold the window as one.
    QTimer::singleShot(0, this, [this] {
        // The screen is the timer's context, so this is dropped if the screen is destroyed first.
        // Until it runs an automatic sign-in keeps its splash. redraw() is needed only when there
        // is no navigator to leave with.
        m_autoLogin = false;
        m_busy = false;
        if (auto* nav = Navigator::of(this)) {
            nav->pushReplacementNamed(QStringLiteral("/home"));
            return;
        }
        redraw();
    });
}

// Returns true once a code was sent, even if the screen was gone before the phone screen could
// open; false if there is no number or the send failed.
QCoro::Task<bool> LoginScreen::redirectToPhoneConfirmation(Consultora consultora, QString token, User user) {
    ScreenGuard guard(this);
    const QString digits = digitsOf(consultora.celular.value_or(QString()));
    if (digits.isEmpty()) {
        if (guard)
            SnackBar::error(this, QStringLiteral("No se encontró un número de celular válido para verificar."), 4000);
        co_return false;
    }
    // The OTP request takes the digits alone, while sendPhoneConfirmationCode() and the phone
    // screen take them with the dial code in front.
    const QString fullPhone = dialCodeForCountry(consultora.pais) + digits;
    const QString code = generateOtp();
    const ServiceResult sent = co_await m_auth.enviarCodigoOTP(digits, code);
    if (!sent.success) {
        if (guard)
            SnackBar::error(
                this,
                readableFailure(sent.errorMessage, QStringLiteral("No se pudo enviar el código. Intenta nuevamente.")),
                4000);
        co_return false;
    }
    // Counted from after the send returned, so a slow send does not eat into the two minutes: a
    // reply at 10:00:00 gives 10:02:00.
    const QDateTime expiry = appClock().now().addSecs(120);
    co_await m_auth.sendPhoneConfirmationCode(code, expiry, fullPhone, token);
    co_await StorageService::savePhoneConfirmed(false);
    if (guard) {
        // A method that is absent, not a string or empty falls back to sms, and a missing or empty
        // country to CO.
        const QString metodo = sent.extras.contains("metodoUsado") ? loginText(sent.extras["metodoUsado"]) : QString();
        const QString pais = consultora.pais && !consultora.pais->isEmpty() ? *consultora.pais : QStringLiteral("CO");
        auto* screen =
            new PhoneConfirmationScreen(fullPhone, token, &LoginScreen::goHomeRemovingAll, digits, code, consultora.id,
                                        user, pais, metodo.isEmpty() ? QStringLiteral("sms") : metodo);
        if (auto* nav = Navigator::of(this)) nav->pushReplacement(screen);
    }
    co_return true;
}
