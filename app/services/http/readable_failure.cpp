/*
 * Turns a failure's text into the words a screen shows, and tells from its form whether an answer
 * arrived but could not be read. readableFailure cuts the text at a transport or format mark, puts
 * userMessage's fixed sentence there and runs the part before the mark through itself again; a
 * text with no such mark ends in legible. userMessage calls back here for a service message that
 * holds a transport mark, which ends because the exceptions built here get fixed sentences.
 */
#include "services/http/readable_failure.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>

#include "models/json_read.h"

namespace {

// A segment as compared with the one before it: any case, no articles.
QString comparable(QString segment) {
    segment = segment.toLower();
    static const QRegularExpression articles(QStringLiteral(R"(\b(el|la|los|las)\b)"));
    segment.remove(articles);
    return segment.simplified();
}

}  // namespace

QString legible(const QString& text) {
    const QStringList parts = text.split(QStringLiteral(": "));
    QStringList kept;
    // Only neighbours are compared, and the first wording stays: "Error al actualizar Cliente:
    // Error al actualizar el cliente: x" gives "Error al actualizar Cliente: x".
    for (const QString& part : parts)
        if (kept.isEmpty() || comparable(part) != comparable(kept.last())) kept << part;
    // A bare status, or one followed by the server's words, after an error's
    // prefix: the code is all she could pass on.
    static const QRegularExpression status(QStringLiteral(R"(^([45]\d\d)(?: - .*)?$)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    // A status standing alone is left as it is; "Error al guardar: 401 - Unauthorized" ends in
    // "(código 401).".
    if (kept.size() > 1 && kept.first().startsWith(QLatin1String("Error"), Qt::CaseInsensitive)) {
        if (const auto m = status.match(kept.last()); m.hasMatch())
            kept.last() = QStringLiteral("el servidor respondió con un error (código %1).").arg(m.captured(1));
    }
    return kept.join(QStringLiteral(": "));
}

QString readableFailure(const QString& message) {
    const auto replaced = [&](const QString& form, const std::exception& as) -> std::optional<QString> {
        // Everything from the first mark on is dropped. The ": " before it survives, since the
        // split in legible leaves an empty last part that the join puts back.
        const qsizetype at = message.indexOf(form);
        if (at < 0) return std::nullopt;
        return readableFailure(message.left(at)) + userMessage(as);
    };
    // Asked before the lost answer, whose test this text passes too.
    if (esSinRevisar(message))
        if (auto text = replaced(QStringLiteral("ClientException: "), SinRevisar(QString()))) return *text;
    if (esRespuestaPerdida(message))
        if (auto text = replaced(QStringLiteral("ClientException: "), RespuestaPerdida(QString()))) return *text;
    if (auto text = replaced(QStringLiteral("ClientException: "), TransportException(QString()))) return *text;
    if (auto text = replaced(QStringLiteral("FormatException: "), FormatException(QString()))) return *text;
    QString text = message;
    // Comes after the longer marks: "Exception: " is also the tail of "ClientException: ", and
    // removing it first would leave "Client".
    text.remove(QStringLiteral("Exception: "));
    return legible(text);
}

QString readableFailure(const QString& message, const QString& whenEmpty) {
    return message.trimmed().isEmpty() ? whenEmpty : readableFailure(message);
}

bool esRespuestaIlegible(const std::exception& e) {
    if (dynamic_cast<const TransportException*>(&e)) return false;
    if (dynamic_cast<const FormatException*>(&e) || dynamic_cast<const models::JsonReadError*>(&e) ||
        dynamic_cast<const nlohmann::json::exception*>(&e))
        return true;
    if (const auto* service = dynamic_cast<const ServiceException*>(&e)) return esRespuestaIlegible(service->message());
    return false;
}

bool esRespuestaIlegible(const QString& failureText) {
    const qsizetype ilegible = failureText.lastIndexOf(QLatin1String("FormatException: "));
    // An absent mark is -1, so a format mark alone counts; with both, the later one decides.
    return ilegible >= 0 && ilegible > failureText.lastIndexOf(QLatin1String("ClientException: "));
}
