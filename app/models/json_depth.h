#pragma once

// Depth-limited JSON parsing for text from outside (server answers, request
// bodies, files). The parser itself keeps no recursion, but every walk over
// the tree afterwards may (dumping, copying, reading), so text nested deeper
// than any real answer is refused before it is parsed. Free of Qt, so the
// stand-in server uses the same check.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace models {

inline constexpr int kMaxJsonDepth = 64;

// Whether no array or object in the text is nested deeper than `maxDepth`
// levels. Brackets inside strings do not count; the text need not be valid.
inline bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// nlohmann's parse, with text nested deeper than `maxDepth` failing as
// malformed text does (json::parse_error), so callers need no other case.
template <typename JsonT = nlohmann::ordered_json>
JsonT parseJsonLimited(std::string_view text, int maxDepth = kMaxJsonDepth) {
    if (!jsonDepthWithin(text, maxDepth))
        throw nlohmann::json::parse_error::create(101, 0, "JSON nested deeper than allowed", nullptr);
    return JsonT::parse(text.begin(), text.end());
}

}  // namespace models
