#pragma once

// Company (organisation) record, collection "/empresas".

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/consultora.h"
#include "models/json_read.h"

struct Empresa {
    std::optional<qint64> id;
    std::optional<QString> nombre;
    std::optional<QString> direccion;
    std::optional<QString> ciudad;
    std::optional<QString> telefono;
    std::optional<QString> pais;
    std::optional<QDateTime> publishedAt;  // "published_at"
    std::optional<QDateTime> createdAt;    // "created_at"
    std::optional<QDateTime> updatedAt;    // "updated_at"
    std::optional<QString> nit;
    std::optional<Consultora> consultora;  // nested; a bare id fails
    std::vector<Cliente> clientes;         // deciphered when flagged; missing gives an empty list

    static Empresa fromJson(const models::Json& json);
    models::Json toJson() const;  // 12 keys
};
