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
// JSON where a caller reads the map by key (the map form of the original
// API). `ServiceResult` is the JSON form; `toJson()` gives the whole map
// for either.
template <typename T>
struct ServiceResultOf {
    bool success = false;
    std::optional<T> data;  // empty when the operation gives nothing
    QString errorCode;
    QString errorMessage;
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();

    static ServiceResultOf ok(T value) {
        ServiceResultOf r;
        r.success = true;
        r.data = std::move(value);
        return r;
    }
    static ServiceResultOf ok() {
        ServiceResultOf r;
        r.success = true;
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
    bool hasData() const { return data.has_value(); }

    nlohmann::ordered_json toJson() const {
        nlohmann::ordered_json out;
        out["success"] = success;
        if (success) {
            if (data) {
                if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
                    if (!data->is_null()) out["data"] = *data;
                } else {
                    out["data"] = data->toJson();
                }
            }
        } else {
            out["errorCode"] = errorCode.toStdString();
            out["errorMessage"] = errorMessage.toStdString();
        }
        for (auto it = extras.begin(); it != extras.end(); ++it) out[it.key()] = it.value();
        return out;
    }
};

// JSON specialisation keeps the old shape: `data` is plain JSON, null when
// the operation gives nothing, so callers read `result.data["key"]`.
template <>
struct ServiceResultOf<nlohmann::ordered_json> {
    bool success = false;
    nlohmann::ordered_json data;
    QString errorCode;
    QString errorMessage;
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();

    static ServiceResultOf ok(nlohmann::ordered_json value = nullptr) {
        ServiceResultOf r;
        r.success = true;
        r.data = std::move(value);
        return r;
    }
    static ServiceResultOf fail(QString code, QString message) {
        ServiceResultOf r;
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        return r;
    }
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
    bool hasData() const { return !data.is_null(); }

    // The whole map as the callers of the original API would see it.
    nlohmann::ordered_json toJson() const;
};

using ServiceResult = ServiceResultOf<nlohmann::ordered_json>;
