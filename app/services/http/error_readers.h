#pragma once

#include <QByteArray>
#include <QString>

#include "services/http/http_client.h"
#include "services/http/service_result.h"

// Readers of the backend's error bodies. Each takes the operation's default
// code and message. Where a body cannot be read in the reader's shape they
// throw FormatException, and the operation ends on its exception path.
namespace ErrorReaders {

struct ErrorText {
    QString code;
    QString message;
};

// body.message.code / body.message.message
ErrorText messageObject(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage);
// body.error.code / body.error.message
ErrorText errorObject(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage);
// body.error.code; body.error.message, else body.message unchanged
ErrorText errorThenMessage(const QByteArray& body, const QString& defaultCode, const QString& defaultMessage);

enum class SignInError { Invalid, Unconfirmed, General };
// The sign-in form {"statusCode":400,"error":"Bad Request","message":[{"messages":[{"id":...}]}]}.
SignInError signIn(const QByteArray& body);

// The gateway's answer: status 200 with "success" true gives its "data";
// anything else a failure with the reply's codes or the defaults.
ServiceResult gateway(const HttpResponse& response, const QString& defaultCode, const QString& defaultMessage);

// "Datos inválidos: " + the reply's "message" as text (default "Error de validación").
QString validation(const QByteArray& body);

// A JSON scalar as the text a screen would show.
QString scalarText(const nlohmann::ordered_json& value);

}  // namespace ErrorReaders
