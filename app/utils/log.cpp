/*
 * Defines the logging categories and a message handler that masks each message before handing it
 * to the handler installed earlier. Masking works on the finished text, whatever category it came
 * from.
 */
#include "utils/log.h"

#include <algorithm>

#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcAuth, "valdora.auth")
Q_LOGGING_CATEGORY(lcServices, "valdora.services")
Q_LOGGING_CATEGORY(lcGateway, "valdora.gateway")
Q_LOGGING_CATEGORY(lcStorage, "valdora.storage")
Q_LOGGING_CATEGORY(lcPlatform, "valdora.platform")
Q_LOGGING_CATEGORY(lcReports, "valdora.reports")
Q_LOGGING_CATEGORY(lcUi, "valdora.ui")

namespace Log {

namespace {
// The handler that was in place before the filter; non-null also marks the filter as installed.
QtMessageHandler g_previous = nullptr;

void filteredHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previous) g_previous(type, context, redact(message));
}
}  // namespace

QString redact(const QString& message) {
    static const QRegularExpression bearer(QStringLiteral("(Bearer)\\s+\\S+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    static const QRegularExpression digits(QStringLiteral("\\d{6,}"));
    // A phone written in groups ("300 123 4567", "+57 (300) 123-4567"):
    // nine digits or more, so dates and times stay readable.
    static const QRegularExpression grouped(
        QStringLiteral("(?<![\\d])\\(?\\d{2,3}\\)?(?:[ .-]\\(?\\d{2,4}\\)?){2,4}(?![\\d])"));
    QString out = message;
    out.replace(bearer, QStringLiteral("\\1 ***"));
    out.replace(jwt, QStringLiteral("***"));
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match = grouped.match(out, from);
        if (!match.hasMatch()) break;
        const QString run = match.captured();
        const auto digitCount = std::count_if(run.begin(), run.end(), [](QChar c) { return c.isDigit(); });
        // "300 123 4567" has ten digits and is masked. In "2024-05-12 10:30" the pattern finds
        // "05-12 10", only six digits, which stays.
        if (digitCount >= 9) {
            out.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("***"));
            // Resumes just past the three asterisks, since the text has changed length and the old
            // end no longer applies.
            from = match.capturedStart() + 3;
        } else {
            from = match.capturedEnd();
        }
    }
    // Catches unbroken runs: "123456" becomes "***", "12345" stays.
    out.replace(digits, QStringLiteral("***"));
    return out;
}

void installLogFilter() {
    // A second installation would get `filteredHandler` back as the previous handler, and it would
    // then call itself without end.
    if (g_previous) return;
    g_previous = qInstallMessageHandler(filteredHandler);
}

}  // namespace Log
