// Cliente::listFromJsonText: the client list read straight from the JSON text.
//
// The client service reads the consultant's whole clientele in one answer
// (thousands of records, eleven enciphered fields each). Building a JSON tree
// first costs more than everything else together, so this reader scans the
// text once, keeps the values of the client's keys as views into the text,
// and builds each Cliente from them with the rules of Cliente::fromJson
//, deciphering straight from the text.
//
// It only takes the common shape. Whenever something would make the general
// path fail or behave specially (malformed JSON, a value of the wrong kind, a
// number outside 64 bits, a leading byte-order mark, deep nesting...), it
// stops and the whole text goes the general way, `Json::parse` and
// Cliente::fromJson per element, so results and failures are the same in
// every case. The tests compare both paths on every table row and on damaged
// texts.

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>

#include "models/cliente_list_reader.h"
#include "models/json_depth.h"
#include "crypto/cliente_decryption_session.h"

using models::Json;

namespace {

// Thrown inside the scanner to hand the text to the general path.
struct Unsupported {};

// Being noreturn, it can end a branch of a function that returns a value without a dummy return
// after it.
[[noreturn]] void unsupported() { throw Unsupported{}; }

// Missing stands for a key that did not appear and Null for one that came with null; the field
// rules treat both alike through missing().
enum class Kind : std::uint8_t { Missing, Null, True, False, Int, Float, String, Object, Array };

// One parsed value that doesn't own its text: the view points into the input or into unescaped_,
// so it must not be used once the next record is being read.
struct Value {
    Kind kind = Kind::Missing;
    std::string_view text;      // String: the decoded UTF-8; Float: the literal
    qint64 integer = 0;         // Int
    // Object (for "empresa" only): its "id" member.
    Kind idKind = Kind::Missing;
    // Means something only when idKind is Int; for other kinds it stays 0, which could pass for a
    // real id.
    qint64 id = 0;
};

// The values index both kKeys and slots_, and F_count gives both their size, so it has to stay
// right after the last real field.
enum Field : int {
    F_id,
    F_nombres,
    F_apellidos,
    F_email,
    F_celular,
    F_fijo,
    F_direccion,
    F_barrio,
    F_documento,
    F_tipoDocumento,
    F_ciudad,
    F_genero,
    F_idConsultora,
    F_cumple,
    F_idEmpresa,
    F_empresa,
    F_esProspecto,
    F_estadoReferido,
    F_tipoPiel,
    F_necesidad,
    F_skinAnalizer,
    F_hizoFacial,
    F_created_at,
    F_isEncrypted,
    F_is_encrypted,
    F_count,
    F_unknown = -1,
};

// Must follow the order of Field entry by entry, or a value lands in another field's slot. A
// forgotten entry still compiles and leaves an empty name at the end, which an empty key in the
// text would match.
constexpr std::string_view kKeys[F_count] = {
    "id",        "nombres",      "apellidos",   "email",          "celular",     "fijo",
    "direccion", "barrio",       "documento",   "tipoDocumento",  "ciudad",      "genero",
    "idConsultora", "cumple",    "idEmpresa",   "empresa",        "esProspecto", "estadoReferido",
    "tipoPiel",  "necesidad",    "skinAnalizer", "hizoFacial",    "created_at",  "isEncrypted",
    "is_encrypted",
};

// Limits the recursion of value(). A record's members start at depth 1, so a list at depth 64 may
// be empty, but an element inside it would be at 65 and is refused.
constexpr int kMaxDepth = 64;

// Walks the text once with a single cursor, p_. The reading methods start at the first character
// of their item and leave p_ just behind it. Records are handled one at a time: readRecord fills
// slots_, and build turns them into a Cliente before the next readRecord overwrites them. An
// Unsupported thrown at any point gives up the whole list, including the records already built.
class Scanner {
public:
    // Keeps only pointers, so the text must outlive the scanner.
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::vector<Cliente> readList() {
        // Looking at the first byte is enough, since no JSON value begins with 0xEF.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF) unsupported();  // BOM: general path
        ws();
        expect('[');
        std::vector<Cliente> out;
        ws();
        // The empty list is settled before the loop, because the loop asks for a record on every
        // turn. That is also what refuses a comma before the closing bracket, as in [{},].
        if (peek() == ']') {
            ++p_;
        } else {
            for (;;) {
                ws();
                if (peek() != '{') unsupported();
                const char* recordStart = p_;
                readRecord();
                if (out.empty()) {
                    // Records of one answer are alike: size the list from the
                    // first one (taken as at least 128 bytes, so that a tiny
                    // first record can't make it reserve a huge list).
                    const size_t recordBytes = std::max<size_t>(static_cast<size_t>(p_ - recordStart) + 1, 128);
                    // Estimates how many records of the first one's size fit in the remaining
                    // text, with 16 to spare; the 1 added above allows for the comma. With 100000
                    // bytes left and a first record of 999 bytes, recordBytes is 1000 and there is
                    // room for 116. It is only a starting size, and the list can still grow.
                    out.reserve(static_cast<size_t>(end_ - recordStart) / recordBytes + 16);
                }
                // Done at once and in place, since slots_ holds this record only until the next
                // readRecord.
                build(out.emplace_back());
                ws();
                const char c = next();
                if (c == ']') break;
                if (c != ',') unsupported();
            }
        }
        ws();
        // After the closing bracket only blanks may follow, so a list with more text behind it is
        // refused.
        if (p_ != end_) unsupported();
        return out;
    }

private:
    const char* p_;
    const char* end_;
    Value slots_[F_count];
    // A deque because adding to its end leaves the earlier strings where they are, so views
    // already stored in slots_ stay valid. A vector would move its strings as it grows, and the
    // characters of short ones can lie inside the string object itself.
    std::deque<std::string> unescaped_;  // decoded strings that had escapes (this record)
    // The key expected next in this record. It is only a guess, and a wrong one costs a search in
    // fieldOf.
    int expectedField_ = 0;

    // Gives a zero character at the end of the text. No value, separator or digit matches it, so
    // callers can look ahead without a bounds check of their own.
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    char next() {
        if (p_ >= end_) unsupported();
        return *p_++;
    }
    void expect(char c) {
        if (next() != c) unsupported();
    }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // ---- strings ----------------------------------------------------------

    static bool hasSpecialByte(std::uint64_t v) {
        // Tests eight bytes at once for a quote, a backslash, a control character or a byte from
        // 0x80 up. The XOR turns a matching byte into zero, and (x - 1) & ~x sets the top bit of a
        // zero byte: 0 - 1 wraps to 0xFF, and ~0 keeps it. A borrow can also mark a neighbouring
        // byte, but only next to a real hit, so the yes or no stays exact.
        constexpr std::uint64_t lo = 0x0101010101010101ULL, hi = 0x8080808080808080ULL;
        const std::uint64_t q = v ^ (lo * '"');
        const std::uint64_t b = v ^ (lo * '\\');
        const std::uint64_t zeroQ = (q - lo) & ~q;
        const std::uint64_t zeroB = (b - lo) & ~b;
        // 0x1F - 0x20 wraps to 0xFF and sets the top bit, while 0x20 - 0x20 gives 0 and doesn't.
        // Bytes whose top bit was already set are masked out here and caught by v itself below.
        const std::uint64_t below20 = (v - lo * 0x20) & ~v;
        return ((zeroQ | zeroB | below20 | v) & hi) != 0;
    }

    // Validates one UTF-8 sequence starting at p_ (a byte >= 0x80), as the
    // JSON parser does (RFC 3629); advances past it.
    void utf8Sequence() {
        // Checks the bounds for each byte, so a sequence cut off by the end of the text is refused
        // and not read past.
        const auto b = [&](std::ptrdiff_t i) -> unsigned {
            if (p_ + i >= end_) unsupported();
            return static_cast<unsigned char>(p_[i]);
        };
        const unsigned c0 = b(0);
        auto cont = [&](std::ptrdiff_t i, unsigned lo, unsigned hi) {
            const unsigned c = b(i);
            if (c < lo || c > hi) unsupported();
        };
        // Two-byte sequences start at C2, because C0 and C1 could only spell characters that fit
        // in one byte.
        if (c0 >= 0xC2 && c0 <= 0xDF) {
            cont(1, 0x80, 0xBF);
            p_ += 2;
        } else if (c0 == 0xE0) {
            // After E0 the second byte starts at A0: E0 80 80 would be a longer spelling of
            // U+0000. F0 has the same kind of limit at 90.
            cont(1, 0xA0, 0xBF), cont(2, 0x80, 0xBF);
            p_ += 3;
        } else if ((c0 >= 0xE1 && c0 <= 0xEC) || c0 == 0xEE || c0 == 0xEF) {
            cont(1, 0x80, 0xBF), cont(2, 0x80, 0xBF);
            p_ += 3;
        } else if (c0 == 0xED) {
            // After ED the second byte stops at 9F, since ED A0 80 would be U+D800, a surrogate,
            // which UTF-8 doesn't allow.
            cont(1, 0x80, 0x9F), cont(2, 0x80, 0xBF);
            p_ += 3;
        } else if (c0 == 0xF0) {
            cont(1, 0x90, 0xBF), cont(2, 0x80, 0xBF), cont(3, 0x80, 0xBF);
            p_ += 4;
        } else if (c0 >= 0xF1 && c0 <= 0xF3) {
            cont(1, 0x80, 0xBF), cont(2, 0x80, 0xBF), cont(3, 0x80, 0xBF);
            p_ += 4;
        } else if (c0 == 0xF4) {
            // F4 8F BF BF is U+10FFFF, the last code point, so a second byte above 8F is out of
            // range.
            cont(1, 0x80, 0x8F), cont(2, 0x80, 0xBF), cont(3, 0x80, 0xBF);
            p_ += 4;
        } else {
            // Reached by a continuation byte without a lead, by C0 and C1, and by F5 to FF.
            unsupported();
        }
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    unsigned hex4() {
        if (end_ - p_ < 4) unsupported();
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p_[i]);
            if (h < 0) unsupported();
            v = (v << 4) | static_cast<unsigned>(h);
        }
        p_ += 4;
        return v;
    }

    // Picks the length by the size of the code point: 0x20AC takes the three-byte branch and
    // becomes E2 82 AC. Surrogates are not refused here, so the caller must have joined them into
    // one code point first.
    static void appendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // At the opening quote. Returns the decoded text: a view into the input
    // when it has no escapes, else into a decoded copy kept for this record.
    std::string_view string() {
        ++p_;  // opening quote
        const char* start = p_;
        for (;;) {
            // Jumps over eight bytes while none of them needs attention. At a hit, or with fewer
            // than eight left, the code below handles one character and the loop tries again from
            // there.
            while (end_ - p_ >= 8) {
                std::uint64_t v;
                // Copied because p_ can stand at any address, and reading it as a 64-bit integer
                // would need an aligned one.
                std::memcpy(&v, p_, 8);
                if (hasSpecialByte(v)) break;
                p_ += 8;
            }
            if (p_ >= end_) unsupported();
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                const std::string_view out(start, static_cast<size_t>(p_ - start));
                ++p_;
                return out;
            }
            if (c == '\\') return escapedString(start);
            if (c < 0x20) unsupported();
            // Checked even though the bytes are not changed: the view is handed on as UTF-8, and
            // the general parser refuses broken sequences.
            if (c >= 0x80)
                utf8Sequence();
            else
                ++p_;
        }
    }

    std::string_view escapedString(const char* start) {
        // Starts with the run before the first escape, where p_ still stands on the backslash. The
        // returned view points at this string, so it must stay unchanged until the record is
        // built.
        std::string& s = unescaped_.emplace_back(start, static_cast<size_t>(p_ - start));
        for (;;) {
            if (p_ >= end_) unsupported();
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return s;
            }
            if (c < 0x20) unsupported();
            if (c >= 0x80) {
                const char* from = p_;
                utf8Sequence();
                s.append(from, static_cast<size_t>(p_ - from));
                continue;
            }
            if (c != '\\') {
                s += static_cast<char>(c);
                ++p_;
                continue;
            }
            ++p_;
            switch (next()) {
            case '"': s += '"'; break;
            case '\\': s += '\\'; break;
            case '/': s += '/'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xDC00 && cp <= 0xDFFF) unsupported();  // lone low surrogate
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') unsupported();
                    p_ += 2;
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF) unsupported();
                    // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D << 10)
                    // + 0x200, which gives 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(s, cp);
                break;
            }
            default: unsupported();
            }
        }
    }

    // ---- other values -----------------------------------------------------

    void literal(const char* word, size_t n) {
        // The length is tested first so that memcmp stays inside the text. What follows the word
        // isn't checked here, yet truex still fails, because the caller then expects a separator
        // or a closing bracket.
        if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) unsupported();
        p_ += n;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Value number() {
        const char* start = p_;
        if (peek() == '-') ++p_;
        // A leading zero stands alone: with 012 the number ends after the 0, and the caller then
        // stumbles over the 1.
        if (peek() == '0') {
            ++p_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (isDigit(peek())) ++p_;
        } else {
            unsupported();
        }
        bool isFloat = false;
        if (peek() == '.') {
            isFloat = true;
            ++p_;
            if (!isDigit(peek())) unsupported();
            while (isDigit(peek())) ++p_;
        }
        if (peek() == 'e' || peek() == 'E') {
            isFloat = true;
            ++p_;
            if (peek() == '+' || peek() == '-') ++p_;
            if (!isDigit(peek())) unsupported();
            while (isDigit(peek())) ++p_;
        }
        Value v;
        v.text = std::string_view(start, static_cast<size_t>(p_ - start));
        if (isFloat) {
            // The JSON parser fails on a number too large for a double, and
            // reads tiny ones as zero: leave both to it.
            double d = 0;
            // The result is only a test and is dropped; flag() converts the literal again when it
            // needs the number.
            const auto res = std::from_chars(start, p_, d);
            if (res.ec != std::errc() || res.ptr != p_) unsupported();
            v.kind = Kind::Float;
            return v;
        }
        // Integers outside 64 signed bits are read differently by the JSON
        // parser (unsigned or floating point): general path.
        const auto res = std::from_chars(start, p_, v.integer);
        // 9223372036854775808, one past the largest qint64, is reported as out of range and leaves
        // here.
        if (res.ec != std::errc() || res.ptr != p_) unsupported();
        v.kind = Kind::Int;
        return v;
    }

    // Any value, checked for well-formedness and dropped.
    void skip(int depth) { (void)value(depth, false); }

    // Calls itself for nested values. Those that are dropped still go through the same checks, so
    // malformed text deep inside an unknown member is noticed. wantId counts only for the direct
    // members of this object, since the inner calls pass false.
    Value value(int depth, bool wantId) {
        if (depth > kMaxDepth) unsupported();
        Value v;
        switch (peek()) {
        case '"':
            v.kind = Kind::String;
            v.text = string();
            return v;
        case 't': literal("true", 4); v.kind = Kind::True; return v;
        case 'f': literal("false", 5); v.kind = Kind::False; return v;
        case 'n': literal("null", 4); v.kind = Kind::Null; return v;
        case '{': {
            v.kind = Kind::Object;
            ++p_;
            ws();
            if (peek() == '}') {
                ++p_;
                return v;
            }
            for (;;) {
                ws();
                // Also refuses a comma before the closing brace, because a key has to follow each
                // comma.
                if (peek() != '"') unsupported();
                const std::string_view key = string();
                ws();
                expect(':');
                ws();
                if (wantId && key == "id") {
                    const Value id = value(depth + 1, false);
                    v.idKind = id.kind;  // the last "id" counts, as in the JSON tree
                    v.id = id.integer;
                } else {
                    skip(depth + 1);
                }
                ws();
                const char c = next();
                if (c == '}') return v;
                if (c != ',') unsupported();
            }
        }
        case '[': {
            v.kind = Kind::Array;
            ++p_;
            ws();
            if (peek() == ']') {
                ++p_;
                return v;
            }
            for (;;) {
                ws();
                skip(depth + 1);
                ws();
                const char c = next();
                if (c == ']') return v;
                if (c != ',') unsupported();
            }
        }
        default:
            if (peek() == '-' || isDigit(peek())) return number();
            unsupported();
        }
    }

    // ---- one record -------------------------------------------------------

    int fieldOf(std::string_view key) {
        // Records of one answer share their key order: try the next one first.
        if (expectedField_ < F_count && kKeys[expectedField_] == key) return expectedField_++;
        // A wrong guess leads to a search, and the guess then continues behind the key that was
        // found. If apellidos comes right after id, the guess nombres fails, apellidos is found at
        // 2, and the next guess is 3.
        for (int f = 0; f < F_count; ++f) {
            if (kKeys[f] == key) {
                expectedField_ = f + 1;
                return f;
            }
        }
        // The guess stays as it was, so after an unknown member the next known key can still match
        // at the first try.
        return F_unknown;
    }

    void readRecord() {
        // A key absent from this record would otherwise keep the previous record's value, with a
        // view that may point into the strings cleared on the next line.
        for (Value& v : slots_) v = Value{};
        unescaped_.clear();
        expectedField_ = 0;
        ++p_;  // {
        ws();
        if (peek() == '}') {
            ++p_;
            return;
        }
        for (;;) {
            ws();
            if (peek() != '"') unsupported();
            const std::string_view key = string();
            ws();
            expect(':');
            ws();
            const int f = fieldOf(key);
            if (f == F_unknown)
                skip(1);
            else
                slots_[f] = value(1, f == F_empresa);  // a repeated key: the last value counts
            ws();
            const char c = next();
            if (c == '}') return;
            if (c != ',') unsupported();
        }
    }

    // ---- Cliente::fromJson's rules on the collected values ------------------

    static bool missing(const Value& v) { return v.kind == Kind::Missing || v.kind == Kind::Null; }

    std::optional<QString> text(Field f) const {
        const Value& v = slots_[f];
        if (missing(v)) return std::nullopt;
        if (v.kind != Kind::String) unsupported();
        // Makes a copy, so the finished Cliente no longer depends on the input text or on
        // unescaped_.
        return QString::fromUtf8(v.text.data(), static_cast<qsizetype>(v.text.size()));
    }

    // maybeDecryptClienteField(text(f)), deciphering straight from the text.
    std::optional<QString> decipheredText(Field f) const {
        const Value& v = slots_[f];
        if (missing(v)) return std::nullopt;
        if (v.kind != Kind::String) unsupported();
        QString plain;
        // plain is used only on success. A value that doesn't decipher is kept as the text that
        // came, even in a flagged record.
        if (tryDecryptClienteFieldUtf8(v.text, plain)) return plain;
        return QString::fromUtf8(v.text.data(), static_cast<qsizetype>(v.text.size()));
    }

    // deobfuscate(maybeDecryptClienteField(text(f))) for "email" and "celular".
    template <typename Deobfuscate, typename DeobfuscateUtf8>
    QString contact(Field f, Deobfuscate deobfuscate, DeobfuscateUtf8 deobfuscateUtf8) const {
        const Value& v = slots_[f];
        // An absent contact goes through the function too, with an empty optional, as it does in
        // withDecryptedSensitiveFields. The result is a QString, so email and celular of a flagged
        // record hold a value even when the key was missing.
        if (missing(v)) return deobfuscate(std::nullopt);
        if (v.kind != Kind::String) unsupported();
        QString plain;
        if (tryDecryptClienteFieldUtf8(v.text, plain)) return deobfuscate(plain);
        // Text that was not deciphered is still a UTF-8 view, so the second form of the function
        // takes it without a QString being built first.
        return deobfuscateUtf8(v.text);
    }

    std::optional<qint64> integer(Field f) const {
        const Value& v = slots_[f];
        if (missing(v)) return std::nullopt;
        if (v.kind != Kind::Int) unsupported();
        return v.integer;
    }

    std::optional<bool> truth(Field f) const {
        const Value& v = slots_[f];
        if (missing(v)) return std::nullopt;
        // Only true and false count here. A 1 or a "true" sends the whole text the general way,
        // while flag() accepts both.
        if (v.kind == Kind::True) return true;
        if (v.kind == Kind::False) return false;
        unsupported();
    }

    std::optional<QDateTime> date(Field f) const {
        const Value& v = slots_[f];
        if (missing(v)) return std::nullopt;
        if (v.kind != Kind::String) unsupported();
        auto parsed = models::parseIsoDate(v.text);
        // Returning empty here would hide an unreadable date as a missing one.
        if (!parsed) unsupported();
        return parsed;
    }

    std::optional<qint64> companyId() const {
        const Value& idEmpresa = slots_[F_idEmpresa];
        // The same precedence as in readFields: an idEmpresa of the wrong kind gives up in
        // integer() and empresa isn't tried in its place.
        if (!missing(idEmpresa)) return integer(F_idEmpresa);
        const Value& empresa = slots_[F_empresa];
        switch (empresa.kind) {
        case Kind::Missing:
        case Kind::Null: return std::nullopt;
        case Kind::Int: return empresa.integer;
        case Kind::Object:
            // Both {} and {"id": null} mean that there is no company. An id of another kind, such
            // as "8" in quotes, leaves the fast path.
            if (empresa.idKind == Kind::Missing || empresa.idKind == Kind::Null) return std::nullopt;
            if (empresa.idKind == Kind::Int) return empresa.id;
            unsupported();
        default: unsupported();
        }
    }

    // Cliente::parseOptionalBool on a collected value.
    std::optional<bool> flag() const {
        // An isEncrypted that came as null also gives way to is_encrypted.
        const Value& v = missing(slots_[F_isEncrypted]) ? slots_[F_is_encrypted] : slots_[F_isEncrypted];
        switch (v.kind) {
        case Kind::Missing:
        case Kind::Null: return std::nullopt;
        case Kind::True: return true;
        case Kind::False: return false;
        case Kind::Int: return v.integer != 0;
        case Kind::Float: {
            double d = 0;
            const auto res = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
            if (res.ec != std::errc()) unsupported();
            return d != 0.0;
        }
        case Kind::String: {
            // Wrapped in a Json so that the accepted words, the trimming and the ignored case stay
            // defined in parseOptionalBool alone.
            Json asJson = std::string(v.text);
            return Cliente::parseOptionalBool(&asJson);
        }
        case Kind::Object:
        // No error: the flag counts as empty and the record is read as plain.
        case Kind::Array: return std::nullopt;
        }
        return std::nullopt;
    }

    // Has to give what Cliente::fromJson gives for the same values, so a change to readFields or
    // withDecryptedSensitiveFields must be repeated here. A new field also needs its entry in
    // Field and kKeys.
    void build(Cliente& c) const {
        c.id = integer(F_id);
        c.idConsultora = integer(F_idConsultora);
        c.cumple = date(F_cumple);
        c.empresaId = companyId();
        c.esProspecto = truth(F_esProspecto);
        c.estadoReferido = text(F_estadoReferido);
        c.skinAnalizer = truth(F_skinAnalizer);
        c.hizoFacial = truth(F_hizoFacial);
        c.createdAt = date(F_created_at);
        // Set before the text fields, because it decides which of the two ways they are read.
        c.isEncrypted = flag();
        if (c.isFlagged()) {
            // Cliente::withDecryptedSensitiveFields, from the text.
            c.nombres = decipheredText(F_nombres);
            c.apellidos = decipheredText(F_apellidos);
            c.fijo = decipheredText(F_fijo);
            c.direccion = decipheredText(F_direccion);
            c.barrio = decipheredText(F_barrio);
            c.documento = decipheredText(F_documento);
            c.tipoDocumento = decipheredText(F_tipoDocumento);
            c.ciudad = decipheredText(F_ciudad);
            c.genero = decipheredText(F_genero);
            c.tipoPiel = decipheredText(F_tipoPiel);
            c.necesidad = decipheredText(F_necesidad);
            c.email = contact(F_email, deobfuscateEmailLocalKeepDomain, deobfuscateEmailLocalKeepDomainUtf8);
            c.celular = contact(F_celular, deobfuscateCelularDigits, deobfuscateCelularDigitsUtf8);
        } else {
            c.nombres = text(F_nombres);
            c.apellidos = text(F_apellidos);
            c.email = text(F_email);
            c.celular = text(F_celular);
            c.fijo = text(F_fijo);
            c.direccion = text(F_direccion);
            c.barrio = text(F_barrio);
            c.documento = text(F_documento);
            c.tipoDocumento = text(F_tipoDocumento);
            c.ciudad = text(F_ciudad);
            c.genero = text(F_genero);
            c.tipoPiel = text(F_tipoPiel);
            c.necesidad = text(F_necesidad);
        }
    }
};

}  // namespace

namespace models::detail {

std::vector<Cliente> readClienteListGeneral(std::string_view text) {
    const Json array = models::parseJsonLimited<Json>(text);
    if (!array.is_array())
        throw models::JsonReadError(models::JsonReadError::Kind::Type, "Cliente list", "(list)", "list",
                                    models::jsonKindName(array));
    std::vector<Cliente> out;
    out.reserve(array.size());
    // If one element throws, the exception leaves the function and the caller gets no partial
    // list.
    for (const Json& element : array) out.push_back(Cliente::fromJson(element));
    return out;
}

// Answers false where the scanner gives up, and only Unsupported is turned into that; other
// exceptions pass through to the caller. The list is assigned after the whole text has been read,
// so on false out still holds what it held before.
bool readClienteListFast(std::string_view arrayText, std::vector<Cliente>& out) {
    try {
        Scanner scanner(arrayText);
        out = scanner.readList();
        return true;
    } catch (const Unsupported&) {
        return false;
    }
}

}  // namespace models::detail

std::vector<Cliente> Cliente::listFromJsonText(std::string_view arrayText) {
    std::vector<Cliente> out;
    if (models::detail::readClienteListFast(arrayText, out)) return out;
    // Starts again from the first byte, so one unusual value in the last of 5000 records means
    // that the whole text is read twice.
    return models::detail::readClienteListGeneral(arrayText);
}
