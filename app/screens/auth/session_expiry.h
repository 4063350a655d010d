#pragma once

#include <QCoroTask>
#include <QString>

// When the backend refuses the stored session's token (a 401 to any call
// made with it), the consultant is signed out and sent back to "/login" with
// a short message, instead of being left on a screen that can only fail.
// Listens to the request layer's UnauthorizedSignal from program start; acts
// only while the application's navigator exists.
namespace SessionExpiry {

inline const QString kMessage = QStringLiteral("Tu sesión expiró. Inicia sesión de nuevo.");

// The sign-out for a refused `token`: nothing unless it is the stored one
// (a late answer to an old session's call must not end the new session).
QCoro::Task<> handleUnauthorized(QString token);

}  // namespace SessionExpiry
