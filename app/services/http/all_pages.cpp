/*
 * Reads a whole list through a paged endpoint and hands it back as one response. getAllPages asks
 * pageQuery for the query of each page, waits for that page before asking for the next, and
 * gathers rows until a short page ends the loop. pageQuery drops the caller's own paging and makes
 * sure the sort includes id, because offsets only line up between requests when the order is
 * total.
 */
#include "services/http/all_pages.h"

#include <nlohmann/json.hpp>

#include "services/http/service_exception.h"

namespace Http {

namespace {

// A server that ignored "_start" would answer the same full page forever.
constexpr int kAllPagesMax = 2000;

bool sortNamesId(const QString& sort) {
    for (const QString& part : sort.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Only the text before the colon counts: "id:DESC" matches, "client.id:ASC" does not.
        if (part.section(QLatin1Char(':'), 0, 0).trimmed() == QStringLiteral("id")) return true;
    }
    return false;
}

}  // namespace

Query pageQuery(const Query& query, qint64 start, qint64 limit) {
    Query out;
    QString sort;
    for (const auto& [key, value] : query.items()) {
        if (key == QStringLiteral("_start") || key == QStringLiteral("_limit")) continue;
        if (key == QStringLiteral("_sort")) {
            // Repeated sort entries join in the order given: "name:ASC" then "date:DESC" become
            // "name:ASC,date:DESC".
            if (!value.isEmpty()) sort += (sort.isEmpty() ? QString() : QStringLiteral(",")) + value;
            continue;
        }
        out.add(key, value);
    }
    // Rows that tie on the caller's keys would otherwise move between pages.
    if (!sortNamesId(sort)) sort += (sort.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral("id:ASC");
    out.add(QStringLiteral("_sort"), sort);
    out.add(QStringLiteral("_start"), start);
    out.add(QStringLiteral("_limit"), limit);
    return out;
}

QCoro::Task<HttpResponse> getAllPages(QString base, QString path, Query query, HttpHeaders headers) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int page = 0; page < kAllPagesMax; ++page) {
        const QUrl url = buildUrl(base, path, pageQuery(query, page * kAllPagesSize));
        HttpResponse response = co_await Http::get(url, headers);
        if (response.transportError || response.status != 200) co_return response;
        const nlohmann::ordered_json list = response.json();
        if (!list.is_array()) co_return response;  // the caller reads and refuses it
        for (const auto& row : list) rows.push_back(row);
        // 250 rows take requests at 0, 100 and 200; exactly 200 rows also take three, the last one
        // empty.
        if (static_cast<qint64>(list.size()) < kAllPagesSize) break;
    }
    HttpResponse whole;
    whole.status = 200;
    whole.body = QByteArray::fromStdString(rows.dump());
    co_return whole;
}

}  // namespace Http
