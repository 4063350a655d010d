#pragma once

// City record, collection "/ciudads".

#include <QString>

#include <optional>

#include "models/json_read.h"

struct Ciudad {
    qint64 id = 0;                // required
    QString nombre;               // required
    std::optional<QString> pais;  // country code

    static Ciudad fromJson(const models::Json& json);
    models::Json toJson() const;  // 3 keys
};
