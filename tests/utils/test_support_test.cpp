// The shared test helpers that other tests lean on for their timing.
#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "support/await.h"
#include "support/test_clock.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;

QCoro::Task<int> endsLate(std::shared_ptr<bool> ended) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(50ms);
    co_await timer;
    *ended = true;
    co_return 7;
}

// A task that ends after await() gave up must not write into await()'s
// finished frame (the sanitizer build catches that).
TEST(Await, GivesUpAtItsTimeOutAndTheLateEndIsHarmless) {
    auto ended = std::make_shared<bool>(false);
    EXPECT_THROW(testsupport::await(endsLate(ended), 1), std::runtime_error);
    EXPECT_FALSE(*ended);
    ASSERT_TRUE(testsupport::waitUntil([&] { return *ended; }, 2000));
    testsupport::spin();
    EXPECT_EQ(testsupport::await(endsLate(ended)), 7);
}

QCoro::Task<> wakeAfter(testsupport::TestClock clock, std::chrono::milliseconds d, std::shared_ptr<bool> woke) {
    co_await clock.sleep(d);
    *woke = true;
}

TEST(TestClock, ManualWaitsEndOnlyOnceTimeIsMovedPastThem) {
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    auto clock = testsupport::TestClock::manual(start);
    auto woke = std::make_shared<bool>(false);
    auto waiting = wakeAfter(clock, 30s, woke);
    testsupport::spin();
    EXPECT_FALSE(*woke);
    clock.advance(29s);
    testsupport::spin();
    EXPECT_FALSE(*woke);
    EXPECT_EQ(clock.now(), start.addSecs(29));
    clock.advance(1s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return *woke; }, 2000));
    EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::milliseconds>{30s});

    auto instant = testsupport::TestClock::instant(start);
    testsupport::await(instant.sleep(1h), 1000);
    EXPECT_EQ(instant.now(), start);  // time does not move by itself
    EXPECT_EQ(instant.sleeps(), std::vector<std::chrono::milliseconds>{1h});
}

}  // namespace
