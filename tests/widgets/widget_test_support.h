#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/app_context.h"
#include "utils/clock.h"

namespace widgettest {

// Waits end at once (on the next turn of the event loop) and are recorded;
// "now" is fixed when a date is given.
class InstantClock : public Clock {
public:
    explicit InstantClock(std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps, QDateTime now = {})
        : m_sleeps(std::move(sleeps)), m_now(std::move(now)) {}
    QDateTime now() const override { return m_now.isValid() ? m_now : Clock::now(); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override {
        m_sleeps->push_back(duration);
        co_await Clock::sleep(std::chrono::milliseconds(0));
    }

private:
    std::shared_ptr<std::vector<std::chrono::milliseconds>> m_sleeps;
    QDateTime m_now;
};

inline void processEvents(int ms = 20) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A shown window of a fixed size, the context of dialogs and snack bars.
inline std::unique_ptr<QWidget> makeWindow(int w = 900, int h = 640) {
    auto window = std::make_unique<QWidget>();
    window->resize(w, h);
    window->show();
    return window;
}

}  // namespace widgettest
