// Consultora and User.

#include <gtest/gtest.h>

#include <unordered_set>

#include "models/consultora.h"
#include "models/user.h"
#include "record_table.h"

using namespace modeltest;

namespace {

// Checks the reading, writing and comparing of consultant records and of the user accounts that
// carry one. Patched copies of a base object go through fromJson and toJson, and each row states
// either the expected keys or the kind of failure. The consultant's strict reader also runs inside
// the user's, so a faulty nested object makes the whole user fail. Equality and hash are tested
// together because hashed sets need both to agree.
const char* const kConsultora = R"({
  "id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz", "email": "ana@x.co",
  "celular": "3001234567", "direccion": "Cra 1 # 2-3", "ciudad": "Bogotá", "barrio": "Centro",
  "tipoDocumento": "CC", "documento": "123", "cumple": "1990-05-12",
  "created_at": "2024-03-01T15:04:05.123Z", "tokenFMS": "tok", "so": "windows", "pais": "CO",
  "instagram": "ig", "tiktok": "tt", "facebook": "fb", "twitter": "tw", "linkedin": "li",
  "linktree": "lt", "website": "web", "youtube": "yt", "cargo": "Directora", "correo": "c@x.co",
  "urlFoto": "foto.jpg", "telefonoConfirmado": true, "extra": "ignored"
})";

// The 28 keys in writing order. The loop of the equality test also walks this list, so a field
// added here is tested for equality too.
const char* const kConsultoraKeys =
    "id idUsuario nombres apellidos email celular direccion ciudad barrio tipoDocumento documento cumple "
    "created_at tokenFMS so pais instagram tiktok facebook twitter linkedin linktree website youtube cargo "
    "correo urlFoto telefonoConfirmado";

// Passing through both directions lets one table test reader and writer: a failure row ends in
// fromJson, a good row is judged by what toJson gives.
Json consultoraRoundTrip(const Json& j) { return Consultora::fromJson(j).toJson(); }

// Only id, idUsuario, nombres and apellidos are required; the other fields may be missing or null,
// but a value of the wrong type still fails. Dates tell two failures apart: a number is a type
// error, unreadable text a format error. An offset is converted to UTC, so 10:00 at +05:00 becomes
// 05:00Z. The older confirmation key is read only when the main one is missing or null, so a main
// value of false stands against a true in the other.
TEST(ConsultoraRecord, ReadingTable) {
    runTable(kConsultora,
             {
                 {"{}", Outcome::Ok, R"({"id": 7, "cumple": "1990-05-12T00:00:00.000",
                    "created_at": "2024-03-01T15:04:05.123Z", "telefonoConfirmado": true, "extra": "$absent"})"},
                 {R"({"id": "$del"})", Outcome::TypeError},
                 {R"({"id": null})", Outcome::TypeError},
                 {R"({"id": 7.0})", Outcome::TypeError},
                 {R"({"id": "7"})", Outcome::TypeError},
                 {R"({"idUsuario": "$del"})", Outcome::TypeError},
                 {R"({"idUsuario": true})", Outcome::TypeError},
                 {R"({"nombres": "$del"})", Outcome::TypeError},
                 {R"({"nombres": null})", Outcome::TypeError},
                 {R"({"nombres": 5})", Outcome::TypeError},
                 {R"({"apellidos": "$del"})", Outcome::TypeError},
                 {R"({"email": null})", Outcome::Ok, R"({"email": null})"},
                 {R"({"email": "$del"})", Outcome::Ok, R"({"email": null})"},
                 {R"({"email": 5})", Outcome::TypeError},
                 {R"({"celular": 3001234567})", Outcome::TypeError},
                 {R"({"urlFoto": ["a"]})", Outcome::TypeError},
                 {R"({"cumple": null})", Outcome::Ok, R"({"cumple": null})"},
                 {R"({"cumple": "plain words"})", Outcome::FormatError},
                 {R"({"cumple": 19900512})", Outcome::TypeError},
                 {R"({"created_at": "plain words"})", Outcome::FormatError},
                 {R"({"created_at": "2024-03-01T10:00:00+05:00"})", Outcome::Ok,
                  R"({"created_at": "2024-03-01T05:00:00.000Z"})"},
                 // "celularConfirmado" stands in when "telefonoConfirmado" is missing.
                 {R"({"telefonoConfirmado": "$del", "celularConfirmado": true})", Outcome::Ok,
                  R"({"telefonoConfirmado": true, "celularConfirmado": "$absent"})"},
                 {R"({"telefonoConfirmado": null, "celularConfirmado": true})", Outcome::Ok,
                  R"({"telefonoConfirmado": true})"},
                 {R"({"telefonoConfirmado": false, "celularConfirmado": true})", Outcome::Ok,
                  R"({"telefonoConfirmado": false})"},
                 {R"({"telefonoConfirmado": "$del"})", Outcome::Ok, R"({"telefonoConfirmado": null})"},
                 {R"({"telefonoConfirmado": "true"})", Outcome::TypeError},
                 {R"({"telefonoConfirmado": "$del", "celularConfirmado": 1})", Outcome::TypeError},
             },
             consultoraRoundTrip);
}

TEST(ConsultoraRecord, WriterEmitsAll28KeysInOrderWithNulls) {
    const Json full = Consultora::fromJson(Json::parse(kConsultora)).toJson();
    EXPECT_EQ(keysOf(full), splitKeys(kConsultoraKeys));
    // A bare date is read as local midnight, hence no Z at the end, unlike created_at.
    EXPECT_EQ(full["cumple"], "1990-05-12T00:00:00.000");

    // The smallest object the reader accepts: just the four required fields.
    const Json minimal =
        Consultora::fromJson(Json::parse(R"({"id":1,"idUsuario":2,"nombres":"A","apellidos":"B"})")).toJson();
    EXPECT_EQ(keysOf(minimal), splitKeys(kConsultoraKeys));
    // Comparing the whole text pins the order and shows that empty fields are written as null
    // instead of being left out.
    EXPECT_EQ(minimal.dump(),
              R"({"id":1,"idUsuario":2,"nombres":"A","apellidos":"B","email":null,"celular":null,)"
              R"("direccion":null,"ciudad":null,"barrio":null,"tipoDocumento":null,"documento":null,)"
              R"("cumple":null,"created_at":null,"tokenFMS":null,"so":null,"pais":null,"instagram":null,)"
              R"("tiktok":null,"facebook":null,"twitter":null,"linkedin":null,"linktree":null,"website":null,)"
              R"("youtube":null,"cargo":null,"correo":null,"urlFoto":null,"telefonoConfirmado":null})");
}

TEST(ConsultoraRecord, ValueEqualityAndHash) {
    const Json base = Json::parse(kConsultora);
    const Consultora a = Consultora::fromJson(base);
    const Consultora b = Consultora::fromJson(base);
    EXPECT_TRUE(a == b);
    // Equal records must hash alike, through the method, through qHash for Qt containers and
    // through std::hash for the standard ones.
    EXPECT_EQ(a.hashValue(), b.hashValue());
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<Consultora>{}(a), std::hash<Consultora>{}(b));

    // Any single differing field makes them unequal; empty equals only empty.
    for (const std::string& key : splitKeys(kConsultoraKeys)) {
        SCOPED_TRACE(key);
        // A fresh copy for each key, so that exactly one field differs. The new value keeps the
        // field's type, or the strict reader would fail before the comparison: id goes from 7 to
        // 8, telefonoConfirmado from true to false, "Ana" becomes "Anax". The two dates need a
        // readable date, as an added letter would be a format error.
        Json changed = base;
        const Json& v = base[key];
        if (v.is_number_integer())
            changed[key] = v.get<qint64>() + 1;
        else if (v.is_boolean())
            changed[key] = !v.get<bool>();
        else if (key == "cumple" || key == "created_at")
            changed[key] = "2001-01-01T00:00:00.000Z";
        else
            changed[key] = v.get<std::string>() + "x";
        EXPECT_FALSE(a == Consultora::fromJson(changed));
        // The four required fields are skipped because the reader refuses a record without them.
        // For the rest, a set value must differ from an empty one.
        if (key != "id" && key != "idUsuario" && key != "nombres" && key != "apellidos") {
            Json emptied = base;
            emptied.erase(key);
            EXPECT_FALSE(a == Consultora::fromJson(emptied));
        }
    }
    // Same instant, other basis: not equal.
    Json utc = base, local = base;
    // 03:04 UTC, written once with its UTC mark and once as local time. QDateTime's own comparison
    // would call the two equal, so the record must also compare the basis.
    const QDateTime instant = QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC);
    utc["created_at"] = models::formatIsoDate(instant);
    local["created_at"] = models::formatIsoDate(instant.toLocalTime());
    EXPECT_FALSE(Consultora::fromJson(utc) == Consultora::fromJson(local));

    // The second record is dropped only if it has the same hash as the first and also compares
    // equal to it.
    std::unordered_set<Consultora> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

// The company of a user is optional, but its forms differ: a bare 7 gives a consultant with just
// that id, an empty object gives none, and {"id": 7} fails because an object must have the other
// required fields too.
TEST(UserRecord, ReadingTable) {
    const char* base = R"({"id": 3, "username": "ana@x.co", "email": "ana@x.co", "provider": "local",
        "confirmed": true, "blocked": false, "role": {"id": 1},
        "consultora": {"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz"}})";
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"id": 3, "consultora": {"id": 7}, "role": "$absent"})"},
                 {R"({"id": "$del"})", Outcome::TypeError},
                 {R"({"username": null})", Outcome::TypeError},
                 {R"({"email": "$del"})", Outcome::TypeError},
                 {R"({"provider": null})", Outcome::Ok, R"({"provider": null})"},
                 {R"({"confirmed": "yes"})", Outcome::TypeError},
                 {R"({"blocked": 0})", Outcome::TypeError},
                 {R"({"consultora": "$del"})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"consultora": null})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"consultora": 7})", Outcome::Ok, R"({"consultora": {"id": 7}})"},  // as /users/me answers
                 {R"({"consultora": {}})", Outcome::Ok, R"({"consultora": null})"},
                 {R"({"consultora": {"id": 7}})", Outcome::TypeError},  // nested reader fails
             },
             [](const Json& j) {
                 // The nested record is cut down to its id so that a row can expect {"id": 7}
                 // without listing 28 keys. A null consultant is left as it is, which keeps it
                 // apart from one with an id.
                 Json out = User::fromJson(j).toJson();
                 if (out["consultora"].is_object()) out["consultora"] = {{"id", out["consultora"]["id"]}};
                 return out;
             });
    // The reduction above hides the nested keys, so they are checked here on the full output. The
    // input gave four of them and all 28 must come out.
    const Json out = User::fromJson(Json::parse(base)).toJson();
    EXPECT_EQ(keysOf(out), splitKeys("id username email provider confirmed blocked consultora"));
    EXPECT_EQ(keysOf(out["consultora"]), splitKeys(kConsultoraKeys));
}

}  // namespace
