/*
 * Reads typed fields out of a parsed JSON object and converts dates, numbers and whole JSON values
 * to and from text. JsonReader's field methods all look a key up through get(), which treats null
 * like an absent key. The opt methods check the value's kind and throw JsonReadError on a
 * mismatch, and the req methods call them and turn an empty result into an error too. The ViaText
 * methods are lenient: they go through jsonTextForm and the text parsers, so unreadable text gives
 * nullopt instead of an exception. The free functions keep no state between calls.
 */
#include "models/json_read.h"

#include <QDate>
#include <QTime>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace models {

namespace {

// Builds the message in one of three wordings. A Format error leaves `found` out; otherwise the
// exact word "missing", which missingError passes, selects the "is required" wording. A wrong kind
// reads like: R: "total" must be number, got text.
std::string describe(JsonReadError::Kind kind, const std::string& record, const std::string& key,
                     const std::string& expected, const std::string& found) {
    std::string msg = record + ": \"" + key + "\" ";
    if (kind == JsonReadError::Kind::Format) {
        msg += "is not " + expected;
    } else if (found == "missing") {
        msg += "is required (" + expected + ")";
    } else {
        msg += "must be " + expected + ", got " + found;
    }
    return msg;
}

// Compares characters directly, so the answer does not depend on the locale and a negative char
// from a UTF-8 byte is simply not a digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `pos`; advances pos.
bool readDigits(std::string_view s, size_t& pos, int n, int& out) {
    // On failure neither `pos` nor `out` is changed, because both are written only after all `n`
    // characters have proved to be digits.
    if (pos + static_cast<size_t>(n) > s.size()) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char c = s[pos + static_cast<size_t>(i)];
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    pos += static_cast<size_t>(n);
    out = v;
    return true;
}

// QChar::isSpace also covers Unicode spaces such as the no-break space, so those are trimmed
// before the parsers refuse what is not ASCII.
bool isBlank(QChar c) { return c.isSpace(); }

// A number's text form as the stored records carry it: the shortest text
// that reads back the same value, ".0" on whole numbers, an exponent from
// 1e21 and below 1e-6, and NaN / Infinity spelled out.
std::string doubleTextForm(double v) {
    // NaN and the infinities must be gone before the comparisons below: an infinity equals its own
    // trunc(), and a NaN fails every comparison and would drop through to the last conversion.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    const double a = std::fabs(v);
    // Zero takes this branch too, so the test for tiny values below never sees it: 0 gives "0.0",
    // 1500 gives "1500.0". The 1e21 limit keeps the fixed form within 21 digits, well inside the
    // buffer.
    if (v == std::trunc(v) && a < 1e21) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        std::string s(buf, res.ptr);
        s += ".0";
        return s;
    }
    if (a >= 1e21 || a < 1e-6) {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, res.ptr);
        // to_chars writes e-07; the form keeps no leading zero in the exponent.
        const auto e = s.find('e');
        // `e + 2` steps over the 'e' and the exponent's sign. For "1e-07" that is index 3, whose
        // '0' is erased to give "1e-7"; "1e+21" has no leading zero there and stays as it is. The
        // loop keeps at least one digit.
        if (e != std::string::npos && e + 2 < s.size()) {
            size_t digits = e + 2;
            while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
        }
        return s;
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// Strings go in without quotes or escapes, so the result is a display form and not JSON that can
// be parsed back.
void appendScalarTextForm(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out += doubleTextForm(v.get<double>());
            break;
        case Json::value_t::string:
            out += v.get_ref<const std::string&>();
            break;
        // Lists and objects do not arrive here, since the only caller opens them as frames; what
        // remains is the library's other kinds, such as binary.
        default:
            out += v.dump();
            break;
    }
}

// Lists and objects with an explicit stack: the value may come from outside
// and be nested deeper than the call stack allows.
void appendTextForm(std::string& out, const Json& root) {
    // One frame per container still open. It points into the caller's tree, which must stay
    // unchanged while the walk runs.
    struct Frame {
        const Json* container;
        Json::const_iterator next;
    };
    std::vector<Frame> stack;
    // Writes a scalar at once, but for a container writes only the opening bracket and leaves its
    // elements to the loop. For [1, {"a": "x"}] the finished text is [1, {a: x}].
    const auto open = [&](const Json& v) {
        if (v.is_array() || v.is_object()) {
            out += v.is_array() ? '[' : '{';
            stack.push_back({&v, v.begin()});
        } else {
            appendScalarTextForm(out, v);
        }
    };
    open(root);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.container->end()) {
            out += top.container->is_array() ? ']' : '}';
            stack.pop_back();
            continue;
        }
        // Tested before `next` is advanced, so the first element gets no separator and an empty
        // container comes out as "[]" or "{}".
        if (top.next != top.container->begin()) out += ", ";
        // The iterator moves on before the element is opened, so the parent resumes at the
        // following element once a nested container is finished.
        const auto it = top.next++;
        if (top.container->is_object()) {
            out += it.key();
            out += ": ";
        }
        open(*it);  // may grow the stack: `top` is not used after this
    }
}

}  // namespace

// The base class is initialised before the members, so describe() reads the strings before they
// are moved from.
JsonReadError::JsonReadError(Kind kind, std::string record, std::string key, std::string expected, std::string found)
    : std::runtime_error(describe(kind, record, key, expected, found)),
      kind_(kind),
      record_(std::move(record)),
      key_(std::move(key)),
      expected_(std::move(expected)),
      found_(std::move(found)) {}

// These names end up in error messages as the "got" part. Signed and unsigned integers share one
// name because the readers accept both as integers.
std::string jsonKindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "truth";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "number with fraction";
        case Json::value_t::string:
            return "text";
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "list";
        default:
            return "other";
    }
}

// ---------------------------------------------------------------------------
// Dates

std::optional<QDateTime> parseIsoDate(std::string_view s) {
    // Each hyphen is optional on its own, so "2024-03-05" and "20240305" give the same date. Month
    // and day still need two digits each.
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!readDigits(s, pos, 4, year)) return std::nullopt;
    if (pos < s.size() && s[pos] == '-') ++pos;
    if (!readDigits(s, pos, 2, month)) return std::nullopt;
    if (pos < s.size() && s[pos] == '-') ++pos;
    if (!readDigits(s, pos, 2, day)) return std::nullopt;
    const QDate date(year, month, day);
    // QDate knows the calendar, so 30 February is refused here even though its digits were
    // readable.
    if (!date.isValid()) return std::nullopt;

    // A date without a time means midnight in local time, not in UTC.
    if (pos == s.size()) return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
    ++pos;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!readDigits(s, pos, 2, hour)) return std::nullopt;
    // Reads two digits with an optional colon before them. When they are not there it leaves `pos`
    // alone and returns false, which is not yet a failure: the rest is then tried as a zone. So
    // "T10-05" is hour 10 with offset -05, while "T10:5" fails at the leftover ":5".
    auto optionalColonPair = [&](int& out) {
        size_t p = pos;
        if (p < s.size() && s[p] == ':') ++p;
        if (p + 2 <= s.size() && isDigit(s[p]) && isDigit(s[p + 1])) {
            out = (s[p] - '0') * 10 + (s[p + 1] - '0');
            pos = p + 2;
            return true;
        }
        return false;
    };
    if (optionalColonPair(minute)) {
        if (optionalColonPair(second)) {
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                ++pos;
                const size_t start = pos;
                // The first digit counts hundreds of milliseconds, the next tens, the next units;
                // then `scale` reaches 0 and further digits are skipped without rounding. ".5"
                // gives 500 and ".1239" gives 123.
                int scale = 100;
                while (pos < s.size() && isDigit(s[pos])) {
                    if (scale > 0) {
                        msec += (s[pos] - '0') * scale;
                        scale /= 10;
                    }
                    ++pos;
                }
                // A decimal mark must be followed by at least one digit.
                if (pos == start) return std::nullopt;
            }
        }
    }
    // The hour 24 and a leap second written as 60 are refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const QTime time(hour, minute, second, msec);

    // Without a zone the time is local; with "Z" or an offset the result is in UTC.
    if (pos == s.size()) return QDateTime(date, time, Qt::LocalTime);

    // One space may stand before the zone. `p` can now be at the end of the text, hence the bounds
    // checks that follow; a lone trailing space ends in nullopt.
    size_t p = pos;
    if (s[p] == ' ') ++p;
    if (p < s.size() && (s[p] == 'Z' || s[p] == 'z') && p + 1 == s.size()) return QDateTime(date, time, Qt::UTC);
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        const int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh = 0, om = 0;
        if (!readDigits(s, p, 2, oh)) return std::nullopt;
        // Offset minutes may be left out, so "+02", "+0200" and "+02:00" are equal.
        if (p < s.size()) {
            if (s[p] == ':') ++p;
            if (!readDigits(s, p, 2, om)) return std::nullopt;
        }
        if (p != s.size() || om > 59) return std::nullopt;
        // The offset is how far the written clock runs ahead of UTC, so it is subtracted:
        // 12:00+02:00 has offsetSecs 7200 and becomes 10:00 UTC. The original offset is not kept.
        const qint64 offsetSecs = sign * (oh * 3600 + om * 60);
        return QDateTime(date, time, Qt::UTC).addSecs(-offsetSecs);
    }
    return std::nullopt;
}

std::optional<QDateTime> parseIsoDate(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return parseIsoDate(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Local times are written without a suffix and UTC with "Z", which parseIsoDate reads back as the
// same kind. An invalid date gives an empty string.
std::string formatIsoDate(const QDateTime& input) {
    if (!input.isValid()) return {};
    QDateTime dt = input;
    bool utc = false;
    switch (dt.timeSpec()) {
        case Qt::LocalTime:
            break;
        case Qt::UTC:
            utc = true;
            break;
        // Times with a fixed offset or a named zone are converted to UTC first, so that "Z" is
        // true of the digits written.
        default:
            dt = dt.toUTC();
            utc = true;
            break;
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[48];
    const int y = d.year();
    int n;
    // Years outside four digits get a sign and at least six digits: 12024 becomes "+012024", while
    // -5 becomes "-0005".
    if (y >= 0 && y <= 9999)
        n = std::snprintf(buf, sizeof buf, "%04d", y);
    else if (y < 0 && y >= -9999)
        n = std::snprintf(buf, sizeof buf, "-%04d", -y);
    else
        n = std::snprintf(buf, sizeof buf, "%c%06d", y < 0 ? '-' : '+', y < 0 ? -y : y);
    std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "-%02d-%02dT%02d:%02d:%02d.%03d%s", d.month(), d.day(),
                  t.hour(), t.minute(), t.second(), t.msec(), utc ? "Z" : "");
    return std::string(buf);
}

// Keeps the date and clock digits and relabels them as local, without converting: 10:00 UTC
// becomes 10:00 local, generally a different instant.
QDateTime wallClock(const QDateTime& dt) {
    if (!dt.isValid()) return {};
    return QDateTime(dt.date(), dt.time(), Qt::LocalTime);
}

// Writes the digits as the value shows them in its own zone and adds no suffix, so the zone cannot
// be recovered from the text.
std::string formatWallClock(const QDateTime& dt) {
    if (!dt.isValid()) return {};
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return buf;
}

// Two invalid dates are equal. Valid ones must match in instant and in being local or not, so a
// local and a UTC value for the same instant differ. Offset and named zones count as UTC, in line
// with how formatIsoDate writes them.
bool sameDate(const QDateTime& a, const QDateTime& b) {
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    const bool aUtc = a.timeSpec() != Qt::LocalTime;
    const bool bUtc = b.timeSpec() != Qt::LocalTime;
    return aUtc == bUtc && a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch();
}

// Two empty optionals are equal, but an empty one differs from one that holds an invalid date.
bool sameDate(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameDate(*a, *b);
}

// ---------------------------------------------------------------------------
// Text forms

QString jsonTextForm(const Json& value) {
    // A top-level string is returned directly; the general path would give the same text through
    // an extra copy.
    if (value.is_string()) return toQString(value.get_ref<const std::string&>());
    std::string out;
    appendTextForm(out, value);
    return toQString(out);
}

std::optional<double> parseDecimalText(const QString& input) {
    qsizetype b = 0, e = input.size();
    while (b < e && isBlank(input[b])) ++b;
    while (e > b && isBlank(input[e - 1])) --e;
    if (b == e) return std::nullopt;
    std::string s;
    s.reserve(static_cast<size_t>(e - b));
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = input[i].unicode();
        // Checked before narrowing to char, which would otherwise turn a wide character into some
        // unrelated ASCII one.
        if (c > 0x7f) return std::nullopt;
        s += static_cast<char>(c);
    }
    size_t pos = 0;
    bool negative = false;
    // The sign is set aside because from_chars does not take "+"; it is applied to the finished
    // value, so "-0" gives negative zero.
    if (s[pos] == '+' || s[pos] == '-') {
        negative = s[pos] == '-';
        ++pos;
    }
    const std::string_view rest(s.data() + pos, s.size() - pos);
    if (rest == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (rest == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // digits [. digits] | . digits, then optional exponent
    size_t p = pos;
    // The shape is checked by hand first, since from_chars also accepts spellings such as "inf"
    // and "nan" that are not wanted here. Digits on one side of the point are enough, but "."
    // alone or "1e" is refused.
    size_t intDigits = 0, fracDigits = 0;
    while (p < s.size() && isDigit(s[p])) ++p, ++intDigits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && isDigit(s[p])) ++p, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
        size_t expDigits = 0;
        while (p < s.size() && isDigit(s[p])) ++p, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (p != s.size()) return std::nullopt;
    std::string body = s.substr(pos);
    if (!body.empty() && body.front() == '.') body.insert(body.begin(), '0');
    double v = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as a decimal parser does.
        const auto ePos = body.find_first_of("eE");
        const bool tiny = ePos != std::string::npos && body.find('-', ePos) != std::string::npos;
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::optional<qint64> parseIntegerText(const QString& input) {
    qsizetype b = 0, e = input.size();
    while (b < e && isBlank(input[b])) ++b;
    while (e > b && isBlank(input[e - 1])) --e;
    if (b == e) return std::nullopt;
    std::string s;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = input[i].unicode();
        if (c > 0x7f) return std::nullopt;
        s += static_cast<char>(c);
    }
    size_t pos = 0;
    if (s[0] == '+') pos = 1;  // from_chars takes "-" but not "+"
    const size_t firstDigit = (pos == 0 && s[0] == '-') ? 1 : pos;
    // Refuses a sign with nothing after it.
    if (firstDigit == s.size()) return std::nullopt;
    // Needed because from_chars takes its own minus sign: after the "+" is skipped, "+-5" would
    // otherwise read as -5.
    for (size_t i = firstDigit; i < s.size(); ++i)
        if (!isDigit(s[i])) return std::nullopt;
    qint64 v = 0;
    const auto res = std::from_chars(s.data() + pos, s.data() + s.size(), v);
    // A value beyond 64 bits gives nullopt and is not clamped, for example "9223372036854775808".
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------
// JsonReader

JsonReader::JsonReader(const Json& object, const char* record) : obj_(object), record_(record) {
    // Checked once here, so the field methods can rely on having an object to search.
    if (!object.is_object())
        throw JsonReadError(JsonReadError::Kind::Type, record, "(record)", "object", jsonKindName(object));
}

// Returns a pointer into the object, valid only while that object lives unchanged. Since null
// gives nullptr as well, {"a": null} and {} read alike in every method built on this.
const Json* JsonReader::get(const char* key) const {
    const auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return nullptr;
    return &*it;
}

JsonReadError JsonReader::typeError(const char* key, const char* expected, const Json& found) const {
    return JsonReadError(JsonReadError::Kind::Type, record_, key, expected, jsonKindName(found));
}

JsonReadError JsonReader::missingError(const char* key, const char* expected) const {
    return JsonReadError(JsonReadError::Kind::Type, record_, key, expected, "missing");
}

// The caller must have checked that `v` is an integer. The library keeps integers parsed without a
// minus sign as unsigned, so values above 9223372036854775807 can arrive and are refused here
// instead of wrapping to a negative number.
qint64 JsonReader::toInt64(const char* key, const Json& v) const {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            throw JsonReadError(JsonReadError::Kind::Type, record_, key, "64-bit integer", "integer out of range");
        return static_cast<qint64>(u);
    }
    return v.get<std::int64_t>();
}

std::optional<qint64> JsonReader::optInt(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    // Goes by how the number is stored, not by its value: 3.0 is a float to the library and is
    // refused. Unsigned integers pass this test too.
    if (!v->is_number_integer()) throw typeError(key, "integer", *v);
    return toInt64(key, *v);
}

std::optional<double> JsonReader::optNumber(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    // Integers are accepted as well; beyond 2^53 the conversion to double may round them.
    if (!v->is_number()) throw typeError(key, "number", *v);
    return v->get<double>();
}

std::optional<QString> JsonReader::optText(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw typeError(key, "text", *v);
    return toQString(v->get_ref<const std::string&>());
}

std::optional<bool> JsonReader::optBool(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) throw typeError(key, "truth", *v);
    return v->get<bool>();
}

std::optional<QDateTime> JsonReader::optDate(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw typeError(key, "date text", *v);
    const std::string& text = v->get_ref<const std::string&>();
    auto parsed = parseIsoDate(std::string_view(text));
    // Text that is no date is a Format error, unlike a value that is not text at all, which is a
    // Type error.
    if (!parsed) throw JsonReadError(JsonReadError::Kind::Format, record_, key, "an ISO 8601 date", "text");
    return parsed;
}

// Checks only that the value is text and hands it over as written; unlike optDate it does not
// parse it, so a malformed date passes through.
std::optional<QString> JsonReader::optDateText(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw typeError(key, "date text", *v);
    return toQString(v->get_ref<const std::string&>());
}

// A wrong kind already throws inside optInt, so an empty result here means the key was absent or
// null. The other req methods work the same way.
qint64 JsonReader::reqInt(const char* key) const {
    auto v = optInt(key);
    if (!v) throw missingError(key, "integer");
    return *v;
}

double JsonReader::reqNumber(const char* key) const {
    auto v = optNumber(key);
    if (!v) throw missingError(key, "number");
    return *v;
}

QString JsonReader::reqText(const char* key) const {
    auto v = optText(key);
    if (!v) throw missingError(key, "text");
    return *std::move(v);
}

bool JsonReader::reqBool(const char* key) const {
    auto v = optBool(key);
    if (!v) throw missingError(key, "truth");
    return *v;
}

QDateTime JsonReader::reqDate(const char* key) const {
    auto v = optDate(key);
    if (!v) throw missingError(key, "date");
    return *std::move(v);
}

std::optional<double> JsonReader::numberViaText(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();  // same as parsing its decimal text
    // The string "12.5" gives 12.5, while true, lists and objects turn into text that is not a
    // number and give nullopt.
    return parseDecimalText(jsonTextForm(*v));
}

std::optional<qint64> JsonReader::intViaText(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        // Tested ahead of toInt64, which would throw for such a value; this method answers nullopt
        // instead.
        if (v->is_number_unsigned() &&
            v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return toInt64(key, *v);
    }
    // A float arrives with its fraction in the text, so 5.0 becomes "5.0" and gives nullopt, while
    // the string " 42 " gives 42.
    return parseIntegerText(jsonTextForm(*v));
}

std::optional<QString> JsonReader::asText(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    return jsonTextForm(*v);
}

// Accepts a plain id or a nested object carrying one: 7 and {"id": 7} both give 7. An object whose
// id is absent or null counts as no id, not as an error.
std::optional<qint64> JsonReader::idOrObjectId(const char* key) const {
    const Json* v = get(key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return toInt64(key, *v);
    if (v->is_object()) {
        const auto it = v->find("id");
        if (it == v->end() || it->is_null()) return std::nullopt;
        // The error names the outer key, but the kind it reports is that of the inner "id".
        if (!it->is_number_integer()) throw typeError(key, "object whose \"id\" is an integer", *it);
        return toInt64(key, *it);
    }
    throw typeError(key, "integer or object", *v);
}

}  // namespace models
