/*
 * Walks one application window through the sign-in, sign-up, password-reset and confirmation
 * screens and saves a picture of each state. It is one long test because a picture depends on the
 * navigator stack, open dialog and server data left by the steps before it. Several later screens
 * are constructed directly with sample data instead of being reached through the app's own flow.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "auth_test_support.h"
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
#include "support/screenshots.h"

using namespace authtest;

namespace {

// Renders each screen to a PNG for a visual check; runs only when
// VALDORA_SCREENSHOT_DIR names a folder.
class Screenshots : public AuthScreenTest {
protected:
    void shoot(const QString& name) {
        // Events are handled before the grab, so that the picture shows the fields and dialog just
        // set rather than an earlier paint.
        processEvents(150);
        // An EXPECT lets the remaining pictures go on when one save fails; the save returns false
        // if the folder does not exist, since it creates none.
        EXPECT_TRUE(window->grab().save(QDir(dir).filePath(name + ".png"))) << name.toStdString();
    }
    QString dir = testsupport::screenshotDir();
};

TEST_F(Screenshots, EveryScreen) {
    if (dir.isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    MyApp::applyLocaleAndTheme();
    startApp();
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::Form;
    }));
    auto* login = top<LoginScreen>();
    login->emailField()->setText("ana@dominio");
    login->emailField()->validate();
    shoot("login_form");
    dev().seed(
        {{"users", json::array({{{"email", "eva@example.com"}, {"password", "Secreta123"}, {"confirmed", false}}})}});
    login->emailField()->setText("eva@example.com");
    login->passwordField()->setText("Secreta123");
    testsupport::await(login->login());
    ASSERT_NE(dialog(), nullptr);  // the unconfirmed account's notice
    shoot("login_error_dialog");
    dialog()->finish();
    auto* splash = new LoginScreen(nullptr, false);
    nav()->push(splash);
    shoot("login_splash");
    // The push left the first login screen on the stack, so `login` still points to a live widget
    // for the call below.
    nav()->pop();
    testsupport::await(login->loginWithCredentials("x@example.com", "y"));
    nav()->pushReplacementNamed("/register");
    EXPECT_NE(top<RegisterScreen>(), nullptr);
    shoot("register");
    nav()->push(new ForgotPasswordScreen);
    shoot("forgot_password");
    auto* reset = new ResetPasswordScreen("ana@example.com");
    nav()->push(reset);
    // Five digits out of six leave the row incomplete, and the flag set next shows that state
    // without a submit.
    testsupport::await(reset->codeRow()->handlePaste("12345"));
    reset->codeRow()->setCodeIncomplete(true);
    shoot("reset_password");
    nav()->pushReplacement(new ConfirmEmailScreen("ana@example.com"));
    shoot("confirm_email");
    top<ConfirmEmailScreen>()->showResendCodeModal();
    ASSERT_NE(dialog(), nullptr);
    shoot("confirm_email_resend");
    dialog()->finish();
    auto* complete = new CompleteRegistrationScreen(userOf(1, "ana@example.com"), "t");
    nav()->pushReplacement(complete);
    complete->nombresField()->setText("Lina");
    complete->celularField()->setText("300 123 4567");
    shoot("complete_registration");
    AppContext::instance().setClock(
        std::make_unique<ManualClock>(std::make_shared<QDateTime>(QDateTime::currentDateTime())));
    auto* phone = new PhoneConfirmationScreen(
        "+573001234567", "t", [] {}, "3001234567", "123456", 1, userOf(1, "a"), "CO", "sms");
    nav()->pushReplacement(phone);
    shoot("phone_confirmation");

    // The no-connection face of a start the server rate-limited, at 800×600.
    window->resize(800, 600);
    app->resize(window->size());
    nav()->pushReplacementNamed("/login");
    ASSERT_TRUE(waitUntil([&] {
        auto* s = top<LoginScreen>();
        return s && s->face() == LoginScreen::Face::Form;
    }));
    dev().server().setAuthRateLimit(1);
    // With the limit at 1, this call uses up the allowance, so the screen's own attempt right
    // after is refused and turns its face to NoConnection.
    testsupport::await(AuthService().signIn("x@example.com", "y"));
    testsupport::await(top<LoginScreen>()->loginWithCredentials("x@example.com", "y"));
    EXPECT_EQ(top<LoginScreen>()->face(), LoginScreen::Face::NoConnection);
    shoot("login_rate_limited_800x600");
    dev().server().setAuthRateLimit(0);
}

}  // namespace
