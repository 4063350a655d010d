#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// The answer of the operations that never throw: "success" and either
// "data" or "errorCode" + "errorMessage". Some operations add keys of their
// own ("responseBody", "metodoUsado", ...), kept in `extras` in the order
// they were set.
struct ServiceResult {
    bool success = false;
    nlohmann::ordered_json data;  // null when the operation gives nothing
    QString errorCode;
    QString errorMessage;
    nlohmann::ordered_json extras = nlohmann::ordered_json::object();

    static ServiceResult ok(nlohmann::ordered_json data = nullptr) {
        ServiceResult r;
        r.success = true;
        r.data = std::move(data);
        return r;
    }
    static ServiceResult fail(QString code, QString message) {
        ServiceResult r;
        r.errorCode = std::move(code);
        r.errorMessage = std::move(message);
        return r;
    }
    ServiceResult& with(const std::string& key, nlohmann::ordered_json value) {
        extras[key] = std::move(value);
        return *this;
    }
    bool hasData() const { return !data.is_null(); }

    // The whole map as the callers of the original API would see it.
    nlohmann::ordered_json toJson() const;
};
