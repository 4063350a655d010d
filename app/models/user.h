#pragma once

// The backend's user account.

#include <QString>

#include <optional>

#include "models/consultora.h"
#include "models/json_read.h"

struct User {
    qint64 id = 0;     // required
    QString username;  // required
    QString email;     // required
    std::optional<QString> provider;
    std::optional<bool> confirmed;
    std::optional<bool> blocked;
    std::optional<Consultora> consultora;  // nested; a bare id fails

    static User fromJson(const models::Json& json);
    models::Json toJson() const;  // 7 keys
};
