#pragma once
// Waiting in tests: let the event loop run until something holds, never for
// a fixed time when a condition can be named.
#include <QTest>

namespace testsupport {

// Runs the event loop until `done()` holds; false if `timeoutMs` passed first.
template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 10000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Runs the event loop for `ms` (a turn or two for queued work, repaints).
inline void spin(int ms = 20) { QTest::qWait(ms); }

}  // namespace testsupport
