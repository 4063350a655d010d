#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <chrono>

// The one source of "now" and of waits (delays, countdowns, expiries), so
// tests can run them without sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration);
};
