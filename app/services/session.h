#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The signed-in session as a call needs it: the bearer token and the
// consultant's id, read from the secure store on every call. These are
// free functions, not members, so nothing of the caller has to outlive the
// store's answer.
namespace Session {

// The texts most operations give when a part of the session is missing.
// Operations with texts of their own pass them in.
extern const QString kNoToken;       // "No se encontró el token de autenticación"
extern const QString kNoConsultora;  // "No se encontró el ID de la consultora"

struct Ids {
    QString token;
    qint64 consultoraId = 0;
};

// What the store holds; never throws (an unreadable store reads as empty).
struct Lookup {
    std::optional<QString> token;
    std::optional<qint64> consultoraId;
};
QCoro::Task<Lookup> lookup();
// One part of it; never throws.
QCoro::Task<std::optional<QString>> token();
QCoro::Task<std::optional<qint64>> consultoraId();

// The token, else ServiceException(noToken).
QCoro::Task<QString> requireToken(QString noToken = kNoToken);
// Token and consultant id (token checked first), else ServiceException with
// the text of the missing part.
QCoro::Task<Ids> require(QString noToken = kNoToken, QString noConsultora = kNoConsultora);

}  // namespace Session
