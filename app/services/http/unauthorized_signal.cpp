/*
 * Ends the wait after a 401, running or dropping the held reports.
 */
#include "services/http/unauthorized_signal.h"

UnauthorizedSignal& UnauthorizedSignal::instance() {
    static UnauthorizedSignal* const one = new UnauthorizedSignal;  // lives for the process
    return *one;
}

void UnauthorizedSignal::settle(bool stale) {
    m_pending = false;
    std::vector<std::function<void()>> held;
    // Emptied before the reports run, so one that calls hold() does not change the list being
    // walked.
    held.swap(m_held);
    if (stale)
        for (const auto& report : held) report();
}
