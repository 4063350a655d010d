// The real program, started through its library entry against the stand-in
// server: a new consultant signs up through to the home, and the next start
// signs her in by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

#include "app_entry.h"
#include "config/settings.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/push_messaging.h"
#include "providers/pais_provider.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/auth/complete_registration_screen.h"
#include "screens/auth/confirm_email_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/phone_confirmation_screen.h"
#include "screens/auth/register_screen.h"
#include "shell/custom_home.h"
#include "services/http/http_client.h"
#include "services/notification_service.h"
#include "support/app_window.h"
#include "support/dev_server_fixture.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "support/test_clock.h"

namespace {

using json = nlohmann::ordered_json;

// The real program with the real clock: its pauses take their time.
template <typename Predicate>
bool waitUntil(Predicate done) {
    // Gives up after 15 seconds and returns false without failing the test itself, so callers wrap
    // it in ASSERT_TRUE.
    return testsupport::waitUntil(std::move(done), 15000);
}

// One server serves the whole test, so what the first start registers is still there for the
// second.
class SignUpEndToEnd : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        testsupport::prepareAppStart(dev().settings());
        testsupport::TestClock::uninstall();  // the real clock
    }
    void TearDown() override {
        root.reset();
        QCoreApplication::processEvents();
        Http::network().clearConnectionCache();
        Settings::setInstance(Settings::defaults());
    }
    // Called twice in the test. The old window is destroyed before the entry function runs,
    // because a lone reset(valdora_app_main(...)) would build the new program while the old one
    // still lived.
    void start() {
        root.reset();
        QCoreApplication::processEvents();
        root.reset(valdora_app_main(0, nullptr, nullptr, nullptr));
        ASSERT_TRUE(root);
        root->resize(900, 700);
        root->show();
        QApplication::setActiveWindow(root.get());
    }
    template <typename T>
    T* screen() {
        Navigator* nav = MyApp::navigatorKey();
        return nav ? qobject_cast<T*>(nav->currentScreen()) : nullptr;
    }
    // An empty string when there is no navigator or no route, so comparing it with "/home" is
    // simply false until the program gets there.
    QString topRoute() {
        Navigator* nav = MyApp::navigatorKey();
        return nav && !nav->routeNames().isEmpty() ? nav->routeNames().last() : QString();
    }
    // Goes through the whole outbox and keeps the last match, relying on messages being listed
    // oldest first. The recipient is matched by substring, so "3109876543" is also found behind a
    // country prefix. Without a match the result is empty.
    QString newest(const std::string& kind, const std::string& to, const char* field) {
        QString found;
        for (const json& m : dev().outbox())
            if (m.value("kind", "") == kind && m.value("to", "").find(to) != std::string::npos)
                found = QString::fromStdString(m.value(field, ""));
        return found;
    }
    // Adds to what the field already holds, as nothing is selected or cleared first.
    void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // Sends character i straight to box i, without relying on the focus moving along. The code
    // must not be longer than the row, so the test checks its length first.
    void typeCode(CodeInputRow* row, const QString& code) {
        for (int i = 0; i < code.size(); ++i) QTest::keyClick(row->box(i), code.at(i).toLatin1());
    }

    std::unique_ptr<QWidget> root;
};

// Each step waits for the next screen before touching its fields, and fetches that screen's
// pointer anew, since the earlier one may be gone.
TEST_F(SignUpEndToEnd, RegisterConfirmCompleteConfirmPhoneThenSignInByItself) {
    start();
    ASSERT_TRUE(waitUntil([&] {
        auto* l = screen<LoginScreen>();
        return l && l->face() == LoginScreen::Face::Form;
    }));
    QTest::mouseClick(static_cast<QPushButton*>(screen<LoginScreen>()->registerButton()), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen<RegisterScreen>() != nullptr; }));

    auto* reg = screen<RegisterScreen>();
    type(reg->emailField()->edit(), "lina@example.com");
    type(reg->passwordField()->edit(), "Secreta123");
    type(reg->confirmField()->edit(), "Secreta123");
    QTest::mouseClick(reg->nextButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen<ConfirmEmailScreen>() != nullptr; }));

    auto* confirm = screen<ConfirmEmailScreen>();
    // Read once, without polling: the mail has to be in the outbox by the time the confirmation
    // screen shows.
    const QString emailCode = newest("email", "lina@example.com", "code");
    // Also stops the test when no mail was found, as the code is then empty.
    ASSERT_EQ(emailCode.size(), 6);
    typeCode(confirm->codeRow(), emailCode);
    QTest::mouseClick(confirm->confirmButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen<CompleteRegistrationScreen>() != nullptr; }));

    auto* complete = screen<CompleteRegistrationScreen>();
    type(complete->nombresField()->edit(), "Lina");
    type(complete->apellidosField()->edit(), "Rios");
    type(complete->celularField()->edit(), "3109876543");
    complete->ciudadField()->setText("Medellín");  // the city picker is tested on its own
    QTest::mouseClick(complete->nextButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen<PhoneConfirmationScreen>() != nullptr; }));

    auto* phone = screen<PhoneConfirmationScreen>();
    static const QRegularExpression six(QStringLiteral("\\b(\\d{6})\\b"));
    // The SMS code is taken out of the message text. The word boundaries accept only a run of
    // exactly six digits, so a ten-digit phone number in the text would not be taken for it;
    // without a match the capture is empty and the size check fails.
    const QString smsCode = six.match(newest("sms", "3109876543", "text")).captured(1);
    ASSERT_EQ(smsCode.size(), 6);
    typeCode(phone->codeRow(), smsCode);
    QTest::mouseClick(phone->confirmButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    // The home must be the only route left, so no sign-up screen remains beneath it to go back to.
    EXPECT_EQ(MyApp::navigatorKey()->routeNames(), QStringList{"/home"});

    // A later start replays the stored sign-in and lands on the home.
    start();
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    // The request log spans both starts. Each POST adds 1 and other methods add 0, so GET, POST,
    // GET gives 1; a result of 2 would mean that the consultant was created again, for instance by
    // the second start.
    const json consultoras = dev().requestsTo("/consultoras");
    int created = 0;
    for (const json& r : consultoras) created += r.value("method", "") == "POST";
    EXPECT_EQ(created, 1);
}

}  // namespace
