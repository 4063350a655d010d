#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// When the backend refuses the stored session's token (a 401 to any call
// made with it), the consultant is asked for her password over the screen
// she is on; once signed in again the screen is as she left it and she can
// repeat what failed. "Cancelar" (or no saved e-mail) signs her out to
// "/login" with a short message. Listens to the request layer's
// UnauthorizedSignal from program start; acts only while the application's
// navigator exists.
namespace SessionExpiry {

inline const QString kMessage = QStringLiteral("Tu sesión expiró. Inicia sesión de nuevo.");
inline const QString kTitle = QStringLiteral("Tu sesión expiró");
inline const QString kPrompt =
    QStringLiteral("Escribe tu contraseña para seguir. Lo que tienes en pantalla no se pierde.");
inline const QString kRenewed = QStringLiteral("Sesión iniciada de nuevo. Ya puedes continuar.");

// The sign-in dialog over `context`, her e-mail filled in and fixed: true
// once the new session is stored, false on "Cancelar", nothing when the
// dialog went without her answer.
QCoro::Task<std::optional<bool>> pedirInicioDeSesion(QWidget* context, QString email);

// The sign-out for a refused `token`: nothing unless it is the stored one
// (a late answer to an old session's call must not end the new session).
QCoro::Task<> handleUnauthorized(QString token);

}  // namespace SessionExpiry
