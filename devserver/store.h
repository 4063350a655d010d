#pragma once
// Records are JSON documents per collection, kept in SQLite (a file or
// ":memory:") and mirrored in memory; the caller serialises access.
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

using json = nlohmann::ordered_json;

// A write that would grow an account past its bound (Store::setAccountLimit).
struct AccountFull : std::runtime_error {
    explicit AccountFull(long long limit) : std::runtime_error("account storage limit reached"), limitBytes(limit) {}
    long long limitBytes;
};

// A record's place in the order of one of its fields, as lists sort: by
// value (numbers, booleans, dates by their instant, other text as text),
// nulls after every value, ties in write order.
struct OrderKey {
    int rank = 0;       // 0 a value, 1 null
    double number = 0;  // numbers and booleans
    std::string text;   // dates in comparable form, other text as it is
    long long seq = 0;  // write number
    long long id = 0;
    bool sameValue(const OrderKey& o) const { return rank == o.rank && number == o.number && text == o.text; }
    bool operator<(const OrderKey& o) const {
        if (rank != o.rank) return rank < o.rank;
        if (number != o.number) return number < o.number;
        if (const int c = text.compare(o.text)) return c < 0;
        return seq < o.seq;
    }
};

// The records of a collection in the order of one field.
struct FieldOrder {
    std::set<OrderKey> keys;
    std::unordered_map<long long, std::set<OrderKey>::const_iterator> at;  // id -> its key
    // Records per kind of value (none, number, boolean, date, text, other):
    // the order is the lists' own only while one kind of value is held.
    std::array<long long, 6> kinds{};
    bool uniform() const;
};

class Store {
public:
    explicit Store(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void clear();
    bool empty() const;
    // Records in id order.
    std::vector<const json*> all(const std::string& collection) const;
    // Records in the order they were last written (an updated record moves
    // to the end), as a table without an index order answers.
    std::vector<const json*> inWriteOrder(const std::string& collection) const;
    const json* get(const std::string& collection, long long id) const;
    size_t size(const std::string& collection) const;
    // Whether some record of the collection holds `field`.
    bool anyHas(const std::string& collection, const std::string& field) const;
    // The record's write number (the later, the larger); 0 when absent.
    long long writeSeq(const std::string& collection, long long id) const;
    // The collection in the order of a top-level field, kept from its first
    // use on; null while its records hold more than one kind of value there.
    const FieldOrder* orderBy(const std::string& collection, const std::string& field) const;
    // Records whose `field` links to `id` (a number or {"id"}), in id order;
    // looked up by key, the index of a field made on its first use.
    std::vector<const json*> childrenOf(const std::string& collection, const std::string& field, long long id) const;
    // The same found once for many parents: linked id -> the records that
    // link to it by id, kept up to date as records are written.
    using LinkIndex = std::unordered_map<long long, std::map<long long, const json*>>;
    const LinkIndex& links(const std::string& collection, const std::string& field) const {
        return linkIndex(collection, field);
    }
    // A collection's records by id, for many look-ups in a row; null when it
    // holds none yet.
    using Records = std::map<long long, json>;
    const Records* records(const std::string& collection) const;
    // How many those are, without listing them.
    size_t childCount(const std::string& collection, const std::string& field, long long id) const;
    // Stores the record; a missing or non-positive "id" gets the next one.
    // Each write is one transaction, unless a Batch is open. Throws
    // std::runtime_error when the store file cannot take it; memory then
    // holds what it held before.
    const json& put(const std::string& collection, json record);
    bool remove(const std::string& collection, long long id);
    // Bytes of the records an account keeps ("c<id>" a consultant, "u<id>" a
    // user's own records; see accountOf).
    long long bytesOf(const std::string& account) const;
    // Bytes of everything one user keeps: her own records and those of every
    // consultant record that names her (a user may make any number).
    long long bytesOfUser(long long user) const;
    // The account a record counts against: the user who wrote it
    // ("__writer"); for a record stored without one (seeds, older files), the
    // consultant who owns it by its own fields, else its user; "" for shared
    // data.
    static std::string accountOf(const std::string& collection, const json& record);
    // The bytes a user may keep, all her accounts together (0: no bound, as
    // for seeding): a write that grows them past it throws AccountFull. A
    // consultant record that names no user is bound alone.
    void setAccountLimit(long long bytes) { accountLimit_ = bytes; }
    long long accountLimit() const { return accountLimit_; }
    // The largest id given in a collection so far.
    long long lastId(const std::string& collection) const;

    // Writes made while a Batch lives are one transaction (a large seed, a
    // record with its children's links). Only commit() keeps them: a Batch
    // left without it (a refusal, an exception) takes them back, on disk and
    // in memory. A nested Batch commits with the outermost one.
    class Batch {
    public:
        explicit Batch(Store& store);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Throws std::runtime_error when the store file does not take the
        // transaction; everything in it is then taken back.
        void commit();

    private:
        Store& store_;
        bool done_ = false;
    };

    // Text made from a record (its answer forms, see render), kept until the
    // record is written or removed; a collection's by id. Empty until made.
    static constexpr int kMemoSlots = 2;
    using Memos = std::unordered_map<long long, std::array<std::string, kMemoSlots>>;
    Memos& memos(const std::string& collection) const { return memos_[collection]; }
    // While an answer made of memos is sent after the lock is let go, the
    // memos a write or clear() drops stay where they are until the last such
    // answer lets them go. Both under the caller's lock.
    void holdMemos() const { ++memoHolders_; }
    void releaseMemos() const;

    // The server's own settings (its signing secret), kept across restarts
    // and across clear(): emptying the data signs nobody out.
    std::optional<std::string> setting(const std::string& key) const;
    void setSetting(const std::string& key, const std::string& value);

    // Images of the image host: public id -> format and bytes.
    void putImage(const std::string& publicId, const std::string& format, const std::string& bytes);
    std::optional<std::pair<std::string, std::string>> image(const std::string& publicId) const;
    // Bytes of all the images kept.
    long long imageBytes() const { return imageBytes_; }

private:
    struct Meta {
        long long seq;  // its write number
        size_t bytes;   // its stored text
    };
    void exec(const char* sql);
    sqlite3_stmt* prepared(const char* sql) const;
    void forget(const std::string& collection, long long id);
    void load();
    void unindex(const std::string& collection, const json& record);
    void reindex(const std::string& collection, const json& record);
    // Sets the record (or its absence) and its write number in memory, with
    // the indexes and the accounts' bytes.
    void place(const std::string& collection, long long id, std::optional<json> record, std::optional<Meta> meta);
    void rollback();
    // The user an account's write counts against, if any.
    std::optional<long long> userOf(const std::string& collection, const json& record,
                                    const std::string& account) const;
    // What the bound compares a write with: all its user keeps, or the
    // account alone.
    long long heldWith(const std::string& collection, const json& record, const std::string& account) const;
    sqlite3* db_ = nullptr;
    int batchDepth_ = 0;
    bool batchFailed_ = false;  // an inner Batch ended without commit
    // What the open transaction changed in memory, to take back if it fails.
    struct Undo {
        std::string collection;
        long long id;
        std::optional<json> before;
        std::optional<Meta> metaBefore;
    };
    std::vector<Undo> undo_;
    std::map<std::string, long long> lastIdBefore_;
    std::unordered_map<std::string, long long> accountBytes_;
    // "c<id>" -> the user its consultant record names (or last named).
    std::unordered_map<std::string, long long> accountUsers_;
    long long accountLimit_ = 0;
    long long imageBytes_ = 0;
    mutable std::map<const char*, sqlite3_stmt*> statements_;  // by their literal text
    mutable std::unordered_map<std::string, Memos> memos_;
    mutable int memoHolders_ = 0;
    // Memos dropped while held: their nodes, moved here whole, keep their text in place.
    mutable std::unordered_multimap<long long, std::array<std::string, kMemoSlots>> droppedMemos_;
    std::map<std::string, Records> records_;
    std::map<std::string, long long> lastId_;
    std::map<std::string, std::map<long long, Meta>> meta_;          // collection -> id -> ...
    std::map<std::string, std::map<long long, const json*>> order_;  // collection -> write number -> record
    long long nextWrite_ = 0;
    // collection -> field -> linked id -> the records that link to it
    mutable std::map<std::string, std::map<std::string, LinkIndex>> links_;
    mutable std::map<std::string, std::map<std::string, FieldOrder>> orders_;  // collection -> field -> order
    void unorder(const std::string& collection, long long id);
    const LinkIndex& linkIndex(const std::string& collection, const std::string& field) const;
    void reorder(const std::string& collection, const json& record, long long seq);
};

}  // namespace devserver
