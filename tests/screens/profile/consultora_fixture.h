#pragma once
// Her record from only the keys a test cares about.
#include <nlohmann/json.hpp>

#include "models/consultora.h"

namespace profiletest {

// The record read from `fields`; the required keys, missing or null, read as
// id 1, user 1 and empty names.
inline Consultora consultoraDe(nlohmann::ordered_json fields) {
    const nlohmann::ordered_json required = {{"id", 1}, {"idUsuario", 1}, {"nombres", ""}, {"apellidos", ""}};
    for (const auto& [key, value] : required.items())
        if (!fields.contains(key) || fields[key].is_null()) fields[key] = value;
    return Consultora::fromJson(fields);
}

}  // namespace profiletest
