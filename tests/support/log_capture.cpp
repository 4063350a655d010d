/*
 * Routes Qt's log messages into one process-wide list guarded by a mutex, which starting a capture
 * empties. Captures alive together therefore share their lines, and nested ones must end in
 * reverse order so that each puts back the handler it found.
 */
#include "support/log_capture.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace testsupport {

namespace {
// Messages may come from any thread.
QMutex g_mutex;
QStringList g_lines;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&g_mutex);
    g_lines.append(message);
}
}  // namespace

LogCapture::LogCapture(const QString& filterRules) : m_rules(!filterRules.isEmpty()) {
    clear();
    if (m_rules) QLoggingCategory::setFilterRules(filterRules);
    m_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(m_previous);
    if (m_rules) QLoggingCategory::setFilterRules(QString());
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

void LogCapture::clear() {
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

}  // namespace testsupport
