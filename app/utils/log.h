#pragma once

#include <QLoggingCategory>
#include <QString>

// One logging category per area ("valdora.<area>"); a message names its area
// through the category, not a "[Tag]" in its text. Turn an area up or down
// with QT_LOGGING_RULES, e.g. "valdora.services.debug=true".
//
// Tokens, passwords, one-time codes and phone numbers are never logged:
// log an operation's name and status, never a request's address, query,
// headers or body. installLogFilter() also masks what slips through.
Q_DECLARE_LOGGING_CATEGORY(lcAuth)      // session, sign-in, account
Q_DECLARE_LOGGING_CATEGORY(lcServices)  // record services
Q_DECLARE_LOGGING_CATEGORY(lcGateway)   // SMS and WhatsApp
Q_DECLARE_LOGGING_CATEGORY(lcStorage)   // preferences, caches, secure store
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)  // platform layer, Firebase, links
Q_DECLARE_LOGGING_CATEGORY(lcReports)   // workbooks, PDF, images
Q_DECLARE_LOGGING_CATEGORY(lcUi)        // screens and widgets

namespace Log {

// Masks what looks like a secret in a log line: bearer tokens, JWTs, and
// runs of 6 or more digits (codes, phone and document numbers).
QString redact(const QString& message);

// Installs a message handler that passes every message through redact()
// before Qt's default handler. Called once at start.
void installLogFilter();

}  // namespace Log
