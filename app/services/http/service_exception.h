#pragma once

#include <QString>
#include <exception>
#include <string>

// A thrown failure of a record service. Screens show `toString()`, which is
// "Exception: " followed by the Spanish message.
class ServiceException : public std::exception {
public:
    explicit ServiceException(QString message) : m_message(std::move(message)), m_what(toString().toStdString()) {}

    const QString& message() const { return m_message; }
    virtual QString toString() const { return QStringLiteral("Exception: ") + m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    ServiceException(QString message, std::string what) : m_message(std::move(message)), m_what(std::move(what)) {}

private:
    QString m_message;
    std::string m_what;
};

// The request never got an HTTP answer (refused, unreachable, aborted).
// Reaches callers unchanged unless an operation wraps it. Its description
// never carries the request's address or query.
class TransportException : public ServiceException {
public:
    explicit TransportException(QString description)
        : ServiceException(description, ("ClientException: " + description).toStdString()) {}
    QString toString() const override { return QStringLiteral("ClientException: ") + message(); }
};

// A request that went out and got no answer (the connection closed, or the
// time ran out, before it came): unlike a refused connection, the server
// may have done what was asked. Its text form carries a mark of its own
// after "ClientException: ", so a result map built from it still tells it.
class RespuestaPerdida : public TransportException {
public:
    static constexpr const char* kMarca = "SinRespuesta: ";
    explicit RespuestaPerdida(QString description) : TransportException(QString::fromLatin1(kMarca) + description) {}
};

// A create whose earlier try got no answer, when the server could not be
// asked whether it stored it (no answer, a refused session, a server error,
// a list it could not read): nothing was sent again. It may be stored, as a
// lost answer may; its text says the server could not be asked. Its text
// form carries a second mark after the lost answer's.
class SinRevisar : public RespuestaPerdida {
public:
    static constexpr const char* kMarcaSinRevisar = "SinRevisar: ";
    explicit SinRevisar(QString description) : RespuestaPerdida(QString::fromLatin1(kMarcaSinRevisar) + description) {}
};

// A reply body that could not be read in the shape an operation expects.
class FormatException : public ServiceException {
public:
    explicit FormatException(QString description)
        : ServiceException(description, ("FormatException: " + description).toStdString()) {}
    QString toString() const override { return QStringLiteral("FormatException: ") + message(); }
};

// A failure's text form as the result maps and thrown messages carry it
// ("Exception: ...", "ClientException: ...", or the plain description).
// For logs and for the result maps whose text is fixed; never for the screen.
// What every failure to reach the server says to her.
extern const QString kTextoSinConexion;  // "No se pudo conectar con el servidor."
// What a lost answer says to her: it may have been done, and trying again
// looks first (a create is looked for, a receipt's owed steps are finished).
extern const QString kTextoSinRespuesta;
// What a create that could not look for its earlier try says to her.
extern const QString kTextoSinRevisar;

QString failureText(const std::exception& e);

// What a person may read about a failure: the Spanish message of a service
// failure, without any "Exception: " form; a fixed Spanish text for a
// request that got no answer, an answer that could not be read, or any
// other error (whose text may be English or internal).
QString userMessage(const std::exception& e);

// Whether a failure, or a failure's text form, is a request that went out
// and got no answer (`RespuestaPerdida`), innermost form first.
bool esRespuestaPerdida(const std::exception& e);
bool esRespuestaPerdida(const QString& failureText);
// Whether a failure's text form is a `SinRevisar`.
bool esSinRevisar(const QString& failureText);
