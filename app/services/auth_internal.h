#pragma once
// Shared pieces of the AuthService files (auth_*.cpp); not for other callers.

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "models/json_read.h"
#include "services/http/error_readers.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/http/service_result.h"

class Preferences;
class SecureStore;

namespace AuthInternal {

using json = nlohmann::ordered_json;
using models::memberOf;

SecureStore& secure();
Preferences& prefs();

extern const QString kNetworkError;     // "NETWORK_ERROR"
extern const QString& kNetworkMessage;  // kTextoSinConexion
extern const QString kUnknownError;     // "UNKNOWN_ERROR"
extern const QString kUnknownMessage;   // "Error desconocido"

inline QString text(const json& value) { return ErrorReaders::scalarText(value); }
inline std::string utf8(const QString& s) { return s.toStdString(); }
inline QUrl url(const QString& base, const QString& path, const Query& query = {}) {
    return buildUrl(base, path, query);
}
inline ServiceResult failFrom(const ErrorReaders::ErrorText& e) { return ServiceResult::fail(e.code, e.message); }

// The result of the calls that need the stored token and find none.
inline ServiceResult noTokenResult() {
    return ServiceResult::fail(QStringLiteral("NO_TOKEN"), QStringLiteral("No hay token de autenticación"));
}

// The failure of the sign-in and sign-up calls: whatever went wrong, the
// screen says it could not reach the server; the cause is only logged.
struct NetworkFailure {
    const char* what;
    // What she reads when the request went out and its answer was lost (an
    // e-mail that may have gone), with "SIN_RESPUESTA"; empty: told as any
    // failure to reach the server.
    QString sinRespuesta = {};
    ServiceResult operator()(const QString& failure) const;
};

// The code and text of a result map whose request went out and got no answer.
extern const QString kSinRespuestaError;  // "SIN_RESPUESTA"
// An e-mail with a code that may have gone although its answer was lost.
extern const QString kCorreoQuizaEnviado;

// The signed-in user's id (as text) from /users/me; none when the backend
// refuses; FormatException for a user without one.
QCoro::Task<std::optional<QString>> currentUserId(QString base, QString token);

// POST /auth/local and the reading of its answer; stores nothing. Throws
// when no answer came or a 200 carries no token.
QCoro::Task<ServiceResult> signInAt(QString base, QString identifier, QString password);

// updateFCMTokenForExistingUser against `base`, for callers that may be
// gone by the time it answers.
QCoro::Task<ServiceResult> updateFcmToken(QString base);

}  // namespace AuthInternal
