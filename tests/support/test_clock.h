#pragma once
// The one clock of the tests. Install it, keep the object to steer it:
//
//   auto clock = testsupport::TestClock::instant();       // waits end at once
//   clock.install();
//   ... clock.sleeps() lists every wait asked for ...
//
//   auto clock = testsupport::TestClock::manual(start);   // time moves on advance()
//   clock.install();
//   clock.advance(std::chrono::seconds(30));               // ends the waits due by then
//
// Copies share one state, so the copy the program holds and the test's stay
// in step; a wait in progress survives the clock being replaced.
#include <QDateTime>
#include <chrono>
#include <memory>
#include <vector>

#include "utils/clock.h"

namespace testsupport {

class TestClock : public Clock {
public:
    using ms = std::chrono::milliseconds;

    // Waits are recorded and end on the next turn of the event loop. "now" is
    // the real time unless `now` is given (then it stays there).
    static TestClock instant(QDateTime now = {});
    // "now" starts at `start` and moves only by advance(); a wait ends once
    // time has moved past its end.
    static TestClock manual(QDateTime start = QDateTime::currentDateTime());
    // Manual, with "now" read from `now`, which the test may also set directly.
    static TestClock manual(std::shared_ptr<QDateTime> now);

    QDateTime now() const override;
    QCoro::Task<> sleep(ms duration) override;

    // Gives the program a copy (AppContext owns it).
    TestClock& install();
    // Puts the real clock back.
    static void uninstall();

    // Instant only: waits longer than `limit` take their real time (snack
    // bars that a test reads while they are up).
    TestClock& realAbove(ms limit);
    // Shifts "now" by `secs` from what it would be.
    TestClock& shift(qint64 secs);
    void setNow(const QDateTime& now);
    void advance(ms by);

    // Records waits into `log` (shared with code that keeps its own list).
    TestClock& recordInto(std::shared_ptr<std::vector<ms>> log);

    // Every wait asked for, in order.
    const std::vector<ms>& sleeps() const;

private:
    struct State;
    explicit TestClock(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

}  // namespace testsupport
