/*
 * Builds the whole map of a JSON result, where a success with null data has no "data" key.
 */
#include "services/http/service_result.h"

nlohmann::ordered_json ServiceResultOf<nlohmann::ordered_json>::toJson() const {
    nlohmann::ordered_json out;
    out["success"] = success;
    if (success) {
        if (!data.is_null()) out["data"] = data;
    } else {
        out["errorCode"] = errorCode.toStdString();
        out["errorMessage"] = errorMessage.toStdString();
    }
    // Written last, so an extra named like a key above replaces its value.
    for (auto it = extras.begin(); it != extras.end(); ++it) out[it.key()] = it.value();
    return out;
}
