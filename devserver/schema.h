#pragma once
// Which collections exist, which fields are relations to which collection, and
// who may reach a record. Records carry no other schema: fields are kept as sent.
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "devserver/store.h"

namespace devserver {

enum class Access {
    Owned,      // signed-in consultant, only her own records
    Shared,     // any signed-in user (the catalogue)
    ByAccount,  // the signed-in user who wrote the record (phone codes, audit);
                // seeded records, which have no writer, are shared
    PublicRead  // reads open to anyone, writes need a sign-in
};

struct ToOne {
    std::string field;
    std::string target;
    bool populate = true;  // false: always answered as the bare id
};

struct ToMany {
    std::string field;         // key in the answer
    std::string source;        // collection holding the foreign key
    std::string fk;            // its to-one field pointing here
    std::string opening = {};  // `,"field":[`, for the answers
};

struct CollectionDef {
    std::string name;
    Access access = Access::Owned;
    std::vector<ToOne> toOne;
    std::vector<ToMany> toMany;
    bool camelTimestamps = false;  // also "createdAt"/"updatedAt"
    bool publishedAt = false;
    // Fields the real collection fills with a default when a create leaves
    // them out.
    std::vector<std::pair<std::string, json>> defaults = {};
    const ToOne* relation(const std::string& field) const;
    const ToMany* many(const std::string& field) const;
};

const CollectionDef* collectionDef(const std::string& name);
const CollectionDef& usersDef();

std::string nowIso();
// A new record's "created_at" and "updated_at", as a real backend stamps
// them: the second a few milliseconds after the first.
std::pair<std::string, std::string> creationStamps();
// "2026-04-10T08:30:00.000Z" for any ISO date-time (no zone = UTC); nullopt for other text.
std::optional<std::string> normalizeDateTime(const std::string& text);
// A date-time or a plain date ("2026-04-10" -> midnight UTC) for comparisons.
std::optional<std::string> comparableDate(const std::string& text);

// The largest record id taken (18 digits): beyond it an id is not a number
// the backend could hold.
inline constexpr long long kMaxRecordId = 999999999999999999LL;
std::optional<long long> relationId(const json& value);
// A value written as a record id (a number or digits, bare or in {"id"})
// that no id can be: too long or not whole.
bool looksLikeBadId(const json& value);

// A field of a write that cannot be stored as sent (a link id of 40
// digits); the routes answer 400.
struct InvalidField : std::invalid_argument {
    explicit InvalidField(const std::string& name)
        : std::invalid_argument("invalid record id in " + name), field(name) {}
    std::string field;
};

// Turns a request body into stored fields: relations to ids, date-times
// normalised, server-kept keys dropped.
json normalizeBody(const CollectionDef& def, const json& body);
// Fills the collection's defaults for the fields a new record leaves out.
void applyDefaults(const CollectionDef& def, json& record);

// The consultant id that owns the record, by its relations.
std::optional<long long> ownerOf(const Store& store, const CollectionDef& def, const json& record, int depth = 0);

// Whether `record` may show `target`, which it links to: a record of the
// catalogue always, a consultant's record only to a record of the same
// consultant.
bool linkShown(const Store& store, const CollectionDef& def, const json& record, const CollectionDef& targetDef,
               const json& target);

// An answer's text as the pieces it is made of, most of them the text the
// store keeps per record (Store::memos): a list of tens of megabytes is sent
// from them, never gathered into one buffer first. The pieces stay valid
// while the store holds its memos (Store::holdMemos), so the answer can be
// sent after the data lock is let go.
class AnswerText {
public:
    void add(std::string_view piece) {
        pieces_.push_back(piece);
        size_ += piece.size();
    }
    void addOwned(std::string piece) { add(owned_.emplace_back(std::move(piece))); }
    size_t size() const { return size_; }
    void appendTo(std::string& out) const;
    // Copies the bytes from `offset` on, at most `room` of them, to `out`;
    // answers how many. Reading on from where the last read ended is cheap.
    size_t read(size_t offset, char* out, size_t room);

private:
    std::vector<std::string_view> pieces_;
    std::deque<std::string> owned_;  // stays where it is as it grows
    size_t size_ = 0;
    size_t next_ = 0;    // the piece a read from `nextAt_` starts in
    size_t nextAt_ = 0;  // the offset of that piece's first byte
};

// The answer form: relations populated one level deep at the top, the
// record's lists of children at the top only.
json render(const Store& store, const CollectionDef& def, const json& record, bool top = true);
// The same as JSON text appended to `out`; made from text kept per record,
// so that a long list is answered at the speed of copying it.
void renderText(std::string& out, const Store& store, const CollectionDef& def, const json& record, bool top = true);
// A JSON array of records in their answer form.
AnswerText renderList(const Store& store, const CollectionDef& def, const std::vector<const json*>& records);

}  // namespace devserver
