/*
 * Drives HostWindow with a real engine project through its whole life: opened hidden, shown after
 * the first frame, activated, closed. The tests watch the frame widget from outside, with an event
 * filter for the moment it is shown and QPointers for the moment widgets die. Showing and the
 * sign-in form come later than Open(), so tests wait for them before looking. The focus test also
 * goes through sign-out, where one sign-in screen replaces another.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "engine.h"
#include "host_window.h"
#include "my_app.h"
#include "navigator.h"
#include "plugin_registrant.h"
#include "screens/auth/login_screen.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "widgets/drawer_widget.h"
#include "widgets/form_field.h"

namespace {

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetPlatformState(); }
};

// Notes whether the first frame was drawn when the window was shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(const engine::Engine* engine) : engine_(engine) {}
    int shows = 0;
    bool drawnAtShow = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The type is tested first, so other events do not raise the count. Only the first Show
        // records the engine's state; later ones are just counted.
        if (event->type() == QEvent::Show && shows++ == 0) drawnAtShow = engine_->FirstFrameDrawn();
        // False lets the event go on to the frame, so watching does not change what is watched.
        return false;
    }

private:
    const engine::Engine* engine_;
};

engine::EngineProject projectIn(const char* folder) {
    engine::EngineProject project(folder);
    // One argument with a space and one with non-ASCII UTF-8 bytes.
    project.set_entrypoint_arguments({"con espacio",
                                      "\xc3\xb1"
                                      "and\xc3\xba"});
    return project;
}

TEST_F(HostWindowTest, ShowsOnlyAfterTheFirstFrameAndStopsTheAppWhenClosed) {
    HostWindow window(projectIn(VALDORA_DATA_DIR));
    ASSERT_TRUE(window.Open(L"Valdora 2.0", {10, 10}, {1280, 720}));
    // A QPointer turns null when its widget is destroyed, so the checks after close() never touch
    // a dead widget.
    QPointer<QWidget> frame = window.GetHandle();
    ASSERT_TRUE(frame);
    const engine::ViewController* controller = window.view_controller();
    ASSERT_NE(controller, nullptr);
    QPointer<QWidget> view = controller->view()->GetNativeWindow();
    ShowWatcher watcher(controller->engine());
    // The filter has to be in place while the frame is still hidden, or the first Show would be
    // missed.
    frame->installEventFilter(&watcher);

    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(view->parentWidget(), frame.data());
    EXPECT_EQ(view->geometry(), frame->rect());

    ASSERT_TRUE(testsupport::waitUntil([&] { return frame->isVisible(); }, 5000));
    EXPECT_EQ(watcher.shows, 1);
    EXPECT_TRUE(watcher.drawnAtShow);
    ASSERT_NE(MyApp::navigatorKey(), nullptr);

    // The comparison covers order as well as content: plugins must be registered in the order of
    // kHostPluginNames.
    std::vector<std::string> expected(kHostPluginNames.begin(), kHostPluginNames.end());
    EXPECT_EQ(controller->engine()->RegisteredPlugins(), expected);

    frame->close();
    // The controller, its view and the navigator are gone as soon as close() returns, so they are
    // checked without waiting. The local controller pointer must not be used from here on.
    EXPECT_EQ(window.view_controller(), nullptr);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(MyApp::navigatorKey(), nullptr);
    // The frame itself may outlive close() for a while, hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return frame.isNull(); }));
}

TEST_F(HostWindowTest, FontReloadKeepsTheApplicationFonts) {
    HostWindow window(projectIn(VALDORA_DATA_DIR));
    ASSERT_TRUE(window.Open(L"Valdora 2.0", {10, 10}, {640, 480}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return window.GetHandle()->isVisible(); }, 5000));
    // The font must be there beforehand, or the check after the event would prove nothing about
    // the reload.
    ASSERT_TRUE(QFontDatabase::families().contains("Poppins"));

    QEvent fontChange(QEvent::ApplicationFontChange);
    // sendEvent delivers before it returns and leaves the event with the caller, so a local object
    // will do and the result can be checked at once.
    QCoreApplication::sendEvent(window.GetHandle(), &fontChange);
    EXPECT_TRUE(QFontDatabase::families().contains("Poppins"));
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// The e-mail field of the sign-in the window shows, once its form is up.
QLineEdit* signInEmail(QWidget* frame) {
    LoginScreen* login = nullptr;
    // Several sign-in screens can exist at once; only a visible one counts.
    for (LoginScreen* screen : frame->findChildren<LoginScreen*>())
        if (screen->isVisible()) login = screen;
    // Null means "not yet", which lets callers use this function as a wait condition.
    if (!login || login->face() != LoginScreen::Face::Form) return nullptr;
    return login->emailField()->edit();
}

// Another window takes the activation, then the program's window gets it back.
void leaveAndComeBack(QWidget* frame) {
    QWidget other;
    other.setGeometry(40, 40, 200, 100);
    other.show();
    other.activateWindow();
    // Wait until the other window is really active; otherwise the frame might never lose the
    // activation and the return would test nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.close();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
}

// What she types goes to the window, which hands it to its focused widget.
void typeInto(QWidget* frame, const QString& text) {
    // toLatin1 limits the text to Latin-1 characters, which is enough for the addresses typed
    // here.
    for (const QChar c : text) QTest::keyClick(frame->windowHandle(), c.toLatin1());
}

TEST_F(HostWindowTest, TheSignInKeepsItsFieldFocusedThroughTheWindowsActivation) {
    HostWindow window(projectIn(VALDORA_DATA_DIR));
    ASSERT_TRUE(window.Open(L"Valdora 2.0", {10, 10}, {1280, 720}));
    QWidget* frame = window.GetHandle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return frame->isVisible(); }));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));

    ASSERT_TRUE(testsupport::waitUntil([&] { return signInEmail(frame) != nullptr; }));
    QLineEdit* email = signInEmail(frame);
    leaveAndComeBack(frame);
    EXPECT_EQ(QApplication::focusWidget(), email);
    typeInto(frame, QStringLiteral("ana@example.com"));
    EXPECT_EQ(email->text(), QStringLiteral("ana@example.com"));

    // A field she clicked keeps the focus when the window comes back.
    auto* login = frame->findChild<LoginScreen*>();
    QLineEdit* password = login->passwordField()->edit();
    // Moves the focus off the e-mail field, so a window that simply refocused that field on each
    // activation would fail below.
    QTest::mouseClick(password, Qt::LeftButton);
    leaveAndComeBack(frame);
    EXPECT_EQ(QApplication::focusWidget(), password);

    // After "Cerrar Sesión" the new sign-in opens on its e-mail field, in
    // the active window and after the window comes back.
    Navigator* nav = MyApp::navigatorKey();
    ASSERT_NE(nav, nullptr);
    auto* page = new QWidget;
    auto* field = new QLineEdit(page);
    nav->push(page, QStringLiteral("/home"));
    // Puts the focus on a page that sign-out will remove, so the new sign-in has to take it for
    // itself.
    field->setFocus();
    QPointer<LoginScreen> first = login;
    DrawerWidget* drawer = DrawerWidget::openFor(page);
    drawer->entryButton(QStringLiteral("Cerrar Sesión"))->click();
    // Waiting for the first screen to be destroyed makes sure the field found belongs to its
    // successor.
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.isNull() && signInEmail(frame); }));
    // The old pointer led into the destroyed screen and must be replaced before use.
    email = signInEmail(frame);
    EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == email; }, 3000));
    leaveAndComeBack(frame);
    EXPECT_EQ(QApplication::focusWidget(), email);
    typeInto(frame, QStringLiteral("bea@example.com"));
    EXPECT_EQ(email->text(), QStringLiteral("bea@example.com"));
    frame->close();
}

TEST_F(HostWindowTest, MissingLibraryMeansNoWindowIsShown) {
    HostWindow window(projectIn("/nonexistent/valdora-data"));
    // A failed Open() still leaves the frame and the controller in place; only the view is null.
    EXPECT_FALSE(window.Open(L"Valdora 2.0", {10, 10}, {1280, 720}));
    ASSERT_NE(window.GetHandle(), nullptr);
    // Gives a late show the chance to happen before the frame is found hidden.
    QTest::qWait(50);
    EXPECT_FALSE(window.GetHandle()->isVisible());
    EXPECT_EQ(window.view_controller()->view(), nullptr);
}

}  // namespace
