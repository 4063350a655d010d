#pragma once
// The backend's list query grammar, evaluated in C++ over loaded records: no
// text from a request ever reaches SQL.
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

struct ListQuery {
    std::vector<Clause> where;                   // all must hold
    std::vector<std::vector<Clause>> anyOf;      // _where[_or][i][...]: one alternative must hold
    std::vector<SortKey> sort;
    long long start = 0;
    long long limit = 100;  // -1 = all
};

struct QueryError {
    int status;
    std::string message;
};

// Throws QueryError for malformed paging or sort values.
ListQuery parseListQuery(const QueryParams& params);

bool matches(const Store& store, const CollectionDef& def, const json& record, const ListQuery& q);
// Filters, sorts and pages; "count" ignores paging.
std::vector<const json*> runQuery(const Store& store, const CollectionDef& def,
                                  const std::vector<const json*>& records, const ListQuery& q, bool paged = true);

}  // namespace devserver
