#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "services/http/http_client.h"
#include "services/http/service_result.h"

// Readers of the backend's error bodies. Each takes the operation's default
// code and message. The backend answers in several shapes: "message" as an
// object {code, message} (our own deployment), as the users-permissions list
// [{"messages":[{"id","message"}]}], as a bare id text ("token.invalid"), or
// no JSON at all (plain-text 404, HTML, empty). The object form is read as
// it always was; the list and text forms give the id, which maps to a
// Spanish message when it is one we know, else to the operation's defaults.
// A body that is not JSON gives the defaults: the server did answer.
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

// The code and Spanish message for a backend id we know
// ("Auth.form.error.email.taken", "token.invalid", ...); none otherwise.
std::optional<ErrorText> knownError(const QString& id);

enum class SignInError { Invalid, Unconfirmed, General, RateLimited };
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
