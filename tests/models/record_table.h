#pragma once

// Table-driven checks of record readers and writers.
//
// A table starts from a good JSON object and applies one patch per row: a
// JSON object whose members replace the base's, where the text "$del"
// removes the key. Each row says whether the reader succeeds or fails (type
// or format error) and, when it succeeds, what the writer emits for some
// keys ("$absent" means the writer must not emit that key).

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "models/json_read.h"

// Readable QString values in gtest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace modeltest {

using models::Json;
using models::JsonReadError;

enum class Outcome { Ok, TypeError, FormatError };

struct Row {
    const char* patch;
    Outcome outcome;
    const char* written = "{}";
};

inline Json applyPatch(const Json& base, const Json& patch) {
    Json out = base;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_string() && it->get<std::string>() == "$del")
            out.erase(it.key());
        else
            out[it.key()] = it.value();
    }
    return out;
}

// `readWrite` reads a JSON object and returns the writer's output.
inline void runTable(const char* baseText, const std::vector<Row>& rows,
                     const std::function<Json(const Json&)>& readWrite) {
    const Json base = Json::parse(baseText);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("patch ") + row.patch);
        const Json input = applyPatch(base, Json::parse(row.patch));
        switch (row.outcome) {
            case Outcome::Ok: {
                Json out;
                ASSERT_NO_THROW(out = readWrite(input));
                const Json expected = Json::parse(row.written);
                for (auto it = expected.begin(); it != expected.end(); ++it) {
                    if (it->is_string() && it->get<std::string>() == "$absent") {
                        EXPECT_FALSE(out.contains(it.key())) << "key " << it.key() << " should not be written";
                        continue;
                    }
                    ASSERT_TRUE(out.contains(it.key())) << "key " << it.key() << " not written";
                    EXPECT_EQ(out[it.key()].dump(), it->dump()) << "key " << it.key();
                }
                break;
            }
            case Outcome::TypeError:
            case Outcome::FormatError: {
                const auto kind =
                    row.outcome == Outcome::TypeError ? JsonReadError::Kind::Type : JsonReadError::Kind::Format;
                try {
                    readWrite(input);
                    ADD_FAILURE() << "reader did not fail";
                } catch (const JsonReadError& e) {
                    EXPECT_EQ(e.kind(), kind) << e.what();
                    EXPECT_FALSE(std::string(e.what()).empty());
                }
                break;
            }
        }
    }
}

// The writer's output with each related record under `keys` cut to its id
// ({"id": n}), so a table row states which record a relation holds.
inline Json relationsById(Json out, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (out.contains(key) && out[key].is_object()) out[key] = Json{{"id", out[key].value("id", Json())}};
    return out;
}

// The writer's keys, in order.
inline std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

inline std::vector<std::string> splitKeys(const std::string& spaceSeparated) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : spaceSeparated) {
        if (c == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace modeltest
