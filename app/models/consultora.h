#pragma once

// Consultant record, collection "/consultoras".

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

#include "models/json_read.h"

struct Consultora {
    qint64 id = 0;         // "id", required
    qint64 idUsuario = 0;  // "idUsuario", required
    QString nombres;       // required
    QString apellidos;     // required
    std::optional<QString> email;
    std::optional<QString> celular;
    std::optional<QString> direccion;
    std::optional<QString> ciudad;
    std::optional<QString> barrio;
    std::optional<QString> tipoDocumento;
    std::optional<QString> documento;
    std::optional<QDateTime> cumple;
    std::optional<QDateTime> createdAt;  // "created_at"
    std::optional<QString> tokenFMS;
    std::optional<QString> so;
    std::optional<QString> pais;
    std::optional<QString> instagram;
    std::optional<QString> tiktok;
    std::optional<QString> facebook;
    std::optional<QString> twitter;
    std::optional<QString> linkedin;
    std::optional<QString> linktree;
    std::optional<QString> website;
    std::optional<QString> youtube;
    std::optional<QString> cargo;
    std::optional<QString> correo;
    std::optional<QString> urlFoto;
    std::optional<bool> telefonoConfirmado;  // read from "celularConfirmado" when missing

    // Throws models::JsonReadError.
    static Consultora fromJson(const models::Json& json);
    // A relation answered as a bare id: a record holding only that id.
    static Consultora soloId(qint64 id) {
        Consultora c;
        c.id = id;
        return c;
    }
    // The 28 keys in wire order, empty fields as null.
    models::Json toJson() const;
    // What the personal-data form stores: nombres, apellidos, direccion,
    // celular, tipoDocumento, documento, ciudad, barrio and pais, in that
    // order, each a text (an empty field as "", never null).
    models::Json datosPersonalesJson() const;

    // Value equality over the 28 fields (dates: same instant and basis).
    bool operator==(const Consultora& other) const;
    size_t hashValue() const;
};

inline size_t qHash(const Consultora& c, size_t seed = 0) { return models::hashCombine(seed, c.hashValue()); }

template <>
struct std::hash<Consultora> {
    size_t operator()(const Consultora& c) const noexcept { return c.hashValue(); }
};
