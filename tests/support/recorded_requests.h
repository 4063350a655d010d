#pragma once
// Readers of the requests the stand-in server recorded (dev().requests()):
// each is {"method", "path", "params": [[key, value], ...], "headers", "body"}.
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using RecordedParams = std::vector<std::pair<std::string, std::string>>;

// The decoded query pairs, in the order sent.
inline RecordedParams params(const nlohmann::ordered_json& request) {
    RecordedParams out;
    for (const auto& pair : request["params"]) out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    return out;
}

// The first value of query key `key` ("" when absent).
inline std::string param(const nlohmann::ordered_json& request, const std::string& key) {
    for (const auto& pair : request["params"])
        if (pair[0] == key) return pair[1].get<std::string>();
    return {};
}

// A header's value, its name in any case ("" when absent).
inline std::string header(const nlohmann::ordered_json& request, std::string name) {
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    name = lower(name);
    for (auto it = request["headers"].begin(); it != request["headers"].end(); ++it)
        if (lower(it.key()) == name) return it.value().get<std::string>();
    return {};
}

// The JSON body (a text body is parsed; an empty one stays as it is).
inline nlohmann::ordered_json bodyOf(const nlohmann::ordered_json& request) {
    const auto& b = request["body"];
    return b.is_string() && !b.get<std::string>().empty() ? nlohmann::ordered_json::parse(b.get<std::string>()) : b;
}

// The requests with `method` whose path starts with `pathPrefix`, oldest first.
inline nlohmann::ordered_json requestsWith(const nlohmann::ordered_json& all, const std::string& method,
                                           const std::string& pathPrefix) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : all)
        if (r.value("method", "") == method && r.value("path", "").rfind(pathPrefix, 0) == 0) out.push_back(r);
    return out;
}

}  // namespace testsupport
