/*
 * Tests the base window class alone, through a subclass that counts the hooks it receives. They
 * cover opening hidden, sizing the content, handing back the focus, and the ways a window ends:
 * closed by the user, replaced by a second Open(), or destroyed with its object. The frame is a Qt
 * widget, so its end is observed with QPointer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "support/wait.h"
#include "win32_window.h"

namespace {

// openAnswer is what the hook returns to Open(), so a test must set it before opening.
class ProbeWindow : public Win32Window {
public:
    bool openAnswer = true;
    int opened = 0;
    int released = 0;

protected:
    bool OnOpened() override {
        ++opened;
        return openAnswer;
    }
    void OnReleased() override { ++released; }
};

TEST(Win32WindowTest, OpensHiddenWithTitleAndLogicalGeometry) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(L"Valdora 2.0", {10, 10}, {1280, 720}));
    QWidget* frame = window.GetHandle();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isWindow());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), "Valdora 2.0");
    EXPECT_EQ(frame->geometry(), QRect(10, 10, 1280, 720));
    const Win32Window::Area area = window.ContentArea();
    // Area holds edges, not sizes, so the width is right minus left.
    EXPECT_EQ(area.right - area.left, 1280);
    EXPECT_EQ(area.bottom - area.top, 720);
    EXPECT_EQ(window.opened, 1);
}

TEST(Win32WindowTest, OpenAnswersWhatOnOpenedAnswers) {
    ProbeWindow window;
    window.openAnswer = false;
    EXPECT_FALSE(window.Open(L"x", {10, 10}, {100, 100}));
}

TEST(Win32WindowTest, ContentFillsTheClientAreaAndFollowsResizes) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(L"x", {10, 10}, {400, 300}));
    auto* content = new QWidget();
    window.AttachContent(content);
    EXPECT_EQ(content->parentWidget(), window.GetHandle());
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 300));

    EXPECT_FALSE(window.ShowNormal());  // was hidden
    // The answer is the state before the call, so the second call reports true.
    EXPECT_TRUE(window.ShowNormal());
    window.GetHandle()->resize(640, 480);
    // The result is not used here; the comparison below shows the actual geometry if the wait runs
    // out.
    testsupport::waitUntil([&] { return content->geometry() == QRect(0, 0, 640, 480); });
    EXPECT_EQ(content->geometry(), QRect(0, 0, 640, 480));

    // Activation hands the keyboard focus back to the content.
    content->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(window.GetHandle());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    // Asks the window for its own focus widget, which works even when the window is not the active
    // one.
    ASSERT_EQ(window.GetHandle()->focusWidget(), other);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.GetHandle(), &activate);
    EXPECT_EQ(window.GetHandle()->focusWidget(), content);
}

TEST(Win32WindowTest, ClosingReleasesOnceAndDropsTheWindow) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open(L"x", {10, 10}, {200, 100}));
    QPointer<QWidget> frame = window.GetHandle();
    window.ShowNormal();
    // Counting from here leaves out any release that happened while opening.
    const int releasedBefore = window.released;
    frame->close();
    EXPECT_EQ(window.released, releasedBefore + 1);
    // The handle is dropped at once, while the widget may live until the event loop runs again.
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_TRUE(testsupport::waitUntil([&] { return frame.isNull(); }));
}

TEST(Win32WindowTest, ReleaseAndDestructionDestroyTheWindow) {
    QPointer<QWidget> frame;
    {
        ProbeWindow window;
        ASSERT_TRUE(window.Open(L"x", {10, 10}, {200, 100}));
        frame = window.GetHandle();
        // Opening again gives up the first window.
        ASSERT_TRUE(window.Open(L"y", {10, 10}, {200, 100}));
        // Unlike after close(), the old widget is already gone when Open() returns, so there is no
        // wait.
        EXPECT_TRUE(frame.isNull());
        // Now follows the second window, which the end of the scope must destroy.
        frame = window.GetHandle();
    }
    EXPECT_TRUE(frame.isNull());
}

}  // namespace
