#pragma once

#include <QCoroTask>
#include <QString>

#include "services/http/http_client.h"
#include "services/http/query.h"

namespace Http {

// Rows per page when a whole list is read: the backend's own default, so a
// page is full exactly when more may follow.
inline constexpr qint64 kAllPagesSize = 100;

// The query of one page of a whole-list read: `query` without its paging
// keys, then "_sort" made total (the caller's keys, then "id" when absent),
// "_start" and "_limit".
Query pageQuery(const Query& query, qint64 start, qint64 limit = kAllPagesSize);

// GET base + path with `query`, page after page, until a page comes back
// short. A backend answers at most 100 rows when no "_limit" is sent, so every
// list that must be complete is read this way. The answer is the first page
// that failed (transport error or a status other than 200) as it came, or a
// 200 whose body is every row in order as one JSON list.
QCoro::Task<HttpResponse> getAllPages(QString base, QString path, Query query, HttpHeaders headers);

}  // namespace Http
