#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/app_context.h"
#include "support/test_clock.h"

namespace widgettest {

// Waits end at once (on the next turn of the event loop) and are recorded;
// "now" is fixed when a date is given.
class InstantClock : public testsupport::TestClock {
public:
    explicit InstantClock(std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps, QDateTime now = {})
        : TestClock(instant(std::move(now))) {
        recordInto(std::move(sleeps));
    }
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
