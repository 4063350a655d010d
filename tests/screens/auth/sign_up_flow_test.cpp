/*
 * Drives the account screens from sign-up or forgotten password through to the home or login
 * screen, against a dev server that records requests and outgoing messages. The tests read codes
 * from that server's outbox, paste them into the code row of the current screen, and then check
 * the navigator's routes, the open dialog, the stored values and the requests sent. Two tests put
 * a proxy in between that loses chosen answers, and one talks to a small canned backend instead.
 * Settings decide which server the app calls, so those tests replace them before any screen sends
 * a request.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "auth_test_support.h"
#include "platform/link_opener.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/auth/complete_registration_screen.h"
#include "screens/auth/confirm_email_screen.h"
#include "screens/auth/forgot_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/phone_confirmation_screen.h"
#include "screens/auth/register_screen.h"
#include "screens/auth/reset_password_screen.h"
#include "services/auth_service.h"
#include "support/dropping_proxy.h"
#include "support/local_http_server.h"
#include "support/platform_fakes.h"

using namespace authtest;

namespace {

class FlowTest : public AuthScreenTest {
protected:
    // The notice of a code step, while shown.
    static QString avisoCodigo(QWidget* screen) {
        // An absent screen, a missing label and a hidden label all give an empty string, so one
        // text comparison checks both the wording and the visibility. isVisibleTo asks about
        // visibility relative to the screen, so the result does not depend on the window itself
        // being shown.
        auto* label = screen ? screen->findChild<QLabel*>(QStringLiteral("avisoCodigo")) : nullptr;
        return label && label->isVisibleTo(screen) ? label->text() : QString();
    }
    // Compared whole with the label's text, so a change to the app's wording has to be made here
    // too.
    static inline const QString kCorreoQuizaEnviado = QStringLiteral(
        "No llegó la respuesta del servidor, pero el correo con el código pudo haberse enviado. Revisa tu "
        "correo; si pides otro código, solo servirá el más reciente.");
    // The newest e-mail code sent to `to`.
    QString emailCode(const std::string& to) {
        QString code;
        // Each match overwrites the one before, so the last in the outbox wins; this relies on the
        // outbox being in sending order. The address must match exactly, letter case included, and
        // a matching message must have a string under "code", because operator[] on a const json
        // has no fallback for a missing key.
        for (const json& m : dev().outbox())
            if (m.value("kind", "") == "email" && m.value("to", "") == to)
                code = QString::fromStdString(m["code"].get<std::string>());
        return code;
    }
    // The six digits of the newest SMS to a number ending in `digits`.
    QString smsCode(const std::string& digits) {
        QString code;
        static const QRegularExpression six(QStringLiteral("\\b(\\d{6})\\b"));
        // The number is searched as a substring, so "3109876543" also finds a recipient written
        // with its country prefix. The word boundaries accept only a run of exactly six digits,
        // which keeps a ten-digit phone number in the text from being taken for the code. A newest
        // message without such a run gives an empty string.
        for (const json& m : dev().outbox())
            if (m.value("kind", "") == "sms" && m.value("to", "").find(digits) != std::string::npos)
                code = six.match(QString::fromStdString(m.value("text", ""))).captured(1);
        return code;
    }
    // Starts the app and waits for the login's form face, since the screen can be on top while
    // still showing another face. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value; after a timeout the result may therefore be null.
    LoginScreen* openLogin() {
        startApp();
        EXPECT_TRUE(waitUntil([&] {
            auto* s = top<LoginScreen>();
            return s && s->face() == LoginScreen::Face::Form;
        }));
        return top<LoginScreen>();
    }
};

TEST_F(FlowTest, NewConsultantRegistersConfirmsCompletesAndReachesHome) {
    auto* login = openLogin();
    static_cast<QPushButton*>(login->registerButton())->click();
    ASSERT_TRUE(waitForTop("RegisterScreen"));
    // The registration took the login's place instead of being stacked on it, so there is no login
    // to go back to.
    EXPECT_EQ(nav()->routeNames(), QStringList{"/register"});
    auto* reg = top<RegisterScreen>();
    reg->emailField()->setText("lina@example.com");
    reg->passwordField()->setText("Secreta123");
    reg->confirmField()->setText("Secreta123");
    testsupport::await(reg->registerUser());
    ASSERT_TRUE(waitForTop("ConfirmEmailScreen"));
    EXPECT_EQ(nav()->routeNames().size(), 1);
    // No token yet: nothing stored that could sign in by itself.
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    EXPECT_FALSE(prefs().contains("is_logged_in"));

    auto* confirm = top<ConfirmEmailScreen>();
    const QString code = emailCode("lina@example.com");
    // emailCode returns an empty string when no message was sent, so the length check stops the
    // test here rather than at a confusing later step.
    ASSERT_EQ(code.size(), 6);
    testsupport::await(confirm->codeRow()->handlePaste(code));
    testsupport::await(confirm->confirmCode());
    ASSERT_TRUE(waitForTop("CompleteRegistrationScreen"));

    auto* complete = top<CompleteRegistrationScreen>();
    complete->nombresField()->setText("Lina");
    complete->apellidosField()->setText("Ríos");
    // Typed key by key into the inner edit, so that the number passes through the same input
    // handling as a user's typing, which a setText call would bypass.
    QTest::keyClicks(complete->celularField()->edit(), "3109876543");
    complete->ciudadField()->setText("Medellín");
    // This call is not awaited, so the wait on the next line is what gives the requests time to
    // finish.
    complete->completeRegistration();
    ASSERT_TRUE(waitForTop("PhoneConfirmationScreen"));
    auto* phone = top<PhoneConfirmationScreen>();
    // The ten digits typed above come back with the country prefix and grouped 3-3-4.
    EXPECT_EQ(phone->phoneLabel()->text(), "+57 310 987 6543");
    const QString sms = smsCode("3109876543");
    ASSERT_EQ(sms.size(), 6);
    testsupport::await(phone->codeRow()->handlePaste(sms));
    testsupport::await(phone->submitCode());
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    EXPECT_EQ(nav()->routeNames(), QStringList{"/home"});
    EXPECT_TRUE(prefs().getBool("phone_confirmed").value_or(false));
    const json records = dev().requestsTo("/consultoras");
    // Exactly one record may be created; a second POST would mean that completing the registration
    // was sent twice.
    ASSERT_EQ(requestsTo("POST", "/consultoras").size(), 1u);

    // The next start signs her in by itself and lands on the home again.
    nav()->pushReplacementNamed("/login");
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
}

// Runs local validation, the legal links and the server's refusals on one screen instance. Reusing
// it matters: an error text or the unconfirmed flag left over from an earlier attempt would make a
// later expectation fail.
TEST_F(FlowTest, RegisterValidationLinksAndAnswers) {
    openLogin();
    nav()->pushReplacementNamed("/register");
    ASSERT_TRUE(waitForTop("RegisterScreen"));
    auto* reg = top<RegisterScreen>();
    struct Case {
        QString email, password, confirm, emailError, passwordError, confirmError;
    };
    // An empty expected text means no error on that field. In the second row "ana@dominio" has no
    // dot in its domain and "12345" is one character short of six, but the two passwords agree, so
    // the third field stays clear. In the third row "Secreta" is long enough and differs from
    // "secreta" only in its first letter's case, which still counts as a mismatch.
    const std::vector<Case> cases = {
        {"", "", "", "Por favor ingresa tu correo electrónico", "Por favor ingresa tu contraseña",
         "Por favor confirma tu contraseña"},
        {"ana@dominio", "12345", "12345", "Ingresa un correo electrónico válido",
         "La contraseña debe tener al menos 6 caracteres", ""},
        {"ana@dominio.co", "Secreta", "secreta", "", "", "Las contraseñas no coinciden"},
    };
    for (const Case& c : cases) {
        reg->emailField()->setText(c.email);
        reg->passwordField()->setText(c.password);
        reg->confirmField()->setText(c.confirm);
        testsupport::await(reg->registerUser());
        EXPECT_EQ(reg->emailField()->errorText(), c.emailError);
        EXPECT_EQ(reg->passwordField()->errorText(), c.passwordError);
        EXPECT_EQ(reg->confirmField()->errorText(), c.confirmError);
    }
    // Checked after all three rows: a form with a field error must not reach the server.
    EXPECT_TRUE(dev().requestsTo("/auth/local/register").empty());

    auto links = std::make_unique<testsupport::FakeLinkOpener>();
    // The list is taken before the move below, which leaves `links` null. Sharing it also keeps it
    // readable after the opener is replaced.
    const std::shared_ptr<std::vector<QUrl>> opened = links->opened;
    AppContext::instance().setLinkOpener(std::move(links));
    Settings s = Settings::instance();
    // The base ends in a slash and the expected addresses have a single one before "valdora", so
    // joining must not double it.
    s.makerSiteUrl = "https://fabricante.example/";
    Settings::setInstance(s);
    QTest::mouseClick(reg->termsLink(), Qt::LeftButton);
    QTest::mouseClick(reg->privacyLink(), Qt::LeftButton);
    EXPECT_EQ(*opened, (std::vector<QUrl>{QUrl("https://fabricante.example/valdora/tyc.html"),
                                          QUrl("https://fabricante.example/valdora/politicas.html")}));
    AppContext::instance().setLinkOpener(nullptr);

    // A taken address, as a stock server words it: the Spanish text, not "no connection".
    dev().seed({{"users", json::array({{{"email", "ana@example.com"}, {"password", "Secreta123"}}})}});
    reg->emailField()->setText("ana@example.com");
    reg->passwordField()->setText("Secreta123");
    reg->confirmField()->setText("Secreta123");
    testsupport::await(reg->registerUser());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(labelText(dialog(), "alertMessage"), "El correo electrónico ya está registrado.");
    EXPECT_EQ(buttonWithText(dialog(), "Solicitar"), nullptr);
    dialog()->finish();
    // Lets the work left by closing the dialog run before the next attempt opens another one.
    processEvents();

    // An address already taken but unconfirmed, as this deployment words it
    // (the object form): the dialog offers a new code.
    dev().server().setAccountErrorForm(devserver::AccountErrorForm::Object);
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    reg->emailField()->setText("eva@example.com");
    reg->passwordField()->setText("Secreta123");
    reg->confirmField()->setText("Secreta123");
    testsupport::await(reg->registerUser());
    ASSERT_NE(dialog(), nullptr);
    ASSERT_TRUE(reg->isUnconfirmed());
    EXPECT_EQ(labelText(dialog(), "alertMessage"),
              "Usuario ya registrado, pero no ha confirmado su cuenta.\n"
              "¿Quieres solicitar un nuevo código de confirmación?");
    EXPECT_NE(buttonWithText(dialog(), "Solicitar"), nullptr);
    dialog()->finish();
    processEvents();

    // A later refusal of another kind offers no new code.
    reg->emailField()->setText("ana@example.com");
    testsupport::await(reg->registerUser());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(reg->isUnconfirmed());
    EXPECT_EQ(buttonWithText(dialog(), "Solicitar"), nullptr);
    dialog()->finish();
    processEvents();

    reg->emailField()->setText("eva@example.com");
    testsupport::await(reg->registerUser());
    // Back to eva, so the flag must turn true again after the refusal that cleared it. The dialog
    // is left open this time, because asking for the code is expected to close it.
    ModalOverlay* alert = dialog();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(reg->isUnconfirmed());
    ASSERT_NE(buttonWithText(alert, "Solicitar"), nullptr);
    testsupport::await(reg->solicitarCodigo());
    ASSERT_TRUE(waitForTop("ConfirmEmailScreen"));
    // Here the code step is stacked on the registration, giving two routes, whereas a fresh
    // sign-up replaces it and leaves one.
    EXPECT_EQ(nav()->routeNames().size(), 2);
    EXPECT_EQ(dialog(), nullptr);
}

// A backend with e-mail confirmation on answers "confirmed": null and no
// token; that is the confirmation road, not "incomplete data".
TEST_F(FlowTest, SignUpAnsweredWithoutATokenGoesToTheConfirmation) {
    testsupport::LocalHttpServer backend;
    // Every path and method gets this same answer: a 200 with a user whose "confirmed" is null and
    // with no token beside it.
    backend.any([](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content(
            R"({"user":{"id":9,"username":"rosa@example.com","email":"rosa@example.com","confirmed":null,"blocked":null}})",
            "application/json");
    });
    backend.start();
    Settings s = Settings::instance();
    s.backendUrl = backend.base();
    Settings::setInstance(s);
    auto* reg = new RegisterScreen;
    // The app is not started here; the screen lives in a navigator of its own. The host is
    // declared after the backend, so it is destroyed first and its screens are gone before the
    // server is.
    QWidget host;
    auto* local = new Navigator(&host);
    local->push(reg);
    reg->emailField()->setText("rosa@example.com");
    reg->passwordField()->setText("Secreta123");
    reg->confirmField()->setText("Secreta123");
    testsupport::await(reg->registerUser());
    auto* confirm = qobject_cast<ConfirmEmailScreen*>(local->currentScreen());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->email(), "rosa@example.com");
    EXPECT_TRUE(testsupport::memorySecureStore().values().isEmpty());
    EXPECT_FALSE(prefs().contains("is_logged_in"));
    // Drops connections kept open to this backend, which ends with the test, so that a later
    // request does not pick one up.
    Http::network().clearConnectionCache();
}

TEST_F(FlowTest, ConfirmationWithoutStoredCredentialsGoesToTheLogin) {
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    // Seeding only creates the account, so this direct call is what puts a code in the outbox for
    // the right-code step further down.
    testsupport::await(AuthService().resendEmailConfirmation("eva@example.com"));
    openLogin();
    // Built with just an address, without a sign-in or sign-up before it. With no password stored,
    // a confirmed code cannot lead to an automatic sign-in, and the flow ends at the login with a
    // notice.
    auto* confirm = new ConfirmEmailScreen("eva@example.com");
    nav()->push(confirm);
    processEvents();
    // A wrong code: the generic dialog, boxes kept.
    testsupport::await(confirm->codeRow()->handlePaste("000000"));
    testsupport::await(confirm->confirmCode());
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(labelText(dialog(), "alertMessage"), "Código inválido o vencido. Por favor, solicita otro.");
    dialog()->finish();
    processEvents();
    testsupport::await(confirm->codeRow()->handlePaste(emailCode("eva@example.com")));
    testsupport::await(confirm->confirmCode());
    ASSERT_TRUE(waitForTop("LoginScreen"));
    EXPECT_EQ(snackText(), "Error al procesar credenciales. Inicia sesión normalmente.");
}

TEST_F(FlowTest, ForgottenPasswordResetsAndSignsInAgain) {
    auto ana = dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    static_cast<QPushButton*>(login->forgotButton())->click();
    ASSERT_TRUE(waitForTop("ForgotPasswordScreen"));
    auto* forgot = top<ForgotPasswordScreen>();
    // The leading space is refused, not trimmed, while the capitals in the next attempt are
    // accepted and turned to lower case for the reset step.
    forgot->emailField()->setText(" ana@example.com");
    testsupport::await(forgot->sendResetCode());
    EXPECT_EQ(forgot->emailField()->errorText(), "Por favor ingresa un correo electrónico válido");
    forgot->emailField()->setText("ANA@Example.com");
    testsupport::await(forgot->sendResetCode());
    ASSERT_TRUE(waitForTop("ResetPasswordScreen"));
    auto* reset = top<ResetPasswordScreen>();
    EXPECT_EQ(reset->normalizedEmail(), "ana@example.com");
    // Login, forgotten password and reset are stacked, unlike the sign-up steps, which replace
    // each other.
    EXPECT_EQ(nav()->routeNames().size(), 3);

    // One press shows the code line and the mismatch together, sending nothing.
    reset->passwordField()->setText("Nueva123");
    // Differs from the password only in the case of its first letter, and no code has been pasted
    // yet, so both checks fail on the same press.
    reset->confirmField()->setText("nueva123");
    testsupport::await(reset->resetPassword());
    EXPECT_TRUE(reset->codeRow()->errorLabel()->isVisibleTo(reset));
    EXPECT_EQ(reset->confirmField()->errorText(), "Las contraseñas no coinciden");
    EXPECT_TRUE(dev().requestsTo("/auth/reset-password").empty());

    reset->confirmField()->setText("Nueva123");
    // The lookup uses the lower-case address although capitals were typed, because that is the
    // form the request carried.
    testsupport::await(reset->codeRow()->handlePaste(emailCode("ana@example.com")));
    testsupport::await(reset->resetPassword());
    // She has a record: the login, which signs her in again by itself.
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    // The store must hold the new password, or the next automatic sign-in would try the old one.
    EXPECT_EQ(secure("password").value_or(""), "Nueva123");
}

// A reset code asked for whose answer was lost may have been sent: she goes
// on to enter it, as after an answer, and reads there until she sends it
// that it may have arrived; the code that arrived resets the password.
TEST_F(FlowTest, ALostResetCodeAnswerGoesOnToTheCodeStep) {
    testsupport::DroppingProxy proxy(dev().port());
    // The proxy forwards to the dev server, so requests still take effect there while a chosen
    // answer is lost on the way back. The settings change before the app starts so that its
    // requests all go through the proxy.
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    dev().addConsultant("ana@example.com");
    auto* login = openLogin();
    static_cast<QPushButton*>(login->forgotButton())->click();
    ASSERT_TRUE(waitForTop("ForgotPasswordScreen"));
    auto* forgot = top<ForgotPasswordScreen>();
    forgot->emailField()->setText("ana@example.com");
    proxy.dropAnswerTo("POST", "/auth/forgot-password");
    testsupport::await(forgot->sendResetCode());
    EXPECT_EQ(proxy.dropped(), 1);
    ASSERT_TRUE(waitForTop("ResetPasswordScreen", 2000));
    auto* reset = top<ResetPasswordScreen>();
    EXPECT_EQ(reset->normalizedEmail(), "ana@example.com");
    EXPECT_EQ(avisoCodigo(reset), kCorreoQuizaEnviado);
    // One request arrived, which shows both that the code was sent despite the lost answer and
    // that the app did not repeat the request by itself.
    EXPECT_EQ(dev().requestsTo("/auth/forgot-password").size(), 1u);

    reset->passwordField()->setText("Nueva123");
    reset->confirmField()->setText("Nueva123");
    testsupport::await(reset->codeRow()->handlePaste(emailCode("ana@example.com")));
    // Pasting the code must not clear the notice; it stays until the code is sent.
    EXPECT_EQ(avisoCodigo(reset), kCorreoQuizaEnviado);
    testsupport::await(reset->resetPassword());
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    EXPECT_EQ(secure("password").value_or(""), "Nueva123");
    // Points the app back at the dev server, since the proxy is destroyed when the test ends.
    Settings::setInstance(dev().settings());
}

// The same for an e-mail confirmation code asked for again, from the
// sign-in's "Solicitar" or from the code step itself.
TEST_F(FlowTest, ALostConfirmationCodeAnswerGoesOnToTheCodeStep) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    auto* login = openLogin();
    login->emailField()->setText("eva@example.com");
    login->passwordField()->setText("Secreta123");
    testsupport::await(login->login());
    ASSERT_NE(dialog(), nullptr);
    // Armed after the sign-in and just before the resend, whose answer is the one to lose.
    proxy.dropAnswerTo("POST", "/auth/send-email-confirmation");
    testsupport::await(login->handleResendCode());
    EXPECT_EQ(proxy.dropped(), 1);
    ASSERT_TRUE(waitForTop("ConfirmEmailScreen", 2000));
    auto* confirm = top<ConfirmEmailScreen>();
    EXPECT_EQ(confirm->email(), "eva@example.com");
    EXPECT_EQ(avisoCodigo(confirm), kCorreoQuizaEnviado);

    // Asked again from the code step, with its answer lost too.
    proxy.dropAnswerTo("POST", "/auth/send-email-confirmation");
    testsupport::await(confirm->solicitarNuevoCodigo());
    // The counter runs through the whole test, so it goes 1, 2, 3 with the three lost answers.
    EXPECT_EQ(proxy.dropped(), 2);
    EXPECT_EQ(avisoCodigo(confirm), kCorreoQuizaEnviado);

    // Two codes were sent by now, and emailCode picks the later one, which the notice says is the
    // only one that works.
    testsupport::await(confirm->codeRow()->handlePaste(emailCode("eva@example.com")));
    testsupport::await(confirm->confirmCode());
    // The code was taken: with no stored sign-in, she signs in herself.
    ASSERT_TRUE(waitForTop("LoginScreen"));

    // The sign-up's own "Solicitar", offered when the address waits for its code.
    dev().server().setAccountErrorForm(devserver::AccountErrorForm::Object);
    // Eva's address is confirmed by now and would no longer be offered a code, so this part needs
    // a second unconfirmed account.
    dev().seed(
        {{"users", json::array({{{"email", "lia@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    nav()->pushReplacementNamed("/register");
    ASSERT_TRUE(waitForTop("RegisterScreen"));
    auto* reg = top<RegisterScreen>();
    reg->emailField()->setText("lia@example.com");
    reg->passwordField()->setText("Secreta123");
    reg->confirmField()->setText("Secreta123");
    testsupport::await(reg->registerUser());
    ASSERT_TRUE(reg->isUnconfirmed());
    ASSERT_NE(dialog(), nullptr);
    proxy.dropAnswerTo("POST", "/auth/send-email-confirmation");
    testsupport::await(reg->solicitarCodigo());
    EXPECT_EQ(proxy.dropped(), 3);
    ASSERT_TRUE(waitForTop("ConfirmEmailScreen", 2000));
    auto* codigo = top<ConfirmEmailScreen>();
    EXPECT_EQ(codigo->email(), "lia@example.com");
    EXPECT_EQ(avisoCodigo(codigo), kCorreoQuizaEnviado);
    // The offer's dialog must close even though its request got no answer, or it would cover the
    // code step.
    EXPECT_EQ(dialog(), nullptr);
    Settings::setInstance(dev().settings());
}

}  // namespace
