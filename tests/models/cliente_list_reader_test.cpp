// Cliente::listFromJsonText: the list read straight from the text must give
// exactly what Json::parse + Cliente::fromJson give, records and failures.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/cliente_list_reader.h"
#include "record_table.h"
#include "crypto/cliente_decryption_session.h"

using models::Json;
using models::JsonReadError;

namespace {

// One read folded into one string, so that two reads can be compared with a single EXPECT_EQ,
// whether they returned records or threw.
struct Result {
    std::string what;  // "ok: <records>", "parse_error", "read: <kind> <key>", "other: ..."
};

// Runs the read and turns whatever happens into a Result. The std::exception handler has to stay
// last: parse_error derives from it and would otherwise be reported as "other".
Result outcome(const std::function<std::vector<Cliente>()>& read) {
    try {
        // Records are compared through their toJson() text, one per line, so order and number
        // count too. An empty list gives just "ok:".
        std::string dump = "ok:";
        for (const Cliente& c : read()) dump += c.toJson().dump() + "\n";
        return {dump};
    } catch (const nlohmann::json::parse_error&) {
        // The message is dropped here, so the two ways have to agree that the text is malformed,
        // but not on the position or wording.
        return {"parse_error"};
    } catch (const JsonReadError& e) {
        // Kind and key both go into the string: a failure of the same kind blamed on a different
        // key counts as a difference.
        return {"read: " + std::to_string(static_cast<int>(e.kind())) + " " + e.key()};
    } catch (const std::exception& e) {
        // Here the message is part of the comparison, so both ways must fail with the same words.
        return {std::string("other: ") + e.what()};
    }
}

// Both ways agree; returns whether the fast way took the text.
bool expectSameAsGeneral(const std::string& text) {
    // Limited to 300 characters because some texts hold a whole list of records, which would swamp
    // the failure output.
    SCOPED_TRACE(text.substr(0, 300));
    // The general way is the reference. It is read anew on each call, under whatever session is
    // set at that moment, so callers may change the session between calls.
    const Result general = outcome([&] { return models::detail::readClienteListGeneral(text); });
    const Result viaApi = outcome([&] { return Cliente::listFromJsonText(text); });
    EXPECT_EQ(viaApi.what, general.what);
    std::vector<Cliente> fast;
    const bool taken = models::detail::readClienteListFast(text, fast);
    // Refusing a text is allowed and fast is then ignored. Accepting one is a commitment: if the
    // general way throws, its "parse_error" or "read: ..." can't equal the "ok:..." built from
    // fast, and the check fails.
    if (taken) {
        const Result fastResult = outcome([&] { return fast; });
        EXPECT_EQ(fastResult.what, general.what) << "the fast way accepted what the general way reads otherwise";
    }
    return taken;
}

// Carries no encryption flag, so the tests can add one. The "extra" key holds nested values of
// several kinds, including an escaped quote, which a reader has to step over correctly to reach
// the end of the record.
const char* const kBase = R"({"id": 11, "nombres": "Ana", "apellidos": "Ruiz", "email": "ana@x.co",
  "celular": "3001234567", "fijo": "", "direccion": "Cra 1", "barrio": "Centro", "documento": "123",
  "tipoDocumento": "CC", "ciudad": "Cali", "genero": "F", "idConsultora": 7, "cumple": "1990-05-12",
  "empresa": 4, "esProspecto": false, "estadoReferido": "concretado", "tipoPiel": "mixta",
  "necesidad": "hidratación", "skinAnalizer": true, "hizoFacial": false, "created_at": "2024-03-01T15:04:05.123Z",
  "published_at": "2024-03-01T15:04:05.130Z", "extra": {"a": [1, 2.5e3, -0, true, null, "x\"y"]}})";

// Patches applied to kBase: values of every kind for every key, flags,
// company ids, escapes, duplicates.
const char* const kPatches[] = {
    "{}",
    R"({"id": "$del"})", R"({"id": null})", R"({"id": 11.0})", R"({"id": "11"})", R"({"id": -0})",
    R"({"id": 9223372036854775807})", R"({"id": -9223372036854775808})", R"({"id": 9223372036854775808})",
    R"({"id": 1e2})", R"({"id": true})", R"({"id": [1]})", R"({"id": {"id": 1}})",
    R"({"nombres": null})", R"({"nombres": 5})", R"({"nombres": ""})", R"({"nombres": {"x": 1}})",
    R"({"nombres": "Ana \"la\" \\ Ruiz\n\t\u00e9\ud83d\ude00 \/"})", R"({"nombres": "María José 😀"})",
    R"({"email": "ana\u0040x.co"})", R"({"email": 5})", R"({"celular": 3001234567})", R"({"celular": null})",
    R"({"fijo": "500"})", R"({"idConsultora": "7"})", R"({"idConsultora": 7.5})",
    R"({"cumple": "ayer"})", R"({"cumple": 5})", R"({"cumple": "2024-03-01T10:00:00+05:00"})",
    R"({"cumple": "19900512"})", R"({"created_at": "2024-03-01"})", R"({"created_at": false})",
    R"({"esProspecto": "true"})", R"({"esProspecto": null})", R"({"skinAnalizer": 1})", R"({"hizoFacial": []})",
    R"({"estadoReferido": 3})",
    R"({"idEmpresa": 4, "empresa": {"id": 9}})", R"({"idEmpresa": 4, "empresa": "junk"})",
    R"({"empresa": {"id": 9, "nombre": "X"}})", R"({"empresa": 9})", R"({"empresa": {"nombre": "X"}})",
    R"({"empresa": "$del"})", R"({"idEmpresa": null, "empresa": 9})", R"({"empresa": "9"})",
    R"({"empresa": {"id": "9"}})", R"({"empresa": 9.5})", R"({"idEmpresa": "4"})", R"({"idEmpresa": {"id": 4}})",
    R"({"empresa": {"id": {"id": 9}}})", R"({"empresa": {"id": null}})", R"({"empresa": [9]})",
    R"({"empresa": true})", R"({"idEmpresa": 4.0})",
    R"({"isEncrypted": true})", R"({"isEncrypted": null, "is_encrypted": true})", R"({"is_encrypted": true})",
    R"({"isEncrypted": false, "is_encrypted": true})", R"({"isEncrypted": " YES "})", R"({"isEncrypted": "1"})",
    R"({"isEncrypted": 2})", R"({"isEncrypted": 0.5})", R"({"isEncrypted": "no"})", R"({"isEncrypted": "0"})",
    R"({"isEncrypted": 0})", R"({"isEncrypted": 0.0})", R"({"isEncrypted": -0.0})", R"({"isEncrypted": 1e-5})",
    R"({"isEncrypted": "si"})", R"({"isEncrypted": {}})", R"({"isEncrypted": []})", R"({"isEncrypted": "TRUE\n"})",
    R"({"isEncrypted": 18446744073709551615})",
};

// The session is static state that outlives a test, so each test starts with consultant 42 and
// clears it afterwards. flagged() enciphers its values while that session is set.
class ClienteListReader : public ::testing::Test {
protected:
    void SetUp() override { ClienteDecryptionSession::setSessionConsultoraId(42); }
    void TearDown() override { ClienteDecryptionSession::clear(); }

    // A flagged record with every field enciphered or obfuscated.
    static Json flagged(int i) {
        Json c = Json::object();
        c["id"] = i;
        const char* fields[] = {"nombres", "apellidos", "fijo", "direccion", "barrio", "documento",
                                "tipoDocumento", "ciudad", "genero", "tipoPiel", "necesidad"};
        int k = 0;
        for (const char* f : fields) {
            // The plaintext names its field and record, such as "nombres valor 0 ñ", so a value
            // landing in the wrong place shows up. The ñ makes it more than plain ASCII.
            const std::string enc =
                encryptClientePlaintext(QStringLiteral("%1 valor %2 ñ").arg(QString::fromLatin1(f)).arg(i)).toStdString();
            // Alternates values with and without the prefix. Record 0 has nombres (k = 0) bare and
            // apellidos (k = 1) prefixed; record 1 has them the other way round. Two consecutive
            // records thus cover both forms of each field.
            c[f] = (k++ + i) % 2 ? "ZQENC1:" + enc : enc;
        }
        c["email"] = obfuscateEmailLocalKeepDomain(QStringLiteral("persona.%1@correo.co").arg(i)).toStdString();
        // Adding to 1000000 keeps the number at seven digits. Record 1 starts as "+57 300 1000001"
        // and is expected back as 573001000001, without the plus sign and spaces.
        c["celular"] = obfuscateCelularDigits(QStringLiteral("+57 300 %1").arg(1000000 + i)).toStdString();
        c["cumple"] = "1988-07-14";
        c["created_at"] = "2024-03-01T15:04:05.123Z";
        c["isEncrypted"] = true;
        return c;
    }
};

TEST_F(ClienteListReader, EveryPatchedRecordReadsAsTheGeneralWay) {
    const Json base = Json::parse(kBase);
    int taken = 0;
    for (const char* patch : kPatches) {
        SCOPED_TRACE(patch);
        // The record goes through parse and dump, so number spellings and escapes are normalised:
        // 1e2 is written out as 100.0. Cases that depend on the raw spelling belong in ListShapes.
        const Json record = modeltest::applyPatch(base, Json::parse(patch));
        // alone, in the middle of others, and flagged
        taken += expectSameAsGeneral("[" + record.dump() + "]");
        // Neighbours on both sides reveal anything carried over from one record to the next, and
        // dump(2) adds line breaks and indentation inside the record.
        taken += expectSameAsGeneral("[" + base.dump() + ",\n" + record.dump(2) + " , " + base.dump() + "]");
        Json withFlag = record;
        // A patch that sets isEncrypted itself, even to null, keeps its value.
        if (!withFlag.contains("isEncrypted")) withFlag["isEncrypted"] = true;
        taken += expectSameAsGeneral("[" + withFlag.dump() + "]");
    }
    // Needed because expectSameAsGeneral also passes when the fast way refuses: a fast way that
    // took nothing would otherwise go unnoticed.
    EXPECT_GT(taken, 100);  // the common shapes do take the fast way
}

TEST_F(ClienteListReader, FlaggedRecordsWithAndWithoutSession) {
    Json array = Json::array();
    for (int i = 0; i < 40; ++i) array.push_back(flagged(i));
    // A few with values that fail to decipher or are plain.
    array[3]["nombres"] = "ZQENC1:notbase64!!";
    array[4]["email"] = "plain@correo.co";
    array[5]["celular"] = "  99123  ";
    array[6]["email"] = encryptClientePlaintext(QStringLiteral("cifrado@correo.co")).toStdString();
    array[7]["celular"] = encryptClientePlaintext(QStringLiteral("99542")).toStdString();
    array[8]["email"] = "zqx-ZZ@correo.co";
    array[9]["email"] = "  zqx-" + std::string("0a") + "@Correo.CO ";
    array[10]["email"] = "zqx-0a0b@dominio-ñ.co";
    // Record 11 covers a missing key and a null value; both are expected to read as empty strings
    // below.
    array[11].erase("email");
    array[11]["celular"] = nullptr;
    array[12]["nombres"] = "";
    const std::string text = array.dump();
    // EXPECT_TRUE asks for more than agreement: the fast way must take this text itself.
    EXPECT_TRUE(expectSameAsGeneral(text));
    const std::vector<Cliente> read = Cliente::listFromJsonText(text);
    ASSERT_EQ(read.size(), 40u);
    // Literal values are checked as well, since two ways that were wrong in the same manner would
    // still agree.
    EXPECT_EQ(read[0].nombres, QStringLiteral("nombres valor 0 ñ"));
    EXPECT_EQ(read[1].email, QStringLiteral("persona.1@correo.co"));
    EXPECT_EQ(read[1].celular, QStringLiteral("573001000001"));
    // A prefixed value that can't be deciphered is kept as it stands, prefix included.
    EXPECT_EQ(read[3].nombres, QStringLiteral("ZQENC1:notbase64!!"));
    EXPECT_EQ(read[6].email, QStringLiteral("cifrado@correo.co"));
    EXPECT_EQ(read[11].email, QString());
    EXPECT_EQ(read[11].celular, QString());

    // The same enciphered text is read again, first with no session and then with another
    // consultant's. Only agreement and the use of the fast way are checked, not the values.
    ClienteDecryptionSession::clear();
    EXPECT_TRUE(expectSameAsGeneral(text));
    ClienteDecryptionSession::setSessionConsultoraId(43);  // another consultant
    EXPECT_TRUE(expectSameAsGeneral(text));
}

TEST_F(ClienteListReader, ListShapes) {
    const std::string rec = R"({"id": 1, "nombres": "A"})";
    // Raw texts, not passed through dump(), so duplicate keys, odd numbers and broken escapes
    // reach the readers as written. The byte sequences are invalid UTF-8: a bad continuation byte,
    // an overlong form, an encoded surrogate and a code point above U+10FFFF.
    const std::string texts[] = {
        "[]", " [ ] ", "\n[\t" + rec + "\r\n]\n", "[" + rec + "," + rec + "]",
        "", " ", "[", "]", "[" + rec, "[" + rec + ",]", "[" + rec + " " + rec + "]", "[" + rec + "]x",
        "[" + rec + "] []", "{}", R"({"data": [1]})", "5", "null", "\"[]\"", "[1]", "[[]]", "[null]",
        "[" + rec + ", 5]", "\xEF\xBB\xBF[" + rec + "]", "[{}]", "[{\"id\": 1,}]", "[{\"id\" 1}]", "[{\"id\": 05}]",
        "[{\"id\": -}]", "[{\"id\": tru}]", "[{\"id\": 1.}]", "[{\"id\": .5}]", "[{\"id\": 1e}]", "[{id: 1}]",
        "[{\"nombres\": \"a\x01\"}]", "[{\"nombres\": \"\\uZZZZ\"}]", "[{\"nombres\": \"\\ud800\"}]",
        "[{\"nombres\": \"\\udc00\"}]", "[{\"nombres\": \"\\ud800\\u0041\"}]", "[{\"nombres\": \"\\x\"}]",
        "[{\"nombres\": \"\xC3\x28\"}]", "[{\"nombres\": \"\xC0\xAF\"}]", "[{\"nombres\": \"\xED\xA0\x80\"}]",
        "[{\"nombres\": \"\xF4\x90\x80\x80\"}]", "[{\"nombres\": \"abc}]", "[{\"nomb\\u0072es\": \"escaped key\"}]",
        "[{\"nombres\": \"a\", \"nombres\": \"b\"}]", "[{\"id\": \"x\", \"id\": 5}]", "[{\"id\": 5, \"id\": \"x\"}]",
        "[{\"empresa\": {\"id\": 9, \"id\": null}}]", "[{\"empresa\": {\"id\": null, \"id\": 9}}]",
        "[{\"x\": " + std::string(200, '[') + std::string(200, ']') + "}]",
        "[{\"x\": [1, {\"y\": [true, false, null, \"\\\"\"]}], \"id\": 2}]",
        "[{\"nombres\": \"\\u0000\"}]", "[{\"isEncrypted\": 1e400}]", "[{\"x\": -1e400}]", "[{\"x\": 1e-400}]",
        "[{\"isEncrypted\": 1e-400}]", "[{\"x\": 18446744073709551616}]", "[{\"id\": 1}]\n\n", "[{\"id\":1},{\"id\":2},{\"id\":3}]",
    };
    // The return value is ignored on purpose: either way may handle these shapes, as long as the
    // outcome is the same.
    for (const std::string& text : texts) expectSameAsGeneral(text);
}

// Damaged texts: every single-character change of a valid list gives the
// same outcome both ways.
TEST_F(ClienteListReader, DamagedTextsFailOrReadAlike) {
    Json array = Json::array();
    array.push_back(flagged(1));
    array.push_back(Json::parse(kBase));
    array.push_back(Json::parse(R"({"id": 3, "nombres": "Lu\u00eds \"x\"", "empresa": {"id": 4}, "isEncrypted": "1"})"));
    const std::string text = array.dump();
    const char replacements[] = {'"', '}', ',', '\\', ':', ']', '[', '0', 'x', ' ', '\x01'};
    // Steps through bytes, not characters, so changing half of a two-byte ñ also yields broken
    // UTF-8. Each position gives one deletion and up to eleven replacements.
    for (size_t i = 0; i < text.size(); ++i) {
        std::string deleted = text;
        deleted.erase(i, 1);
        expectSameAsGeneral(deleted);
        for (char r : replacements) {
            // Replacing a byte with itself would leave the text undamaged.
            if (text[i] == r) continue;
            std::string changed = text;
            changed[i] = r;
            expectSameAsGeneral(changed);
        }
        if (testing::Test::HasFailure()) break;  // one broken position is enough to look at
    }
}

}  // namespace
