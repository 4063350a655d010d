/*
 * Implements a steerable clock whose copies point at one shared state. That state holds the time,
 * the shift and the list of waits, so a change made through one copy shows in the others. Waits
 * are coroutines on the event loop: without a turning loop none of them ends, not even in instant
 * mode.
 */
#include "support/test_clock.h"

#include <QCoroTimer>
#include <QTimer>

#include "platform/app_context.h"

namespace testsupport {

struct TestClock::State {
    bool manual = false;
    std::shared_ptr<QDateTime> fixed;  // null: the real time
    qint64 shiftSecs = 0;
    // No duration exceeds this default, so instant waits are all cut short until a limit is set.
    ms realAbove = ms::max();
    std::shared_ptr<std::vector<ms>> sleeps = std::make_shared<std::vector<ms>>();

    QDateTime now() const {
        // An invalid date counts as none and falls back to the real time.
        const QDateTime base = fixed && fixed->isValid() ? *fixed : QDateTime::currentDateTime();
        return base.addSecs(shiftSecs);
    }
};

TestClock::TestClock(std::shared_ptr<State> state) : m_state(std::move(state)) {}

TestClock TestClock::instant(QDateTime now) {
    auto state = std::make_shared<State>();
    if (now.isValid()) state->fixed = std::make_shared<QDateTime>(std::move(now));
    return TestClock(state);
}

TestClock TestClock::manual(QDateTime start) { return manual(std::make_shared<QDateTime>(std::move(start))); }

TestClock TestClock::manual(std::shared_ptr<QDateTime> now) {
    auto state = std::make_shared<State>();
    state->manual = true;
    state->fixed = std::move(now);
    return TestClock(state);
}

QDateTime TestClock::now() const { return m_state->now(); }

namespace {
// Even a zero duration goes through the event loop instead of finishing inside the call.
QCoro::Task<> turn(std::chrono::milliseconds d) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(d);
    co_await timer;
}
}  // namespace

QCoro::Task<> TestClock::sleep(ms duration) {
    // The state, not `this`: the program may swap clocks while we wait.
    const std::shared_ptr<State> state = m_state;
    // Recorded before waiting, so the list also holds waits still in progress.
    state->sleeps->push_back(duration);
    if (state->manual) {
        // The end is fixed once, while the time is read again about every real millisecond. With a
        // start of 10:00:00 and a 30 s wait, advancing 20 s keeps it waiting and 10 s more ends
        // it.
        const QDateTime until = state->now().addMSecs(duration.count());
        while (state->now() < until) co_await turn(ms(1));
        co_return;
    }
    // With a limit of 500 ms, a 500 ms wait ends at once and a 501 ms one takes its real time.
    co_await turn(duration > state->realAbove ? duration : ms(0));
}

TestClock& TestClock::install() {
    AppContext::instance().setClock(std::make_unique<TestClock>(*this));
    return *this;
}

void TestClock::uninstall() { AppContext::instance().setClock(std::make_unique<Clock>()); }

TestClock& TestClock::realAbove(ms limit) {
    m_state->realAbove = limit;
    return *this;
}

TestClock& TestClock::shift(qint64 secs) {
    m_state->shiftSecs = secs;
    return *this;
}

void TestClock::setNow(const QDateTime& now) {
    if (m_state->fixed)
        *m_state->fixed = now;
    else
        m_state->fixed = std::make_shared<QDateTime>(now);
    m_state->shiftSecs = 0;
}

// Any shift is folded in and then cleared: 10:00:00 shifted by 60 s and advanced by 30 s becomes a
// fixed 10:01:30. A clock on real time stops there too.
void TestClock::advance(ms by) { setNow(now().addMSecs(by.count())); }

TestClock& TestClock::recordInto(std::shared_ptr<std::vector<ms>> log) {
    m_state->sleeps = std::move(log);
    return *this;
}

const std::vector<TestClock::ms>& TestClock::sleeps() const { return *m_state->sleeps; }

}  // namespace testsupport
