#include "services/http/readable_failure.h"

#include <optional>

QString readableFailure(const QString& message) {
    const auto replaced = [&](const QString& form, const std::exception& as) -> std::optional<QString> {
        const qsizetype at = message.indexOf(form);
        if (at < 0) return std::nullopt;
        return readableFailure(message.left(at)) + userMessage(as);
    };
    if (auto text = replaced(QStringLiteral("ClientException: "), TransportException(QString()))) return *text;
    if (auto text = replaced(QStringLiteral("FormatException: "), FormatException(QString()))) return *text;
    QString text = message;
    text.remove(QStringLiteral("Exception: "));
    return text;
}

QString readableFailure(const QString& message, const QString& whenEmpty) {
    return message.trimmed().isEmpty() ? whenEmpty : readableFailure(message);
}
