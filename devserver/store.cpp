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
struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(s); }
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
    bool step() {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error("sqlite step failed");
        return rc == SQLITE_ROW;
    }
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
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw std::runtime_error("cannot open database " + path);
        const bool privateMode = ::fchmod(fd, 0600) == 0;
        ::close(fd);
        if (!privateMode) throw std::runtime_error("cannot make database private " + path);
    }
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open database " + path);
    exec(
        "CREATE TABLE IF NOT EXISTS records(collection TEXT NOT NULL, id INTEGER NOT NULL,"
        " body TEXT NOT NULL, PRIMARY KEY(collection, id))");
    exec("CREATE TABLE IF NOT EXISTS sequences(collection TEXT PRIMARY KEY, last INTEGER NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS images(public_id TEXT PRIMARY KEY, format TEXT NOT NULL, bytes BLOB NOT NULL)");
    exec("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    load();
}

Store::~Store() { sqlite3_close(db_); }

std::optional<std::string> Store::setting(const std::string& key) const {
    Stmt q(db_, "SELECT value FROM settings WHERE key = ?");
    q.text(1, key);
    if (!q.step()) return std::nullopt;
    return q.col(0);
}

void Store::setSetting(const std::string& key, const std::string& value) {
    Stmt(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)").text(1, key).text(2, value).step();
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
    Stmt q(db_, "SELECT collection, id, body FROM records");
    while (q.step()) records_[q.col(0)][sqlite3_column_int64(q.s, 1)] = json::parse(q.col(2));
    for (const auto& [collection, records] : records_)
        for (const auto& [id, _] : records) writeSeq_[collection][id] = ++nextWrite_;
    Stmt s(db_, "SELECT collection, last FROM sequences");
    while (s.step()) lastId_[s.col(0)] = sqlite3_column_int64(s.s, 1);
}

void Store::clear() {
    exec("DELETE FROM records; DELETE FROM sequences; DELETE FROM images;");
    records_.clear();
    links_.clear();
    lastId_.clear();
    writeSeq_.clear();
}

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

std::vector<const json*> Store::inWriteOrder(const std::string& collection) const {
    std::vector<const json*> out = all(collection);
    const auto seq = writeSeq_.find(collection);
    if (seq == writeSeq_.end()) return out;
    auto order = [&seq](const json* r) {
        const auto it = seq->second.find(r->at("id").get<long long>());
        return it == seq->second.end() ? 0 : it->second;
    };
    std::stable_sort(out.begin(), out.end(), [&](const json* a, const json* b) { return order(a) < order(b); });
    return out;
}

const json* Store::get(const std::string& collection, long long id) const {
    const auto it = records_.find(collection);
    if (it == records_.end()) return nullptr;
    const auto r = it->second.find(id);
    return r == it->second.end() ? nullptr : &r->second;
}

std::vector<const json*> Store::childrenOf(const std::string& collection, const std::string& field,
                                           long long id) const {
    std::vector<const json*> out;
    const auto recs = records_.find(collection);
    if (recs == records_.end()) return out;
    auto& byField = links_[collection];
    auto index = byField.find(field);
    if (index == byField.end()) {
        index = byField.emplace(field, LinkIndex{}).first;
        for (const auto& [rid, r] : recs->second)
            if (const auto it = r.find(field); it != r.end())
                if (const auto target = relationId(*it)) index->second[*target].insert(rid);
    }
    const auto hit = index->second.find(id);
    if (hit == index->second.end()) return out;
    out.reserve(hit->second.size());
    for (const long long rid : hit->second) out.push_back(&recs->second.at(rid));
    return out;
}

void Store::unindex(const std::string& collection, const json& record) {
    const auto byField = links_.find(collection);
    if (byField == links_.end()) return;
    const long long rid = record["id"].get<long long>();
    for (auto& [field, index] : byField->second)
        if (const auto it = record.find(field); it != record.end())
            if (const auto target = relationId(*it))
                if (const auto hit = index.find(*target); hit != index.end()) {
                    hit->second.erase(rid);
                    if (hit->second.empty()) index.erase(hit);
                }
}

void Store::reindex(const std::string& collection, const json& record) {
    const auto byField = links_.find(collection);
    if (byField == links_.end()) return;
    const long long rid = record["id"].get<long long>();
    for (auto& [field, index] : byField->second)
        if (const auto it = record.find(field); it != record.end())
            if (const auto target = relationId(*it)) index[*target].insert(rid);
}

const json& Store::put(const std::string& collection, json record) {
    long long id = record.contains("id") && record["id"].is_number_integer() ? record["id"].get<long long>() : 0;
    long long& last = lastId_[collection];
    if (id <= 0) id = last + 1;
    if (id > last) {
        last = id;
        Stmt(db_, "INSERT OR REPLACE INTO sequences(collection, last) VALUES(?, ?)")
            .text(1, collection)
            .num(2, last)
            .step();
    }
    // The id leads, as the backend writes it.
    json ordered = {{"id", id}};
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != "id") ordered[it.key()] = std::move(it.value());
    record = std::move(ordered);
    Stmt(db_, "INSERT OR REPLACE INTO records(collection, id, body) VALUES(?, ?, ?)")
        .text(1, collection)
        .num(2, id)
        .text(3, record.dump())
        .step();
    writeSeq_[collection][id] = ++nextWrite_;
    json& slot = records_[collection][id];
    if (!slot.is_null()) unindex(collection, slot);
    slot = std::move(record);
    reindex(collection, slot);
    return slot;
}

bool Store::remove(const std::string& collection, long long id) {
    Stmt(db_, "DELETE FROM records WHERE collection = ? AND id = ?").text(1, collection).num(2, id).step();
    if (auto seq = writeSeq_.find(collection); seq != writeSeq_.end()) seq->second.erase(id);
    auto it = records_.find(collection);
    if (it == records_.end()) return false;
    const auto r = it->second.find(id);
    if (r == it->second.end()) return false;
    unindex(collection, r->second);
    it->second.erase(r);
    return true;
}

void Store::putImage(const std::string& publicId, const std::string& format, const std::string& bytes) {
    Stmt(db_, "INSERT OR REPLACE INTO images(public_id, format, bytes) VALUES(?, ?, ?)")
        .text(1, publicId)
        .text(2, format)
        .blob(3, bytes)
        .step();
}

std::optional<std::pair<std::string, std::string>> Store::image(const std::string& publicId) const {
    Stmt q(db_, "SELECT format, bytes FROM images WHERE public_id = ?");
    q.text(1, publicId);
    if (!q.step()) return std::nullopt;
    return std::make_pair(q.col(0), q.col(1));
}

}  // namespace devserver
