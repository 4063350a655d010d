#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/secure_store.h"

namespace testsupport {

// A secure store that answers every call only after `delay`, on a timer, as
// the system's secret service does over D-Bus. `onCall` sees each call as it
// starts (numbered from 1), e.g. to close a screen before the store answers.
// The store must outlive its pending calls: wait for pending() == 0.
class SlowSecureStore : public SecureStore {
public:
    explicit SlowSecureStore(std::chrono::milliseconds delay) : m_delay(delay) {}

    // The values behind the delay (fill them before a test starts).
    MemorySecureStore& values() { return m_values; }
    int calls() const { return m_calls; }
    int pending() const { return m_pending; }

    std::function<void(int call, const QString& key)> onCall;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await later(key);
        co_return co_await m_values.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        co_await later(key);
        co_await m_values.write(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        co_await later(key);
        co_await m_values.remove(key);
    }

private:
    QCoro::Task<> later(QString key) {
        const int call = ++m_calls;
        ++m_pending;
        if (onCall) onCall(call, key);
        co_await QCoro::sleepFor(m_delay);
        --m_pending;
    }

    std::chrono::milliseconds m_delay;
    MemorySecureStore m_values;
    int m_calls = 0;
    int m_pending = 0;
};

}  // namespace testsupport
