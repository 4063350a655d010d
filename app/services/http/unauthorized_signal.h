#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

// The request layer's word that a call made with a bearer token was answered
// 401: the backend no longer accepts that token (revoked, expired, signed
// with a secret the server has since changed). The signal carries the token
// so a listener can tell the current session's answer from a stale call's;
// it is never logged.
class UnauthorizedSignal : public QObject {
    Q_OBJECT
public:
    static UnauthorizedSignal& instance();

    // From a 401 until whoever answers it is done: meanwhile nothing has
    // failed yet, so a screen's report of the call's failure is held.
    bool pending() const { return m_pending; }
    void setPending() { m_pending = true; }
    void hold(std::function<void()> report) { m_held.push_back(std::move(report)); }
    // The 401 is answered: by asking her to sign in again (what was held is
    // dropped: she repeats the action), or as a stale call's (the failure
    // was real: what was held is shown).
    void settle(bool stale);

Q_SIGNALS:
    void unauthorized(QString token);

private:
    bool m_pending = false;
    std::vector<std::function<void()>> m_held;
};
