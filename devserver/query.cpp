/*
 * Turns a raw query string into a ListQuery and uses it to select, sort and page the records of a
 * collection. Parsing splits and decodes the pairs, then sorts them into clauses that must all
 * hold, "_or" alternatives, sort keys and page bounds. findRows looks for a cheap way to the
 * candidate rows, by a link's key or along a field's order, and still puts each candidate through
 * matches. Values are reached by paths that may cross relations; that effort adds up in q.work for
 * the whole query, and too much of it throws. Refusals are QueryError with the HTTP status to
 * answer.
 */
#include "devserver/query.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

namespace devserver {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeps empty parts and gives at least one: "a,,b" becomes "a", "", "b", and an empty text one
// empty part. So a path made from it has a first segment, which resolve reads without checking.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    while (true) {
        const auto at = s.find(sep, from);
        out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return out;
}

std::string lower(std::string s) {
    // The cast is needed because tolower is undefined for negative char values. Folding goes byte
    // by byte, so in the default C locale accented UTF-8 letters keep their case.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> pathOf(const std::string& key) {
    std::vector<std::string> path = split(key, '.');
    // resolve calls itself at most once per segment in depth, so this bound also limits its
    // recursion.
    if (path.size() > kMaxPathSegments) throw QueryError{400, "Query path too long"};
    return path;
}

// Suffixes, longest first so "_lte" wins over "_lt".
const char* const kSuffixes[] = {"_ncontainss", "_containss", "_ncontains", "_contains", "_null", "_nin", "_in",
                                 "_lte",        "_gte",       "_lt",        "_gt",       "_ne",   "_eq"};

Clause makeClause(std::string key, const std::string& value) {
    // A list key such as "id_in[]" loses its brackets first, otherwise no suffix would be found at
    // its end.
    if (key.size() > 2 && key.compare(key.size() - 2, 2, "[]") == 0) key.resize(key.size() - 2);
    Clause c;
    c.op = "eq";
    for (const char* suf : kSuffixes) {
        const std::string s(suf);
        // The key must be longer than the suffix, so a field name is left over: "precio_gte"
        // becomes the path "precio" with op "gte", while a key that is just "_in" stays a field
        // name compared with "eq".
        if (key.size() > s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0) {
            c.op = s.substr(1);
            key.resize(key.size() - s.size());
            break;
        }
    }
    c.path = pathOf(key);
    c.values.push_back(value);
    return c;
}

[[noreturn]] void tooComplex() { throw QueryError{400, "Query too complex"}; }

// Adds the cost to the query's running total and throws once it passes the limit. The total is
// shared by all rows and clauses, so many cheap rows can use it up as well as one wide relation.
void step(long long& work, long long n = 1) {
    if ((work += n) > kMaxQueryWork) tooComplex();
}

// Values a path reaches from a record: several through a list relation.
void resolve(const Store& store, const CollectionDef& def, const json& r, const std::vector<std::string>& path,
             size_t i, std::vector<json>& out, long long& work) {
    // Each segment visited costs one unit, and a list relation also costs one per child below.
    step(work);
    if (out.size() > kMaxPathValues) tooComplex();
    const std::string& seg = path[i];
    const bool last = i + 1 == path.size();
    if (const ToOne* rel = def.relation(seg)) {
        const auto id = r.contains(seg) ? relationId(r[seg]) : std::nullopt;
        if (last) {
            out.push_back(id ? json(*id) : json(nullptr));
            return;
        }
        // "consultora.id" is answered from the link itself, without loading the target. It
        // therefore gives the same value as "consultora", even when the linked record is absent or
        // not shown.
        if (path[i + 1] == "id" && i + 2 == path.size()) {
            out.push_back(id ? json(*id) : json(nullptr));
            return;
        }
        const json* t = id ? store.get(rel->target, *id) : nullptr;
        // Another consultant's record behind a link reads as no record.
        if (!t || !linkShown(store, def, r, *collectionDef(rel->target), *t)) {
            // A null stands for the unreachable rest of the path, so "_null" can match it and
            // comparisons fail on it.
            out.push_back(nullptr);
            return;
        }
        resolve(store, *collectionDef(rel->target), *t, path, i + 1, out, work);
        return;
    }
    if (const ToMany* m = def.many(seg)) {
        const CollectionDef* src = collectionDef(m->source);
        bool any = false;
        const auto id = r.contains("id") ? relationId(r["id"]) : std::nullopt;
        const auto children = id ? store.childrenOf(m->source, m->fk, *id) : std::vector<const json*>{};
        // Charged before the loop, so children that linkShown then skips are paid for too.
        step(work, static_cast<long long>(children.size()));
        for (const json* child : children) {
            if (!linkShown(store, def, r, *src, *child)) continue;
            any = true;
            if (last)
                out.push_back((*child)["id"]);
            else
                resolve(store, *src, *child, path, i + 1, out, work);
            if (out.size() > kMaxPathValues) tooComplex();
        }
        // A record with no visible child still yields one null. This lets "_null=true" find it and
        // keeps the result of valuesAt from being empty.
        if (!any) out.push_back(nullptr);
        return;
    }
    json v = r.contains(seg) ? r[seg] : json(nullptr);
    // The remaining segments step into a nested JSON object; a missing key or a value that is no
    // object turns the rest into null. The conditional makes a copy, so v is not assigned from a
    // part of itself.
    for (size_t j = i + 1; j < path.size(); ++j) v = v.is_object() && v.contains(path[j]) ? v[path[j]] : json(nullptr);
    out.push_back(v);
}

// The result holds at least one value, null if nothing was reached; sortRows relies on this when
// it takes front().
std::vector<json> valuesAt(const Store& store, const CollectionDef& def, const json& r,
                           const std::vector<std::string>& path, long long& work) {
    std::vector<json> out;
    resolve(store, def, r, path, 0, out, work);
    return out;
}

// -1, 0, 1; nullopt when the two can't be compared (null, wrong kind).
std::optional<int> compare(const json& v, const std::string& text) {
    if (v.is_null()) return std::nullopt;
    // A boolean equals "true" or "1", "false" or "0", in any case, and false sorts before true.
    // Other texts can't be compared with it.
    if (v.is_boolean()) {
        const std::string t = lower(text);
        bool b;
        if (t == "true" || t == "1")
            b = true;
        else if (t == "false" || t == "0")
            b = false;
        else
            return std::nullopt;
        return v.get<bool>() == b ? 0 : (v.get<bool>() ? 1 : -1);
    }
    if (v.is_number()) {
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "12abc" leaves *end set and compares with nothing,
        // rather than as 12.
        if (text.empty() || *end) return std::nullopt;
        const double x = v.get<double>();
        return x < d ? -1 : (x > d ? 1 : 0);
    }
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        const auto a = comparableDate(s);
        const auto b = a ? comparableDate(text) : std::nullopt;
        // Dates are compared in their comparable form only if both sides have one, otherwise as
        // plain bytes. A stored text "9" is thus greater than "10", while a stored number 9 is
        // less.
        const int c = a && b ? a->compare(*b) : s.compare(text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return std::nullopt;
}

std::string textOf(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A clause other than "null" holds as soon as one reached value satisfies it. Through a list
// relation "ne" therefore asks for some different value, not for the absence of an equal one:
// values 3 and 5 pass "ne 3" because of the 5.
bool clauseHolds(const Store& store, const CollectionDef& def, const json& r, const Clause& c, long long& work) {
    const std::vector<json> vals = valuesAt(store, def, r, c.path, work);
    const auto anyOf = [&](auto pred) { return std::any_of(vals.begin(), vals.end(), pred); };
    // makeClause puts one value in each clause, so front() exists; only the eq, in, ne and nin
    // tests look at further ones.
    const std::string& x = c.values.front();
    if (c.op == "null") {
        const bool wantNull = lower(x) == "true" || x == "1";
        // A path counts as null only when all its values are null. Any text but "true" or "1" asks
        // for the opposite, at least one value that is not null.
        const bool isNull = std::all_of(vals.begin(), vals.end(), [](const json& v) { return v.is_null(); });
        return wantNull == isNull;
    }
    if (c.op == "eq" || c.op == "in")
        return anyOf([&](const json& v) {
            // compare gives nullopt for a wrong kind, and nullopt == 0 is false, so values that
            // can't be compared are simply not equal.
            return std::any_of(c.values.begin(), c.values.end(),
                               [&](const std::string& t) { return compare(v, t) == 0; });
        });
    // Null never satisfies a negative test, as in SQL.
    if (c.op == "ne" || c.op == "nin")
        return anyOf([&](const json& v) {
            return !v.is_null() && std::all_of(c.values.begin(), c.values.end(), [&](const std::string& t) {
                // A value that can't be compared fails here as well: a number field with "_ne=abc"
                // matches no row, although the number surely differs from the text.
                const auto cmp = compare(v, t);
                return cmp && *cmp != 0;
            });
        });
    if (c.op == "lt") return anyOf([&](const json& v) { return compare(v, x) == -1; });
    if (c.op == "gt") return anyOf([&](const json& v) { return compare(v, x) == 1; });
    if (c.op == "lte")
        return anyOf([&](const json& v) {
            auto k = compare(v, x);
            return k && *k <= 0;
        });
    if (c.op == "gte")
        return anyOf([&](const json& v) {
            auto k = compare(v, x);
            return k && *k >= 0;
        });
    // textOf writes numbers and other values as JSON text, so "contains 12" also finds the number
    // 3125.
    if (c.op == "contains")
        return anyOf(
            [&](const json& v) { return !v.is_null() && lower(textOf(v)).find(lower(x)) != std::string::npos; });
    if (c.op == "containss")
        return anyOf([&](const json& v) { return !v.is_null() && textOf(v).find(x) != std::string::npos; });
    if (c.op == "ncontains")
        return anyOf(
            [&](const json& v) { return !v.is_null() && lower(textOf(v)).find(lower(x)) == std::string::npos; });
    if (c.op == "ncontainss")
        return anyOf([&](const json& v) { return !v.is_null() && textOf(v).find(x) == std::string::npos; });
    return false;
}

// A sort value with its text and, for a date, its comparable form, worked
// out once per record rather than once per comparison.
struct SortValue {
    json value;
    std::string text;
    std::optional<std::string> date;
    explicit SortValue(json v) : value(std::move(v)) {
        // Null leaves text and date unset, since sortCompare settles nulls before it looks at
        // either.
        if (value.is_null()) return;
        text = textOf(value);
        if (value.is_string()) date = comparableDate(text);
    }
};

// Sort order of PostgreSQL: nulls after everything ascending, first descending.
int sortCompare(const SortValue& sa, const SortValue& sb) {
    const json& a = sa.value;
    const json& b = sb.value;
    // Null counts as the greatest value; sortRows negates the result for a descending key, which
    // is what moves nulls to the front.
    if (a.is_null() || b.is_null()) return a.is_null() == b.is_null() ? 0 : (a.is_null() ? 1 : -1);
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_boolean() && b.is_boolean()) return int(a.get<bool>()) - int(b.get<bool>());
    // Values of different kinds, such as a number and a string, end up here and are ordered by
    // their text.
    const int c = sa.date && sb.date ? sa.date->compare(*sb.date) : sa.text.compare(sb.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

long long parseWhole(const std::string& text, const char* what) {
    char* end = nullptr;
    // Digits only, with a leading minus: a NUL or a space inside is no number.
    const bool whole = !text.empty() &&
                       text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos && text != "-";
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a valid number.
    errno = 0;
    const long long v = whole ? std::strtoll(text.c_str(), &end, 10) : 0;
    if (!whole || errno == ERANGE) throw QueryError{400, std::string("Invalid ") + what + " value"};
    return v;
}

}  // namespace

std::string percentDecode(const std::string& s, bool plusAsSpace) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must be there: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" and "%zz"
        // are copied as they stand.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+' && plusAsSpace) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

QueryParams parseQueryString(const std::string& raw) {
    QueryParams out;
    if (raw.empty()) return out;
    // Splitting comes before decoding, so an encoded "%26" or "%3D" inside a value does not act as
    // a separator. Only the first "=" divides: "a=b=c" gives "a" and "b=c".
    for (const std::string& part : split(raw, '&')) {
        if (part.empty()) continue;
        const auto eq = part.find('=');
        out.emplace_back(percentDecode(part.substr(0, eq), true),
                         eq == std::string::npos ? std::string() : percentDecode(part.substr(eq + 1), true));
    }
    return out;
}

// Clauses in q.where must all hold, so "a=1&a=2" asks for both. An unknown key that begins with
// "_" is ignored, and any other key is a filter.
ListQuery parseListQuery(const QueryParams& params) {
    ListQuery q;
    std::map<std::string, size_t> orIndex;
    std::map<std::string, size_t> listClause;  // key of an _in/_nin clause -> position in where
    const auto addClause = [&](const std::string& key, const std::string& value) {
        Clause c = makeClause(key, value);
        if (c.op == "in" || c.op == "nin") {
            // Repeated keys are one list of values.
            const auto it = listClause.find(key);
            if (it != listClause.end()) {
                // "id_in=3&id_in=5" becomes one clause with the values 3 and 5. As two clauses it
                // would ask for both at once and match no single id.
                q.where[it->second].values.push_back(value);
                return;
            }
            // The stored position stays right because q.where only grows during this loop; clauses
            // are erased only after it.
            listClause[key] = q.where.size();
        }
        q.where.push_back(std::move(c));
    };
    for (const auto& [key, value] : params) {
        if (key == "_sort") {
            for (const std::string& part : split(value, ',')) {
                if (part.empty()) continue;
                const auto colon = part.find(':');
                SortKey k;
                k.path = pathOf(part.substr(0, colon));
                if (colon != std::string::npos) {
                    const std::string dir = lower(part.substr(colon + 1));
                    if (dir != "asc" && dir != "desc") throw QueryError{400, "Invalid sort direction"};
                    k.desc = dir == "desc";
                }
                q.sort.push_back(k);
            }
            continue;
        }
        // The backend throws on a negative offset and on a negative limit
        // other than -1 (all rows): an internal error, not a 400.
        if (key == "_start") {
            q.start = parseWhole(value, "_start");
            if (q.start < 0) throw QueryError{500, "Invalid _start value"};
            continue;
        }
        if (key == "_limit") {
            q.limit = parseWhole(value, "_limit");
            if (q.limit < -1) throw QueryError{500, "Invalid _limit value"};
            continue;
        }
        if (key.rfind("_where", 0) == 0) {
            // _where[f], _where[_or][i][f], _where[i][f]
            std::vector<std::string> segs;
            // 6 is the length of "_where". "_where[_or][0][nombre_contains]" gives the segments
            // "_or", "0" and "nombre_contains".
            size_t pos = 6;
            while (pos < key.size() && key[pos] == '[') {
                const auto close = key.find(']', pos);
                if (close == std::string::npos) break;
                segs.push_back(key.substr(pos + 1, close - pos - 1));
                pos = close + 1;
            }
            if (segs.empty()) continue;
            if (segs[0] == "_or" && segs.size() >= 3) {
                size_t alt;
                // Clauses with the same index text belong to one alternative. Alternatives are
                // numbered by first appearance, so a lone "[_or][7]" lands in anyOf[0] and gaps
                // leave no empty entries.
                if (const auto it = orIndex.find(segs[1]); it != orIndex.end()) {
                    alt = it->second;
                } else {
                    alt = q.anyOf.size();
                    q.anyOf.emplace_back();
                    orIndex[segs[1]] = alt;
                }
                // Each alternative is a list of clauses that must all hold.
                q.anyOf[alt].push_back(makeClause(segs[2], value));
                continue;
            }
            const std::string& f =
                segs[0].find_first_not_of("0123456789") == std::string::npos && segs.size() > 1 ? segs[1] : segs[0];
            // A leading number is skipped, so "_where[0][precio_gt]" filters by "precio_gt". For
            // "_where[id_in][0]" and "_where[id_in][1]" the key is "id_in" both times, and
            // addClause joins their values.
            addClause(f, value);
            continue;
        }
        if (!key.empty() && key[0] == '_') continue;  // _publicationState and friends
        addClause(key, value);
    }
    // A "_ne" key sent more than once reaches the backend as a list, which
    // its "<>" ignores: the filter is dropped (use "_nin" for several values).
    std::map<std::string, int> neKeys;
    // Counted on the raw parameters, with "x_ne" and "x_ne[]" taken as one key. Keys in "_where"
    // form begin with "_" and are not counted.
    for (const auto& [key, value] : params) {
        std::string k = key;
        if (k.size() > 2 && k.compare(k.size() - 2, 2, "[]") == 0) k.resize(k.size() - 2);
        if (k.size() > 3 && k.compare(k.size() - 3, 3, "_ne") == 0 && k[0] != '_') ++neKeys[k];
    }
    for (const auto& [key, n] : neKeys) {
        if (n < 2) continue;
        const std::vector<std::string> path = pathOf(key.substr(0, key.size() - 3));
        std::erase_if(q.where, [&](const Clause& c) { return c.op == "ne" && c.path == path; });
    }
    return q;
}

// Stops at the first clause that fails, which also saves work from the query's budget. With
// alternatives present, one of them must hold in addition to all of q.where.
bool matches(const Store& store, const CollectionDef& def, const json& r, const ListQuery& q) {
    for (const Clause& c : q.where)
        if (!clauseHolds(store, def, r, c, q.work)) return false;
    if (!q.anyOf.empty()) {
        bool any = false;
        for (const auto& alt : q.anyOf) {
            // all_of over an empty list is true, so without this line an empty alternative would
            // let every row through.
            if (alt.empty()) continue;
            if (std::all_of(alt.begin(), alt.end(),
                            [&](const Clause& c) { return clauseHolds(store, def, r, c, q.work); })) {
                any = true;
                break;
            }
        }
        if (!any) return false;
    }
    return true;
}

namespace {

// Sorts rows by the query's keys; rows that tie on every key keep their order.
void sortRows(const Store& store, const CollectionDef& def, std::vector<const json*>& rows, const ListQuery& q) {
    if (q.sort.empty() || rows.size() < 2) return;
    std::vector<std::pair<std::vector<SortValue>, const json*>> keyed;
    keyed.reserve(rows.size());
    for (const json* r : rows) {
        std::vector<SortValue> keys;
        // Keys are resolved once per row, as following relations inside the comparison would spend
        // work again and again. A path through a list relation sorts by its first value.
        for (const SortKey& k : q.sort) keys.emplace_back(valuesAt(store, def, *r, k.path, q.work).front());
        keyed.emplace_back(std::move(keys), r);
    }
    // Stability matters: rows arrive in write order, and ties must leave in it.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        for (size_t i = 0; i < q.sort.size(); ++i) {
            int c = sortCompare(a.first[i], b.first[i]);
            if (q.sort[i].desc) c = -c;
            if (c) return c < 0;
        }
        return false;
    });
    rows.clear();
    for (auto& [_, r] : keyed) rows.push_back(r);
}

std::vector<const json*> page(std::vector<const json*> rows, const ListQuery& q) {
    // Expects start >= 0 and limit >= -1, which parseListQuery enforces. With 10 rows, start 8 and
    // limit 5, end is min(10, 13) = 10 and two rows come back; a start past the end gives an empty
    // page.
    const size_t start = std::min<size_t>(static_cast<size_t>(q.start), rows.size());
    size_t end = rows.size();
    if (q.limit != -1) end = std::min(end, start + static_cast<size_t>(q.limit));
    return {rows.begin() + static_cast<long>(start), rows.begin() + static_cast<long>(end)};
}

// The id an equality on a link asks for, read as the comparison reads the
// text; nullopt when no id compares equal to it.
std::optional<long long> linkTarget(const std::string& text) {
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    // "3" and "3.0" both give 3, while "3.5", "nan" and "3x" give nothing. The range check comes
    // before the cast, which is undefined for a double that does not fit.
    if (text.empty() || *end || d != std::trunc(d) || std::fabs(d) > double(kMaxRecordId)) return std::nullopt;
    return static_cast<long long>(d);
}

// An equality of the query on a link ("consultora.id=3", "consultora=3",
// "idConsultora=3"): the rows it can match are found by key. Every row the
// query selects is among them; they are still filtered by the whole query.
struct KeyedRows {
    // Points into the query's own clause, so a KeyedRows must not outlive the ListQuery it came
    // from.
    const std::string* field = nullptr;  // null: no id compares equal, no row matches
    long long target = 0;
    size_t count = 0;
    std::vector<const json*> rows(const Store& store, const CollectionDef& def) const {
        return field ? store.childrenOf(def.name, *field, target) : std::vector<const json*>{};
    }
};

// The narrowest such equality; nullopt when none narrows the rows.
std::optional<KeyedRows> keyedRows(const Store& store, const CollectionDef& def, const ListQuery& q) {
    std::optional<KeyedRows> best;
    for (const Clause& c : q.where) {
        // Only q.where is searched, because its clauses bind every result; an equality inside an
        // alternative could miss rows that another alternative admits.
        if (c.op != "eq" || c.values.size() != 1 || c.path.empty() || c.path.size() > 2) continue;
        const std::string& field = c.path[0];
        const std::string& text = c.values.front();
        std::optional<long long> target;
        if (def.relation(field)) {
            if (c.path.size() == 2 && c.path[1] != "id") continue;
            target = linkTarget(text);
            // A link holds an id or nothing: no other text is equal to one.
            if (!target) return KeyedRows{};
        } else {
            // A plain field equal to a whole number in digits: as text or
            // number it reads as that id.
            if (c.path.size() != 1 || def.many(field) || field == "id" || text.empty() || text.size() > 18 ||
                text.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // At most 18 digits got this far, and those fit in a long long, so stoll can't throw.
            target = std::stoll(text);
        }
        const size_t count = store.childCount(def.name, field, *target);
        if (!best || count < best->count) best = KeyedRows{&field, *target, count};
    }
    return best;
}

}  // namespace

// Without paged, start and limit are ignored and all selected rows are returned, sorted. An empty
// shown hides nothing.
std::vector<const json*> findRows(const Store& store, const CollectionDef& def, const ListQuery& q, bool paged,
                                  const std::function<bool(const json&)>& shown) {
    const auto keyed = keyedRows(store, def, q);
    const size_t total = store.size(def.name);
    // shown is asked first, so a hidden row costs the query no work.
    const auto selected = [&](const json& r) { return (!shown || shown(r)) && matches(store, def, r, q); };
    // A page of a sorted list: walked in the order of its first sort key,
    // unless a key narrows the rows to a few.
    const FieldOrder* order = paged && q.limit != -1 && !q.sort.empty() && q.sort[0].path.size() == 1 &&
                                      !def.relation(q.sort[0].path[0]) && !def.many(q.sort[0].path[0]) &&
                                      (!keyed || keyed->count * 8 >= total)
                                  ? store.orderBy(def.name, q.sort[0].path[0])
                                  : nullptr;
    // The walk can stop early, while the key route must read all its rows. Of 1000 rows, a key
    // that leaves 125 or more still takes the walk (125 * 8 = 1000), one that leaves 100 does not.
    if (order) {
        // Both numbers are capped before they are added, so a huge limit can't overflow. For start
        // 20 and limit 10 the walk collects 30 selected rows, and page drops the first 20.
        const size_t wanted =
            std::min(static_cast<size_t>(q.start), total) + std::min(static_cast<size_t>(q.limit), total);
        std::vector<const json*> out;
        std::vector<const OrderKey*> tie;
        // Rows whose first key ties, in write order, then sorted by the rest.
        const auto flush = [&] {
            std::vector<const json*> rows;
            for (const OrderKey* k : tie)
                if (const json* r = store.get(def.name, k->id); r && selected(*r)) rows.push_back(r);
            tie.clear();
            sortRows(store, def, rows, q);
            out.insert(out.end(), rows.begin(), rows.end());
        };
        const auto walk = [&](auto begin, auto end) {
            for (auto it = begin; it != end && out.size() < wanted; ++it) {
                // A group of ties is flushed whole, even past wanted, because the later sort keys
                // may bring its last row to the front; page cuts off the surplus.
                if (!tie.empty() && !tie.front()->sameValue(*it)) flush();
                tie.push_back(&*it);
            }
            // The last group has no differing value after it to trigger its flush.
            if (out.size() < wanted) flush();
        };
        if (q.sort[0].desc) {
            // Ties still come in write order: each group is turned back.
            std::vector<const OrderKey*> group;
            const auto flushDesc = [&] {
                tie.assign(group.rbegin(), group.rend());
                group.clear();
                flush();
            };
            for (auto it = order->keys.rbegin(); it != order->keys.rend() && out.size() < wanted; ++it) {
                if (!group.empty() && !group.front()->sameValue(*it)) flushDesc();
                group.push_back(&*it);
            }
            if (out.size() < wanted) flushDesc();
        } else {
            walk(order->keys.begin(), order->keys.end());
        }
        return page(std::move(out), q);
    }
    // Otherwise the rows in the order of the table (a record written last
    // comes last), then sorted.
    std::vector<const json*> rows;
    if (keyed) {
        // Rows found by key are put in order of their write number, so the result is ordered just
        // as if the whole table had been read.
        std::vector<std::pair<long long, const json*>> bySeq;
        bySeq.reserve(keyed->count);
        for (const json* r : keyed->rows(store, def))
            if (selected(*r)) bySeq.emplace_back(store.writeSeq(def.name, (*r)["id"].get<long long>()), r);
        std::sort(bySeq.begin(), bySeq.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rows.reserve(bySeq.size());
        for (const auto& [_, r] : bySeq) rows.push_back(r);
    } else {
        for (const json* r : store.inWriteOrder(def.name))
            if (selected(*r)) rows.push_back(r);
    }
    // Rows that tie on all sort keys keep the write order built above, so successive pages of
    // unchanged data neither repeat nor skip a row.
    sortRows(store, def, rows, q);
    return paged ? page(std::move(rows), q) : rows;
}

}  // namespace devserver
