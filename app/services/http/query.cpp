#include "services/http/query.h"

Query::Query(std::initializer_list<std::pair<QString, QString>> items) : m_items(items) {}

Query& Query::add(const QString& key, const QString& value) {
    m_items.emplace_back(key, value);
    return *this;
}

Query& Query::add(const QString& key, qint64 value) { return add(key, QString::number(value)); }

QString encodeQueryComponent(const QString& value) {
    // Unreserved: ALPHA / DIGIT / "-" / "." / "_" / "~"; brackets in keys
    // are encoded too, which the backend reads like the raw form.
    return QString::fromLatin1(value.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~")));
}

QString Query::encoded() const {
    QString out;
    for (const auto& [key, value] : m_items) {
        if (!out.isEmpty()) out += '&';
        out += encodeQueryComponent(key);
        out += '=';
        out += encodeQueryComponent(value);
    }
    return out;
}

QUrl buildUrl(const QString& base, const QString& path, const Query& query) {
    QString text = base + path;
    if (!query.isEmpty()) text += '?' + query.encoded();
    // StrictMode keeps our percent-encoding exactly as written.
    return QUrl(text, QUrl::StrictMode);
}
