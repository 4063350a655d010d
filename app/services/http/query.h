#pragma once

#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

// A request query in the backend's grammar. Keys and values are kept in the
// order they were added; a key may repeat ("estado_nin=a&estado_nin=b").
// Every value is percent-encoded as a URI component, so "+", "&", "=", "#",
// "%" and spaces reach the server as themselves (QUrlQuery leaves "+" alone,
// which servers read as a space).
class Query {
public:
    Query() = default;
    Query(std::initializer_list<std::pair<QString, QString>> items);

    Query& add(const QString& key, const QString& value);
    Query& add(const QString& key, qint64 value);
    bool isEmpty() const { return m_items.empty(); }
    const std::vector<std::pair<QString, QString>>& items() const { return m_items; }

    // "k=v&k2=v2", fully encoded.
    QString encoded() const;

private:
    std::vector<std::pair<QString, QString>> m_items;
};

// UTF-8, percent-encoding of everything outside the unreserved set.
QString encodeQueryComponent(const QString& value);

// base + path (+ "?" + query). `path` begins with "/".
QUrl buildUrl(const QString& base, const QString& path, const Query& query = {});
