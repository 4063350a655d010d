/*
 * Reads the token and the consultant's id through AuthService, one after the other, and hands them
 * on either as optionals or, in the require calls, as plain values with a ServiceException for a
 * missing part.
 */
#include "services/session.h"

#include "services/auth_service.h"
#include "services/http/service_exception.h"

namespace Session {

const QString kNoToken = QStringLiteral("No se encontró el token de autenticación");
const QString kNoConsultora = QStringLiteral("No se encontró el ID de la consultora");

QCoro::Task<Lookup> lookup() {
    Lookup found;
    found.token = co_await AuthService::getToken();
    found.consultoraId = co_await AuthService::getIdConsultora();
    co_return found;
}

QCoro::Task<std::optional<QString>> token() { return AuthService::getToken(); }

QCoro::Task<std::optional<qint64>> consultoraId() { return AuthService::getIdConsultora(); }

// The text is taken by value because it is thrown after the await, when the caller's own string
// may be gone.
QCoro::Task<QString> requireToken(QString noToken) {
    const std::optional<QString> token = co_await AuthService::getToken();
    if (!token) throw ServiceException(noToken);
    co_return *token;
}

// The id is not asked for when the token is missing.
QCoro::Task<Ids> require(QString noToken, QString noConsultora) {
    const std::optional<QString> token = co_await AuthService::getToken();
    if (!token) throw ServiceException(noToken);
    const std::optional<qint64> id = co_await AuthService::getIdConsultora();
    if (!id) throw ServiceException(noConsultora);
    Ids ids;
    ids.token = *token;
    ids.consultoraId = *id;
    co_return ids;
}

}  // namespace Session
