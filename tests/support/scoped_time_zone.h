#pragma once
// Runs a piece of a test in a time zone of its own, whatever TZ the run has.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace testsupport {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

}  // namespace testsupport
