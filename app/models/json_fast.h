#pragma once

// The large list answers (the client list, the invoice lists, stock and
// catalogue) read through simdjson instead of nlohmann's parser.
//
// Both ways give the same records and the same failures:
//   - text that is not JSON, or nested deeper than kMaxJsonDepth:
//     nlohmann::json::parse_error;
//   - JSON that is not an array: nullopt (the caller names the failure);
//   - an element that is not an object, or a field of the wrong kind:
//     JsonReadError, from the first failing element.
// The fast way takes only what it reads exactly as the general way does;
// anything else (a malformed text, an unusual value, a failing record)
// sends the whole text the general way, which then decides. So every shape
// the record readers accept is accepted here too, with the rules in
// models/json_read.h and in each record's fromJson.
//
// Clients and invoices (with their nested client, consultant, lines and
// instalments) are read straight into the records. Every other record is
// built by its own fromJson from each element, materialised as a JSON tree
// from simdjson's: the saving there is the parse.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "models/json_read.h"

struct Cliente;
struct Factura;

namespace models {

// Texts above this size take the general way (simdjson keeps tape and index
// buffers of several times the text's size).
inline constexpr size_t kMaxFastJsonBytes = size_t(256) << 20;

namespace detail {

enum class FastOutcome {
    Read,        // every element was handed over
    NotAList,    // well-formed JSON whose top value is not an array
    TakeGeneral  // anything else: the caller reads the text the general way
};

// Parses `text` with simdjson and hands over each element of the top-level
// array as the tree nlohmann's parser would have built from it. A failure
// thrown by `each` propagates.
FastOutcome forEachElementFast(std::string_view text, const std::function<void(const Json&)>& each);

// forEachElementFast handing over only the `keys` of each element that is
// an object (a repeated key with its last value, as in the tree); nothing
// else of it is built. Any other element is handed over whole. For a reader
// that looks at those keys alone, the outcome is the whole tree's.
FastOutcome forEachElementFast(std::string_view text, std::initializer_list<std::string_view> keys,
                               const std::function<void(const Json&)>& each);

// The tree nlohmann's parser would build from `text`, whatever its top
// value; nullopt when the general way must read it (it then decides).
std::optional<Json> parseTreeFast(std::string_view text);

// The compact product ranking's text (services/ranking_productos.h) read
// without building its trees: each buyer's raw text and, per entry, its id
// and the raw text of each element of its "facturas" and "clientes". The
// views point into `text`, which gains room at its end for the parser.
// False when the text has not that form.
struct RankingCrudo {
    struct Entrada {
        std::string id;
        std::vector<std::string_view> facturas;
        std::vector<std::string_view> clientes;
    };
    std::vector<std::string_view> clientes;
    std::vector<Entrada> productos;
};
bool rankingCrudoFast(std::string& text, RankingCrudo& out);

// The same text as nlohmann parses it (depth-limited), for the general way
// and for the tests; nullopt for a top value that is not an array.
std::optional<Json> parseListGeneral(std::string_view text);

// Straight readers of the records that have one; false: take the general way.
bool readClientesFast(std::string_view text, std::optional<std::vector<Cliente>>& out);
bool readFacturasFast(std::string_view text, std::optional<std::vector<Factura>>& out);

template <class T>
std::optional<std::vector<T>> readRecordListGeneral(std::string_view text) {
    const std::optional<Json> list = parseListGeneral(text);
    if (!list) return std::nullopt;
    std::vector<T> out;
    out.reserve(list->size());
    for (const Json& element : *list) out.push_back(T::fromJson(element));
    return out;
}

// One element after the other, as the general way reads them: the tree is
// the same, so the records and the first failure are too.
template <class T>
bool readRecordListMaterialised(std::string_view text, std::optional<std::vector<T>>& out) {
    std::vector<T> records;
    switch (forEachElementFast(text, [&records](const Json& element) { records.push_back(T::fromJson(element)); })) {
        case FastOutcome::Read:
            out = std::move(records);
            return true;
        case FastOutcome::NotAList:
            out.reset();
            return true;
        case FastOutcome::TakeGeneral:
            break;
    }
    return false;
}

template <class T>
bool readRecordListFast(std::string_view text, std::optional<std::vector<T>>& out) {
    if constexpr (std::is_same_v<T, Cliente>)
        return readClientesFast(text, out);
    else if constexpr (std::is_same_v<T, Factura>)
        return readFacturasFast(text, out);
    else
        return readRecordListMaterialised<T>(text, out);
}

}  // namespace detail

// A JSON array text of records, each read by T::fromJson's rules; nullopt
// when the text is JSON but not an array. Throws as described above.
template <class T>
std::optional<std::vector<T>> readRecordList(std::string_view text) {
    std::optional<std::vector<T>> out;
    if (detail::readRecordListFast<T>(text, out)) return out;
    return detail::readRecordListGeneral<T>(text);
}

}  // namespace models
