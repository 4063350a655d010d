#pragma once

// Collection bank account record, collection "/cuentas".

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

#include "models/consultora.h"
#include "models/json_read.h"

struct Cuenta {
    std::optional<qint64> id;
    std::optional<QString> banco;
    std::optional<QString> numero;
    std::optional<QString> tipo;
    std::optional<QString> nota;
    std::optional<Consultora> consultora;  // nested
    std::optional<QDateTime> createdAt;    // "createdAt" (this record's spelling)
    std::optional<QDateTime> updatedAt;    // "updatedAt"

    static Cuenta fromJson(const models::Json& json);
    models::Json toJson() const;  // 8 keys

    // banco, numero and tipo replace the old values; nota replaces the old
    // note only when given; id, consultant and both times are kept.
    Cuenta copyWith(std::optional<QString> banco, std::optional<QString> numero, std::optional<QString> tipo,
                    std::optional<QString> nota = std::nullopt) const;

    // Debug text: Cuenta(id: 4, banco: null, ...); never shown to the user.
    QString toString() const;

    // Equal when the ids are equal (two accounts without id are equal).
    bool operator==(const Cuenta& other) const { return id == other.id; }
    size_t hashValue() const { return id ? std::hash<qint64>{}(*id) : 0; }
};

inline size_t qHash(const Cuenta& c, size_t seed = 0) { return models::hashCombine(seed, c.hashValue()); }

template <>
struct std::hash<Cuenta> {
    size_t operator()(const Cuenta& c) const noexcept { return c.hashValue(); }
};
