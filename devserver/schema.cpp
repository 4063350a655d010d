/*
 * Holds the table of record collections and their links, and uses it to clean incoming bodies,
 * find the consultant who owns a record and write records out as JSON text. On the way in,
 * normalizeBody reduces a body to its stored form, and applyDefaults fills fields a record lacks.
 * On the way out, fieldsText writes a record's own fields once into a memo held by the store, and
 * addRecord cuts that text at its marks to put in related records and child lists. Ownership is
 * checked at each of those joins, not stored in the memo. An AnswerText holds views of the memos,
 * so the store's data must stay unchanged until the answer is read.
 */
#include "devserver/schema.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <string_view>
#include <utility>

namespace devserver {

namespace {
// A to-one entry gives the field and its target collection; a to-many entry gives the answer
// field, the source collection and the source's field that points back. Each target and source
// must itself be a known collection, because addRecord dereferences what collectionDef returns.
// The order within a to-one list matters too: fieldsText writes a relation's position as one digit
// into the memo.
std::vector<CollectionDef> makeDefs() {
    using A = Access;
    std::vector<CollectionDef> d;
    d.push_back({"consultoras", A::Owned, {}, {}});
    d.push_back({"clientes", A::Owned, {{"consultora", "consultoras"}, {"empresa", "empresas"}}, {}});
    d.push_back({"referidos",
                 A::Owned,
                 {{"refiere", "clientes"}, {"prospecto", "clientes"}, {"consultora", "consultoras"}},
                 {}});
    d.push_back({"tareas", A::Owned, {{"cliente", "clientes"}, {"consultora", "consultoras"}}, {}});
    // An answer for one of these lists, under "clientes", the clientes whose "empresa" is its id.
    // The list is worked out from the children and is not stored on the parent.
    d.push_back(
        {"empresas", A::Owned, {{"consultora", "consultoras"}}, {{"clientes", "clientes", "empresa"}}, false, true});
    d.push_back({"facturas",
                 A::Owned,
                 {{"consultora", "consultoras"}, {"cliente", "clientes"}},
                 {{"items", "items", "factura"}, {"abonos", "abonos", "factura"}}});
    // Acts on the entry pushed last, so it must stay directly after "facturas".
    d.back().defaults = {{"borrador", false}};
    // The answer field and the collection name differ here: "item_costos" is filled from
    // "item-costos".
    d.push_back({"items", A::Owned, {{"factura", "facturas"}}, {{"item_costos", "item-costos", "item"}}});
    d.push_back({"abonos", A::Owned, {{"factura", "facturas"}}, {}});
    d.push_back({"productos", A::Shared, {{"categoria", "categorias"}, {"subcategoria", "subcategorias"}}, {}});
    d.push_back({"categorias", A::Shared, {}, {{"subcategorias", "subcategorias", "categoria"}}});
    d.push_back({"subcategorias", A::Shared, {{"categoria", "categorias"}}, {}});
    d.push_back({"inventarios",
                 A::Owned,
                 {{"producto", "productos"}, {"consultora", "consultoras"}},
                 {{"costos", "costos", "inventario"}},
                 false,
                 true});
    d.push_back({"costos", A::Owned, {{"inventario", "inventarios"}, {"orden", "ordens"}}, {}});
    d.push_back({"item-costos", A::Owned, {{"item", "items"}, {"costo", "costos"}}, {}});
    d.push_back({"ordens", A::Owned, {{"consultora", "consultoras"}}, {}});
    d.push_back({"ciudads", A::PublicRead, {}, {}});
    d.push_back({"cuentas", A::Owned, {{"consultora", "consultoras"}}, {}, true});
    d.push_back({"parametros", A::PublicRead, {}, {}});
    d.push_back({"auditorias", A::ByAccount, {}, {}});
    d.push_back({"phone-confirmation-codes", A::ByAccount, {}, {}});
    return d;
}

// Built on first use and then unchanged for the life of the program. Other code depends on the
// fixed addresses: Lookups recognises collections and lists by pointer, and answers hold views of
// the opening texts.
const std::vector<CollectionDef>& defs() {
    static const std::vector<CollectionDef> d = [] {
        std::vector<CollectionDef> made = makeDefs();
        // The text in front of each list is prepared here once, so "items" becomes ,"items":[ with
        // its comma. addRecord drops the comma when no field comes before the list.
        for (CollectionDef& def : made)
            for (ToMany& m : def.toMany) m.opening = "," + json(m.field).dump() + ":[";
        return made;
    }();
    return d;
}

std::string formatUtc(std::time_t t, int millis) {
    std::tm tm{};
    // gmtime_r fills a buffer of the caller's, where gmtime would share one between threads.
    gmtime_r(&t, &tm);
    char buf[96];  // room for any int in every field
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}
}  // namespace

// Returns the address of the element inside toOne, not of a copy: fieldsText subtracts the start
// of the list from it to get the relation's position.
const ToOne* CollectionDef::relation(const std::string& field) const {
    for (const auto& r : toOne)
        if (r.field == field) return &r;
    return nullptr;
}

const ToMany* CollectionDef::many(const std::string& field) const {
    for (const auto& r : toMany)
        if (r.field == field) return &r;
    return nullptr;
}

const CollectionDef* collectionDef(const std::string& name) {
    // "users" is not in defs(), so it is answered first; code that walks defs() does not meet it.
    if (name == "users") return &usersDef();
    for (const auto& d : defs())
        if (d.name == name) return &d;
    return nullptr;
}

const CollectionDef& usersDef() {
    static const CollectionDef d{"users", Access::Shared, {{"consultora", "consultoras"}}, {}};
    return d;
}

namespace {
long long nowMs() {
    const auto now = std::chrono::system_clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}
std::string isoOfMs(long long ms) {
    // The remainder becomes the millisecond field: 1700000000123 gives second 1700000000 and 123
    // ms.
    return formatUtc(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}
}  // namespace

std::string nowIso() { return isoOfMs(nowMs()); }

// Both stamps come from one clock reading, so the second is exactly 6 ms after the first. The 6 is
// added before the split into seconds, so a first stamp ending in 00.998 is followed by one ending
// in 01.004.
std::pair<std::string, std::string> creationStamps() {
    const long long ms = nowMs();
    return {isoOfMs(ms), isoOfMs(ms + 6)};
}

namespace {
// Reads `n` digits at `i`; false when they are not there.
bool readDigits(const std::string& t, size_t& i, size_t n, int& out) {
    if (i + n > t.size()) return false;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
        const char c = t[i + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The position and the result change only on success; after a failure the caller still stands
    // where it was.
    i += n;
    out = v;
    return true;
}

// A mismatch leaves the position alone, which lets callers use this for optional separators as
// well as for required ones.
bool readChar(const std::string& t, size_t& i, char c) {
    if (i >= t.size() || t[i] != c) return false;
    ++i;
    return true;
}
}  // namespace

// YYYY-MM-DD[T ]hh:mm[:ss[.f{1,9}]][Z|±hh[:]mm], read by hand: it runs on
// every text of every record a list compares or sorts.
std::optional<std::string> normalizeDateTime(const std::string& text) {
    // Sixteen characters is the shortest form, YYYY-MM-DDThh:mm. The length is tested first
    // because the fixed positions read here and the separator at position 10 below rely on it.
    if (text.size() < 16 || text.size() > 40 || text[4] != '-' || text[7] != '-') return std::nullopt;
    std::tm tm{};
    size_t i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The parts are read strictly left to right, each call moving i forward. The ++i steps over
    // the date and time separator, and the short circuit runs it only once that character has been
    // checked.
    if (!readDigits(text, i, 4, year) || !readChar(text, i, '-') || !readDigits(text, i, 2, month) ||
        !readChar(text, i, '-') || !readDigits(text, i, 2, day) || (text[i] != 'T' && text[i] != ' ') ||
        !readDigits(text, ++i, 2, hour) || !readChar(text, i, ':') || !readDigits(text, i, 2, minute))
        return std::nullopt;
    int millis = 0;
    if (readChar(text, i, ':')) {
        if (!readDigits(text, i, 2, second)) return std::nullopt;
        if (readChar(text, i, '.')) {
            size_t digits = 0;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                // Digits after the third are counted but dropped, not rounded: ".123987" gives
                // 123.
                if (digits < 3) millis = millis * 10 + (text[i] - '0');
                ++digits;
                ++i;
            }
            if (digits == 0 || digits > 9) return std::nullopt;
            // Short fractions are scaled up, so ".5" becomes 500 and ".05" becomes 50.
            for (size_t k = digits; k < 3; ++k) millis *= 10;
        }
    }
    // A text without a zone keeps offset 0 and is thus read as UTC.
    int offset = 0;
    if (i < text.size()) {
        if (text[i] == 'Z') {
            ++i;
        } else if (text[i] == '+' || text[i] == '-') {
            const int sign = text[i] == '-' ? -1 : 1;
            int zh = 0, zm = 0;
            if (!readDigits(text, ++i, 2, zh)) return std::nullopt;
            // The result is ignored on purpose, as the colon is optional: "+0200" and "+02:00"
            // read the same.
            readChar(text, i, ':');
            if (!readDigits(text, i, 2, zm)) return std::nullopt;
            offset = sign * (zh * 3600 + zm * 60);
        } else {
            return std::nullopt;
        }
        // Anything after the zone refuses the whole text, so a sentence that merely starts with a
        // date is left as it is.
        if (i != text.size()) return std::nullopt;
    }
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Checked before timegm, which would carry a month 13 into the next year instead of failing.
    // Second 60 passes as a leap second and is carried into the next minute.
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    // timegm reads the fields as UTC whatever zone the machine is set to. The offset is subtracted
    // because local time runs ahead of UTC by it: 10:00+02:00 becomes 08:00Z.
    return formatUtc(timegm(&tm) - offset, millis);
}

// A bare date counts as midnight UTC, so "2024-05-01" becomes "2024-05-01T00:00:00.000Z". Only
// comparisons get this; normalizeBody calls normalizeDateTime directly and leaves a bare date as
// sent. With one zone and fixed-width fields, comparing the results as text follows time order.
std::optional<std::string> comparableDate(const std::string& text) {
    int part = 0;
    size_t i = 0;
    if (text.size() == 10 && readDigits(text, i, 4, part) && readChar(text, i, '-') && readDigits(text, i, 2, part) &&
        readChar(text, i, '-') && readDigits(text, i, 2, part))
        return normalizeDateTime(text + "T00:00:00");
    return normalizeDateTime(text);
}

// Reads an id from a number, a digit text or an object with an "id", and returns nullopt for the
// rest. The object case recurses, so {"id":{"id":5}} gives 5.
std::optional<long long> relationId(const json& v) {
    // Must come before the is_number_integer test, which is true for unsigned values as well: a
    // huge unsigned number read as long long would turn negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        return u <= static_cast<unsigned long long>(kMaxRecordId) ? std::optional<long long>(static_cast<long long>(u))
                                                                  : std::nullopt;
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        // Out of range, the conversion itself would be undefined.
        const double d = v.get<double>();
        // Whole floats count as ids and others do not: 3.0 gives 3, 3.5 gives nullopt.
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > double(kMaxRecordId)) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (v.is_object() && v.contains("id")) return relationId(v["id"]);
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // Eighteen digits always fit in a long long, so std::stoll cannot throw here.
        if (!s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(s);
    }
    return std::nullopt;
}

bool looksLikeBadId(const json& v) {
    if (relationId(v)) return false;
    if (v.is_number()) return true;
    if (v.is_object() && v.contains("id")) return looksLikeBadId(v["id"]);
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    }
    return false;
}

// Expects an object and returns a new one in the same key order. Throws InvalidField with the key
// when a relation holds an unusable id.
json normalizeBody(const CollectionDef& def, const json& body) {
    json out = json::object();
    // The body's keys are unique already: appended without a search each.
    auto& fields = static_cast<json::object_t::Container&>(out.get_ref<json::object_t&>());
    fields.reserve(body.size());
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string& k = it.key();
        // These fields belong to the server. Dropping "__" keys keeps a body from setting
        // "__owner", which ownerBy believes before any link, and to-many fields are dropped
        // because they are derived from the children.
        if (k == "id" || k == "created_at" || k == "updated_at" || k == "createdAt" || k == "updatedAt" ||
            k.rfind("__", 0) == 0 || def.many(k))
            continue;
        if (def.relation(k)) {
            if (looksLikeBadId(*it)) throw InvalidField(k);
            const auto id = relationId(*it);
            // Relations are stored as bare ids, whatever form they came in: {"id":7,"nombre":"x"}
            // is stored as 7. That also lets fieldsText take its short path later.
            fields.emplace_back(k, id ? json(*id) : json(nullptr));
        } else if (it->is_string()) {
            // Any top-level text that reads fully as a date and time is stored in the normal form;
            // texts inside nested objects or arrays are copied untouched.
            const auto d = normalizeDateTime(it->get<std::string>());
            fields.emplace_back(k, d ? json(*d) : *it);
        } else {
            fields.emplace_back(k, *it);
        }
    }
    return out;
}

void applyDefaults(const CollectionDef& def, json& record) {
    // Only a missing key is filled; a field sent as null stays null.
    for (const auto& [field, value] : def.defaults)
        if (!record.contains(field)) record[field] = value;
}

namespace {
// ownerOf, with the owner of a related record found by
// `related(relation, its collection, id, depth)`.
template <class Related>
std::optional<long long> ownerBy(const CollectionDef& def, const json& r, int depth, Related&& related) {
    // A consultant's own record is owned by its own id, whatever else it holds.
    if (def.name == "consultoras") return r.contains("id") ? relationId(r["id"]) : std::nullopt;
    // The consultant who wrote the record owns it for good: a link to an id
    // that another consultant's record takes later must not hand it over.
    if (r.contains("__owner") && r["__owner"].is_number_integer()) return r["__owner"].get<long long>();
    // A "consultora" that is set decides the matter even if it cannot be read as an id; only a
    // missing or null one lets the search go on.
    if (r.contains("consultora") && !r["consultora"].is_null()) return relationId(r["consultora"]);
    if (r.contains("idConsultora") && r["idConsultora"].is_number_integer()) return r["idConsultora"].get<long long>();
    // At most four links are followed, so records that link in a circle still end the search. An
    // item-costos record, for example, reaches its owner through its item and that item's factura.
    if (depth < 4) {
        for (const auto& rel : def.toOne) {
            const CollectionDef* target = collectionDef(rel.target);
            // Only consultants' own collections can lead to an owner, so links into the shared
            // catalogue are passed over. The first relation that yields an owner wins, in the
            // order of the table.
            if (!target || target->access != Access::Owned || !r.contains(rel.field)) continue;
            const auto id = relationId(r[rel.field]);
            if (!id) continue;
            if (auto o = related(rel, *target, *id, depth + 1)) return o;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<long long> ownerOf(const Store& store, const CollectionDef& def, const json& r, int depth) {
    return ownerBy(
        def, r, depth,
        [&store](const ToOne& rel, const CollectionDef& target, long long id, int at) -> std::optional<long long> {
            const json* t = store.get(rel.target, id);
            // A related record that is gone gives no owner, and ownerBy then tries the next
            // relation.
            return t ? ownerOf(store, target, *t, at) : std::nullopt;
        });
}

bool linkShown(const Store& store, const CollectionDef& def, const json& record, const CollectionDef& targetDef,
               const json& target) {
    if (targetDef.access != Access::Owned) return true;
    // Two records without an owner compare equal, since both sides are nullopt.
    return ownerOf(store, targetDef, target) == ownerOf(store, def, record);
}

namespace {

// The replace handler writes a substitution character where a plain dump would throw on invalid
// UTF-8.
void appendJson(std::string& out, const json& v) {
    // Stored uploads may hold bytes that are not UTF-8.
    out += v.dump(-1, ' ', false, json::error_handler_t::replace);
}

void appendKey(std::string& out, bool& first, const std::string& key) {
    if (!first) out += ',';
    first = false;
    appendJson(out, json(key));
    out += ':';
}

// The two slots index the texts kept for each record id in the store's memos.
constexpr int kNestedMemo = 0;          // the record as a related record: relations as bare ids
constexpr int kTopMemo = 1;             // the top form, a mark where each populated relation goes
// A dump escapes control characters, so a raw \x01 in a memo can only be a mark.
constexpr char kRelationMark = '\x01';  // JSON text holds no raw control character

// The record's own fields in answer order: "id" first, "__" keys left out,
// relations as ids (or, in the top form, marks), unset relations as null at
// the end. The top form is left open for its lists.
std::string fieldsText(const CollectionDef& def, const json& r, bool top) {
    // A record with "id" first, no "__" keys and its relations stored as ids
    // is its own nested form: one dump.
    bool plain = !top && !r.empty() && r.begin().key() == "id";
    for (auto it = r.begin(); plain && it != r.end(); ++it)
        plain = it.key().rfind("__", 0) != 0 &&
                (!def.relation(it.key()) || it->is_null() || (it->is_number_integer() && relationId(*it)));
    if (plain) {
        std::string out = r.dump(-1, ' ', false, json::error_handler_t::replace);
        for (const auto& rel : def.toOne)
            if (!r.contains(rel.field)) {
                // Reopens the finished object by removing its closing brace: {"id":7} becomes
                // {"id":7,"cliente":null}. The comma is right because the record has at least its
                // "id".
                out.pop_back();
                out += ',';
                appendJson(out, json(rel.field));
                out += ":null}";
            }
        return out;
    }
    std::string out = "{";
    bool first = true;
    if (const auto id = r.find("id"); id != r.end()) {
        appendKey(out, first, "id");
        appendJson(out, *id);
    }
    for (auto it = r.begin(); it != r.end(); ++it) {
        const std::string& k = it.key();
        // In the top form a stored key named like a list is skipped, because addRecord writes that
        // list itself and the key would appear twice.
        if (k == "id" || k.rfind("__", 0) == 0 || (top && def.many(k))) continue;
        appendKey(out, first, k);
        const ToOne* rel = def.relation(k);
        if (!rel) {
            appendJson(out, *it);
            continue;
        }
        const auto id = relationId(*it);
        if (!id) {
            out += "null";
        } else if (!top || !rel->populate) {
            out += std::to_string(*id);
        } else {
            out += kRelationMark;
            // The mark is two characters long, \x01 and the relation's position as a digit:
            // "cliente" of a factura is '1'. addRecord decodes it the same way and steps over
            // both.
            out += static_cast<char>('0' + (rel - def.toOne.data()));
        }
    }
    // Unset relations are answered as null, as the backend lists every relation.
    for (const auto& rel : def.toOne)
        if (!r.contains(rel.field)) {
            appendKey(out, first, rel.field);
            out += "null";
        }
    if (!top) out += '}';
    return out;
}

// Whether a record owned by `owner` may show `target`: a record of the
// catalogue always, a consultant's record only to a record of the same one.
bool shownTo(const Store& store, const std::optional<long long>& owner, const CollectionDef& targetDef,
             const json& target) {
    return targetDef.access != Access::Owned || ownerOf(store, targetDef, target) == owner;
}

}  // namespace

void AnswerText::appendTo(std::string& out) const {
    out.reserve(out.size() + size_);
    for (const std::string_view piece : pieces_) out.append(piece);
}

// Copies up to `room` bytes from `offset` and returns how many, 0 at the end. next_ and nextAt_
// remember the piece reached and where it starts, so reading forward does not rescan the answer.
// With pieces of 3, 5 and 4 bytes, offset 6 starts 3 bytes into the second piece.
size_t AnswerText::read(size_t offset, char* out, size_t room) {
    if (offset < nextAt_) next_ = nextAt_ = 0;  // asked again from further back
    while (next_ < pieces_.size() && nextAt_ + pieces_[next_].size() <= offset) nextAt_ += pieces_[next_++].size();
    size_t done = 0;
    size_t skip = offset - nextAt_;
    for (size_t i = next_; i < pieces_.size() && done < room; ++i) {
        const std::string_view piece = pieces_[i].substr(skip);
        const size_t n = std::min(piece.size(), room - done);
        std::memcpy(out + done, piece.data(), n);
        done += n;
        // Only the first piece is entered partway; the following ones are copied from their start.
        skip = 0;
    }
    return done;
}

namespace {

// What the records of one answer look up again and again, found once: each
// collection's records, memos and child links, instead of by name per record.
class Lookups {
public:
    // Keeps pointers into the store, so an instance serves one answer and the store must not
    // change meanwhile.
    explicit Lookups(const Store& store) : store_(store) {}

    const json* get(const CollectionDef& def, long long id) {
        const Store::Records* records = of(def).records;
        if (!records) return nullptr;
        const auto it = records->find(id);
        return it == records->end() ? nullptr : &it->second;
    }
    std::string& memo(const CollectionDef& def, long long id, int slot) {
        // Creates an empty entry for an id not seen yet. Callers take empty to mean not written
        // yet, which works because a written form holds at least "{".
        return (*of(def).memos)[id][static_cast<size_t>(slot)];
    }
    // The records of `m.source` that link to `parent`, by id.
    const std::map<long long, const json*>* children(const ToMany& m, long long parent) {
        Collection& c = of(*collectionDef(m.source));
        if (!c.records) return nullptr;
        // Matched by the address of `m`, which is stable because the definitions are static.
        const auto at = std::find_if(c.links.begin(), c.links.end(), [&](const auto& l) { return l.first == &m; });
        const Store::LinkIndex& index =
            at != c.links.end() ? *at->second : *c.links.emplace_back(&m, &store_.links(m.source, m.fk)).second;
        const auto hit = index.find(parent);
        return hit == index.end() ? nullptr : &hit->second;
    }
    // ownerOf a child of `parent` (a record of `parentDef`, found through its
    // `m.fk`), with the parent's owner worked out once for all its children.
    std::optional<long long> childOwner(const CollectionDef& src, const json& child, const ToMany& m,
                                        const CollectionDef& parentDef, const json& parent, long long parentId) {
        // The outer optional says whether the owner has been worked out, the inner one whether
        // there is an owner at all.
        std::optional<std::optional<long long>> parentOwner;
        return ownerBy(
            src, child, 0,
            [&](const ToOne& rel, const CollectionDef& target, long long id, int depth) -> std::optional<long long> {
                // The link back to the parent uses the record already at hand; other links are
                // looked up by id.
                if (id == parentId && rel.field == m.fk && &target == &parentDef) {
                    if (!parentOwner) parentOwner = ownerOf(store_, parentDef, parent, depth);
                    return *parentOwner;
                }
                const json* t = get(target, id);
                return t ? ownerOf(store_, target, *t, depth) : std::nullopt;
            });
    }
    const Store& store() const { return store_; }

private:
    struct Collection {
        const CollectionDef* def;
        const Store::Records* records;
        Store::Memos* memos;
        std::vector<std::pair<const ToMany*, const Store::LinkIndex*>> links;
    };
    // An answer reaches a few collections: its own and those it links to.
    Collection& of(const CollectionDef& def) {
        for (Collection& c : collections_)
            if (c.def == &def) return c;
        // Adding may move the earlier entries, so a reference from of() must not be used after a
        // call for another collection.
        return collections_.emplace_back(Collection{&def, store_.records(def.name), &store_.memos(def.name), {}});
    }
    const Store& store_;
    std::vector<Collection> collections_;
};

void addMemo(AnswerText& out, Lookups& look, const CollectionDef& def, const json& r, int slot) {
    const auto id = r.find("id");
    // Without an integer id there is no key for a memo, so the text is handed to the answer to
    // own.
    if (id == r.end() || !id->is_number_integer()) return out.addOwned(fieldsText(def, r, slot == kTopMemo));
    std::string& memo = look.memo(def, id->get<long long>(), slot);
    if (memo.empty()) memo = fieldsText(def, r, slot == kTopMemo);
    out.add(memo);
}

// Writes the top form: the memo with each mark replaced by the related record, then the child
// lists, then the closing brace. Related records and children appear in their nested form, so
// populating stops one level down.
void addRecord(AnswerText& out, Lookups& look, const CollectionDef& def, const json& r) {
    const auto id = r.find("id");
    std::string scratch;
    const std::string* form = &scratch;
    // Children hang off the record's own id; a record without one lists none.
    const bool hasId = id != r.end() && id->is_number_integer();
    const long long parent = hasId ? id->get<long long>() : 0;
    if (!hasId) {
        scratch = fieldsText(def, r, true);
    } else {
        std::string& memo = look.memo(def, parent, kTopMemo);
        if (memo.empty()) memo = fieldsText(def, r, true);
        form = &memo;
    }
    const std::string_view text = *form;
    // The scratch text ends with this function and must be copied into the answer; a memo stays in
    // the store and is only viewed.
    const auto piece = [&](std::string_view v) {
        if (form == &scratch)
            out.addOwned(std::string(v));
        else
            out.add(v);
    };
    const Store& store = look.store();
    const auto owner = ownerOf(store, def, r);
    size_t from = 0;
    // Emits the text up to each mark, then the related record, and goes on two characters further.
    // With no mark left, the rest is emitted after the loop.
    for (size_t at; (at = text.find(kRelationMark, from)) != std::string_view::npos; from = at + 2) {
        piece(text.substr(from, at - from));
        const ToOne& rel = def.toOne[static_cast<size_t>(text[at + 1] - '0')];
        const CollectionDef& targetDef = *collectionDef(rel.target);
        // The id can be dereferenced because fieldsText writes a mark only where relationId
        // succeeded.
        const json* target = look.get(targetDef, *relationId(r.at(rel.field)));
        // A record that is gone, or another consultant's, reads as {}.
        if (target && shownTo(store, owner, targetDef, *target))
            addMemo(out, look, targetDef, *target, kNestedMemo);
        else
            out.add("{}");
    }
    piece(text.substr(from));
    // A length of 1 means only the opening brace was written, so the first list must go without
    // its comma.
    bool first = text.size() == 1;
    for (const auto& m : def.toMany) {
        out.add(std::string_view(m.opening).substr(first ? 1 : 0));
        first = false;
        const auto* children = hasId ? look.children(m, parent) : nullptr;
        if (!children) {
            out.add("]");
            continue;
        }
        bool firstChild = true;
        const CollectionDef& src = *collectionDef(m.source);
        for (const auto& [_, child] : *children) {
            // A child planted by another consultant under this record is not listed.
            if (src.access == Access::Owned && look.childOwner(src, *child, m, def, r, parent) != owner) continue;
            if (!firstChild) out.add(",");
            firstChild = false;
            addMemo(out, look, src, *child, kNestedMemo);
        }
        out.add("]");
    }
    // Closes the brace that fieldsText leaves open in the top form.
    out.add("}");
}

}  // namespace

// Appends to `out` without clearing it. The pieces are joined before this returns, so the result
// does not depend on the memos afterwards.
void renderText(std::string& out, const Store& store, const CollectionDef& def, const json& r, bool top) {
    AnswerText pieces;
    Lookups look(store);
    if (top)
        addRecord(pieces, look, def, r);
    else
        addMemo(pieces, look, def, r, kNestedMemo);
    pieces.appendTo(out);
}

// One Lookups serves all the records, so a collection is looked up by name once per answer. The
// result still views the store's memos after this returns; an empty list gives "[]".
AnswerText renderList(const Store& store, const CollectionDef& def, const std::vector<const json*>& records) {
    AnswerText pieces;
    Lookups look(store);
    pieces.add("[");
    for (size_t i = 0; i < records.size(); ++i) {
        if (i) pieces.add(",");
        addRecord(pieces, look, def, *records[i]);
    }
    pieces.add("]");
    return pieces;
}

// Parses the same text that renderText produces, so the value matches what an answer would send,
// at the cost of a parse.
json render(const Store& store, const CollectionDef& def, const json& r, bool top) {
    std::string text;
    renderText(text, store, def, r, top);
    return json::parse(text);
}

}  // namespace devserver
