#pragma once

// Backend parameter record, collection "/parametros", such as
// the start-up banner. Its reader never fails on a field: every value is
// converted (see the reader).

#include <QString>

#include <optional>

#include "models/json_read.h"

struct Parametro {
    qint64 id = 0;                                // via text; missing or not an integer gives 0
    qint64 versionAndroid = 0;                    // as "id"
    qint64 versioniOS = 0;                        // as "id"
    std::optional<QString> mensaje;               // as text
    std::optional<QString> imagen;                // as text
    bool isRequerida = false;                     // JSON true or a number equal to 1
    std::optional<QString> nombreVersionAndroid;  // as text
    std::optional<QString> nombreVersioniOS;      // as text
    std::optional<QString> codigo;                // as text, such as "BANNER"

    // Throws only when the value is not a JSON object.
    static Parametro fromJson(const models::Json& json);
    models::Json toJson() const;  // 9 keys
};
