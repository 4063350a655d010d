#pragma once
// Keeps what the program logs while it lives, for tests that read the log;
// the handler before it comes back when it ends.
//
//   testsupport::LogCapture log;
//   ... run something ...
//   EXPECT_TRUE(log.lines().contains("Deep link recibido: valdora://factura/12"));
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

class LogCapture {
public:
    // `filterRules`, when given, is set as the logging rules for the
    // capture's life ("valdora.*=true" to see debug lines too).
    explicit LogCapture(const QString& filterRules = {});
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    void clear();

private:
    QtMessageHandler m_previous = nullptr;
    bool m_rules = false;
};

}  // namespace testsupport
