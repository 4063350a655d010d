#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "engine.h"
#include "host_window.h"
#include "my_app.h"
#include "plugin_registrant.h"
#include "support/test_env.h"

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
        if (event->type() == QEvent::Show && shows++ == 0) drawnAtShow = engine_->FirstFrameDrawn();
        return false;
    }

private:
    const engine::Engine* engine_;
};

engine::EngineProject projectIn(const char* folder) {
    engine::EngineProject project(folder);
    project.set_entrypoint_arguments({"con espacio",
                                      "\xc3\xb1"
                                      "and\xc3\xba"});
    return project;
}

TEST_F(HostWindowTest, ShowsOnlyAfterTheFirstFrameAndStopsTheAppWhenClosed) {
    HostWindow window(projectIn(VALDORA_DATA_DIR));
    ASSERT_TRUE(window.Open(L"Valdora 2.0", {10, 10}, {1280, 720}));
    QPointer<QWidget> frame = window.GetHandle();
    ASSERT_TRUE(frame);
    const engine::ViewController* controller = window.view_controller();
    ASSERT_NE(controller, nullptr);
    QPointer<QWidget> view = controller->view()->GetNativeWindow();
    ShowWatcher watcher(controller->engine());
    frame->installEventFilter(&watcher);

    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(view->parentWidget(), frame.data());
    EXPECT_EQ(view->geometry(), frame->rect());

    QTRY_VERIFY_WITH_TIMEOUT(frame->isVisible(), 5000);
    EXPECT_EQ(watcher.shows, 1);
    EXPECT_TRUE(watcher.drawnAtShow);
    ASSERT_NE(MyApp::navigatorKey(), nullptr);

    std::vector<std::string> expected(kHostPluginNames.begin(), kHostPluginNames.end());
    EXPECT_EQ(controller->engine()->RegisteredPlugins(), expected);

    frame->close();
    EXPECT_EQ(window.view_controller(), nullptr);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(MyApp::navigatorKey(), nullptr);
    QTRY_VERIFY(frame.isNull());
}

TEST_F(HostWindowTest, FontReloadKeepsTheApplicationFonts) {
    HostWindow window(projectIn(VALDORA_DATA_DIR));
    ASSERT_TRUE(window.Open(L"Valdora 2.0", {10, 10}, {640, 480}));
    QTRY_VERIFY_WITH_TIMEOUT(window.GetHandle()->isVisible(), 5000);
    ASSERT_TRUE(QFontDatabase::families().contains("Poppins"));

    QEvent fontChange(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(window.GetHandle(), &fontChange);
    EXPECT_TRUE(QFontDatabase::families().contains("Poppins"));
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

TEST_F(HostWindowTest, MissingLibraryMeansNoWindowIsShown) {
    HostWindow window(projectIn("/nonexistent/valdora-data"));
    EXPECT_FALSE(window.Open(L"Valdora 2.0", {10, 10}, {1280, 720}));
    ASSERT_NE(window.GetHandle(), nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(window.GetHandle()->isVisible());
    EXPECT_EQ(window.view_controller()->view(), nullptr);
}

}  // namespace
