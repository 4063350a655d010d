#include <gtest/gtest.h>

#include "support/await.h"
#include <QSignalSpy>
#include <QTest>

#include "app_entry.h"
#include "main.h"
#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "platform/firebase.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "support/wait.h"

namespace {

// Throws a different kind of exception for each mode. The co_return that is never reached makes
// the function a coroutine, so the exception comes out where the task is awaited and not at the
// call.
class FailingFirebase : public FirebaseCore {
public:
    explicit FailingFirebase(int mode) : mode(mode) {}
    int initCalls = 0;
    int mode;
    QCoro::Task<> initializeDefaultApp(FirebaseOptions) override {
        ++initCalls;
        if (mode == 0) throw FirebaseException("no-app", "sin conexión");
        if (mode == 1) throw std::runtime_error("[core/duplicate-app] ya existe");
        throw std::runtime_error("otro fallo");
        co_return;
    }
};

class ExistingFirebase : public FirebaseCore {
public:
    int initCalls = 0;
    bool hasDefaultApp() const override { return true; }
    QCoro::Task<> initializeDefaultApp(FirebaseOptions) override {
        ++initCalls;
        co_return;
    }
};

class StartSequenceTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetPlatformState(); }
    void TearDown() override { AppContext::instance().setFirebase(nullptr); }
    testsupport::LogCapture logged;
};

TEST_F(StartSequenceTest, FirebaseFailuresAreLoggedAndIgnored) {
    const char* expected[] = {"[Firebase] init FirebaseException no-app: sin conexión",
                              "[Firebase] Ya había una app inicializada, continuando...",
                              "[Firebase] init no crítica: otro fallo"};
    for (int mode = 0; mode < 3; ++mode) {
        logged.clear();
        // Without this reset the country loaded in the round before would satisfy isLoaded()
        // below.
        PaisProvider::instance().resetForTesting();
        AppContext::instance().setFirebase(std::make_unique<FailingFirebase>(mode));
        testsupport::await(runStartSequence());
        EXPECT_TRUE(logged.lines().contains(expected[mode])) << logged.lines().join('\n').toStdString();
        EXPECT_TRUE(PaisProvider::instance().isLoaded());
    }
}

TEST_F(StartSequenceTest, ExistingFirebaseAppIsLeftAlone) {
    auto firebase = std::make_unique<ExistingFirebase>();
    // Ownership moves to AppContext; this pointer stays good until TearDown() clears the object
    // there.
    auto* raw = firebase.get();
    AppContext::instance().setFirebase(std::move(firebase));
    testsupport::await(runStartSequence());
    EXPECT_EQ(raw->initCalls, 0);
    for (const QString& line : logged.lines()) EXPECT_FALSE(line.startsWith("[Firebase]")) << line.toStdString();
}

TEST_F(StartSequenceTest, StoredCountryIsReadyBeforeTheFirstScreenWhichIsLogin) {
    AppContext::instance().preferences().setString("pais_seleccionado", " mx ");
    AppContext::instance().preferences().setBool("is_logged_in", true);
    // Declared before root, so the counter outlives the window whose callback writes to it.
    int frames = 0;
    std::unique_ptr<QWidget> root(valdora_app_main(
        0, nullptr, [](void* c) { ++*static_cast<int*>(c); }, &frames));
    ASSERT_TRUE(root);
    QString paisAtFirstScreen;
    ASSERT_TRUE(testsupport::waitUntil([] { return MyApp::navigatorKey() != nullptr; }, 5000));
    paisAtFirstScreen = PaisProvider::instance().pais();
    EXPECT_EQ(paisAtFirstScreen, "MX");
    // The stored login flag is true, yet login is the only route.
    EXPECT_EQ(MyApp::navigatorKey()->routeNames(), QStringList{"/login"});
    testsupport::waitUntil([&] { return frames == 1; }, 5000);
    EXPECT_EQ(frames, 1);
}

}  // namespace
