#pragma once

// Client or prospect record, collection "/clientes".
//
// `fromJson` deciphers a flagged record (enciphered flag true) through the
// client-field encryption, so every other part of the system
// sees plain values; `toJson` writes the plain values it holds (it never
// enciphers). `fromPlainJson` reads a record whose values are already plain,
// such as the buyers kept in the monthly-sales cache, without
// deciphering or de-obfuscating anything: reading those through `fromJson`
// would de-obfuscate a plain phone that begins with "99" a second time.

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

#include "models/json_read.h"

struct Cliente {
    std::optional<qint64> id;
    std::optional<QString> nombres;
    std::optional<QString> apellidos;
    std::optional<QString> email;
    std::optional<QString> celular;
    std::optional<QString> fijo;  // "500" marks a deleted client
    std::optional<QString> direccion;
    std::optional<QString> barrio;
    std::optional<QString> documento;
    std::optional<QString> tipoDocumento;
    std::optional<QString> ciudad;
    std::optional<QString> genero;
    std::optional<qint64> idConsultora;
    std::optional<QDateTime> cumple;
    std::optional<qint64> empresaId;  // read "idEmpresa", else "empresa" (id or {id}); written as "empresa"
    std::optional<bool> esProspecto;
    std::optional<QString> estadoReferido;
    std::optional<QString> tipoPiel;
    std::optional<QString> necesidad;
    std::optional<bool> skinAnalizer;
    std::optional<bool> hizoFacial;
    std::optional<QDateTime> createdAt;  // "created_at"
    std::optional<bool> isEncrypted;     // "isEncrypted", else "is_encrypted"; written as "isEncrypted"

    // The backend's form: deciphered when flagged. Throws models::JsonReadError.
    static Cliente fromJson(const models::Json& json);
    // A relation answered as a bare id: a record holding only that id.
    static Cliente soloId(qint64 id) {
        Cliente c;
        c.id = id;
        return c;
    }
    // A record whose values are already plain (e.g. written by toJson and
    // kept in a cache): same reading rules, nothing deciphered. The flag is
    // kept as read.
    static Cliente fromPlainJson(const models::Json& json);

    // A JSON array text of client objects (the list answers of "/clientes"),
    // each element read as fromJson reads it. Same records and the same
    // failures as `Json::parse(text)` followed by fromJson on every element
    // (malformed text: nlohmann::json::parse_error; a top-level value that is
    // not an array, or an element that is not an object: JsonReadError), only
    // faster: well-formed lists are read straight from the text without
    // building a JSON tree; anything unusual goes the general way.
    static std::vector<Cliente> listFromJsonText(std::string_view arrayText);

    // The 23 keys in wire order, empty fields as null.
    models::Json toJson() const;
    // The same object as `toJson().dump()`, written without the JSON.
    std::string toJsonText() const;

    // Reader internals, public for their tests.
    // `_parseOptionalBool`: true/false, numbers (non-zero is true), texts
    // "true"/"1"/"yes" and "false"/"0"/"no" (case and blanks ignored);
    // anything else, missing included, gives empty.
    static std::optional<bool> parseOptionalBool(const models::Json* value);
    // `_withDecryptedSensitiveFields`: the deciphering copy.
    Cliente withDecryptedSensitiveFields() const;

    bool isFlagged() const { return isEncrypted.value_or(false); }
};
