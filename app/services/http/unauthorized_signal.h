#pragma once

#include <QObject>
#include <QString>

// The request layer's word that a call made with a bearer token was answered
// 401: the backend no longer accepts that token (revoked, expired, signed
// with a secret the server has since changed). The signal carries the token
// so a listener can tell the current session's answer from a stale call's;
// it is never logged.
class UnauthorizedSignal : public QObject {
    Q_OBJECT
public:
    static UnauthorizedSignal& instance();

Q_SIGNALS:
    void unauthorized(QString token);
};
