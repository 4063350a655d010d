/*
 * Sends real HTTP requests to the record routes of a development server and checks the status, the
 * JSON answer and what a later read finds. Each test starts from two consultant accounts, and the
 * token given to an Http client decides on whose behalf it asks, so the access tests simply repeat
 * a request with the other token. Steps inside a test depend on order: ids are taken from earlier
 * answers and used in later paths and bodies, and most refusals are followed by a read that shows
 * nothing changed.
 */
#include <gtest/gtest.h>

#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using devtest::ids;
using json = nlohmann::ordered_json;

// The second account is there for the refusal cases: its records are the ones the first account
// must not read, change or attach.
class RecordsTest : public testsupport::DevServerTest {
protected:
    // GoogleTest builds a new fixture object for every test, so both accounts are filled in again
    // each time and no test sees ids left over from another.
    void SetUp() override {
        // The password and the name are spelled out because tests below rely on them: one reads
        // "Laura" through a client's relation, another sends this password to the login route.
        a = dev().addConsultant("ana@example.com", "Secreta123", {{"nombres", "Laura"}});
        b = dev().addConsultant("beto@example.com");
    }
    testsupport::DevServerFixture::Account a, b;
};

// As a database answers: a field with a default is stored with it when a
// create leaves it out, and without "_sort" the rows come in the order they
// were last written.
TEST_F(RecordsTest, CreateDefaultsAndTheUnsortedOrder) {
    Http http(dev().port(), a.jwt);
    // The client comes first because the receipts below carry its id.
    const auto cliente =
        http.post("/clientes", {{"nombres", "Ana"}, {"idConsultora", a.consultoraId}, {"consultora", a.consultoraId}});
    ASSERT_EQ(cliente.status, 200) << cliente.body;
    const long long clienteId = cliente.parsed()["id"];
    // These three leave out "borrador" and the fourth sends it as true, so the default and an
    // explicit value are both covered.
    for (const char* numero : {"F-1", "F-2", "F-3"}) {
        const auto f = http.post("/facturas", {{"numero", numero},
                                               {"fecha", "2026-03-05T10:15:00.000Z"},
                                               {"estado", "Pagada"},
                                               {"cliente", clienteId},
                                               {"consultora", a.consultoraId}});
        ASSERT_EQ(f.status, 200) << f.body;
        // The field was not sent, yet the answer to the create must already hold it as false.
        EXPECT_EQ(f.parsed()["borrador"], false);
    }
    const auto explicitDraft =
        http.post("/facturas", {{"numero", "F-4"}, {"borrador", true}, {"consultora", a.consultoraId}});
    EXPECT_EQ(explicitDraft.parsed()["borrador"], true);
    // F-1 to F-3 hold false and F-4 holds true, which leaves 3. If the default were stored as
    // null, a comparison in the SQL manner would not match those rows. The count answers as bare
    // digits, so it is compared as text.
    EXPECT_EQ(http.get("/facturas/count?consultora.id=" + std::to_string(a.consultoraId) + "&borrador_ne=true").body,
              "3");

    const auto list = http.get("/facturas?consultora.id=" + std::to_string(a.consultoraId));
    // Kept in the order received, as the comparisons below are about order. The size is asserted
    // next because positions 0 to 3 are then read without a check.
    const std::vector<long long> before = ids(list.parsed());
    ASSERT_EQ(before.size(), 4u);
    // Editing the second entry makes it the one last written: a list read as 1, 2, 3, 4 must come
    // back as 1, 3, 4, 2.
    ASSERT_EQ(http.put("/facturas/" + std::to_string(before[1]), {{"estado", "Anulado"}}).status, 200);
    const std::vector<long long> after =
        ids(http.get("/facturas?consultora.id=" + std::to_string(a.consultoraId)).parsed());
    EXPECT_EQ(after, (std::vector<long long>{before[0], before[2], before[3], before[1]}));
    // Asking for id order gives the first list again, since the ids rose as the receipts were
    // created. The edit moved the record only in the unsorted list.
    const std::vector<long long> sorted =
        ids(http.get("/facturas?consultora.id=" + std::to_string(a.consultoraId) + "&_sort=id:ASC").parsed());
    EXPECT_EQ(sorted, before);
}

// Builds a small chain, client to receipt to line and instalment, and looks at each relation from
// both ends: from the child's answer and from the parent read back.
TEST_F(RecordsTest, RelationsArePopulatedOneLevelAndAcceptIdOrObject) {
    Http http(dev().port(), a.jwt);
    const auto c1 =
        http.post("/clientes", {{"nombres", "Ana"}, {"idConsultora", a.consultoraId}, {"consultora", a.consultoraId}});
    ASSERT_EQ(c1.status, 200) << c1.body;
    const json cliente = c1.parsed();
    // The create sent only a number for "consultora"; the name can come only from the record it
    // points at, filled in by SetUp.
    EXPECT_EQ(cliente["consultora"]["nombres"], "Laura");
    // The two stamps are compared as text below. That agrees with time order as long as both use
    // the same fixed-width layout with the year first.
    EXPECT_TRUE(cliente["created_at"].is_string());
    // A new record's two stamps are apart, as a real backend's are.
    EXPECT_LT(cliente["created_at"].get<std::string>(), cliente["updated_at"].get<std::string>());
    // Here the relation is sent as an object holding an id, and "empresa" names a record that does
    // not exist. Neither makes the create fail; the dangling relation is answered as an empty
    // object.
    const auto c2 =
        http.post("/clientes", {{"nombres", "Beto"}, {"consultora", {{"id", a.consultoraId}}}, {"empresa", 999}});
    ASSERT_EQ(c2.status, 200) << c2.body;
    EXPECT_EQ(c2.parsed()["consultora"]["id"], a.consultoraId);
    EXPECT_EQ(c2.parsed()["empresa"], json::object());  // points at nothing

    const auto f = http.post("/facturas", {{"numero", "00001"},
                                           {"fecha", "2026-04-10T08:30:00.000"},
                                           {"estado", "Pendiente"},
                                           {"total", 100},
                                           {"totalAbonos", 0},
                                           {"cliente", cliente["id"]},
                                           {"consultora", a.consultoraId}});
    ASSERT_EQ(f.status, 200) << f.body;
    // Kept as a JSON value, so it goes into a body unchanged and dump() gives its digits for a
    // path.
    const auto fid = f.parsed()["id"];
    // Lines are posted to "/items/" with a trailing slash.
    const auto item = http.post(
        "/items/", {{"factura", fid}, {"producto", "Crema"}, {"cantidad", 2}, {"precio", 50}, {"subtotal", 100}});
    ASSERT_EQ(item.status, 200) << item.body;
    // Creates answer their relations populated, the related record's own as ids.
    EXPECT_EQ(item.parsed()["factura"]["id"], fid);
    EXPECT_EQ(item.parsed()["factura"]["cliente"], cliente["id"]);
    const auto abono = http.post("/abonos", {{"factura", fid},
                                             {"valor", 40},
                                             {"fecha", "2026-04-11T00:00:00.000"},
                                             {"estado", "Pagado"},
                                             {"recordatorio", false}});
    ASSERT_EQ(abono.status, 200);
    EXPECT_EQ(abono.parsed()["factura"]["numero"], "00001");

    // The receipt was created without any list of children. What it shows now comes from the line
    // and the instalment, which each named it in "factura".
    const json invoice = http.get("/facturas/" + fid.dump()).parsed();
    EXPECT_EQ(invoice["cliente"]["nombres"], "Ana");
    EXPECT_EQ(invoice["cliente"]["consultora"], a.consultoraId);  // nested relations stay ids
    ASSERT_EQ(invoice["items"].size(), 1u);
    EXPECT_EQ(invoice["items"][0]["producto"], "Crema");
    // A line nested in a receipt must leave this key out altogether; an empty list under it would
    // fail here.
    EXPECT_FALSE(invoice["items"][0].contains("item_costos"));
    EXPECT_EQ(invoice["abonos"][0]["valor"], 40);
    // The dotted name filters by the id of the related record, so only instalments pointing at
    // this receipt are listed.
    EXPECT_EQ(ids(http.get("/abonos?factura.id=" + fid.dump()).parsed()).size(), 1u);

    // An update merges: a key that is sent replaces the old value, a key left out keeps it. Null
    // counts as sent, so "email" is stored as null and not skipped.
    const json updated = http.put("/clientes/" + cliente["id"].dump(), {{"fijo", "650"}, {"email", nullptr}}).parsed();
    EXPECT_EQ(updated["fijo"], "650");
    EXPECT_TRUE(updated["email"].is_null());
    EXPECT_EQ(updated["nombres"], "Ana");  // untouched fields stay
    // A delete answers with the record it removed, which is why the name can still be read from
    // it.
    const auto del = http.del("/clientes/" + cliente["id"].dump());
    EXPECT_EQ(del.status, 200);
    EXPECT_EQ(del.parsed()["nombres"], "Ana");
}

// A write's "items" and "abonos" are the receipt's whole set of children: a
// child left out is detached, a listed one attached; a write without the
// list leaves them alone, and another consultant's child is refused.
TEST_F(RecordsTest, AWholeReceiptSaveReplacesItsLinesAndInstalments) {
    Http http(dev().port(), a.jwt);
    const auto f = http.post("/facturas", {{"numero", "00001"}, {"total", 100}, {"consultora", a.consultoraId}});
    ASSERT_EQ(f.status, 200) << f.body;
    const std::string path = "/facturas/" + f.parsed()["id"].dump();
    const long long fid = f.parsed()["id"];
    // Takes the body by value so it can add the receipt's id to its own copy. It uses EXPECT
    // because ASSERT returns without a value, which does not compile in a lambda that returns an
    // id.
    const auto post = [&](const std::string& where, json body) {
        body["factura"] = fid;
        const auto r = http.post(where, body);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.parsed()["id"].get<long long>();
    };
    // Two lines are needed so that one can be left out of a save while the other stays.
    const long long lineA = post("/items", {{"producto", "Crema"}});
    const long long lineB = post("/items", {{"producto", "Labial"}});
    const long long abono = post("/abonos", {{"valor", 40}});
    // Returns the ids in the order answered, so the comparisons below check order as well as
    // membership.
    const auto childIds = [&](const json& receipt, const char* key) { return ids(receipt[key]); };

    // Without the lists the children stay.
    const json kept = http.put(path, {{"estado", "Pendiente"}}).parsed();
    EXPECT_EQ(childIds(kept, "items"), (std::vector<long long>{lineA, lineB}));
    EXPECT_EQ(childIds(kept, "abonos"), (std::vector<long long>{abono}));

    // "items" names lineA only, so lineB is dropped. "abonos" is present but empty, which detaches
    // the instalment; leaving the key out, as in the save above, would have kept it.
    const auto saved = http.put(path, {{"items", json::array({{{"id", lineA}}})}, {"abonos", json::array()}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(childIds(saved.parsed(), "items"), (std::vector<long long>{lineA}));
    EXPECT_EQ(childIds(saved.parsed(), "abonos"), std::vector<long long>{});
    // Read again because the answer to the save alone would not prove that the change was stored.
    const json read = http.get(path).parsed();
    EXPECT_EQ(childIds(read, "items"), (std::vector<long long>{lineA}));
    EXPECT_TRUE(read["abonos"].empty());
    // The detached records remain hers, with no receipt.
    const auto detachedLine = http.get("/items/" + std::to_string(lineB));
    ASSERT_EQ(detachedLine.status, 200);
    EXPECT_TRUE(detachedLine.parsed()["factura"].is_null());
    EXPECT_TRUE(http.get("/abonos/" + std::to_string(abono)).parsed()["factura"].is_null());

    // A listed child of hers is attached again, bare id or object alike.
    const json back = http.put(path, {{"items", json::array({json(lineB), json{{"id", lineA}}})}}).parsed();
    // The list named lineB first, yet lineA is answered first: the order sent is not kept.
    EXPECT_EQ(childIds(back, "items"), (std::vector<long long>{lineA, lineB}));

    // Another consultant's line is refused, and the refusal changes nothing.
    Http beto(dev().port(), b.jwt);
    // The other consultant needs a receipt of her own, so that a later read can show her line
    // still hangs on it.
    const long long facturaB =
        beto.post("/facturas", {{"numero", "B-1"}, {"consultora", b.consultoraId}}).parsed()["id"];
    const long long lineOfB = beto.post("/items", {{"factura", facturaB}, {"producto", "X"}}).parsed()["id"];
    EXPECT_EQ(http.put(path, {{"items", json::array({lineOfB})}}).status, 403);
    // A create is held to the same rule as an update: it cannot take over a line by listing it.
    EXPECT_EQ(http.post("/facturas", {{"numero", "2"}, {"items", json::array({lineOfB})}}).status, 403);
    EXPECT_EQ(beto.get("/items/" + std::to_string(lineOfB)).parsed()["factura"]["id"], facturaB);
    EXPECT_EQ(childIds(http.get(path).parsed(), "items"), (std::vector<long long>{lineA, lineB}));
    // A list that is not one, or an id no record can have: 400.
    EXPECT_EQ(http.put(path, {{"items", "1"}}).status, 400);
    // Forty digits do not fit a 64-bit integer, whose largest value has nineteen. Such an id must
    // be refused, not wrapped round to some other record's number.
    EXPECT_EQ(http.put(path, {{"abonos", json::array({"1234567890123456789012345678901234567890"})}}).status, 400);
}

// An entry of a whole-receipt list that is neither an id, an id object nor
// a new record names nothing: the write is refused and nothing changes.
TEST_F(RecordsTest, AListEntryThatNamesNoRecordIsRefused) {
    Http http(dev().port(), a.jwt);
    const long long fid = http.post("/facturas", {{"numero", "00001"}, {"consultora", a.consultoraId}}).parsed()["id"];
    const std::string path = "/facturas/" + std::to_string(fid);
    const long long line = http.post("/items", {{"factura", fid}, {"producto", "Crema"}}).parsed()["id"];
    const long long abono = http.post("/abonos", {{"factura", fid}, {"valor", 40}}).parsed()["id"];
    // Written as raw JSON to cover text that only starts like a number, values of the wrong type,
    // a nested list and a fraction. In [1, "abc"] an integer comes first, so one bad entry must be
    // enough to refuse the whole list.
    const std::string bad[] = {R"(["abc"])",       R"(["1e999"])",  R"(["-"])",       R"([""])",
                               R"([null])",        R"([true])",     R"([[1]])",       R"([{"id":"abc"}])",
                               R"([{"id":true}])", R"([1, "abc"])", R"([{"id":1.5}])"};
    // Eleven lists, two keys and two methods make 44 requests, all expected to answer 400.
    for (const std::string& list : bad)
        for (const char* key : {"items", "abonos"}) {
            // The first round gives {"estado":"Pagado","items":["abc"]}. The valid "estado"
            // travels along so that a half-applied write would show up in the read after the loop.
            const std::string body = std::string(R"({"estado":"Pagado",")") + key + "\":" + list + "}";
            const auto put = http.raw().Put(path, {{"Authorization", "Bearer " + a.jwt}}, body, "application/json");
            EXPECT_EQ(put->status, 400) << body;
            const auto post = http.postRaw("/facturas", body, "application/json");
            EXPECT_EQ(post.status, 400) << body;
        }
    const json read = http.get(path).parsed();
    EXPECT_EQ(ids(read["items"]), std::vector<long long>{line});
    EXPECT_EQ(ids(read["abonos"]), std::vector<long long>{abono});
    // The receipt was created without "estado", so finding it here would mean that a refused
    // update had stored its other fields.
    EXPECT_FALSE(read.contains("estado"));
    // Only the first receipt may exist; a refused create that still left a row would raise the
    // count.
    EXPECT_EQ(http.get("/facturas/count").body, "1");
    // A new record in the list is not yet saved: nothing to attach.
    const auto fresh = http.put(path, {{"items", json::array({{{"producto", "Nueva"}}})}});
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    // The list does not name the existing line either, so that line is detached as well and the
    // receipt ends up with none.
    EXPECT_TRUE(fresh.parsed()["items"].empty());
}

// The same missing record is reported in two shapes: plain text for a read or a delete, a JSON
// error for an update. A client that parses every answer as JSON has to allow for both.
TEST_F(RecordsTest, MissingRecordsAndRoutesAnswerAsTheBackend) {
    Http http(dev().port(), a.jwt);
    const auto get = http.get("/clientes/999");
    EXPECT_EQ(get.status, 404);
    EXPECT_EQ(get.body, "Not Found");
    EXPECT_EQ(get.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(http.del("/clientes/999").body, "Not Found");
    const auto put = http.put("/clientes/999", {{"fijo", "1"}});
    EXPECT_EQ(put.status, 404);
    // ordered_json keeps its keys in sequence and compares them that way, so the three keys must
    // also arrive in this order.
    EXPECT_EQ(put.parsed(), json({{"statusCode", 404}, {"error", "Not Found"}, {"message", "entry.notFound"}}));
    // An id that is not a number answers 500, unlike a well-formed id with no record behind it,
    // which answers 404.
    EXPECT_EQ(http.get("/clientes/abc").status, 500);
    EXPECT_EQ(http.get("/nada").body, "Not Found");
    // A list with no rows is an empty array, not a 404.
    EXPECT_EQ(http.get("/clientes").parsed(), json::array());
}

// Foreign records are guarded in two ways: a request that names one by id is refused with 403,
// while lists and counts just leave it out.
TEST_F(RecordsTest, AConsultantReachesOnlyHerOwnRecords) {
    // The seed gives no ids, so they are read from its answer, which groups the new records by
    // type.
    const auto seeded =
        dev().seed({{"clientes", json::array({{{"nombres", "De Beto"}, {"idConsultora", b.consultoraId}}})},
                    {"facturas", json::array({{{"numero", "1"}, {"total", 5}, {"consultora", b.consultoraId}}})}});
    const std::string clienteB = seeded["clientes"][0]["id"].dump();
    const std::string facturaB = seeded["facturas"][0]["id"].dump();
    Http http(dev().port(), a.jwt);

    EXPECT_EQ(http.get("/clientes/" + clienteB).status, 403);
    EXPECT_EQ(http.put("/clientes/" + clienteB, {{"nombres", "Robado"}}).status, 403);
    EXPECT_EQ(http.del("/clientes/" + clienteB).status, 403);
    // Filtering by the other consultant's id does not widen the view: the result is empty, not an
    // error.
    EXPECT_EQ(http.get("/clientes?idConsultora=" + std::to_string(b.consultoraId)).parsed(), json::array());
    EXPECT_EQ(http.get("/clientes/count").body, "0");
    EXPECT_EQ(http.get("/consultoras?idUsuario=" + std::to_string(b.userId)).parsed(), json::array());
    EXPECT_EQ(http.get("/consultoras/" + std::to_string(b.consultoraId)).status, 403);
    // Writing into her records, or pointing at them, is refused.
    EXPECT_EQ(http.post("/clientes", {{"nombres", "X"}, {"idConsultora", b.consultoraId}}).status, 403);
    EXPECT_EQ(http.post("/items", {{"factura", std::stoll(facturaB)}, {"producto", "X"}}).status, 403);
    // Making a consultant record for another user's id would be a way into that account, so it is
    // refused too.
    EXPECT_EQ(http.post("/consultoras", {{"idUsuario", b.userId}, {"nombres", "X"}}).status, 403);

    Http beto(dev().port(), b.jwt);
    // The old name and the count of 1 show that the refused update and delete had no effect.
    EXPECT_EQ(beto.get("/clientes/" + clienteB).parsed()["nombres"], "De Beto");
    EXPECT_EQ(beto.get("/clientes/count").body, "1");

    // One-time phone codes belong to the account that wrote them.
    const auto code = http.post(
        "/phone-confirmation-codes",
        {{"phone", "+573001112233"}, {"used", false}, {"expiresAt", "2030-01-01T00:00:00.000Z"}, {"code", "123456"}});
    ASSERT_EQ(code.status, 200);
    // The plus sign is sent as %2B because a bare plus in a query is read as a space, and the
    // number would then not match.
    const std::string query =
        "/phone-confirmation-codes?phone=%2B573001112233&used=false&_limit=1&_sort=created_at:DESC";
    // The record names no consultant, so the owner can be known only from the token that created
    // it. The same query finds it for one account and nothing for the other.
    EXPECT_EQ(http.get(query).parsed().size(), 1u);
    EXPECT_EQ(beto.get(query).parsed(), json::array());
    EXPECT_EQ(beto.put("/phone-confirmation-codes/" + code.parsed()["id"].dump(), {{"used", true}}).status, 403);
}

// The requests span a record list, the login, a parameter lookup and the push token route, so the
// switch must act on all of them and not just on the record tables.
TEST_F(RecordsTest, MaintenanceAnswers503OnEveryBackendPath) {
    Http http(dev().port(), a.jwt);
    dev().setMaintenance(true);
    EXPECT_EQ(http.get("/clientes").status, 503);
    EXPECT_EQ(http.post("/auth/local", {{"identifier", "ana@example.com"}, {"password", "Secreta123"}}).status, 503);
    EXPECT_EQ(http.get("/parametros?codigo=BANNER&_limit=1").status, 503);
    EXPECT_EQ(http.put("/api/consultora", {{"tokenFMS", "t"}}).status, 503);
    // The other services keep answering.
    EXPECT_EQ(
        http.postRaw("/gateway/send-sms-ondemand.php?celular=%2B573001112233&mensaje=hola", "", "text/plain").status,
        200);
    // The same client and token work again at once, so maintenance does not end a session.
    dev().setMaintenance(false);
    EXPECT_EQ(http.get("/clientes").status, 200);
}

// The path carries no id; the server has to find the record to change from the caller's token.
TEST_F(RecordsTest, PushTokenUpdateGoesToTheCallersRecord) {
    Http http(dev().port(), a.jwt);
    const auto r = http.put("/api/consultora", {{"tokenFMS", "token-123"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.parsed()["id"], a.consultoraId);
    Http beto(dev().port(), b.jwt);
    // Passes for null or any other value. It matters only that the first account's token did not
    // land on the second one's record.
    EXPECT_NE(beto.get("/consultoras/" + std::to_string(b.consultoraId)).parsed()["tokenFMS"], "token-123");
}

}  // namespace
