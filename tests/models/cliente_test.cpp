// The client record (plain reading, company id, enciphered flag).
// The deciphering itself is tested in cliente_encryption_test.cpp.

#include <gtest/gtest.h>

#include "models/cliente.h"
#include "record_table.h"
#include "crypto/cliente_decryption_session.h"

using namespace modeltest;

namespace {

// Checks how a client record is read from JSON, held, and written back, mostly by patching one
// base object and comparing what fromJson followed by toJson gives. The table covers types,
// missing values and the choice of company id. Later tests cover the key order, a second writer
// that must yield the same text, and the flag that decides whether stored values are deciphered
// during reading. The deciphering works with a static session, so the fixture sets its id before
// each test and clears it afterwards.
const char* const kCliente = R"({
  "id": 11, "nombres": "Ana", "apellidos": "Ruiz", "email": "ana@x.co", "celular": "3001234567",
  "fijo": "", "direccion": "Cra 1", "barrio": "Centro", "documento": "123", "tipoDocumento": "CC",
  "ciudad": "Cali", "genero": "F", "idConsultora": 7, "cumple": "1990-05-12", "empresa": 4,
  "esProspecto": false, "estadoReferido": "concretado", "tipoPiel": "mixta", "necesidad": "hidratación",
  "skinAnalizer": true, "hizoFacial": false, "created_at": "2024-03-01T15:04:05.123Z"
})";

// The expected output order. It holds 23 names against the 22 in the base object: isEncrypted is
// not in the input and must still come out, as null.
const char* const kClienteKeys =
    "id nombres apellidos email celular fijo direccion barrio documento tipoDocumento ciudad genero idConsultora "
    "cumple empresa esProspecto estadoReferido tipoPiel necesidad skinAnalizer hizoFacial created_at isEncrypted";

class ClienteRecord : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the id is in place before the flag test enciphers
    // its sample and before fromJson deciphers it.
    void SetUp() override { ClienteDecryptionSession::setSessionConsultoraId(42); }
    // The session is static and outlives a test; without this, 42 would still be set for whatever
    // runs next in the same process.
    void TearDown() override { ClienteDecryptionSession::clear(); }
};

// Each row is laid over kCliente, and only the keys named in the expected object are compared.
// "$del" takes a key out of the input; "$absent" demands that the output lacks it. Numbers are not
// converted: 11.0 and "11" both fail as an id, while a missing or null id gives null. With
// idEmpresa 4 the other company key is not even checked, which is why "junk" passes there; a null
// idEmpresa lets the 9 of empresa through.
TEST_F(ClienteRecord, ReadingTable) {
    runTable(
        kCliente,
        {
            {"{}", Outcome::Ok, R"({"id": 11, "nombres": "Ana", "celular": "3001234567",
                    "cumple": "1990-05-12T00:00:00.000", "empresa": 4, "isEncrypted": null})"},
            {R"({"id": "$del"})", Outcome::Ok, R"({"id": null})"},
            {R"({"id": null})", Outcome::Ok, R"({"id": null})"},
            {R"({"id": 11.0})", Outcome::TypeError},
            {R"({"id": "11"})", Outcome::TypeError},
            {R"({"nombres": null})", Outcome::Ok, R"({"nombres": null})"},
            {R"({"nombres": 5})", Outcome::TypeError},
            {R"({"celular": 3001234567})", Outcome::TypeError},
            {R"({"fijo": 500})", Outcome::TypeError},
            {R"({"idConsultora": "7"})", Outcome::TypeError},
            {R"({"cumple": "ayer"})", Outcome::FormatError},
            {R"({"created_at": 5})", Outcome::TypeError},
            {R"({"esProspecto": "true"})", Outcome::TypeError},
            {R"({"skinAnalizer": 1})", Outcome::TypeError},
            // company id: "idEmpresa" (id) wins; else "empresa" (id or {id})
            {R"({"idEmpresa": 4, "empresa": {"id": 9}})", Outcome::Ok, R"({"empresa": 4, "idEmpresa": "$absent"})"},
            {R"({"idEmpresa": 4, "empresa": "junk"})", Outcome::Ok, R"({"empresa": 4})"},
            {R"({"empresa": {"id": 9, "nombre": "X"}})", Outcome::Ok, R"({"empresa": 9})"},
            {R"({"empresa": 9})", Outcome::Ok, R"({"empresa": 9})"},
            {R"({"empresa": {"nombre": "X"}})", Outcome::Ok, R"({"empresa": null})"},
            {R"({"empresa": "$del"})", Outcome::Ok, R"({"empresa": null})"},
            {R"({"idEmpresa": null, "empresa": 9})", Outcome::Ok, R"({"empresa": 9})"},
            {R"({"empresa": "9"})", Outcome::TypeError},
            {R"({"empresa": {"id": "9"}})", Outcome::TypeError},
            {R"({"empresa": 9.5})", Outcome::TypeError},
            {R"({"idEmpresa": "4"})", Outcome::TypeError},
            {R"({"idEmpresa": {"id": 4}})", Outcome::TypeError},
        },
        [](const Json& j) { return Cliente::fromJson(j).toJson(); });
}

TEST_F(ClienteRecord, WriterEmits23KeysInOrder) {
    const Json out = Cliente::fromJson(Json::parse(kCliente)).toJson();
    EXPECT_EQ(keysOf(out), splitKeys(kClienteKeys));
    // Reading an empty object must succeed: no key of a client is required.
    const Json empty = Cliente::fromJson(Json::object()).toJson();
    EXPECT_EQ(keysOf(empty), splitKeys(kClienteKeys));
    // Each value, isEncrypted included, must be null rather than turn into 0, false or an empty
    // text.
    for (auto it = empty.begin(); it != empty.end(); ++it) EXPECT_TRUE(it->is_null()) << it.key();
}

// The buyers' text of the monthly-sales cache is written straight; it must
// read back as the record the JSON writer gives.
TEST_F(ClienteRecord, TextWriterMatchesTheJsonDump) {
    Cliente escapes = Cliente::fromJson(Json::parse(kCliente));
    // These characters take different paths through JSON escaping: quote, backslash, newline, tab
    // and the like have short forms, 0x01 and 0x1f need the numeric form, and 0x7f and the
    // accented letters may stand as they are. The emoji is two UTF-16 units in the QString but a
    // single four-byte sequence in UTF-8.
    escapes.nombres = QStringLiteral("Ana \"la\" de \\ Peña\n\t\r\b\f") + QChar(0x01) + QChar(0x1f) + QChar(0x7f) +
                      QStringLiteral(" 👍 ñ");
    // The field is set but holds a null QString, which differs from an unset field; both writers
    // must treat it alike.
    escapes.direccion = QString();
    // A UTC time here and a local one in cumple below, so that both date forms pass through the
    // text writer.
    escapes.createdAt = QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC);
    escapes.cumple = QDateTime(QDate(1990, 12, 31), QTime(0, 0));
    escapes.empresaId = -4;
    escapes.hizoFacial = false;
    escapes.skinAnalizer = true;
    Cliente soloId = Cliente::soloId(9);
    soloId.createdAt = QDateTime();  // invalid: null, as the JSON writes it
    const Cliente records[] = {Cliente::fromJson(Json::parse(kCliente)), Cliente::fromJson(Json::object()), escapes,
                               soloId};
    for (const Cliente& c : records) {
        SCOPED_TRACE(c.toJson().dump());
        // Compared character by character, so spacing, key order and escapes count. The next check
        // shows that the text also parses back to the same values.
        EXPECT_EQ(c.toJsonText(), c.toJson().dump());
        EXPECT_EQ(Json::parse(c.toJsonText()), c.toJson());
    }
}

TEST_F(ClienteRecord, ParseOptionalBoolTable) {
    // Any nonzero number here is true, even 0.5 and -1. Texts are trimmed and compared without
    // regard to case, but only against known words: the number 2 is true while the text "2" gives
    // no answer, as do objects and arrays.
    const std::pair<const char*, std::optional<bool>> rows[] = {
        {"null", std::nullopt},
        {"true", true},
        {"false", false},
        {"1", true},
        {"2", true},
        {"0.5", true},
        {"-1", true},
        {"0", false},
        {"0.0", false},
        {"\" YES \"", true},
        {"\"True\"", true},
        {"\"1\"", true},
        {"\"yes\"", true},
        {"\"no\"", false},
        {"\"0\"", false},
        {"\"FALSE\"", false},
        {"\"si\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"{}", std::nullopt},
        {"[true]", std::nullopt},
        {"\"2\"", std::nullopt},
    };
    for (const auto& [json, expected] : rows) {
        SCOPED_TRACE(json);
        const Json v = Json::parse(json);
        EXPECT_EQ(Cliente::parseOptionalBool(&v), expected);
    }
    // A null pointer stands for a key that is not there, as opposed to a JSON null; both give an
    // empty result.
    EXPECT_EQ(Cliente::parseOptionalBool(nullptr), std::nullopt);
}

TEST_F(ClienteRecord, FlagKeysAndConversion) {
    // The stored values look enciphered; only a flagged record is deciphered,
    // so a plain record keeps them exactly.
    const QString enciphered = encryptClientePlaintext(QStringLiteral("Ana"));
    // flagged and written are kept apart because an unclear flag and a false one both leave the
    // record plain but are written differently: "si" gives null, "no" gives false.
    struct Row {
        const char* flags;
        bool flagged;
        const char* written;
    };
    const Row rows[] = {
        {R"({"isEncrypted": true})", true, "true"},
        {R"({"isEncrypted": null, "is_encrypted": true})", true, "true"},
        {R"({"is_encrypted": true})", true, "true"},
        {R"({"isEncrypted": false, "is_encrypted": true})", false, "false"},
        {R"({"isEncrypted": " YES "})", true, "true"},
        {R"({"isEncrypted": "1"})", true, "true"},
        {R"({"isEncrypted": 2})", true, "true"},
        {R"({"isEncrypted": 0.5})", true, "true"},
        {R"({"isEncrypted": "no"})", false, "false"},
        {R"({"isEncrypted": "0"})", false, "false"},
        {R"({"isEncrypted": 0})", false, "false"},
        {R"({"isEncrypted": 0.0})", false, "false"},
        {R"({"isEncrypted": "si"})", false, "null"},
        {R"({"isEncrypted": {}})", false, "null"},
        {R"({"isEncrypted": []})", false, "null"},
        {R"({})", false, "null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        // Starting from an empty object keeps is_encrypted out unless the row names it. The name
        // is added afterwards, so all rows carry the same enciphered text.
        Json j = applyPatch(Json::object(), Json::parse(row.flags));
        j["nombres"] = enciphered.toStdString();
        const Cliente c = Cliente::fromJson(j);
        EXPECT_EQ(c.isFlagged(), row.flagged);
        // The name is deciphered during reading, yet the flag is still written as true below: it
        // is kept as it was read, not reset once the value is plain.
        EXPECT_EQ(*c.nombres, row.flagged ? QStringLiteral("Ana") : enciphered);
        const Json out = c.toJson();
        EXPECT_EQ(out["isEncrypted"].dump(), row.written);
        EXPECT_FALSE(out.contains("is_encrypted"));
    }
}

TEST_F(ClienteRecord, FlaggedRecordWithoutContactFieldsWritesEmptyTexts) {
    const Cliente c = Cliente::fromJson(Json::parse(R"({"id": 1, "isEncrypted": true, "fijo": "500"})"));
    // An unset optional would not equal QString(), so this also proves that the field holds a
    // text. A record without the flag gives null for the same missing key.
    EXPECT_EQ(c.email, QString());
    EXPECT_EQ(c.celular, QString());
    EXPECT_EQ(c.fijo, QStringLiteral("500"));  // a deleted client stays deleted
    EXPECT_EQ(c.nombres, std::nullopt);        // other empty fields stay empty
    const Json out = c.toJson();
    EXPECT_EQ(out["email"], "");
    EXPECT_EQ(out["celular"], "");
    EXPECT_TRUE(out["nombres"].is_null());
    EXPECT_EQ(out["fijo"], "500");
    EXPECT_EQ(out["isEncrypted"], true);
}

// Only the flag decides, not the look of a value. With the flag false these digits come back
// unchanged.
TEST_F(ClienteRecord, PlainRecordKeepsValuesThatLookObfuscated) {
    const Cliente c = Cliente::fromJson(
        Json::parse(R"({"email": "zqx-0a0b@x.co", "celular": "99542339120574", "isEncrypted": false})"));
    EXPECT_EQ(c.email, QStringLiteral("zqx-0a0b@x.co"));
    EXPECT_EQ(c.celular, QStringLiteral("99542339120574"));
}

}  // namespace
