#pragma once

// Shared reading and writing helpers of the record types.
//
// Reading rules in short: a key that is absent and a key whose value is JSON
// null read alike ("missing"); a value of another kind than the field's, or a
// required field that is missing, throws JsonReadError (no partial record);
// an integer field accepts only a JSON number written without fraction or
// exponent (5.0 and "5" fail); a number field accepts any JSON number.
//
// Writing: records build nlohmann::ordered_json objects key by key in their
// table's order, writing an empty field as null.

#include <QDateTime>
#include <QString>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "models/json_depth.h"

namespace models {

using Json = nlohmann::ordered_json;

// The one failure of every record reader. `what()` names the record, the key
// and the expected kind; it never carries the offending value (a value may be
// personal data).
class JsonReadError : public std::runtime_error {
public:
    enum class Kind {
        Type,    // missing required field, or a value of another kind
        Format,  // a date text that is no ISO 8601 date
    };

    JsonReadError(Kind kind, std::string record, std::string key, std::string expected, std::string found);

    Kind kind() const { return kind_; }
    const std::string& record() const { return record_; }
    const std::string& key() const { return key_; }

private:
    Kind kind_;
    std::string record_;
    std::string key_;
    std::string expected_;
    std::string found_;
};

// Name of a JSON value's kind for messages: "null", "truth", "integer",
// "number", "text", "object", "list".
std::string jsonKindName(const Json& value);

// The member `key` of `value` when `value` is an object and the member is
// present and not null; otherwise nullptr. The one way services look into a
// reply they read by hand.
// A relation that points at a deleted record: the backend answers it as {}.
inline bool isDeletedRelation(const Json& value) { return value.is_object() && value.empty(); }

inline const Json* memberOf(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() || it->is_null() ? nullptr : &*it;
}

// ---------------------------------------------------------------------------
// Dates

// Parses ISO 8601 as the backend sends it: YYYY[-]MM[-]DD, optionally "T" or a
// blank and HH[[:]MM[[:]SS[(.|,)fraction]]], optionally "Z" or +HH[[:]MM].
// With "Z" or an offset the result is a UTC time; otherwise a local time. A
// date alone is local midnight. Fractions finer than a millisecond are cut
// (QDateTime holds milliseconds). Returns nullopt for any other text.
std::optional<QDateTime> parseIsoDate(std::string_view text);
std::optional<QDateTime> parseIsoDate(const QString& text);

// YYYY-MM-DDTHH:MM:SS.mmm, then "Z" for a UTC time; a local time has no
// offset. A time with another basis (fixed offset, time zone) is written as
// the same instant in UTC.
std::string formatIsoDate(const QDateTime& dt);

// Same instant and same time basis (UTC or local), as date equality is meant
// by the readers; both empty are equal.
bool sameDate(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);
bool sameDate(const QDateTime& a, const QDateTime& b);

// Business dates (an invoice, instalment, line, task, order, lot, birthday,
// referral) are her wall-clock dates: every program that writes her data
// sends her local digits without a zone, and the server answers those digits
// with "Z". So the fields of a stored date, as they stand, are her calendar
// and clock; converting them to her zone would shift them by her offset. Only
// true instants (created_at, updated_at, a code's expiry) are converted.
//
// Her date and time of a business date: the held fields, unshifted, as a
// local time (invalid stays invalid).
QDateTime wallClock(const QDateTime& dt);
// Her calendar day of a business date: the held date, unshifted.
inline QDate calendarDate(const QDateTime& dt) { return dt.date(); }
// A business date or a date bound as the backend takes it:
// YYYY-MM-DDTHH:MM:SS.mmm of the held fields, without zone designator.
std::string formatWallClock(const QDateTime& dt);

// ---------------------------------------------------------------------------
// Text forms (the "via text" and "as text" readings )

// The text form of a JSON value as the backend's readers saw it: a text as
// itself, an integer in decimal, a double in its shortest round-trip form
// with ".0" for whole values ("3.0", "1e+21"), true/false, "null".
QString jsonTextForm(const Json& value);

// A decimal floating-point number with "." as decimal point, blanks around it
// allowed; nullopt for any other text.
std::optional<double> parseDecimalText(const QString& text);

// A decimal whole number with an optional sign, blanks around it allowed;
// nullopt for any other text or a value out of the 64-bit range.
std::optional<qint64> parseIntegerText(const QString& text);

// ---------------------------------------------------------------------------
// Related records

// A related record held as the record itself, as its bare id, or not at all.
// The record is shared (records are never changed after they are built), so
// copies of the holder keep the identity of the held record.
template <typename T>
class Related {
public:
    Related() = default;
    static Related ofId(qint64 id) {
        Related r;
        r.value_ = id;
        return r;
    }
    static Related ofRecord(T record) {
        Related r;
        r.value_ = std::make_shared<const T>(std::move(record));
        return r;
    }
    static Related ofRecord(std::shared_ptr<const T> record) {
        Related r;
        if (record) r.value_ = std::move(record);
        return r;
    }

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool isId() const { return std::holds_alternative<qint64>(value_); }
    bool isRecord() const { return std::holds_alternative<std::shared_ptr<const T>>(value_); }

    // The held id; only when isId().
    std::optional<qint64> id() const {
        if (const auto* v = std::get_if<qint64>(&value_)) return *v;
        return std::nullopt;
    }
    // The held record; null unless isRecord().
    const T* record() const {
        if (const auto* v = std::get_if<std::shared_ptr<const T>>(&value_)) return v->get();
        return nullptr;
    }

private:
    std::variant<std::monostate, qint64, std::shared_ptr<const T>> value_;
};

// ---------------------------------------------------------------------------
// Reading

// Reads the fields of one JSON object for the record named `record`. Throws
// JsonReadError (Type) at construction when the value is not an object.
class JsonReader {
public:
    JsonReader(const Json& object, const char* record);

    const char* recordName() const { return record_; }

    // The value under key, or null when absent or JSON null (missing).
    const Json* get(const char* key) const;
    bool isMissing(const char* key) const { return get(key) == nullptr; }

    // Kind checks; nullopt when missing, JsonReadError when of another kind.
    std::optional<qint64> optInt(const char* key) const;
    std::optional<double> optNumber(const char* key) const;
    std::optional<QString> optText(const char* key) const;
    std::optional<bool> optBool(const char* key) const;
    std::optional<QDateTime> optDate(const char* key) const;    // Format error on bad text
    std::optional<QString> optDateText(const char* key) const;  // kept as text

    // Required variants: a missing value fails too.
    qint64 reqInt(const char* key) const;
    double reqNumber(const char* key) const;
    QString reqText(const char* key) const;
    bool reqBool(const char* key) const;
    QDateTime reqDate(const char* key) const;

    // Rule 6: "via text" and "as text".
    std::optional<double> numberViaText(const char* key) const;
    std::optional<qint64> intViaText(const char* key) const;
    std::optional<QString> asText(const char* key) const;

    // Rule 5, "nested": an object read by `read`; missing gives nullopt.
    template <typename T, typename F>
    std::optional<T> optNested(const char* key, F&& read) const {
        const Json* v = get(key);
        if (!v) return std::nullopt;
        if (!v->is_object()) throw typeError(key, "object", *v);
        return read(*v);
    }
    template <typename T, typename F>
    T reqNested(const char* key, F&& read) const {
        const Json* v = get(key);
        if (!v) throw missingError(key, "object");
        if (!v->is_object()) throw typeError(key, "object", *v);
        return read(*v);
    }

    // Rule 5, "record or id": an object is read, an integer is the id, any
    // other value (missing included) gives an empty field without failing.
    // An empty object is a relation to a deleted record: empty too.
    template <typename T, typename F>
    Related<T> recordOrId(const char* key, F&& read) const {
        const Json* v = get(key);
        if (!v || isDeletedRelation(*v)) return {};
        if (v->is_object()) return Related<T>::ofRecord(read(*v));
        if (v->is_number_integer()) return Related<T>::ofId(toInt64(key, *v));
        return {};
    }

    // Rule 5, "id or {id}": an integer, or an object whose "id" is taken
    // (which must then be an integer or missing). The id of a relation of any
    // shape the backend answers: the related record, its id, null, or {}
    // (a deleted record, no id).
    std::optional<qint64> idOrObjectId(const char* key) const;

    // A relation read as its record, whatever shape it arrives in: an object
    // is read by `read`; a bare id gives `fromId(id)` (a record holding only
    // its id); null, a missing key and {} (the related record was deleted)
    // give nullopt. Any other kind fails.
    template <typename T, typename F, typename G>
    std::optional<T> optRelation(const char* key, F&& read, G&& fromId) const {
        const Json* v = get(key);
        if (!v || isDeletedRelation(*v)) return std::nullopt;
        if (v->is_object()) return read(*v);
        if (v->is_number_integer()) return fromId(toInt64(key, *v));
        throw typeError(key, "object or integer", *v);
    }

    // Rule 8: a list of objects, each read by `read`; nullopt when missing.
    template <typename T, typename F>
    std::optional<std::vector<T>> optList(const char* key, F&& read) const {
        const Json* v = get(key);
        if (!v) return std::nullopt;
        if (!v->is_array()) throw typeError(key, "list", *v);
        std::vector<T> out;
        out.reserve(v->size());
        for (const Json& element : *v) {
            if (!element.is_object()) throw typeError(key, "list of objects", element);
            out.push_back(read(element));
        }
        return out;
    }

    JsonReadError typeError(const char* key, const char* expected, const Json& found) const;
    JsonReadError missingError(const char* key, const char* expected) const;
    qint64 toInt64(const char* key, const Json& v) const;  // v must be an integer

private:
    const Json& obj_;
    const char* record_;
};

// Conversions used by readers that look at a value themselves.
inline QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string toStdString(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

// ---------------------------------------------------------------------------
// Writing helpers: an empty field becomes JSON null.

inline Json jsonOf(const QString& v) { return toStdString(v); }
inline Json jsonOf(qint64 v) { return v; }
inline Json jsonOf(double v) { return v; }
inline Json jsonOf(bool v) { return v; }
inline Json jsonOf(const QDateTime& v) { return v.isValid() ? Json(formatIsoDate(v)) : Json(nullptr); }
template <typename T>
Json jsonOf(const std::optional<T>& v) {
    return v ? jsonOf(*v) : Json(nullptr);
}

// A related record: a held record through `write`, a held id as the integer,
// nothing as null ("as held").
template <typename T, typename F>
Json jsonAsHeld(const Related<T>& related, F&& write) {
    if (const T* r = related.record()) return write(*r);
    if (auto id = related.id()) return *id;
    return nullptr;
}

template <typename T>
Json jsonList(const std::vector<T>& items) {
    Json out = Json::array();
    for (const T& item : items) out.push_back(item.toJson());
    return out;
}
template <typename T>
Json jsonList(const std::optional<std::vector<T>>& items) {
    return items ? jsonList(*items) : Json(nullptr);
}

// Field-wise hash combination (for records with value equality).
inline size_t hashCombine(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace models
