/*
 * Runs the login screen in the whole app against a local test server and follows a sign-in from
 * the form, or from stored credentials, to the screen it ends on. After the server accepts the
 * password, a gate reads the consultant record and leads to home, to the completion of the
 * registration, to the phone confirmation, to maintenance or back to the login with an error. A
 * session typed by hand is stored only past that gate, while a stored one survives failures that
 * say nothing about the password. Preferences, secure store, settings and clock are shared state
 * that must be prepared before the step that reads them.
 */
#include <gtest/gtest.h>

#include "auth_test_support.h"
#include "my_app.h"
#include "support/screenshots.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/auth/complete_registration_screen.h"
#include "screens/auth/confirm_email_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/phone_confirmation_screen.h"
#include "screens/auth/session_expiry.h"
#include "screens/profile/profile_screen.h"
#include "services/auth_service.h"
#include "services/http/unauthorized_signal.h"
#include "platform/app_context.h"
#include "platform/secure_store.h"
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QApplication>
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"

using namespace authtest;

namespace {

class LoginTest : public AuthScreenTest {
protected:
    // The start passes through the splash, so this waits for the form before handing the screen
    // over. It checks with EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    LoginScreen* openLogin() {
        startApp();
        EXPECT_TRUE(waitUntil([&] {
            auto* s = top<LoginScreen>();
            return s && s->face() == LoginScreen::Face::Form;
        }));
        return top<LoginScreen>();
    }
    // Returns when login() has finished. Messages and dialogs can be checked at once, but tests
    // that expect another route still wait for it.
    void signIn(LoginScreen* login, const std::string& email, const std::string& password) {
        login->emailField()->setText(QString::fromStdString(email));
        login->passwordField()->setText(QString::fromStdString(password));
        testsupport::await(login->login());
    }
};

TEST_F(LoginTest, StartsOnTheSplashThenShowsTheFormWithoutAStoredSignIn) {
    // This instance is not handed to the navigator, so the test deletes it itself.
    auto* login = new LoginScreen(nullptr, false);
    EXPECT_EQ(login->face(), LoginScreen::Face::Splash);
    EXPECT_TRUE(login->passwordField()->isObscured());
    delete login;
    // Both are set before the app starts, so there is something for the start to reset.
    prefs().setBool("update_post_pospuesto", true);
    prefs().setInt("update_snooze_min_build_windows", 12);
    openLogin();
    // Written on a worker: they read as set once their turn comes.
    EXPECT_TRUE(waitUntil([&] { return !prefs().contains("update_snooze_min_build_windows"); }));
    // value_or(true) makes a missing key fail: this preference must be present and false, while
    // the other one must be gone.
    EXPECT_FALSE(prefs().getBool("update_post_pospuesto").value_or(true));
}

TEST_F(LoginTest, TheKeysGoWhereSheTypesFirst) {
    // The form that replaces the splash takes her typing in its e-mail field.
    LoginScreen* login = openLogin();
    EXPECT_TRUE(waitUntil([&] { return login->emailField()->edit()->hasFocus(); }))
        << "focused: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "");
    // After the new-code dialog closes, the digits she types go on in the
    // first empty box, not to the button that opened the dialog.
    auto* confirm = new ConfirmEmailScreen(QStringLiteral("eva@example.com"));
    nav()->push(confirm);
    processEvents();
    auto* first = confirm->codeRow()->findChild<QLineEdit*>(QStringLiteral("codeBox0"));
    ASSERT_NE(first, nullptr);
    // The 4 fills the first box, which leaves the second as the first empty one.
    QTest::keyClicks(first, QStringLiteral("4"));
    // Puts the focus where a mouse click on the button would leave it, so the test fails if the
    // dialog merely gives the focus back.
    confirm->resendButton()->setFocus(Qt::MouseFocusReason);
    confirm->showResendCodeModal();
    ASSERT_NE(dialog(), nullptr);
    dialog()->finish();
    processEvents();
    // The focus widget is looked up again for each digit, because typing moves it on: 2 goes to
    // the second box and 7 to the third, giving 427.
    for (const char digit : {'2', '7'}) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), digit);
    }
    EXPECT_EQ(confirm->codeRow()->fullCode(), QStringLiteral("427"));
}

TEST_F(LoginTest, FormValidationMessages) {
    auto* login = openLogin();
    struct Case {
        QString email, password, emailError, passwordError;
    };
    // An address needs a dot in its domain, so "ana@dominio" is refused. Any password that is not
    // empty passes here, even a single character.
    const std::vector<Case> cases = {
        {"", "", "Por favor ingresa tu correo electrónico", "Por favor ingresa tu contraseña"},
        {"ana@dominio", "x", "Por favor ingrese un correo electrónico válido", ""},
        {"ana@dominio.co", "x", "", ""},
    };
    for (const Case& c : cases) {
        login->emailField()->setText(c.email);
        login->passwordField()->setText(c.password);
        // Calls the validators directly, so the table runs without a request to the server.
        FormField::validateAll({login->emailField(), login->passwordField()});
        EXPECT_EQ(login->emailField()->errorText(), c.emailError) << c.email.toStdString();
        EXPECT_EQ(login->passwordField()->errorText(), c.passwordError);
    }
    // An invalid form sends nothing.
    dev().clearRequests();
    // The password is still "x" from the last case, so the empty e-mail alone has to stop the
    // sign-in.
    login->emailField()->setText("");
    testsupport::await(login->login());
    EXPECT_TRUE(dev().requestsTo("/auth/local").empty());
}

TEST_F(LoginTest, ManualSignInGoesThroughTheGateToHome) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    signIn(login, ana.email, ana.password);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    // Home is the sole entry, so going back cannot return to the login.
    EXPECT_EQ(nav()->routeNames(), QStringList{"/home"});
    EXPECT_TRUE(prefs().getBool("phone_confirmed").value_or(false));
    EXPECT_EQ(prefs().getString("home_selected").value_or(""), "modern");
    EXPECT_TRUE(prefs().getBool("tutorial_completed").value_or(false));
    // The month summaries were seeded before "/home".
    EXPECT_FALSE(dev().requestsTo("/facturas").empty());
}

TEST_F(LoginTest, MaintenanceReplacesTheLoginAndStoresNothing) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    // Switched on when the form is already open, so it is the sign-in that runs into it and not
    // the start.
    dev().setMaintenance(true);
    signIn(login, ana.email, ana.password);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/mantenimiento"; }));
    EXPECT_FALSE(nav()->routeNames().contains("/login"));
    EXPECT_EQ(dialog(), nullptr);
    // Nothing may be left to replay, since this sign-in did not get past the gate.
    EXPECT_FALSE(secure("auth_token").has_value());
    EXPECT_FALSE(prefs().contains("is_logged_in"));
}

TEST_F(LoginTest, UnconfirmedAccountOffersANewCodeAndOpensTheConfirmation) {
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    auto* login = openLogin();
    signIn(login, "eva@example.com", "Secreta123");
    ModalOverlay* alert = dialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(labelText(alert, "alertMessage").endsWith("\n¿Quieres solicitar un nuevo código?"));
    QPushButton* solicitar = buttonWithText(alert, "Solicitar");
    ASSERT_NE(solicitar, nullptr);
    ASSERT_NE(buttonWithText(alert, "Cerrar"), nullptr);
    // The screen remembers that the account is unconfirmed; the end of this test relies on that
    // mark.
    EXPECT_TRUE(login->isUnconfirmed());
    solicitar->click();
    // Checked right after the click, while the request for a new code is still running; it must be
    // gone again once the confirmation is open.
    EXPECT_TRUE(login->isOverlayShown());
    ASSERT_TRUE(waitForTop("ConfirmEmailScreen"));
    EXPECT_EQ(top<ConfirmEmailScreen>()->email(), "eva@example.com");
    EXPECT_EQ(snackText(), "Código reenviado. Por favor, revisa tu correo.");
    EXPECT_FALSE(login->isOverlayShown());
    EXPECT_EQ(nav()->routeNames().size(), 2);  // pushed over the login

    // The mark stays: a later refusal of another kind still offers "Solicitar".
    nav()->pop();
    processEvents();
    // A wrong password this time, and not an unconfirmed address.
    signIn(login, "eva@example.com", "otra-clave");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_NE(buttonWithText(dialog(), "Solicitar"), nullptr);
}

TEST_F(LoginTest, StoredSignInIsReplayedAtStart) {
    auto ana = dev().addConsultant("ana@example.com");
    // Signing in through the service stores the credentials, which gives the app something to
    // replay when it starts.
    ASSERT_TRUE(
        testsupport::await(AuthService().login(QString::fromStdString(ana.email), QString::fromStdString(ana.password)))
            .success);
    startApp();
    // The splash stays up while the replay runs, so she is not shown a form she does not need.
    EXPECT_EQ(top<LoginScreen>()->face(), LoginScreen::Face::Splash);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
}

TEST_F(LoginTest, RefusedReplayClearsTheSignInAndShowsAnEmptyForm) {
    auto ana = dev().addConsultant("r@example.com");
    ASSERT_TRUE(
        testsupport::await(AuthService().login(QString::fromStdString(ana.email), QString::fromStdString(ana.password)))
            .success);
    // The stored password no longer matches the account, so the server answers and refuses the
    // replay, unlike a failure to reach it.
    testsupport::await(AppContext::instance().secureStore().write("password", "cambiada-en-otro-lado"));
    startApp();
    // Waits for both signs, because the form may be up before the stored sign-in has been cleared.
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::Form && !prefs().contains("is_logged_in");
    }));
    processEvents(50);
    auto* login = top<LoginScreen>();
    EXPECT_EQ(login->face(), LoginScreen::Face::Form);
    EXPECT_TRUE(login->emailField()->text().isEmpty());
    // She typed nothing, so a refusal at start is not reported to her in a dialog.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(secure("password").has_value());
}

// A rate limit or an unreachable server at start says nothing about the
// stored credentials: the session stays, the no-connection face shows, and
// "Reintentar" replays it.
TEST_F(LoginTest, RateLimitedOrUnreachableReplayKeepsTheStoredSignIn) {
    auto ana = dev().addConsultant("ana@example.com");
    ASSERT_TRUE(
        testsupport::await(AuthService().login(QString::fromStdString(ana.email), QString::fromStdString(ana.password)))
            .success);
    // One attempt per minute: the wrong password on the next line uses it up, and the replay at
    // start is then turned away.
    dev().server().setAuthRateLimit(1);
    testsupport::await(AuthService().signIn(QString::fromStdString(ana.email), "otra-clave"));  // spends the minute
    startApp();
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::NoConnection;
    }));
    auto* login = top<LoginScreen>();
    EXPECT_EQ(labelText(login, "loginNoConnectionDetail"), "Demasiados intentos. Intenta de nuevo en un minuto.");
    EXPECT_TRUE(prefs().getBool("is_logged_in").value_or(false));
    EXPECT_EQ(secure("password").value_or(QString()), QString::fromStdString(ana.password));

    // Zero lifts the limit, so the same stored password now gets through.
    dev().server().setAuthRateLimit(0);
    static_cast<QPushButton*>(login->retryButton())->click();
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));

    // No answer at all: the same.
    Settings s = Settings::instance();
    // A loopback port where no server is expected, so the connection fails without any answer.
    s.backendUrl = "http://127.0.0.1:1";
    Settings::setInstance(s);
    nav()->pushReplacementNamed("/login");
    ASSERT_TRUE(waitUntil([&] {
        auto* l = top<LoginScreen>();
        return l && l->face() == LoginScreen::Face::NoConnection;
    }));
    // The detail line carries the server's own reason; with no answer there is none to show.
    EXPECT_TRUE(labelText(top<LoginScreen>(), "loginNoConnectionDetail").isEmpty());
    EXPECT_TRUE(prefs().getBool("is_logged_in").value_or(false));
    EXPECT_EQ(secure("password").value_or(QString()), QString::fromStdString(ana.password));
    // Settings are shared by the whole process, so the working address is put back.
    s.backendUrl = dev().baseQUrl();
    Settings::setInstance(s);
}

TEST_F(LoginTest, HandSignInDuringTheRateLimitSaysSo) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    dev().server().setAuthRateLimit(1);
    // The wrong password uses up the one attempt allowed, so the right one below is refused by the
    // limit alone.
    signIn(login, ana.email, "otra-clave");
    ASSERT_NE(dialog(), nullptr);
    // Closed first, so that the next dialog() finds the alert of the second attempt and not this
    // one.
    dialog()->finish();
    processEvents();
    signIn(login, ana.email, ana.password);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(labelText(dialog(), "alertMessage"), "Demasiados intentos. Intenta de nuevo en un minuto.");
    EXPECT_FALSE(prefs().contains("is_logged_in"));
}

// The session is stored only once the gate has read the consultant record:
// a sign-in whose record cannot be read leaves nothing to replay.
TEST_F(LoginTest, SignInWhoseConsultantCannotBeReadStoresNoSession) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    // The password is accepted and then the look-up of the consultant answers 500, so the failure
    // falls between the two.
    dev().failPath("GET", "/consultoras", 500);
    signIn(login, ana.email, ana.password);
    EXPECT_EQ(snackText(), "Error al validar información.");
    EXPECT_FALSE(secure("auth_token").has_value());
    EXPECT_FALSE(secure("password").has_value());
    EXPECT_FALSE(prefs().contains("is_logged_in"));
    // The next start shows the form, not "Revisa tu conexión".
    nav()->pushReplacementNamed("/login");
    processEvents(100);
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::Form;
    }));
    // Still the one sign-in made by hand: a replay at the second start would have added another.
    EXPECT_TRUE(dev().requestsTo("/auth/local").size() == 1);
}

// A token the server no longer accepts (revoked, its secret changed): any
// call answering 401 asks for her password over the screen she is on.
// Signing in again keeps the screen; "Cancelar" signs her out to "/login".
TEST_F(LoginTest, ARefusedTokenAsksForThePasswordInPlace) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    signIn(login, ana.email, ana.password);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    EXPECT_FALSE(dev().requestsTo("/consultoras").empty());

    // A late 401 for another token changes nothing.
    testsupport::await(SessionExpiry::handleUnauthorized("otro-token"));
    EXPECT_EQ(topRoute(), "/home");

    // Searches every top-level window because the dialog does not have to belong to the screen on
    // show, and passes over one that is finished but not yet deleted.
    const auto dialogo = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = w->findChild<ModalOverlay*>(QStringLiteral("sesionExpiradaDialog")); d && !d->isFinished())
                return d;
        // The cast gives both returns the same type; the lambda's return type could not be deduced
        // from a bare nullptr.
        return static_cast<ModalOverlay*>(nullptr);
    };
    // Spoils the stored token, so that the requests the profile screen makes while loading are
    // answered 401.
    testsupport::await(AppContext::instance().secureStore().write("auth_token", "not-a-jwt"));
    auto* perfil = new ProfileScreen;
    nav()->push(perfil);
    ASSERT_TRUE(waitUntil([&] { return dialogo() != nullptr; }));
    auto* correo = dialogo()->findChild<FormField*>(QStringLiteral("correoField"));
    auto* password = dialogo()->findChild<FormField*>(QStringLiteral("passwordField"));
    ASSERT_TRUE(correo && password);
    EXPECT_EQ(correo->text(), QString::fromStdString(ana.email));
    EXPECT_TRUE(waitUntil([&] { return password->edit()->hasFocus(); }));
    // Nothing has failed yet: no failure is shown behind the dialog.
    EXPECT_EQ(snackText(), "");
    // The screen tries to report its own failed load and gets no snack bar, because the question
    // is still open and may yet be answered.
    EXPECT_EQ(SnackBar::error(perfil, QStringLiteral("Error al cargar el perfil: 401")), nullptr);

    // A wrong password is said in the dialog, which stays.
    password->setText("otra-clave");
    QTest::keyClick(password->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !password->errorText().isEmpty(); }));
    ASSERT_NE(dialogo(), nullptr);
    // The picture is taken just when a screenshot folder is configured; the checks do not depend
    // on it.
    if (!testsupport::screenshotDir().isEmpty()) {
        MyApp::applyLocaleAndTheme();
        processEvents(100);
        perfil->window()->grab().save(testsupport::screenshotPath(QStringLiteral("sesion_expirada.png")));
    }

    password->setText(QString::fromStdString(ana.password));
    QTest::keyClick(password->edit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialogo() == nullptr; }));
    // The very same screen object, not a new one on the same route, so whatever she had entered
    // there would be kept.
    EXPECT_EQ(nav()->currentScreen(), perfil);
    const std::optional<QString> renovado = secure("auth_token");
    ASSERT_TRUE(renovado.has_value());
    // A fresh token has replaced the refused one, so later requests will not bring the dialog
    // back.
    EXPECT_NE(*renovado, "not-a-jwt");
    EXPECT_TRUE(prefs().contains("is_logged_in"));

    // Refused again, and this time she cancels: signed out to the login.
    testsupport::await(AppContext::instance().secureStore().write("auth_token", "not-a-jwt"));
    nav()->push(new ProfileScreen);
    ASSERT_TRUE(waitUntil([&] { return dialogo() != nullptr; }));
    // Escape has to count as "Cancelar".
    QTest::keyClick(dialogo(), Qt::Key_Escape);
    // The route list is part of the condition: both profile screens and the home must be gone,
    // leaving the login alone.
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::Form && nav()->routeNames() == QStringList{"/login"};
    }));
    EXPECT_EQ(snackText(), SessionExpiry::kMessage);
    EXPECT_FALSE(prefs().contains("is_logged_in"));
    EXPECT_FALSE(secure("auth_token").has_value());
}

// A form that closes itself while she is being asked (its save ended) takes
// neither the dialog nor her session with it: only "Cancelar" signs her out.
TEST_F(LoginTest, TheSignInDialogOutlivesAFormThatClosesUnderIt) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    signIn(login, ana.email, ana.password);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    auto* home = nav()->currentScreen();
    const auto dialogo = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = w->findChild<ModalOverlay*>(QStringLiteral("sesionExpiradaDialog")); d && !d->isFinished())
                return d;
        return static_cast<ModalOverlay*>(nullptr);
    };

    testsupport::await(AppContext::instance().secureStore().write("auth_token", "not-a-jwt"));
    // A plain widget is enough to play the form: all that matters is that it closes while the
    // dialog is up.
    QPointer<QWidget> form = new QWidget;
    nav()->push(form);
    // That widget makes no requests of its own, so the refused token is announced by hand, with
    // the same text as the one stored.
    Q_EMIT UnauthorizedSignal::instance().unauthorized(QStringLiteral("not-a-jwt"));
    ASSERT_TRUE(waitUntil([&] { return dialogo() != nullptr; }));
    nav()->popScreen(form, true);
    // Waits for the form to be destroyed and not merely taken off the stack, because a dialog that
    // was its child would be deleted along with it.
    ASSERT_TRUE(waitUntil([&] { return form.isNull(); }));
    processEvents(50);
    ASSERT_NE(dialogo(), nullptr);
    // The dialog stays open over home, the screen that was under the form.
    EXPECT_EQ(nav()->currentScreen(), home);
    EXPECT_TRUE(prefs().contains("is_logged_in"));

    auto* password = dialogo()->findChild<FormField*>(QStringLiteral("passwordField"));
    ASSERT_NE(password, nullptr);
    password->setText(QString::fromStdString(ana.password));
    QTest::keyClick(password->edit(), Qt::Key_Return);
    // The stand-in hashes the password: slow on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return dialogo() == nullptr; }, 30000)) << password->errorText().toStdString();
    EXPECT_EQ(nav()->currentScreen(), home);
    EXPECT_EQ(topRoute(), "/home");
    EXPECT_NE(secure("auth_token").value_or(QString()), "not-a-jwt");
    // The message may come a little after the dialog has closed, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return snackText() == SessionExpiry::kRenewed; }));
}

TEST_F(LoginTest, GateSendsAConsultantWithoutARecordToCompleteRegistration) {
    // A user with no consultant record at all, which the gate must tell apart from a look-up that
    // failed.
    const json users =
        dev().seed({{"users", json::array({{{"email", "sin@example.com"}, {"password", "Secreta123"}}})}});
    // A country left on the device by earlier use; it must not carry over to the new registration,
    // which starts from CO.
    prefs().setString("pais_seleccionado", "MX");
    auto* login = openLogin();
    signIn(login, "sin@example.com", "Secreta123");
    ASSERT_TRUE(waitForTop("CompleteRegistrationScreen"));
    EXPECT_EQ(nav()->routeNames().size(), 1);
    EXPECT_EQ(PaisProvider::instance().pais(), "CO");
    // value_or(true) means a missing key fails too: the gate has to write false.
    EXPECT_FALSE(prefs().getBool("phone_confirmed").value_or(true));
}

TEST_F(LoginTest, GateAsksAYoungAccountToConfirmItsPhone) {
    // The number is stored with a space and a dash, so the checks below also show that it is
    // reduced to its digits before use.
    auto ana = dev().addConsultant("ana@example.com", "Secreta123",
                                   {{"telefonoConfirmado", false}, {"celular", "300 123-4567"}, {"pais", "CO"}});
    auto* login = openLogin();
    // Read before the sign-in, so the 120 seconds of validity can be measured from here; the
    // margin of 5 covers the time the sign-in takes.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    signIn(login, ana.email, ana.password);
    ASSERT_TRUE(waitForTop("PhoneConfirmationScreen"));
    auto* phone = top<PhoneConfirmationScreen>();
    EXPECT_EQ(phone->phoneLabel()->text(), "+57 300 123 4567");
    EXPECT_EQ(phone->deliveryViaWhatsApp(), true);  // both channels delivered
    const json codes = requestsTo("POST", "/phone-confirmation-codes");
    ASSERT_EQ(codes.size(), 1u);
    const json body = json::parse(codes[0]["body"].get<std::string>());
    const json data = body.contains("data") ? body["data"] : body;
    EXPECT_EQ(data["phone"], "+573001234567");
    // The server and the screen must hold the same code, or the one she receives would not be
    // accepted.
    EXPECT_EQ(QString::fromStdString(data["code"].get<std::string>()), phone->currentOtp());
    const QDateTime expiry =
        QDateTime::fromString(QString::fromStdString(data["expiresAt"].get<std::string>()), Qt::ISODateWithMs);
    EXPECT_NEAR(before.secsTo(expiry), 120, 5);
    // The code went to the ten local digits.
    bool sentToDigits = false;
    for (const json& m : dev().outbox())
        if (m.value("kind", "") == "sms" && m.value("to", "").find("3001234567") != std::string::npos)
            sentToDigits = true;
    EXPECT_TRUE(sentToDigits);
    EXPECT_FALSE(prefs().getBool("phone_confirmed").value_or(true));
}

TEST_F(LoginTest, GateSendsAnOldAccountHomeEvenWithAnUnconfirmedPhone) {
    auto ana = dev().addConsultant("ana@example.com", "Secreta123",
                                   {{"telefonoConfirmado", false}, {"celular", "3001234567"}});
    // Sets the clock 8 days and one minute ahead, 691260 seconds, so an account created just now
    // is already past the age at which the phone is asked for.
    AppContext::instance().setClock(std::make_unique<QuickClock>(8 * 86400 + 60));
    auto* login = openLogin();
    signIn(login, ana.email, ana.password);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    // The preference is written as confirmed although the record still says otherwise, so an old
    // account is not held up by it.
    EXPECT_TRUE(prefs().getBool("phone_confirmed").value_or(false));
    EXPECT_TRUE(requestsTo("POST", "/phone-confirmation-codes").empty());
}

TEST_F(LoginTest, AgeRuleOfThePhoneConfirmation) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char* name;
        std::optional<QDateTime> created;
        bool confirmed;
        bool expected;
    };
    // The limit is 8 full days: at 7 days and 23 hours the phone is still asked for, at exactly 8
    // days no longer. A missing creation date or one in the future counts as young. A confirmed
    // phone is not asked for at any age.
    const std::vector<Case> cases = {
        {"today", now, false, true},
        {"7 days 23 hours", now.addSecs(-(7 * 86400 + 23 * 3600)), false, true},
        {"8 days", now.addDays(-8), false, false},
        {"no creation date", std::nullopt, false, true},
        {"in the future", now.addDays(3), false, true},
        {"already confirmed", now, true, false},
    };
    for (const Case& c : cases) {
        Consultora consultora;
        consultora.createdAt = c.created;
        EXPECT_EQ(LoginScreen::shouldRequestPhoneConfirmation(consultora, c.confirmed, now), c.expected) << c.name;
    }
    // The country is matched whatever its case, and without one the dial code is Colombia's.
    EXPECT_EQ(LoginScreen::dialCodeForCountry(QStringLiteral("pe")), "+51");
    EXPECT_EQ(LoginScreen::dialCodeForCountry(std::nullopt), "+57");
    // The code is random, so several are drawn. A first digit other than 0 keeps it at six digits
    // even if it is handled as a number, i.e. from 100000 to 999999.
    for (int i = 0; i < 50; ++i) {
        const QString otp = LoginScreen::generateOtp();
        EXPECT_EQ(otp.size(), 6);
        EXPECT_NE(otp.at(0), QLatin1Char('0'));
    }
}

TEST_F(LoginTest, NoPhoneDigitsKeepsTheLoginFormWithAMessage) {
    // "--" is not empty but holds no digits, so a check for an empty text would let it through.
    auto ana = dev().addConsultant("ana@example.com", "Secreta123", {{"telefonoConfirmado", false}, {"celular", "--"}});
    auto* login = openLogin();
    signIn(login, ana.email, ana.password);
    EXPECT_EQ(top<LoginScreen>(), login);
    EXPECT_EQ(login->face(), LoginScreen::Face::Form);
    // The form must be usable again after the message, so that she can try once more.
    EXPECT_FALSE(login->isBusy());
    EXPECT_EQ(snackText(), "No se encontró un número de celular válido para verificar.");
}

// Runs a hook at the gate's first pause, i.e. after the sign-in answered.
class HookClock : public QuickClock {
public:
    explicit HookClock(std::function<void()> hook) : m_hook(std::move(hook)) {}
    // Recognises the gate by the length of its pause, so a change of those 500 ms in the login
    // must be made here too. The hook runs before the wait, and at every such pause, not just the
    // first.
    QCoro::Task<> sleep(std::chrono::milliseconds d) override {
        if (d == std::chrono::milliseconds(500) && m_hook) m_hook();
        co_await QuickClock::sleep(d);
    }

private:
    std::function<void()> m_hook;
};

// A start that fails after her stored sign-in was accepted (the server
// failing at the gate) keeps that sign-in: "Reintentar" replays it and she
// gets in, never signed out.
TEST_F(LoginTest, AFailedStartKeepsTheStoredSignInAndReintentarGetsHerIn) {
    auto ana = dev().addConsultant("ana@example.com");
    ASSERT_TRUE(
        testsupport::await(AuthService().login(QString::fromStdString(ana.email), QString::fromStdString(ana.password)))
            .success);
    // The sign-in is answered normally and maintenance begins during the pause, so it is the
    // gate's own look-up that fails.
    AppContext::instance().setClock(std::make_unique<HookClock>([this] { dev().setMaintenance(true); }));
    startApp();
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::NoConnection;
    }));
    // The hook has to go before she retries: left in place, it would switch maintenance on again
    // at the next pause.
    AppContext::instance().setClock(std::make_unique<QuickClock>());
    dev().setMaintenance(false);
    static_cast<QPushButton*>(top<LoginScreen>()->retryButton())->click();
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    EXPECT_EQ(secure("password").value_or(QString()), QString::fromStdString(ana.password));
}

// One receipt that cannot be read does not stop the start: she reaches the
// home with the figures that could be read, and is told.
TEST_F(LoginTest, AnUnreadableReceiptLetsHerInWithANote) {
    auto ana = dev().addConsultant("ana@example.com");
    // Builds receipts that differ in number and total, so one good and one bad can be seeded side
    // by side.
    const auto recibo = [&ana](const char* numero, long long total) {
        return json{{"numero", numero}, {"fecha", "2026-01-10T10:00:00.000"}, {"estado", "Pagado"}, {"total", total},
                    {"totalAbonos", 0}, {"consultora", ana.consultoraId}};
    };
    // The negative total, -359700, makes the second receipt the unreadable one; the first is valid
    // and still counts.
    dev().seed({{"facturas", {recibo("00001", 1000), recibo("00002", -359700)}}});
    ASSERT_TRUE(
        testsupport::await(AuthService().login(QString::fromStdString(ana.email), QString::fromStdString(ana.password)))
            .success);
    startApp();
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    EXPECT_EQ(snackText(), "Un recibo no se pudo leer y no se cuenta en tus ventas.");
    // The unreadable receipt must not cost her the stored sign-in either.
    EXPECT_EQ(secure("password").value_or(QString()), QString::fromStdString(ana.password));
}

// A failed look-up is not "no record": nothing may lead to a second record.
TEST_F(LoginTest, FailedConsultantLookUpTakesTheFailurePathNotTheCompletion) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    // Installed after the form is open, so the hook meets the pause of this sign-in and not one
    // during the start.
    AppContext::instance().setClock(std::make_unique<HookClock>([this] { dev().setMaintenance(true); }));
    signIn(login, ana.email, ana.password);
    // She typed these credentials herself, so the failure brings her back to the form and not to
    // the no-connection face.
    EXPECT_EQ(top<LoginScreen>(), login);
    EXPECT_EQ(login->face(), LoginScreen::Face::Form);
    EXPECT_EQ(snackText(), "Error al validar información.");
    EXPECT_FALSE(login->isBusy());

    // The replayed sign-in: the no-connection face; "Reintentar" replays what
    // is stored (here nothing, so the form) and never signs her out.
    dev().setMaintenance(false);
    // The clock with the hook is still installed: the password is accepted, then maintenance comes
    // back at the pause and the look-up fails a second time.
    testsupport::await(
        login->loginWithCredentials(QString::fromStdString(ana.email), QString::fromStdString(ana.password)));
    EXPECT_EQ(login->face(), LoginScreen::Face::NoConnection);
    // The clock is changed before maintenance is lifted, so that nothing can switch it on again
    // during the retry.
    AppContext::instance().setClock(std::make_unique<QuickClock>());
    dev().setMaintenance(false);
    static_cast<QPushButton*>(login->retryButton())->click();
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::Form;
    }));
    // Neither sign-in got past the gate, so no session was stored at any point.
    EXPECT_FALSE(prefs().contains("is_logged_in"));
    EXPECT_EQ(nav()->routeNames(), QStringList{"/login"});
    EXPECT_TRUE(requestsTo("POST", "/consultoras").empty());
}

}  // namespace
