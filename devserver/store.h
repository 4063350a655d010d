#pragma once
// Records are JSON documents per collection, kept in SQLite (a file or
// ":memory:") and mirrored in memory; the caller serialises access.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

struct sqlite3;

namespace devserver {

using json = nlohmann::ordered_json;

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
    // Records whose `field` links to `id` (a number or {"id"}), in id order;
    // looked up by key, the index of a field made on its first use.
    std::vector<const json*> childrenOf(const std::string& collection, const std::string& field, long long id) const;
    // Stores the record; a missing or non-positive "id" gets the next one.
    const json& put(const std::string& collection, json record);
    bool remove(const std::string& collection, long long id);

    // The server's own settings (its signing secret), kept across restarts
    // and across clear(): emptying the data signs nobody out.
    std::optional<std::string> setting(const std::string& key) const;
    void setSetting(const std::string& key, const std::string& value);

    // Images of the image host: public id -> format and bytes.
    void putImage(const std::string& publicId, const std::string& format, const std::string& bytes);
    std::optional<std::pair<std::string, std::string>> image(const std::string& publicId) const;

private:
    void exec(const char* sql);
    void load();
    void unindex(const std::string& collection, const json& record);
    void reindex(const std::string& collection, const json& record);
    sqlite3* db_ = nullptr;
    std::map<std::string, std::map<long long, json>> records_;
    std::map<std::string, long long> lastId_;
    std::map<std::string, std::map<long long, long long>> writeSeq_;  // collection -> id -> write number
    long long nextWrite_ = 0;
    // collection -> field -> linked id -> ids of the records that link to it
    using LinkIndex = std::unordered_map<long long, std::set<long long>>;
    mutable std::map<std::string, std::map<std::string, LinkIndex>> links_;
};

}  // namespace devserver
