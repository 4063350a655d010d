/*
 * Keeps JSON records by collection and id in memory and writes each change through to SQLite, from
 * which load fills the maps at start. A put or remove opens a Batch, runs its SQL, lets place
 * change the maps, then commits; place also notes what it replaced, so that rollback can undo
 * memory along with the database. Link and sort indexes are built when first asked for and kept
 * current by place from then on. Record pointers handed out lead into the maps and end when that
 * record is written again or removed. Images and settings are read from the database on each
 * request.
 */
#include "devserver/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "devserver/schema.h"

namespace devserver {

namespace {
// A statement of the store, prepared once and reset after each use.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    explicit Stmt(sqlite3_stmt* prepared) : s(prepared) {}
    // The handle is shared through the cache of prepared, so it must go back rewound and without
    // bindings. A SELECT left unreset would also keep its read transaction open.
    ~Stmt() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    // A copy would reset the shared handle a second time, perhaps in the middle of another use.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound. Parameters
    // count from 1, while the columns of col count from 0.
    Stmt& text(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& blob(int i, const std::string& v) {
        sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& num(int i, long long v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    // True while there is a row to read, false when the statement is done; any other result, such
    // as a full disk, throws.
    bool step() {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(sqlite3_db_handle(s)));
        return rc == SQLITE_ROW;
    }
    // Read as a blob with its byte count, so zero bytes inside survive. SQLite gives a null
    // pointer for NULL and for an empty blob, and both become an empty string.
    std::string col(int i) const {
        const void* p = sqlite3_column_blob(s, i);
        return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(s, i)) : std::string();
    }
};
}  // namespace

Store::Store(const std::string& path) {
    // The file holds password hashes: only its owner reads it, from the
    // moment it exists (SQLite gives its journal the same mode).
    if (path != ":memory:" && !path.empty() && path.rfind("file:", 0) != 0) {
        // The mode given here applies only when the file is created; the fchmod below narrows a
        // file that was already there.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot open database " + path);
        const bool privateMode = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!privateMode) throw std::runtime_error("cannot make database private " + path);
    }
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open database " + path);
    // Each write is committed to the write-ahead log before its answer goes
    // out: a crash or kill of the server loses nothing, and a power cut may
    // lose only the last writes, never the file (checkpoints are synced).
    // A full sync per write costs a disk flush (4-5 ms here).
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec(
        "CREATE TABLE IF NOT EXISTS records(collection TEXT NOT NULL, id INTEGER NOT NULL,"
        " body TEXT NOT NULL, PRIMARY KEY(collection, id))");
    // The last id given out is kept apart from the records, so deleting the newest record does not
    // free its id for another.
    exec("CREATE TABLE IF NOT EXISTS sequences(collection TEXT PRIMARY KEY, last INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS images(public_id TEXT PRIMARY KEY, format TEXT NOT NULL, bytes BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    // The user each consultant account was last linked to, kept after its
    // record goes: what the account holds still counts for her.
    exec("CREATE TABLE IF NOT EXISTS account_users(account TEXT PRIMARY KEY, user INTEGER NOT NULL)");
    load();
    // The images stay in the database and only their total size is held in memory. SUM over no
    // rows is NULL, hence the COALESCE.
    Stmt sum(prepared("SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM images"));
    if (sum.step()) imageBytes_ = sqlite3_column_int64(sum.s, 0);
}

Store::~Store() {
    // Statements go first: sqlite3_close refuses to close a connection that still has some.
    for (const auto& [_, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// Prepares a statement on first use and hands out the same one afterwards. Two Stmt objects for
// the same SQL must therefore not be alive at once, or they would share bindings and position. A
// failed prepare leaves the entry null, so the next call tries again.
sqlite3_stmt* Store::prepared(const char* sql) const {
    sqlite3_stmt*& stmt = statements_[sql];
    if (!stmt && sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db_));
    return stmt;
}

// Batches nest, but only the outermost one begins a transaction: a put inside a caller's Batch
// joins the caller's transaction. BEGIN runs before the depth is raised, so a failure there leaves
// the count as it was.
Store::Batch::Batch(Store& store) : store_(store) {
    if (store_.batchDepth_ == 0) store_.exec("BEGIN");
    ++store_.batchDepth_;
}

// Reached without commit, usually because an exception is passing, the batch counts as failed.
Store::Batch::~Batch() {
    if (done_) return;
    if (--store_.batchDepth_ > 0) {
        store_.batchFailed_ = true;  // the outermost one takes everything back
        return;
    }
    store_.rollback();
}

void Store::Batch::commit() {
    if (done_) return;
    // Set before anything can throw, so that the destructor does not lower the depth or roll back
    // a second time.
    done_ = true;
    if (--store_.batchDepth_ > 0) return;
    // An inner batch ended without commit and its exception may have been caught on the way. The
    // transaction cannot be kept in part, so all of it is undone and the caller is told.
    if (store_.batchFailed_) {
        store_.rollback();
        throw std::runtime_error("sqlite: a write of the transaction failed");
    }
    try {
        store_.exec("COMMIT");
    } catch (const std::exception&) {
        // A full disk or a file at its size limit: the answer must not say
        // it was kept.
        store_.rollback();
        throw;
    }
    // The undo notes may go only now: until COMMIT has succeeded they are the one way back for the
    // maps.
    store_.undo_.clear();
    store_.lastIdBefore_.clear();
}

void Store::rollback() {
    // A failed COMMIT may have ended the transaction already.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Brings the maps back to where they stood before the outermost batch. The list is taken out
    // first, and with the depth at 0 place adds no new notes while it restores.
    std::vector<Undo> undo = std::move(undo_);
    undo_.clear();
    const int depth = batchDepth_;
    batchDepth_ = 0;  // restoring records no change
    // Newest first, so a record changed from A to B to C goes back through B and ends as A.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        place(it->collection, it->id, std::move(it->before), it->metaBefore);
    batchDepth_ = depth;
    for (const auto& [collection, last] : lastIdBefore_) lastId_[collection] = last;
    lastIdBefore_.clear();
    batchFailed_ = false;
}

namespace {
// The kind of a value as the order tells them apart (FieldOrder::kinds), and
// its key.
int orderKind(const json* v, OrderKey& key) {
    // Missing and null are one kind, and their rank sets them apart from fields that hold a value.
    if (!v || v->is_null()) {
        key.rank = 1;
        return 0;
    }
    if (v->is_number()) {
        key.number = v->get<double>();
        return 1;
    }
    if (v->is_boolean()) {
        key.number = v->get<bool>() ? 1 : 0;
        return 2;
    }
    if (v->is_string()) {
        // Dates are keyed in normal form, so "2026-04-10" and "2026-04-10T00:00:00.000Z" get the
        // same key text.
        if (auto date = comparableDate(v->get<std::string>())) {
            key.text = std::move(*date);
            return 3;
        }
        key.text = v->get<std::string>();
        return 4;
    }
    // Arrays and objects have no key to sort by; a single one makes the order unusable, see
    // uniform.
    return 5;
}
}  // namespace

// Whether the values can be compared with each other: at most one kind among those present, and no
// array or object. Kind 0 is not counted, so three numbers and two missing fields are uniform,
// while three numbers and one text are not.
bool FieldOrder::uniform() const {
    int held = 0;
    for (size_t k = 1; k < kinds.size(); ++k) held += kinds[k] > 0;
    return held <= 1 && kinds[5] == 0;
}

// Answers the sort index of a field, built from all records on the first request. Null means that
// the values are of mixed kinds and the caller has to order them another way. The index is kept
// even then, so it serves again once the odd value has been overwritten or removed.
const FieldOrder* Store::orderBy(const std::string& collection, const std::string& field) const {
    auto& byField = orders_[collection];
    auto found = byField.find(field);
    if (found == byField.end()) {
        found = byField.emplace(field, FieldOrder{}).first;
        FieldOrder& order = found->second;
        if (const auto recs = records_.find(collection); recs != records_.end())
            for (const auto& [id, r] : recs->second) {
                OrderKey key;
                const auto v = r.find(field);
                order.kinds[size_t(orderKind(v == r.end() ? nullptr : &*v, key))]++;
                key.seq = writeSeq(collection, id);
                key.id = id;
                // The position in keys is remembered per id, so that unorder can erase the key
                // without searching for it.
                order.at[id] = order.keys.insert(std::move(key)).first;
            }
    }
    return found->second.uniform() ? &found->second : nullptr;
}

// Must run while the record is still stored as it was: its present value tells which kind count to
// lower. With the value already replaced, the counts would drift and uniform would answer wrongly.
void Store::unorder(const std::string& collection, long long id) {
    const auto byField = orders_.find(collection);
    if (byField == orders_.end()) return;
    const json* r = get(collection, id);
    for (auto& [field, order] : byField->second) {
        const auto it = order.at.find(id);
        if (it == order.at.end()) continue;
        OrderKey scratch;
        const json* value = nullptr;
        if (r)
            if (const auto v = r->find(field); v != r->end()) value = &*v;
        order.kinds[size_t(orderKind(value, scratch))]--;
        order.keys.erase(it->second);
        order.at.erase(it);
    }
}

// Adds the key of a newly placed record to the orders already built. The old key must have been
// taken out by unorder before, or it would stay in keys with nothing pointing to it.
void Store::reorder(const std::string& collection, const json& r, long long seq) {
    const auto byField = orders_.find(collection);
    if (byField == orders_.end()) return;
    const long long id = r["id"].get<long long>();
    for (auto& [field, order] : byField->second) {
        OrderKey key;
        const auto v = r.find(field);
        order.kinds[size_t(orderKind(v == r.end() ? nullptr : &*v, key))]++;
        key.seq = seq;
        key.id = id;
        order.at[id] = order.keys.insert(std::move(key)).first;
    }
}

size_t Store::size(const std::string& collection) const {
    const auto it = records_.find(collection);
    return it == records_.end() ? 0 : it->second.size();
}

// A field stored as null counts as present.
bool Store::anyHas(const std::string& collection, const std::string& field) const {
    const auto it = records_.find(collection);
    if (it == records_.end()) return false;
    for (const auto& [_, r] : it->second)
        if (r.contains(field)) return true;
    return false;
}

long long Store::writeSeq(const std::string& collection, long long id) const {
    const auto metas = meta_.find(collection);
    if (metas == meta_.end()) return 0;
    const auto it = metas->second.find(id);
    return it == metas->second.end() ? 0 : it->second.seq;
}

// 0 for a collection that never gave out an id, so that its first record gets id 1.
long long Store::lastId(const std::string& collection) const {
    const auto it = lastId_.find(collection);
    return it == lastId_.end() ? 0 : it->second;
}

// Drops the text kept for a record that changes. While an answer is still being sent from such
// texts, the map node is moved aside instead of freed: the text keeps its address and the answer's
// pieces stay valid.
void Store::forget(const std::string& collection, long long id) {
    const auto it = memos_.find(collection);
    if (it == memos_.end()) return;
    if (memoHolders_ == 0)
        it->second.erase(id);
    else if (auto node = it->second.extract(id))
        droppedMemos_.insert(std::move(node));
}

// The last holder to let go frees the texts set aside in the meantime.
void Store::releaseMemos() const {
    if (--memoHolders_ == 0) droppedMemos_.clear();
}

std::optional<std::string> Store::setting(const std::string& key) const {
    Stmt q(prepared("SELECT value FROM settings WHERE key = ?"));
    q.text(1, key);
    if (!q.step()) return std::nullopt;
    return q.col(0);
}

// Outside a Batch this commits by itself; inside one it is kept or undone with the rest.
void Store::setSetting(const std::string& key, const std::string& value) {
    Stmt(prepared("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)")).text(1, key).text(2, value).step();
}

void Store::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + msg);
    }
}

void Store::load() {
    Stmt q(prepared("SELECT collection, id, body FROM records ORDER BY collection, id"));
    while (q.step()) {
        const std::string body = q.col(2);
        // Write numbers are not stored. After a restart they follow the order of this query, by
        // collection and id, rather than the order of the earlier writes.
        place(q.col(0), sqlite3_column_int64(q.s, 1), json::parse(body), Meta{++nextWrite_, body.size()});
    }
    Stmt s(prepared("SELECT collection, last FROM sequences"));
    while (s.step()) lastId_[s.col(0)] = sqlite3_column_int64(s.s, 1);
    // Runs after the records, whose own links place has already entered. try_emplace leaves those
    // alone, so the table only adds accounts that no loaded record has linked.
    Stmt u(prepared("SELECT account, user FROM account_users"));
    while (u.step()) accountUsers_.try_emplace(u.col(0), sqlite3_column_int64(u.s, 1));
}

void Store::clear() {
    exec("DELETE FROM records; DELETE FROM sequences; DELETE FROM images; DELETE FROM account_users;");
    records_.clear();
    links_.clear();
    // Texts that an answer still reads from are set aside, as in forget, before the maps are
    // emptied.
    for (auto& [_, memos] : memos_)
        while (memoHolders_ > 0 && !memos.empty()) droppedMemos_.insert(memos.extract(memos.begin()));
    memos_.clear();
    lastId_.clear();
    meta_.clear();
    order_.clear();
    orders_.clear();
    accountBytes_.clear();
    accountUsers_.clear();
    imageBytes_ = 0;
}

// A collection whose records are all gone keeps its empty map, so the maps have to be looked into.
bool Store::empty() const {
    for (const auto& [_, m] : records_)
        if (!m.empty()) return false;
    return true;
}

std::vector<const json*> Store::all(const std::string& collection) const {
    std::vector<const json*> out;
    const auto it = records_.find(collection);
    if (it == records_.end()) return out;
    out.reserve(it->second.size());
    for (const auto& [_, r] : it->second) out.push_back(&r);
    return out;
}

// A record written again gets a new write number and leaves its earlier place in this order.
std::vector<const json*> Store::inWriteOrder(const std::string& collection) const {
    std::vector<const json*> out;
    const auto order = order_.find(collection);
    if (order == order_.end()) return out;
    out.reserve(order->second.size());
    for (const auto& [_, r] : order->second) out.push_back(r);
    return out;
}

const json* Store::get(const std::string& collection, long long id) const {
    const auto it = records_.find(collection);
    if (it == records_.end()) return nullptr;
    const auto r = it->second.find(id);
    return r == it->second.end() ? nullptr : &r->second;
}

const Store::Records* Store::records(const std::string& collection) const {
    const auto it = records_.find(collection);
    return it == records_.end() ? nullptr : &it->second;
}

// Maps the id a field links to onto the records that hold the link: record 7 with the value 3 in
// the field is found under 3, then 7. Built by a scan on the first request; reindex and unindex
// keep it current afterwards. Records whose field gives no id are left out.
const Store::LinkIndex& Store::linkIndex(const std::string& collection, const std::string& field) const {
    auto& byField = links_[collection];
    auto index = byField.find(field);
    if (index == byField.end()) {
        index = byField.emplace(field, LinkIndex{}).first;
        if (const auto recs = records_.find(collection); recs != records_.end())
            for (const auto& [rid, r] : recs->second)
                if (const auto it = r.find(field); it != r.end())
                    if (const auto target = relationId(*it)) index->second[*target].emplace(rid, &r);
    }
    return index->second;
}

std::vector<const json*> Store::childrenOf(const std::string& collection, const std::string& field,
                                           long long id) const {
    std::vector<const json*> out;
    // Checked first, so that asking about an unknown collection does not leave an empty index
    // behind.
    const auto recs = records_.find(collection);
    if (recs == records_.end()) return out;
    const LinkIndex& index = linkIndex(collection, field);
    const auto hit = index.find(id);
    if (hit == index.end()) return out;
    out.reserve(hit->second.size());
    for (const auto& [_, child] : hit->second) out.push_back(child);
    return out;
}

size_t Store::childCount(const std::string& collection, const std::string& field, long long id) const {
    if (records_.find(collection) == records_.end()) return 0;
    const LinkIndex& index = linkIndex(collection, field);
    const auto hit = index.find(id);
    return hit == index.end() ? 0 : hit->second.size();
}

// Needs the record as it was when indexed, because the entry to remove is found through the
// field's old value.
void Store::unindex(const std::string& collection, const json& record) {
    const auto byField = links_.find(collection);
    if (byField == links_.end()) return;
    const long long rid = record["id"].get<long long>();
    for (auto& [field, index] : byField->second)
        if (const auto it = record.find(field); it != record.end())
            if (const auto target = relationId(*it))
                if (const auto hit = index.find(*target); hit != index.end()) {
                    hit->second.erase(rid);
                    // A target without children loses its entry, so the index does not grow with
                    // every id ever linked to.
                    if (hit->second.empty()) index.erase(hit);
                }
}

// Keeps the address of the record, so it must be given the one stored in records_, not a copy.
void Store::reindex(const std::string& collection, const json& record) {
    const auto byField = links_.find(collection);
    if (byField == links_.end()) return;
    const long long rid = record["id"].get<long long>();
    for (auto& [field, index] : byField->second)
        if (const auto it = record.find(field); it != record.end())
            if (const auto target = relationId(*it)) index[*target][rid] = &record;
}

// Stores a record, replacing one with the same id, and answers the stored form. If anything throws
// on the way, the Batch takes back the id's sequence along with the record.
const json& Store::put(const std::string& collection, json record) {
    long long id = record.contains("id") && record["id"].is_number_integer() ? record["id"].get<long long>() : 0;
    Batch one(*this);  // the id's sequence and the record together
    const long long last = lastId(collection);
    // With 7 as the last id, a record without a positive whole id becomes 8. One sent with 12
    // keeps it and the next new one is 13; one sent with 5 keeps it and leaves the sequence at 7.
    if (id <= 0) id = last + 1;
    if (id > last) {
        Stmt(prepared("INSERT OR REPLACE INTO sequences(collection, last) VALUES(?, ?)"))
            .text(1, collection)
            .num(2, id)
            .step();
        // emplace keeps the first value noted, so a batch that raises the sequence several times
        // still goes back to where it began.
        lastIdBefore_.emplace(collection, last);
        lastId_[collection] = id;
    }
    // The id leads, as the backend writes it. Its keys are already unique:
    // appended as they are, without a search per key (a record of very many
    // fields would hold the store for the square of them).
    json ordered = json::object();
    auto& fields = static_cast<json::object_t::Container&>(ordered.get_ref<json::object_t&>());
    fields.reserve(record.size() + 1);
    fields.emplace_back("id", id);
    // The values are moved out, so record is spent after this loop. An id that was sent is skipped
    // because the settled one is in already.
    for (auto& [key, value] : record.get_ref<json::object_t&>())
        if (key != "id") fields.emplace_back(key, std::move(value));
    const std::string text = ordered.dump();
    // A limit of 0 means no bound, and a record that belongs to no account is not held to one.
    if (accountLimit_ > 0)
        if (const std::string account = accountOf(collection, ordered); !account.empty()) {
            // What the record held on her bound already: on the same account,
            // or on another of the same user (a seed record she edits moves
            // from its consultant's account to hers as its writer).
            long long kept = 0;
            if (const json* old = get(collection, id)) {
                const std::string was = accountOf(collection, *old);
                bool same = was == account;
                if (!same && !was.empty())
                    if (const auto user = userOf(collection, ordered, account))
                        same = userOf(collection, *old, was) == user;
                if (same) kept = static_cast<long long>(meta_[collection].at(id).bytes);
            }
            // Only growth is checked, so an account at its bound can still shrink its records.
            // With a limit of 5000 and 4950 held, a record going from 900 to 1000 bytes grows by
            // 100 and is refused, as 5050 exceeds 5000.
            const long long grows = static_cast<long long>(text.size()) - kept;
            if (grows > 0 && heldWith(collection, ordered, account) + grows > accountLimit_)
                throw AccountFull(accountLimit_);
        }
    // The database comes before the maps: if this throws, place has not run and memory still shows
    // the old record.
    Stmt(prepared("INSERT OR REPLACE INTO records(collection, id, body) VALUES(?, ?, ?)"))
        .text(1, collection)
        .num(2, id)
        .text(3, text)
        .step();
    // The stored twin of the link place keeps in accountUsers_. A record that names no user leaves
    // the last link standing.
    if (collection == "consultoras")
        if (const auto it = ordered.find("idUsuario"); it != ordered.end())
            if (const auto user = relationId(*it))
                Stmt(prepared("INSERT OR REPLACE INTO account_users(account, user) VALUES(?, ?)"))
                    .text(1, "c" + std::to_string(id))
                    .num(2, *user)
                    .step();
    place(collection, id, std::move(ordered), Meta{++nextWrite_, text.size()});
    one.commit();
    return records_[collection].at(id);
}

bool Store::remove(const std::string& collection, long long id) {
    Batch one(*this);
    Stmt(prepared("DELETE FROM records WHERE collection = ? AND id = ?")).text(1, collection).num(2, id).step();
    // Has to be asked before place takes the record out. Removing an id that does not exist is no
    // error and answers false.
    const bool had = get(collection, id) != nullptr;
    place(collection, id, std::nullopt, std::nullopt);
    one.commit();
    return had;
}

// Swaps the record under an id, with no record meaning removal, and keeps the indexes and account
// totals in step. The old record leaves the sort and link indexes first, since both read its
// values, and only then is it moved out. Load, put, remove and rollback all come through here.
void Store::place(const std::string& collection, long long id, std::optional<json> record, std::optional<Meta> meta) {
    auto& records = records_[collection];
    auto& metas = meta_[collection];
    auto& order = order_[collection];
    std::optional<json> before;
    unorder(collection, id);
    if (const auto it = records.find(id); it != records.end()) {
        unindex(collection, it->second);
        before = std::move(it->second);
        records.erase(it);
    }
    std::optional<Meta> metaBefore;
    if (const auto it = metas.find(id); it != metas.end()) {
        metaBefore = it->second;
        order.erase(it->second.seq);
        // accountOf looks only at the collection and the record, so the bytes come off the same
        // account they were added to.
        if (before)
            if (const std::string account = accountOf(collection, *before); !account.empty())
                accountBytes_[account] -= static_cast<long long>(it->second.bytes);
        metas.erase(it);
    }
    forget(collection, id);
    if (record) {
        // The record goes into its slot before it is indexed, because the link index and the write
        // order keep the slot's address.
        json& slot = records[id];
        slot = std::move(*record);
        reindex(collection, slot);
        if (collection == "consultoras")
            if (const auto it = slot.find("idUsuario"); it != slot.end())
                if (const auto user = relationId(*it)) accountUsers_["c" + std::to_string(id)] = *user;
        if (meta) {
            metas[id] = *meta;
            order[meta->seq] = &slot;
            reorder(collection, slot, meta->seq);
            if (const std::string account = accountOf(collection, slot); !account.empty())
                accountBytes_[account] += static_cast<long long>(meta->bytes);
        }
    }
    // Noted only inside a batch: load and rollback run at depth 0 and must leave nothing to undo.
    if (batchDepth_ > 0) undo_.push_back({collection, id, std::move(before), metaBefore});
}

long long Store::bytesOf(const std::string& account) const {
    const auto it = accountBytes_.find(account);
    return it == accountBytes_.end() ? 0 : it->second;
}

// The user whose bound an account counts against: "u12" is user 12 directly, a consultant's
// account goes through its link. The account must not be empty, since its first letter is read.
std::optional<long long> Store::userOf(const std::string& collection, const json& record,
                                       const std::string& account) const {
    if (account[0] == 'u') return std::stoll(account.substr(1));
    // A consultant record names its user; the records it owns count
    // against the user its stored record names, or last named when it is
    // gone.
    if (collection == "consultoras") {
        const auto it = record.find("idUsuario");
        return it == record.end() ? std::nullopt : relationId(*it);
    }
    const auto it = accountUsers_.find(account);
    return it == accountUsers_.end() ? std::nullopt : std::optional<long long>(it->second);
}

// Adds the user's own account and those of the consultants linked to her: 200 bytes on "u5" and
// 300 on "c3", linked to user 5, make 500.
long long Store::bytesOfUser(long long user) const {
    long long total = bytesOf("u" + std::to_string(user));
    for (const auto& [account, linked] : accountUsers_)
        if (linked == user) total += bytesOf(account);
    return total;
}

// What the bound already counts once this record is written, without the record's own growth. An
// account with no known user stands alone.
long long Store::heldWith(const std::string& collection, const json& record, const std::string& account) const {
    const auto user = userOf(collection, record, account);
    if (!user) return bytesOf(account);
    long long held = bytesOfUser(*user);
    // A consultant record not yet linked to the user brings what its
    // account holds already.
    if (collection == "consultoras" && account[0] == 'c') {
        // If user 5 holds 500 bytes and "c3", holding 300, is stored under another user, a write
        // that links it to user 5 is measured against 800.
        std::optional<long long> linked;
        if (const json* stored = get(collection, record["id"].get<long long>()))
            if (const auto it = stored->find("idUsuario"); it != stored->end()) linked = relationId(*it);
        if (linked != user) held += bytesOf(account);
    }
    return held;
}

// Names the account that pays for a record, the first match deciding: a user's record pays for
// itself, then the writer, then the consultant, then the user in "__user". With "__writer" 5 and
// "consultora" 3 it is "u5"; without the writer it is "c3".
std::string Store::accountOf(const std::string& collection, const json& r) {
    const auto idAt = [&r](const char* key) -> std::optional<long long> {
        const auto it = r.find(key);
        return it == r.end() ? std::nullopt : relationId(*it);
    };
    if (collection == "users")
        if (const auto id = idAt("id")) return "u" + std::to_string(*id);
    // Whoever wrote it pays for it, whatever consultant its fields name.
    if (const auto writer = r.find("__writer"); writer != r.end() && writer->is_number_integer())
        return "u" + std::to_string(writer->get<long long>());
    std::optional<long long> consultora;
    if (collection == "consultoras")
        consultora = idAt("id");
    else if (const auto owner = r.find("__owner"); owner != r.end() && owner->is_number_integer())
        consultora = owner->get<long long>();
    else if (!(consultora = idAt("consultora")))
        consultora = idAt("idConsultora");
    if (consultora) return "c" + std::to_string(*consultora);
    if (const auto user = idAt("__user")) return "u" + std::to_string(*user);
    // No account: the bytes are counted nowhere and put applies no bound.
    return {};
}

void Store::putImage(const std::string& publicId, const std::string& format, const std::string& bytes) {
    Stmt(prepared("INSERT OR REPLACE INTO images(public_id, format, bytes) VALUES(?, ?, ?)"))
        .text(1, publicId)
        .text(2, format)
        .blob(3, bytes)
        .step();
    imageBytes_ += static_cast<long long>(bytes.size());
}

std::optional<std::pair<std::string, std::string>> Store::image(const std::string& publicId) const {
    Stmt q(prepared("SELECT format, bytes FROM images WHERE public_id = ?"));
    q.text(1, publicId);
    if (!q.step()) return std::nullopt;
    // Both strings are copied out before q resets the statement, which ends the column data.
    return std::make_pair(q.col(0), q.col(1));
}

}  // namespace devserver
