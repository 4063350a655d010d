#pragma once
// The backend's list query grammar, evaluated in C++ over loaded records: no
// text from a request ever reaches SQL.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "devserver/schema.h"

namespace devserver {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Splits a raw query ("a=1&b%5B0%5D=x+y") into decoded pairs, in order.
QueryParams parseQueryString(const std::string& raw);
std::string percentDecode(const std::string& s, bool plusAsSpace);

struct Clause {
    std::vector<std::string> path;  // "consultora.id" -> {"consultora", "id"}
    std::string op;                 // eq ne lt lte gt gte contains containss ncontains in nin null
    std::vector<std::string> values;
};

struct SortKey {
    std::vector<std::string> path;
    bool desc = false;
};

// Bounds of a query, so that one request cannot hold the data for long:
// relation paths of at most three segments, at most so many values reached
// by one path from one record, and so many steps in all (a path followed
// both ways through list relations multiplies).
inline constexpr size_t kMaxPathSegments = 3;
inline constexpr size_t kMaxPathValues = 1000;
inline constexpr long long kMaxQueryWork = 2000000;

struct ListQuery {
    std::vector<Clause> where;               // all must hold
    std::vector<std::vector<Clause>> anyOf;  // _where[_or][i][...]: one alternative must hold
    std::vector<SortKey> sort;
    long long start = 0;
    long long limit = 100;       // -1 = all
    mutable long long work = 0;  // steps taken while running it
};

struct QueryError {
    int status;
    std::string message;
};

// Throws QueryError for malformed paging or sort values and paths that are too long.
ListQuery parseListQuery(const QueryParams& params);

bool matches(const Store& store, const CollectionDef& def, const json& record, const ListQuery& q);
// Filters, sorts and pages the whole collection ("count" ignores paging),
// rows `shown` to the caller only (every row when empty); throws QueryError
// (400) when the query goes past its bounds. Rows are found by key where the query names one
// (an equality on a link, the first sort key), not by reading them all.
std::vector<const json*> findRows(const Store& store, const CollectionDef& def, const ListQuery& q, bool paged,
                                  const std::function<bool(const json&)>& shown);

}  // namespace devserver
