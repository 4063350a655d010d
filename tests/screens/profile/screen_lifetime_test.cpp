// A screen closed while its load waits on the secret store: the loads end
// without touching the closed screen or the services it held.
#include <QPointer>

#include "profile_test_support.h"
#include "screens/profile/profile_screen.h"
#include "support/slow_secure_store.h"

namespace profiletest {
namespace {

class ScreenLifetimeTest : public ProfileTest {};

TEST_F(ScreenLifetimeTest, ProfileClosedAtEachWaitOfItsLoad) {
    auto a = dev().addConsultant("ana@example.com");
    // Close the screen as the n-th store call starts, for every n its load
    // reaches; the run in which no call is the n-th is the last.
    for (int n = 1;; ++n) {
        auto slow = std::make_unique<testsupport::SlowSecureStore>(std::chrono::milliseconds(10));
        testsupport::SlowSecureStore* store = slow.get();
        await(store->values().write("auth_token", QString::fromStdString(a.jwt)));
        await(store->values().write("id_consultora", QString::number(a.consultoraId)));
        AppContext::instance().setSecureStore(std::move(slow));

        bool closedMidCall = false;
        QPointer<ProfileScreen> screen;
        store->onCall = [&](int call, const QString&) {
            if (call != n) return;
            QTimer::singleShot(0, nav, [&] {
                nav->pop();
                closedMidCall = store->pending() > 0;
                // The program's event loop runs the pop's deferred delete at
                // once; the test's waits may run the store's timers first.
                delete screen.data();
            });
        };
        screen = new ProfileScreen();  // its load starts here: the hook may already fire
        open(screen.data());
        ASSERT_TRUE(waitFor([&] { return store->pending() == 0 && (!screen || !screen->isLoading()); }));
        const bool reached = store->calls() >= n;
        if (reached) {
            EXPECT_TRUE(waitFor([&] { return screen.isNull(); })) << "call " << n;
            EXPECT_TRUE(closedMidCall) << "call " << n;
            // Let the calls that were out finish on the closed screen's copies.
            spin(100);
            EXPECT_EQ(store->pending(), 0);
        } else {
            EXPECT_FALSE(screen->errorText().has_value());
            nav->pop();
            spin(20);
        }
        store->onCall = nullptr;
        testsupport::resetPlatformState();
        if (!reached) break;
        ASSERT_LT(n, 20) << "the load never ends";
    }
}

}  // namespace
}  // namespace profiletest
