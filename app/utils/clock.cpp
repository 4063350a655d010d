/*
 * Reads the local system time and suspends the calling coroutine on a single-shot timer.
 */
#include "utils/clock.h"

#include <QCoroTimer>
#include <QTimer>

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

QCoro::Task<> Clock::sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
