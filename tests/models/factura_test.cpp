// Factura, ItemFactura, Abono.

#include <gtest/gtest.h>

#include "models/factura.h"
#include "record_table.h"
#include "crypto/cliente_decryption_session.h"

using namespace modeltest;

namespace {

// Reads JSON invoices, their lines and their instalments into records and writes them back,
// checking which input is refused and what accepted input turns into. Three tables share one
// pattern: a whole base record, patches laid over it, and a lambda that runs fromJson and then
// toJson, so an expectation describes the written form and not the fields in memory. The invoice
// table also passes through summarize, which cuts two nested records down to their ids. Separate
// tests cover the written keys, the sizes of nested records, list order and a client that arrives
// enciphered.
const char* const kFacturaConsultora = R"({"id": 7, "idUsuario": 3, "nombres": "Ana", "apellidos": "Ruiz"})";

// The amounts agree: 3 × 50000 is the line's subtotal of 150000, also the invoice total, and the
// one instalment of 50000 is totalAbonos. A row that raises total alone to 1000000000000 still
// reads, so the reader does not compare the total with the lines.
std::string factura() {
    // The first piece must be a std::string, since two const char* values cannot be joined with +.
    // The raw text breaks off right after the consultora key, so what is spliced in has to be a
    // complete JSON value.
    return std::string(R"({"id": 100, "numero": "00012", "fecha": "2024-03-01T15:04:05.123Z", "estado": "Pendiente",
        "total": 150000, "totalAbonos": 50000, "borrador": false, "causa": null, "consultora": )") +
           kFacturaConsultora + R"(, "cliente": {"id": 11, "nombres": "Rosa"},
        "items": [{"id": 1, "producto": "Crema", "precio": 50000, "cantidad": 3, "subtotal": 150000}],
        "abonos": [{"id": 5, "valor": 50000, "fecha": "2024-03-02", "estado": "Pagado", "recordatorio": false}]})";
}

// Works on a copy of what toJson wrote. With an id in place of the record, a row can say
// "consultora": 7 instead of listing the 28 keys the writer gives.
Json summarize(const Json& j) {
    // Nested objects are checked separately; keep the table's expectations short.
    Json out = j;
    // The json assignment takes its argument by value, so the id is copied out before the object
    // that holds it is replaced.
    if (out["consultora"].is_object()) out["consultora"] = out["consultora"]["id"];
    // An invoice without a client is written with null here. Indexing that null with a key would
    // turn it into the object {"id": null}, so the is_object test has to come first.
    if (out["cliente"].is_object()) out["cliente"] = out["cliente"]["id"];
    return out;
}

// A patch replaces a top-level value whole: {"consultora": {"id": 7}} loses the other three keys
// and fails. "$del" removes the key. What a missing key means depends on the field: numero, estado
// and totalAbonos fail, while id, borrador, the relations and the lists fall back to null, false,
// 0 or []. Amounts must be JSON integers, not negative and at most 1000000000000, so 150000.0 is
// refused for its form and 1000000000001 for its size.
TEST(FacturaRecord, ReadingTable) {
    runTable(factura().c_str(),
             {
                 {"{}", Outcome::Ok, R"({"numero": "00012", "fecha": "2024-03-01T15:04:05.123Z", "total": 150000,
                    "borrador": false, "causa": null, "consultora": 7, "cliente": 11})"},
                 {R"({"id": "$del"})", Outcome::Ok, R"({"id": null})"},
                 {R"({"numero": "$del"})", Outcome::TypeError},
                 {R"({"numero": 12})", Outcome::TypeError},
                 {R"({"fecha": null})", Outcome::TypeError},
                 {R"({"fecha": "mañana"})", Outcome::FormatError},
                 {R"({"estado": "$del"})", Outcome::TypeError},
                 {R"({"total": 150000.5})", Outcome::TypeError},
                 {R"({"total": 150000.0})", Outcome::TypeError},
                 {R"({"total": "150000"})", Outcome::TypeError},
                 {R"({"totalAbonos": "$del"})", Outcome::TypeError},
                 // Damaged amounts are unreadable, never money to show or sum.
                 {R"({"total": -359700})", Outcome::TypeError},
                 {R"({"total": 9223372036854775807})", Outcome::TypeError},
                 {R"({"total": 1000000000001})", Outcome::TypeError},
                 {R"({"total": 1000000000000})", Outcome::Ok, R"({"total": 1000000000000})"},
                 {R"({"totalAbonos": -1})", Outcome::TypeError},
                 {R"({"borrador": "$del"})", Outcome::Ok, R"({"borrador": false})"},
                 {R"({"borrador": null})", Outcome::Ok, R"({"borrador": false})"},
                 {R"({"borrador": true})", Outcome::Ok, R"({"borrador": true})"},
                 {R"({"borrador": 1})", Outcome::TypeError},
                 {R"({"causa": "Devolución"})", Outcome::Ok, R"({"causa": "Devolución"})"},
                 // A relation reads in any shape the backend answers: the
                 // record, its id, null, or {} (a deleted record).
                 {R"({"consultora": "$del"})", Outcome::Ok, R"({"consultora": 0})"},
                 {R"({"consultora": null})", Outcome::Ok, R"({"consultora": 0})"},
                 {R"({"consultora": {}})", Outcome::Ok, R"({"consultora": 0})"},
                 {R"({"consultora": 7})", Outcome::Ok, R"({"consultora": 7})"},
                 {R"({"consultora": {"id": 7}})", Outcome::TypeError},  // a record must be whole
                 {R"({"consultora": "7"})", Outcome::TypeError},
                 {R"({"cliente": "$del"})", Outcome::Ok, R"({"cliente": null})"},
                 {R"({"cliente": {}})", Outcome::Ok, R"({"cliente": null})"},
                 {R"({"cliente": 11})", Outcome::Ok, R"({"cliente": 11})"},
                 {R"({"cliente": {"id": "11"}})", Outcome::TypeError},
                 {R"({"items": "$del", "abonos": "$del"})", Outcome::Ok, R"({"items": [], "abonos": []})"},
                 {R"({"items": null, "abonos": []})", Outcome::Ok, R"({"items": [], "abonos": []})"},
                 {R"({"items": {}})", Outcome::TypeError},
                 {R"({"items": [1]})", Outcome::TypeError},
                 {R"({"items": [{"precio": 1.5}]})", Outcome::TypeError},
                 {R"({"abonos": [{"valor": 1}]})", Outcome::TypeError},
                 // An instalment whose date cannot be read keeps its receipt readable.
                 {R"({"abonos": [{"valor": 1, "fecha": "ayer", "estado": "Pendiente", "recordatorio": false}]})",
                  Outcome::Ok,
                  R"({"abonos": [{"id": null, "valor": 1, "fecha": null, "notas": null, "estado": "Pendiente",
                     "recordatorio": false, "factura": null}]})"},
             },
             [](const Json& j) { return summarize(Factura::fromJson(j).toJson()); });
}

TEST(FacturaRecord, WriterKeysNestedRecordsAndOrder) {
    const Factura f = Factura::fromJson(Json::parse(factura()));
    const Json out = f.toJson();
    EXPECT_EQ(keysOf(out),
              splitKeys("id numero fecha estado total totalAbonos borrador causa consultora cliente items abonos"));
    EXPECT_EQ(out["consultora"].size(), 28u);
    EXPECT_EQ(out["cliente"].size(), 23u);
    EXPECT_EQ(out["items"][0]["producto"], "Crema");
    EXPECT_EQ(out["items"][0].size(), 13u);
    // A date without a time is read as midnight and written with milliseconds but no "Z". The
    // invoice's own fecha came with a "Z" and keeps it, as the first row of the table above shows.
    EXPECT_EQ(out["abonos"][0]["fecha"], "2024-03-02T00:00:00.000");
    // Lines and instalments keep the backend's order.
    Json two = Json::parse(factura());
    // The ids 2, 1, 3 are neither ascending nor descending, so a sort by id in either direction
    // would put another line first. An id alone is enough, as the rest of a line is optional.
    two["items"] = Json::parse(R"([{"id": 2}, {"id": 1}, {"id": 3}])");
    const Factura g = Factura::fromJson(two);
    // Fatal on purpose: the indexing below would run past the vector if lines were lost.
    ASSERT_EQ(g.items.size(), 3u);
    EXPECT_EQ(g.items[0].id, 2);
    EXPECT_EQ(g.items[2].id, 3);
}

TEST(FacturaRecord, NestedClientIsDeciphered) {
    // The session is opened before the name is enciphered and stays open through fromJson.
    ClienteDecryptionSession::setSessionConsultoraId(7);
    Json j = Json::parse(factura());
    j["cliente"] = {
        {"id", 11}, {"nombres", encryptClientePlaintext(QStringLiteral("Rosa")).toStdString()}, {"isEncrypted", true}};
    const Factura f = Factura::fromJson(j);
    // Closing the session before the checks shows that the name was deciphered inside fromJson and
    // not on later access. It also comes before the ASSERT, which would end the test early and
    // leave the session open for the next one.
    ClienteDecryptionSession::clear();
    ASSERT_TRUE(f.cliente.has_value());
    EXPECT_EQ(f.cliente->nombres, QStringLiteral("Rosa"));
    EXPECT_EQ(f.toJson()["cliente"]["nombres"], "Rosa");
}

// Costs come in as "item_costos" and go out as "costos"; "$absent" states that the input key is
// not written back. A value there that is no list reads as null and an empty list stays [], but a
// damaged element refuses the whole line. A precio of 1000000000000 with cantidad 1000000 and
// subtotal 0 reads, so the reader does not check the product.
TEST(ItemFacturaRecord, ReadingTable) {
    const char* base = R"({"id": 1, "pedido": 77, "producto": "Crema", "precio": 1500, "cantidad": 2,
        "subtotal": 3000, "notas": "n", "idProducto": 44, "isObsequio": false, "descuento": 10, "foto": "f.jpg",
        "factura": 100})";
    const char* link = R"({"id": 9, "item": 1, "costo": 3, "cantidad": 2, "fecha": "2024-03-01T00:00:00.000Z"})";
    // One patch is built with + and passed through c_str(). Its string is a temporary that lives
    // until the runTable call ends, so moving the table into a named variable would leave that
    // pointer dangling.
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"precio": 1500, "costos": null, "item_costos": "$absent", "factura": 100})"},
                 {R"({"precio": 1500.0})", Outcome::TypeError},
                 {R"({"precio": "1500"})", Outcome::TypeError},
                 {R"({"cantidad": 2.5})", Outcome::TypeError},
                 // Under the rule of every amount: never money to show or sum.
                 {R"({"precio": -1})", Outcome::TypeError},
                 {R"({"precio": 9200000000000000000})", Outcome::TypeError},
                 {R"({"subtotal": 1000000000001})", Outcome::TypeError},
                 {R"({"subtotal": 99999999999999999999})", Outcome::TypeError},
                 {R"({"subtotal": "abc"})", Outcome::TypeError},
                 {R"({"cantidad": -1})", Outcome::TypeError},
                 {R"({"cantidad": 1000001})", Outcome::TypeError},
                 {R"({"descuento": -5})", Outcome::TypeError},
                 {R"({"precio": 1000000000000, "subtotal": 0, "cantidad": 1000000})", Outcome::Ok,
                  R"({"precio": 1000000000000, "subtotal": 0, "cantidad": 1000000})"},
                 {R"({"descuento": null})", Outcome::Ok, R"({"descuento": null})"},
                 {R"({"isObsequio": "false"})", Outcome::TypeError},
                 {R"({"producto": 5})", Outcome::TypeError},
                 // The answer to creating a line carries its invoice whole.
                 {R"({"factura": {"id": 100, "numero": "00012", "cliente": 11}})", Outcome::Ok, R"({"factura": 100})"},
                 {R"({"factura": {}})", Outcome::Ok, R"({"factura": null})"},
                 {R"({"factura": "$del"})", Outcome::Ok, R"({"factura": null})"},
                 {R"({"item_costos": {}})", Outcome::Ok, R"({"costos": null})"},
                 {R"({"item_costos": "x"})", Outcome::Ok, R"({"costos": null})"},
                 {R"({"item_costos": null})", Outcome::Ok, R"({"costos": null})"},
                 {R"({"item_costos": []})", Outcome::Ok, R"({"costos": [], "item_costos": "$absent"})"},
                 {(std::string(R"({"item_costos": [)") + link + "]}").c_str(), Outcome::Ok,
                  R"({"costos": [{"id": 9, "item": 1, "costo": 3, "cantidad": 2,
                      "fecha": "2024-03-01T00:00:00.000Z", "numeroOrden": ""}], "item_costos": "$absent"})"},
                 {R"({"item_costos": [5]})", Outcome::TypeError},
                 {R"({"item_costos": [{"id": 9}]})", Outcome::TypeError},
                 {R"({"costos": [{"id": 9}]})", Outcome::Ok, R"({"costos": null})"},  // read only as "item_costos"
             },
             [](const Json& j) { return ItemFactura::fromJson(j).toJson(); });
    EXPECT_EQ(keysOf(ItemFactura::fromJson(Json::object()).toJson()),
              splitKeys("id pedido producto precio cantidad subtotal notas idProducto isObsequio descuento foto "
                        "factura costos"));
}

// Here fecha is lenient: missing, "2024/03/02" or the number 20240302 all become null, while an
// unreadable fecha on the invoice itself fails the record. recordatorio is strict and has no
// default, unlike the invoice's borrador. A whole invoice under factura is reduced to its id.
TEST(AbonoRecord, ReadingTable) {
    const char* base = R"({"id": 5, "valor": 50000, "fecha": "2024-03-02T10:00:00.000Z", "notas": "efectivo",
        "estado": "Pagado", "recordatorio": true, "factura": 100})";
    runTable(base,
             {
                 {"{}", Outcome::Ok, R"({"valor": 50000, "fecha": "2024-03-02T10:00:00.000Z", "factura": 100})"},
                 {R"({"id": "$del", "notas": null, "factura": "$del"})", Outcome::Ok,
                  R"({"id": null, "notas": null, "factura": null})"},
                 {R"({"valor": "$del"})", Outcome::TypeError},
                 {R"({"valor": 50000.5})", Outcome::TypeError},
                 {R"({"valor": -20000})", Outcome::TypeError},
                 {R"({"valor": 1e308})", Outcome::TypeError},
                 {R"({"valor": 1000000000001})", Outcome::TypeError},
                 // No date, rather than no instalment: shown "Sin fecha".
                 {R"({"fecha": "$del"})", Outcome::Ok, R"({"fecha": null})"},
                 {R"({"fecha": "2024/03/02"})", Outcome::Ok, R"({"fecha": null})"},
                 {R"({"fecha": 20240302})", Outcome::Ok, R"({"fecha": null})"},
                 {R"({"estado": null})", Outcome::TypeError},
                 {R"({"recordatorio": "$del"})", Outcome::TypeError},
                 {R"({"recordatorio": null})", Outcome::TypeError},
                 {R"({"recordatorio": "true"})", Outcome::TypeError},
                 {R"({"factura": {"id": 100, "numero": "00012"}})", Outcome::Ok, R"({"factura": 100})"},
                 {R"({"factura": {}})", Outcome::Ok, R"({"factura": null})"},
                 {R"({"factura": "100"})", Outcome::TypeError},
             },
             [](const Json& j) { return Abono::fromJson(j).toJson(); });
    // Comparing the text pins what a comparison of values could miss: key order, compact form and
    // 50000 written as an integer.
    EXPECT_EQ(Abono::fromJson(Json::parse(base)).toJson().dump(),
              R"({"id":5,"valor":50000,"fecha":"2024-03-02T10:00:00.000Z","notas":"efectivo","estado":"Pagado",)"
              R"("recordatorio":true,"factura":100})");
}

}  // namespace
