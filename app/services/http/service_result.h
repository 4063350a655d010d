#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

// The answer of the operations that never throw: "success" and either
// "data" or "errorCode" + "errorMessage". Some operations add keys of their
// own ("responseBody", "metodoUsado", ...), kept in `extras` in the order
// they were set.
//
// `T` is what a success carries: a record for the typed operations, or
// JSON where a caller reads the result by key as a map. For JSON, `data` is plain JSON, null when the operation gives
// nothing; for a record it is an optional. `toJson()` gives the whole map.
template <typename T>
struct ServiceResultOf {
    static constexpr bool kJson = std::is_same_v<T, nlohmann::ordered_json>;
    using Data = std::conditional_t<kJson, nlohmann::ordered_json, std::optional<T>>;

    bool success = false;
    Data data{};
    QString errorCode;
    QString errorMessage;
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();

    static ServiceResultOf ok() {
        ServiceResultOf r;
        r.success = true;
        return r;
    }
    static ServiceResultOf ok(T value) {
        ServiceResultOf r = ok();
        r.data = std::move(value);
        return r;
    }
    static ServiceResultOf fail(QString code, QString message) {
        ServiceResultOf r;
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        return r;
    }
    // The same failure, carried by a result of another kind.
    template <typename U>
    static ServiceResultOf failFrom(const ServiceResultOf<U>& other) {
        ServiceResultOf r = fail(other.errorCode, other.errorMessage);
        r.extras = other.extras;
        return r;
    }
    ServiceResultOf& with(const std::string& key, nlohmann::ordered_json value) {
        extras[key] = std::move(value);
        return *this;
    }
    bool hasData() const {
        if constexpr (kJson)
            return !data.is_null();
        else
            return data.has_value();
    }

    nlohmann::ordered_json toJson() const {
        nlohmann::ordered_json out;
        out["success"] = success;
        if (success) {
            if constexpr (kJson) {
                if (!data.is_null()) out["data"] = data;
            } else {
                if (data) out["data"] = data->toJson();
            }
        } else {
            out["errorCode"] = errorCode.toStdString();
            out["errorMessage"] = errorMessage.toStdString();
        }
        for (auto it = extras.begin(); it != extras.end(); ++it) out[it.key()] = it.value();
        return out;
    }
};

using ServiceResult = ServiceResultOf<nlohmann::ordered_json>;
