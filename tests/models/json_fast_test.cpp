// The list answers read through simdjson must give exactly what
// Json::parse + fromJson per element give: the same records and the same
// failures, for every shape and for damaged texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/cliente_decryption_session.h"
#include "models/catalogo.h"
#include "models/factura.h"
#include "models/json_depth.h"
#include "models/json_fast.h"
#include "record_table.h"

using models::Json;
using models::JsonReadError;

namespace {

// "ok: <records as written>", "not a list", "parse_error", "read: <kind> <key>"...
template <class T>
std::string outcome(const std::function<std::optional<std::vector<T>>()>& read) {
    // The handlers go from specific to general. parse_error is itself a std::exception, so the
    // last handler, placed first, would swallow it and blur malformed text with other failures.
    try {
        const std::optional<std::vector<T>> list = read();
        // An empty optional means the text is sound but its root is no list. An empty list is
        // something else and gives "ok:" with nothing after it.
        if (!list) return "not a list";
        std::string dump = "ok:";
        // Records are compared through what toJson writes, so T needs no operator==. A field that
        // toJson leaves out would not be compared.
        for (const T& record : *list) dump += record.toJson().dump() + "\n";
        return dump;
    } catch (const nlohmann::json::parse_error&) {
        // The parser's message is dropped: the two ways only have to agree that the text is
        // malformed, not on the position or wording.
        return "parse_error";
    } catch (const JsonReadError& e) {
        // Kind, record and key are all part of the outcome. With two damaged fields in one record,
        // both ways must therefore stop at the same one.
        return "read: " + std::to_string(static_cast<int>(e.kind())) + " " + e.record() + " " + e.key();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

// Both ways agree; returns whether the fast way took the text itself.
template <class T>
bool expectSameAsGeneral(const std::string& text) {
    SCOPED_TRACE(text.substr(0, 300));
    // The general way is the reference; the other two outcomes are measured against it.
    const std::string general = outcome<T>([&] { return models::detail::readRecordListGeneral<T>(text); });
    // Checked for each text, whether or not the fast way took it, since this is the entry that
    // chooses between them.
    EXPECT_EQ(outcome<T>([&] { return models::readRecordList<T>(text); }), general);
    std::optional<std::vector<T>> fast;
    bool taken = false;
    const std::string fastOutcome = outcome<T>([&] {
        // The flag is set inside the lambda, where outcome can turn an exception into text. If the
        // call throws, the assignment does not happen and taken stays false.
        taken = models::detail::readRecordListFast<T>(text, fast);
        return fast;
    });
    // When the fast way declines a text it has produced no answer, so fastOutcome says nothing and
    // must not be compared.
    if (taken) {
        EXPECT_EQ(fastOutcome, general) << "the fast way read what the general way reads otherwise";
    }
    // Callers either require true or add the results up as 0 and 1 to see how often the fast way
    // was used.
    return taken;
}

// Every single-character change (deleted, or replaced by a character that
// matters to JSON) of a valid list gives the same outcome both ways.
template <class T>
void expectDamagedTextsAlike(const std::string& text) {
    // Every position in the ordinary build; under the sanitizers, where each
    // read costs some seventy times more, every eighth (spread over the whole
    // text), so the sweep stays well inside the time a test may take.
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t stride = 8;
#else
    constexpr size_t stride = 1;
#endif
    // An array of char and not a string literal, so the loop sees 13 characters and no terminator.
    // They break structure, escapes, numbers and literals; '\x01' is a control character that JSON
    // forbids inside a string, and '\xC3' starts a two-byte UTF-8 sequence that the next character
    // usually does not complete.
    const char replacements[] = {'"', '}', ',', '\\', ':', ']', '[', '0', '-', 'x', ' ', '\x01', '\xC3'};
    for (size_t i = 0; i < text.size(); i += stride) {
        std::string deleted = text;
        // Each change starts from a fresh copy, so exactly one character differs from the valid
        // text and i keeps pointing at the same place.
        deleted.erase(i, 1);
        expectSameAsGeneral<T>(deleted);
        for (char r : replacements) {
            // Replacing a character by itself would only read the undamaged text again. One
            // position thus costs at most 14 texts: one deletion and up to 13 replacements.
            if (text[i] == r) continue;
            std::string changed = text;
            changed[i] = r;
            expectSameAsGeneral<T>(changed);
        }
        // HasFailure looks at the whole running test, so a failure from before this call also ends
        // the sweep after its first position.
        if (testing::Test::HasFailure()) break;  // one broken position is enough to look at
    }
}

// An unflagged client with plain values. The key "extra" holds nested lists, number forms and an
// escaped quote, so passing over it takes real JSON scanning and not a search for the next brace.
const char* const kFastCliente = R"({"id": 11, "nombres": "Ana", "apellidos": "Ruiz", "email": "ana@x.co",
  "celular": "3001234567", "fijo": "", "direccion": "Cra 1", "barrio": "Centro", "documento": "123",
  "tipoDocumento": "CC", "ciudad": "Cali", "genero": "F", "idConsultora": 7, "cumple": "1990-05-12",
  "empresa": 4, "esProspecto": false, "estadoReferido": "concretado", "tipoPiel": "mixta",
  "necesidad": "hidratación", "skinAnalizer": true, "hizoFacial": false, "created_at": "2024-03-01T15:04:05.123Z",
  "published_at": "2024-03-01T15:04:05.130Z", "extra": {"a": [1, 2.5e3, -0, true, null, "x\"y"]}})";

// Patches applied to kFastCliente: values of every kind for every key, flags,
// company ids, escapes, duplicates.
const char* const kClientePatches[] = {
    "{}",
    R"({"id": "$del"})",
    R"({"id": null})",
    R"({"id": 11.0})",
    R"({"id": "11"})",
    R"({"id": -0})",
    R"({"id": -0.0})",
    R"({"id": 9223372036854775807})",
    R"({"id": -9223372036854775808})",
    R"({"id": 9223372036854775808})",
    R"({"id": 18446744073709551616})",
    R"({"id": 1e2})",
    R"({"id": true})",
    R"({"id": [1]})",
    R"({"id": {"id": 1}})",
    R"({"nombres": null})",
    R"({"nombres": 5})",
    R"({"nombres": ""})",
    R"({"nombres": {"x": 1}})",
    R"({"nombres": "Ana \"la\" \\ Ruiz\n\t\u00e9\ud83d\ude00 \/"})",
    R"({"nombres": "María José 😀"})",
    R"({"nombres": "a\u0000b"})",
    R"({"email": "ana\u0040x.co"})",
    R"({"email": 5})",
    R"({"celular": 3001234567})",
    R"({"celular": null})",
    R"({"fijo": "500"})",
    R"({"idConsultora": "7"})",
    R"({"idConsultora": 7.5})",
    R"({"cumple": "ayer"})",
    R"({"cumple": 5})",
    R"({"cumple": "2024-03-01T10:00:00+05:00"})",
    R"({"cumple": "19900512"})",
    R"({"cumple": "2024-02-30"})",
    R"({"created_at": "2024-03-01"})",
    R"({"created_at": false})",
    R"({"esProspecto": "true"})",
    R"({"esProspecto": null})",
    R"({"skinAnalizer": 1})",
    R"({"hizoFacial": []})",
    R"({"estadoReferido": 3})",
    R"({"idEmpresa": 4, "empresa": {"id": 9}})",
    R"({"idEmpresa": 4, "empresa": "junk"})",
    R"({"empresa": {"id": 9, "nombre": "X"}})",
    R"({"empresa": 9})",
    R"({"empresa": {"nombre": "X"}})",
    R"({"empresa": "$del"})",
    R"({"idEmpresa": null, "empresa": 9})",
    R"({"empresa": "9"})",
    R"({"empresa": {}})",
    R"({"empresa": {"id": "9"}})",
    R"({"empresa": 9.5})",
    R"({"idEmpresa": "4"})",
    R"({"idEmpresa": {"id": 4}})",
    R"({"empresa": {"id": {"id": 9}}})",
    R"({"empresa": {"id": null}})",
    R"({"empresa": [9]})",
    R"({"empresa": true})",
    R"({"idEmpresa": 4.0})",
    R"({"empresa": -0.0})",
    R"({"isEncrypted": true})",
    R"({"isEncrypted": null, "is_encrypted": true})",
    R"({"is_encrypted": true})",
    R"({"isEncrypted": false, "is_encrypted": true})",
    R"({"isEncrypted": " YES "})",
    R"({"isEncrypted": "1"})",
    R"({"isEncrypted": 2})",
    R"({"isEncrypted": 0.5})",
    R"({"isEncrypted": "no"})",
    R"({"isEncrypted": "0"})",
    R"({"isEncrypted": 0})",
    R"({"isEncrypted": 0.0})",
    R"({"isEncrypted": -0.0})",
    R"({"isEncrypted": 1e-5})",
    R"({"isEncrypted": "si"})",
    R"({"isEncrypted": {}})",
    R"({"isEncrypted": []})",
    R"({"isEncrypted": "TRUE\n"})",
    R"({"isEncrypted": 18446744073709551615})",
    R"({"isEncrypted": 1e-400})",
};

// The amounts add up: 100000 + 50000 is the total of 150000. Nested shapes are mixed on purpose:
// the first line has a cost entry whose costo is a whole record, the second has {} where a list is
// usual, the consultant's published_at is no date, and the client is flagged although its name is
// plain text.
const char* const kFactura = R"({"id": 100, "numero": "00012", "fecha": "2024-03-01T15:04:05.123Z",
  "estado": "Pendiente", "total": 150000, "totalAbonos": 50000, "borrador": false, "causa": null,
  "consultora": {"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz", "cumple": "1980-01-02",
                 "celularConfirmado": true, "created_at": "2023-05-06T07:08:09.000Z", "published_at": "x"},
  "cliente": {"id": 11, "nombres": "Rosa", "celular": "99123", "isEncrypted": true, "empresa": {"id": 2}},
  "items": [{"id": 1, "producto": "Crema", "precio": 50000, "cantidad": 2, "subtotal": 100000, "idProducto": 5,
             "isObsequio": false, "descuento": 0, "factura": 100, "item_costos": [
               {"id": 3, "item": 1, "costo": {"id": 4, "fecha": "2024-01-01", "cantidad": 1, "costo": 1.5,
                "precio": 2, "nombreProducto": "Crema", "orden": 9}, "cantidad": 1, "fecha": "2024-03-01"}]},
            {"id": 2, "producto": "Envío", "precio": 50000, "cantidad": 1, "subtotal": 50000, "item_costos": {}}],
  "abonos": [{"id": 1, "valor": 50000, "fecha": "2024-03-01", "estado": "Pagado", "recordatorio": false,
              "factura": 100}]})";

// Limits are tried on both sides: cantidad 1000000 beside 1000001, and precio 1000000000000 beside
// a subtotal of 1000000000001. Patches that make the read fail belong here too, because the
// failures have to match as well.
const char* const kFacturaPatches[] = {
    "{}",
    R"({"id": "$del"})",
    R"({"numero": "$del"})",
    R"({"numero": 12})",
    R"({"fecha": null})",
    R"({"fecha": "mañana"})",
    R"({"fecha": "2024-03-01T10:00:00-05:00"})",
    R"({"estado": 3})",
    R"({"total": 150000.5})",
    R"({"total": 150000.0})",
    R"({"total": "150000"})",
    R"({"totalAbonos": "$del"})",
    R"({"borrador": null})",
    R"({"borrador": true})",
    R"({"borrador": 1})",
    R"({"causa": "Devolución"})",
    R"({"consultora": "$del"})",
    R"({"consultora": null})",
    R"({"consultora": 7})",
    R"({"consultora": {}})",
    R"({"consultora": {"id": 7}})",
    R"({"consultora": {"id": 7, "idUsuario": 3, "nombres": "A", "apellidos": 5}})",
    R"({"consultora": {"id": 7, "idUsuario": 3, "nombres": "A", "apellidos": "B", "telefonoConfirmado": false,
        "celularConfirmado": true}})",
    R"({"consultora": {"id": 7, "idUsuario": 3, "nombres": "A", "apellidos": "B", "cumple": "nunca"}})",
    R"({"cliente": "$del"})",
    R"({"cliente": 11})",
    R"({"cliente": {}})",
    R"({"cliente": "11"})",
    R"({"cliente": {"id": "11"}})",
    R"({"cliente": {"id": 11, "isEncrypted": "yes", "email": "zqx-0a@x.co"}})",
    R"({"items": "$del", "abonos": "$del"})",
    R"({"items": null, "abonos": []})",
    R"({"items": {}})",
    R"({"items": [5]})",
    R"({"items": [{}]})",
    R"({"items": [{"precio": 1500.0}]})",
    // A line's amounts and quantity under the rule of every amount.
    R"({"items": [{"precio": -1}]})",
    R"({"items": [{"subtotal": 1000000000001}]})",
    R"({"items": [{"precio": 9200000000000000000}]})",
    R"({"items": [{"subtotal": 99999999999999999999}]})",
    R"({"items": [{"cantidad": -2}]})",
    R"({"items": [{"cantidad": 1000001}]})",
    R"({"items": [{"descuento": -5}]})",
    R"({"items": [{"precio": 1000000000000, "subtotal": 0, "cantidad": 1000000}]})",
    R"({"items": [{"factura": {"id": 1}}]})",
    R"({"items": [{"factura": "100"}]})",
    R"({"items": [{"item_costos": []}]})",
    R"({"items": [{"item_costos": "x"}]})",
    R"({"items": [{"item_costos": [5]}]})",
    R"({"items": [{"item_costos": [{"id": 1}]}]})",
    R"({"items": [{"isObsequio": "no"}]})",
    R"({"abonos": [{"valor": 1, "fecha": "2024-01-01", "estado": "Pagado"}]})",
    R"({"abonos": [{"valor": 1, "fecha": "2024-01-01", "estado": "Pagado", "recordatorio": true, "factura": {"id": 1}}]})",
    R"({"abonos": [{"valor": 1.5, "fecha": "2024-01-01", "estado": "Pagado", "recordatorio": true}]})",
    R"({"abonos": {}})",
};

// Opens a session for id 42 around each test, so flagged records can be deciphered. A test may
// switch or clear the session itself, as TearDown clears it whatever state it is in.
class JsonFastReading : public ::testing::Test {
protected:
    void SetUp() override { ClienteDecryptionSession::setSessionConsultoraId(42); }
    void TearDown() override { ClienteDecryptionSession::clear(); }

    // A flagged client with every field enciphered or obfuscated.
    static Json flagged(int i) {
        Json c = Json::object();
        c["id"] = i;
        const char* fields[] = {"nombres",       "apellidos", "fijo",   "direccion", "barrio",   "documento",
                                "tipoDocumento", "ciudad",    "genero", "tipoPiel",  "necesidad"};
        // Counts the fields so that the marker "ZQENC1:" alternates between neighbours. With i =
        // 0, nombres (0 + 0) stays bare and apellidos (1 + 0) gets the marker; with i = 1 it is
        // the other way round. Two consecutive records thus cover both forms of each field.
        int k = 0;
        for (const char* f : fields) {
            // The value names its field and its record, such as "nombres valor 0 ñ", so a value
            // that lands in the wrong field or record shows up. The ñ takes two bytes in UTF-8 and
            // checks the text conversion.
            const std::string enc =
                encryptClientePlaintext(QStringLiteral("%1 valor %2 ñ").arg(QString::fromLatin1(f)).arg(i))
                    .toStdString();
            c[f] = (k++ + i) % 2 ? "ZQENC1:" + enc : enc;
        }
        // email and celular have forms of their own: the address keeps its domain readable, and
        // only the digits of the phone number are changed.
        c["email"] = obfuscateEmailLocalKeepDomain(QStringLiteral("persona.%1@correo.co").arg(i)).toStdString();
        c["celular"] = obfuscateCelularDigits(QStringLiteral("+57 300 %1").arg(1000000 + i)).toStdString();
        c["cumple"] = "1988-07-14";
        c["created_at"] = "2024-03-01T15:04:05.123Z";
        c["isEncrypted"] = true;
        return c;
    }
};

// Each of the 80 patches is read in four lists, 320 texts in all, and both ways must agree on each
// of them.
TEST_F(JsonFastReading, EveryPatchedClientReadsAsTheGeneralWay) {
    const Json base = Json::parse(kFastCliente);
    int taken = 0;
    for (const char* patch : kClientePatches) {
        SCOPED_TRACE(patch);
        const Json record = modeltest::applyPatch(base, Json::parse(patch));
        // alone, among others, and flagged; the patch's own text too, since
        // the tree above has already turned -0 into 0 and so on
        taken += expectSameAsGeneral<Cliente>("[" + record.dump() + "]");
        // The patched record sits between two sound ones, indented and with uneven spacing, so a
        // fault in it must be reported the same way when records before it have already been read.
        taken += expectSameAsGeneral<Cliente>("[" + base.dump() + ",\n" + record.dump(2) + " , " + base.dump() + "]");
        Json withFlag = record;
        // The flag is added only where the record has none, so that the patches about isEncrypted
        // keep their own value.
        if (!withFlag.contains("isEncrypted")) withFlag["isEncrypted"] = true;
        taken += expectSameAsGeneral<Cliente>("[" + withFlag.dump() + "]");
        // Here the patch is itself the record and is not applied to anything. "$del" is then an
        // ordinary string, which makes {"id": "$del"} a case of an id with the wrong type.
        taken += expectSameAsGeneral<Cliente>(std::string("[") + patch + "]");
    }
    // Guards against a fast way that declines nearly everything, which would pass the comparisons
    // above without being tested.
    EXPECT_GT(taken, 150);  // the common shapes do take the fast way
}

// Covers values that decipher, values that cannot and plain ones in a single list, then reads the
// same text with no session and with another id.
TEST_F(JsonFastReading, FlaggedClientsWithAndWithoutSession) {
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
    array[11].erase("email");
    array[11]["celular"] = nullptr;
    array[12]["nombres"] = "";
    // A record's fields are deciphered together: values that fail in
    // different ways sit between ones that don't.
    const auto b64 = [](const QByteArray& bytes) { return bytes.toBase64().toStdString(); };
    // "Laureles" is 8 bytes, so its 16-byte block ends in 8 padding bytes of value 0x08. Changing
    // the last byte of the IV changes the last byte of the deciphered block by the same bits: 0x08
    // ^ 0x5a = 0x52, or 82, more than a block can hold as padding.
    QByteArray badPadding = QByteArray::fromBase64(encryptClientePlaintext(QStringLiteral("Laureles")).toLatin1());
    badPadding[15] = char(badPadding[15] ^ 0x5a);        // the IV's last byte: the padding byte becomes 0x52
    // "AAAA" decodes to 3 bytes, fewer than the 16 of an IV.
    array[13]["apellidos"] = "ZQENC1:AAAA";              // too short
    // 40 bytes are two and a half blocks of 16.
    array[13]["barrio"] = b64(QByteArray(40, '\x01'));   // not whole blocks
    array[13]["documento"] = b64(badPadding);            // padding fails
    array[13]["ciudad"] = "ZQENC1:";                     // the marker alone
    // No exact value is expected for this field below; it only has to come out the same both ways.
    array[14]["nombres"] = b64(QByteArray(32, '\x02'));  // IV + one block of garbage
    const std::string text = array.dump();
    // True is required, not just agreement: values that fail to decipher are no reason for the
    // fast way to decline the list.
    EXPECT_TRUE(expectSameAsGeneral<Cliente>(text));
    const std::vector<Cliente> read = Cliente::listFromJsonText(text);
    ASSERT_EQ(read.size(), 40u);
    EXPECT_EQ(read[0].nombres, QStringLiteral("nombres valor 0 ñ"));
    EXPECT_EQ(read[1].email, QStringLiteral("persona.1@correo.co"));
    // Written as "+57 300 1000001", it comes back without the plus sign and the spaces.
    EXPECT_EQ(read[1].celular, QStringLiteral("573001000001"));
    // A value that cannot be deciphered is kept as it came, marker included, and does not fail the
    // record.
    EXPECT_EQ(read[3].nombres, QStringLiteral("ZQENC1:notbase64!!"));
    EXPECT_EQ(read[6].email, QStringLiteral("cifrado@correo.co"));
    // The missing email and the null celular both read as empty text. Qt treats a null and an
    // empty QString as equal, so these checks accept either.
    EXPECT_EQ(read[11].email, QString());
    EXPECT_EQ(read[11].celular, QString());
    EXPECT_EQ(read[13].apellidos, QStringLiteral("ZQENC1:AAAA"));
    EXPECT_EQ(read[13].documento, QString::fromStdString(b64(badPadding)));
    // Record 13 has four damaged fields. Fields before and after them still decipher, so one
    // failure must not spoil or shift the others.
    EXPECT_EQ(read[13].nombres, QStringLiteral("nombres valor 13 ñ"));
    EXPECT_EQ(read[13].necesidad, QStringLiteral("necesidad valor 13 ñ"));
    EXPECT_EQ(read[14].apellidos, QStringLiteral("apellidos valor 14 ñ"));

    // The same text without a session: what the fields then hold is not stated here, only that
    // both ways give the same.
    ClienteDecryptionSession::clear();
    EXPECT_TRUE(expectSameAsGeneral<Cliente>(text));
    ClienteDecryptionSession::setSessionConsultoraId(43);  // another consultant
    EXPECT_TRUE(expectSameAsGeneral<Cliente>(text));
}

TEST_F(JsonFastReading, ListShapes) {
    const std::string rec = R"({"id": 1, "nombres": "A"})";
    // The texts go from valid spacing through broken structure to bad literals, bad escapes, bad
    // UTF-8, duplicate keys and extreme numbers. Among the UTF-8 cases, C0 AF is an overlong form,
    // ED A0 80 encodes a surrogate and F4 90 80 80 lies above U+10FFFF. 1e400 does not fit a
    // double, while 1e-400 rounds to zero.
    const std::string texts[] = {
        "[]",
        " [ ] ",
        "\n[\t" + rec + "\r\n]\n",
        "[" + rec + "," + rec + "]",
        "",
        " ",
        "[",
        "]",
        "[" + rec,
        "[" + rec + ",]",
        "[" + rec + " " + rec + "]",
        "[" + rec + "]x",
        "[" + rec + "] []",
        "{}",
        R"({"data": [1]})",
        "5",
        "null",
        "\"[]\"",
        "[1]",
        "[[]]",
        "[null]",
        "[" + rec + ", 5]",
        "\xEF\xBB\xBF[" + rec + "]",
        "[{}]",
        "[{\"id\": 1,}]",
        "[{\"id\" 1}]",
        "[{\"id\": 05}]",
        "[{\"id\": -}]",
        "[{\"id\": tru}]",
        "[{\"id\": 1.}]",
        "[{\"id\": .5}]",
        "[{\"id\": 1e}]",
        "[{id: 1}]",
        "[{\"nombres\": \"a\x01\"}]",
        "[{\"nombres\": \"\\uZZZZ\"}]",
        "[{\"nombres\": \"\\ud800\"}]",
        "[{\"nombres\": \"\\udc00\"}]",
        "[{\"nombres\": \"\\ud800\\u0041\"}]",
        "[{\"nombres\": \"\\x\"}]",
        "[{\"nombres\": \"\xC3\x28\"}]",
        "[{\"nombres\": \"\xC0\xAF\"}]",
        "[{\"nombres\": \"\xED\xA0\x80\"}]",
        "[{\"nombres\": \"\xF4\x90\x80\x80\"}]",
        "[{\"nombres\": \"abc}]",
        "[{\"nomb\\u0072es\": \"escaped key\"}]",
        "[{\"x\": \"\xFF\"}]",
        "[{\"x\": 1}]\xC3",
        "[{\"nombres\": \"a\", \"nombres\": \"b\"}]",
        "[{\"id\": \"x\", \"id\": 5}]",
        "[{\"id\": 5, \"id\": \"x\"}]",
        "[{\"id\": 5, \"id\": null}]",
        "[{\"empresa\": {\"id\": 9, \"id\": null}}]",
        "[{\"empresa\": {\"id\": null, \"id\": 9}}]",
        "[{\"x\": " + std::string(200, '[') + std::string(200, ']') + "}]",
        "[{\"x\": [1, {\"y\": [true, false, null, \"\\\"\"]}], \"id\": 2}]",
        "[{\"nombres\": \"\\u0000\"}]",
        "[{\"isEncrypted\": 1e400}]",
        "[{\"x\": -1e400}]",
        "[{\"x\": 1e-400}]",
        "[{\"isEncrypted\": 1e-400}]",
        "[{\"x\": 18446744073709551616}]",
        "[{\"id\": 1}]\n\n",
        "[{\"id\":1},{\"id\":2},{\"id\":3}]",
    };
    // The returned flag is ignored, since the fast way may decline these texts. Cliente and
    // Inventario are both tried because the fast way builds them differently: the second is made
    // by its fromJson from a materialised tree.
    for (const std::string& text : texts) {
        expectSameAsGeneral<Cliente>(text);
        expectSameAsGeneral<Inventario>(text);
    }
}

// The depth limit holds on both ways, at the same place.
TEST_F(JsonFastReading, DepthLimitIsTheGeneralOne) {
    // Two depths below the limit, the limit itself and two above it. With a limit of 64, depth 64
    // is made of 62 inner brackets plus the list and the record.
    for (int depth = models::kMaxJsonDepth - 2; depth <= models::kMaxJsonDepth + 2; ++depth) {
        // the list and its record take two levels
        const std::string inner = std::string(size_t(depth - 2), '[') + std::string(size_t(depth - 2), ']');
        const std::string text = "[{\"id\": 1, \"x\": " + inner + "}]";
        SCOPED_TRACE(depth);
        expectSameAsGeneral<Cliente>(text);
        expectSameAsGeneral<Inventario>(text);
        // Agreement alone would also hold if both ways had the limit in the wrong place, so this
        // pins it: parse_error exactly when the depth is above kMaxJsonDepth.
        EXPECT_EQ(outcome<Cliente>([&] { return models::readRecordList<Cliente>(text); }) == "parse_error",
                  depth > models::kMaxJsonDepth);
    }
}

TEST_F(JsonFastReading, DamagedClientListsFailOrReadAlike) {
    Json array = Json::array();
    array.push_back(flagged(1));
    array.push_back(Json::parse(kFastCliente));
    array.push_back(
        Json::parse(R"({"id": 3, "nombres": "Lu\u00eds \"x\"", "empresa": {"id": 4}, "isEncrypted": "1"})"));
    expectDamagedTextsAlike<Cliente>(array.dump());
}

TEST_F(JsonFastReading, EveryPatchedInvoiceReadsAsTheGeneralWay) {
    const Json base = Json::parse(kFactura);
    int taken = 0;
    for (const char* patch : kFacturaPatches) {
        SCOPED_TRACE(patch);
        const Json record = modeltest::applyPatch(base, Json::parse(patch));
        taken += expectSameAsGeneral<Factura>("[" + record.dump() + "]");
        // With a sound invoice in front, a failure in the second must still come out as the
        // general way reports it.
        taken += expectSameAsGeneral<Factura>("[" + base.dump() + ", " + record.dump() + "]");
    }
    EXPECT_GT(taken, 25);  // every patch that reads, but for an empty client object
    // The nested client is deciphered as any client.
    Json withFlagged = base;
    // Replaces the client of the base with one whose fields are really enciphered under the
    // session's id; the one in kFactura is flagged but holds a plain name.
    withFlagged["cliente"] = flagged(5);
    EXPECT_TRUE(expectSameAsGeneral<Factura>("[" + withFlagged.dump() + "]"));
    const auto read = models::readRecordList<Factura>("[" + withFlagged.dump() + "]");
    // The order of the conditions matters: each one makes the next access valid, from the optional
    // to the list to the client. It is fatal because the line below relies on all three.
    ASSERT_TRUE(read && read->size() == 1 && (*read)[0].cliente);
    EXPECT_EQ((*read)[0].cliente->nombres, QStringLiteral("nombres valor 5 ñ"));
}

TEST_F(JsonFastReading, DamagedInvoiceListsFailOrReadAlike) {
    Json small = Json::parse(kFactura);
    // The second line is dropped to shorten the text, as each position costs up to 14 texts. The
    // first line stays because it carries the nested cost record.
    small["items"].erase(1);
    small["cliente"] = flagged(2);
    expectDamagedTextsAlike<Factura>("[" + small.dump() + "]");
}

// Records without a reader of their own are built by their fromJson from
// the tree simdjson's gives: the same tree, so the same records.
TEST_F(JsonFastReading, MaterialisedTreesAreNlohmanns) {
    // The first text aims at number types and duplicates: 9223372036854775808 is one more than a
    // signed 64-bit integer holds, 1e2 is a float with a whole value, and "a" appears twice. The
    // second has the shape of a stock record with nested product, cost and order.
    const std::string texts[] = {
        R"([{"a": 1, "b": -1, "c": 1.5, "d": 1e2, "e": -5, "f": 0, "g": 9223372036854775808,
            "h": "t\u00e9xt", "i": [true, false, null], "j": {}, "k": [], "a": 2}])",
        R"([{"producto": {"id": 5, "nombre": "X", "precio": "15000 ", "categoria": 3}, "costos": [
            {"id": 1, "fecha": "2024-01-01", "cantidad": 2, "costo": 1, "precio": 2.5, "nombreProducto": "X",
             "orden": {"id": 9, "fecha": "2024-01-01", "numero": 123}}], "cantidad": 4, "consultora": 7}])",
    };
    for (const std::string& text : texts) {
        std::vector<Json> fast;
        // Read is demanded because a declined text would leave the vector empty and prove nothing
        // about the tree. The lambda stores a copy of each element it is handed.
        ASSERT_EQ(models::detail::forEachElementFast(text, [&](const Json& e) { fast.push_back(e); }),
                  models::detail::FastOutcome::Read);
        const Json general = Json::parse(text);
        ASSERT_EQ(fast.size(), general.size());
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i], general[i]);
            // Needed besides ==, which holds between an integer and a float of equal value. In the
            // dump, 100 and 100.0 differ.
            EXPECT_EQ(fast[i].dump(), general[i].dump());
        }
        expectSameAsGeneral<Inventario>(text);
    }
    Json stock = Json::array();
    stock.push_back(Json::parse(texts[1])[0]);
    // Uses the opposite shapes to the first record: the product as an id and the consultant as a
    // record, with null instead of a cost list. The sweep below thus damages both forms of each
    // relation.
    stock.push_back(Json::parse(R"({"id": 2, "producto": 5, "consultora": {"id": 7, "idUsuario": 1,
        "nombres": "A", "apellidos": "B"}, "costos": null})"));
    expectDamagedTextsAlike<Inventario>(stock.dump());
}

}  // namespace
