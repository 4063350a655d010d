/*
 * Runs filter, sort, paging and count queries over HTTP against a development server and compares
 * the record ids, their order and the reply status with expected values. The QueryGrammarTest
 * cases share the accounts, clients and invoices that SetUp writes before each test, so the
 * literal ids in their tables depend on that seed. The two plain TESTs start a server of their
 * own, because they need longer lists: one checks paging limits, the other compares pages with a
 * full scan before and after writes. Data is seeded straight into the server, while reads go
 * through an Http client that carries the consultant's token where one is needed.
 */
#include <gtest/gtest.h>

#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using devtest::ids;
using json = nlohmann::ordered_json;

// Two consultants; every query below runs as A and must never see B's rows.
class QueryGrammarTest : public testsupport::DevServerTest {
protected:
    // Runs before each TEST_F. The expected lists name ids 1 to 5 literally, so a change to a
    // seeded row has to be traced through both case tables.
    void SetUp() override {
        // The name given here is what the invoice filter consultora.nombres_contains=lau matches
        // through the relation.
        a = dev().addConsultant("ana@example.com", "Secreta123", {{"nombres", "Laura"}});
        b = dev().addConsultant("beto@example.com");
        const long long A = a.consultoraId, B = b.consultoraId;
        // Rows 1 to 4 are A's and row 5 is B's. Row 1 alone also sets the consultora relation,
        // which is why consultora=A expects {1} while idConsultora=A expects four rows. Email is
        // null in row 2 but an empty text in row 4, so email_null=true must pick 2 and leave 4
        // out. Row 5 would match several name filters and shares fijo 700 with row 4, so a leak
        // between consultants changes the results.
        dev().seed({{"clientes", json::array({
                                     {{"id", 1},
                                      {"nombres", "Ana"},
                                      {"apellidos", "Pérez"},
                                      {"fijo", "500"},
                                      {"email", "ana+p@example.com"},
                                      {"idConsultora", A},
                                      {"consultora", A}},
                                     {{"id", 2},
                                      {"nombres", "Beto"},
                                      {"apellidos", "Gómez"},
                                      {"fijo", "600"},
                                      {"email", nullptr},
                                      {"idConsultora", A}},
                                     {{"id", 3},
                                      {"nombres", "Carla"},
                                      {"apellidos", "Anaya"},
                                      {"fijo", nullptr},
                                      {"email", "carla@example.com"},
                                      {"idConsultora", A}},
                                     {{"id", 4},
                                      {"nombres", "Diana"},
                                      {"apellidos", "Ruiz"},
                                      {"fijo", "700"},
                                      {"email", ""},
                                      {"idConsultora", A}},
                                     {{"id", 5},
                                      {"nombres", "Anabel"},
                                      {"apellidos", "Otra"},
                                      {"fijo", "700"},
                                      {"email", "x@b.com"},
                                      {"idConsultora", B}},
                                 })}});
        // Invoices 1 and 3 share client 1, which gives the relation sort a tie for its second key
        // to settle. Invoice 5 is B's and its client's name also contains "ana", so it would
        // appear in the relation filter if rows leaked.
        dev().seed({{"facturas", json::array({
                                     {{"id", 1},
                                      {"numero", "00001"},
                                      {"fecha", "2026-03-05T10:15:00.000Z"},
                                      {"estado", "Pagado"},
                                      {"borrador", false},
                                      {"total", 150000},
                                      {"cliente", 1},
                                      {"consultora", A}},
                                     // Local time without a zone, as the program sends dates.
                                     {{"id", 2},
                                      {"numero", "00002"},
                                      {"fecha", "2026-04-10T08:30:00.000"},
                                      {"estado", "Borrador"},
                                      {"borrador", true},
                                      {"total", 0},
                                      {"cliente", 2},
                                      {"consultora", A}},
                                     {{"id", 3},
                                      {"numero", "00003"},
                                      {"fecha", "2026-05-20T18:00:00.000Z"},
                                      {"estado", "Anulado"},
                                      {"borrador", false},
                                      {"total", 80000},
                                      {"cliente", 1},
                                      {"consultora", A}},
                                     {{"id", 4},
                                      {"numero", "00004"},
                                      {"fecha", "2026-06-01T12:00:00.000Z"},
                                      {"estado", "Pendiente"},
                                      {"borrador", false},
                                      {"total", 99000},
                                      {"cliente", 4},
                                      {"consultora", A}},
                                     {{"id", 5},
                                      {"numero", "00005"},
                                      {"fecha", "2026-06-02T12:00:00.000Z"},
                                      {"estado", "Pendiente"},
                                      {"borrador", false},
                                      {"total", 5000},
                                      {"cliente", 5},
                                      {"consultora", B}},
                                 })}});
    }
    // Filled by SetUp; the tests take the token and the consultant id from them.
    testsupport::DevServerFixture::Account a, b;
};

// With a _sort in the query, expected is in reply order; without one, it must be written in
// ascending order, because the test sorts the ids it got before comparing.
struct Case {
    const char* query;
    std::vector<long long> expected;
};

TEST_F(QueryGrammarTest, ClientFiltersSelectTheRightRows) {
    Http http(dev().port(), a.jwt);
    const std::string A = std::to_string(a.consultoraId);
    // Filters on different fields combine with AND, and so do conditions under the same _or index:
    // nombres=Ana with fijo=600 matches nothing, since client 1 has fijo 500, so just Diana's
    // alternative yields 4. _contains ignores case, so AN finds Ana and Diana, while _containss
    // respects it and finds Ana alone. A repeated _in or _nin builds a list: fijo_nin 500 and 600
    // leaves 4, as the null in row 3 does not pass.
    const Case cases[] = {
        {"fijo_ne=500&_sort=id:ASC", {2, 4}},                    // null never passes a negative test
        {"fijo_ne=500&fijo_ne=600&_sort=id:ASC", {1, 2, 3, 4}},  // a repeated _ne is ignored
        {"fijo_nin=500&fijo_nin=600&_sort=id:ASC", {4}},
        {"_where[_or][0][fijo_ne]=500&_where[_or][1][fijo_null]=true&_sort=id:ASC", {2, 3, 4}},
        {"nombres_contains=AN&_sort=id:ASC", {1, 4}},
        {"nombres_containss=An&_sort=id:ASC", {1}},
        {"fijo_in=500&fijo_in=700&_sort=id:ASC", {1, 4}},
        {"fijo_in=600", {2}},
        {"fijo_nin=500&fijo_nin=700&_sort=id:ASC", {2}},
        {"email_null=true&_sort=id:ASC", {2}},
        {"email_null=false&_sort=id:ASC", {1, 3, 4}},
        {"email=ana%2Bp%40example.com", {1}},
        {"email=ana+p@example.com", {}},  // a raw "+" is a blank
        {"_where[nombres_contains]=beto", {2}},
        {"_where[fijo_in]=500&_where[fijo_in]=700&_sort=id:ASC", {1, 4}},
        {"_where%5Bnombres_contains%5D=beto", {2}},
        {"_where[_or][0][nombres_contains]=ana&_where[_or][1][apellidos_contains]=ana&_sort=id:ASC", {1, 3, 4}},
        {"_where%5B_or%5D%5B0%5D%5Bnombres_contains%5D=ana&_where%5B_or%5D%5B1%5D%5Bapellidos_contains%5D=ana&_sort=id:"
         "ASC",
         {1, 3, 4}},
        {"fijo_ne=500&_where[_or][0][nombres_contains]=ana&_where[_or][1][apellidos_contains]=ana", {4}},
        {"_where[_or][0][nombres]=Ana&_where[_or][0][fijo]=600&_where[_or][1][nombres]=Diana&_sort=id:ASC", {4}},
        {"consultora.id=A", {1}},
        {"consultora=A", {1}},
        {"idConsultora=A&_sort=nombres:desc", {4, 3, 2, 1}},
        {"_sort=fijo:DESC,nombres:ASC", {3, 4, 2, 1}},  // nulls first when descending
        {"_sort=id:asc&_start=1&_limit=2", {2, 3}},
        {"_sort=id:asc&_limit=-1", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::string q = c.query;
        // Puts the real consultant id where a value is exactly A, as in consultora.id=A. The test
        // for an end or "&" after it keeps values such as "=AN" and "=Ana" intact, and the loop
        // ends at the first of those, so a lone A placed after one would not be replaced. The id
        // is digits, so a replaced spot cannot match again.
        for (auto at = q.find("=A"); at != std::string::npos && (at + 2 == q.size() || q[at + 2] == '&');
             at = q.find("=A"))
            q.replace(at + 1, 1, A);
        const auto r = http.get("/clientes?" + q);
        // Stops the test at the first bad status, because the body would then not be the list of
        // records that ids reads.
        ASSERT_EQ(r.status, 200) << q << ": " << r.body;
        auto got = ids(r.parsed());
        // No order is promised without _sort, so the ids are compared as a set.
        if (q.find("_sort") == std::string::npos) std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << q;
    }
}

TEST_F(QueryGrammarTest, InvoiceFiltersDatesRelationsAndCount) {
    Http http(dev().port(), a.jwt);
    // Traced on the totals 150000, 0, 80000 and 99000: above 0 and up to 100000 leaves invoices 3
    // and 4, and descending order puts 4 first. The date bounds show that a time without a zone
    // equals the same time with Z: _gte at 08:30 includes invoice 2, _gt at 08:30Z excludes it. In
    // the last case client names order the invoices first, and the tie between 1 and 3 falls to
    // the larger total.
    const Case cases[] = {
        {"total_gt=0&total_lte=100000&_sort=total:DESC", {4, 3}},
        {"_where[total_gt]=0&_sort=id:ASC", {1, 3, 4}},
        {"total_lt=80000&_sort=id:ASC", {2}},
        {"total_gte=80000&_sort=id:ASC", {1, 3, 4}},
        {"borrador_ne=true&_sort=id:ASC", {1, 3, 4}},
        {"estado_nin=Borrador&estado_nin=Anulado&_sort=id:ASC", {1, 4}},
        {"fecha_gte=2026-04-10T08:30:00.000&fecha_lte=2026-05-31T23:59:59.999&_sort=fecha:asc", {2, 3}},
        {"fecha_gt=2026-04-10T08:30:00.000Z&_sort=fecha:desc", {4, 3}},
        {"fecha_lte=2026-03-05&_sort=id:ASC", {}},  // a plain date is midnight
        {"cliente.nombres_contains=ANA&_sort=id:ASC", {1, 3, 4}},
        {"cliente.id=4", {4}},
        {"cliente.id_in=2&cliente.id_in=4&_sort=id:ASC", {2, 4}},
        {"consultora.nombres_contains=lau&_sort=id:ASC", {1, 2, 3, 4}},
        {"_sort=cliente.nombres:ASC,total:desc", {1, 3, 2, 4}},
    };
    for (const Case& c : cases) {
        const auto r = http.get(std::string("/facturas?") + c.query);
        ASSERT_EQ(r.status, 200) << c.query << ": " << r.body;
        auto got = ids(r.parsed());
        if (std::string(c.query).find("_sort") == std::string::npos) std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.expected) << c.query;
    }
    // Combines the filter kinds in one request: the states drop invoices 2 and 3, the draft test
    // drops 2 again, and the year keeps the rest, so 1 and 4 are counted. The reply is a bare
    // number, not an object, yet still typed as JSON.
    const auto count = http.get("/facturas/count?consultora.id=" + std::to_string(a.consultoraId) +
                                "&estado_nin=Borrador&estado_nin=Anulado&borrador_ne=true"
                                "&fecha_gte=2026-01-01T00:00:00.000&fecha_lte=2026-12-31T23:59:59.999");
    EXPECT_EQ(count.status, 200);
    EXPECT_EQ(count.body, "2");
    EXPECT_EQ(count.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(http.get("/facturas/count?total_gt=999999").body, "0");
}

TEST_F(QueryGrammarTest, StoredDatesAreUtcWithMilliseconds) {
    Http http(dev().port(), a.jwt);
    const auto f = http.get("/facturas/2").parsed();
    // Seeded as 08:30 without a zone: the clock time stays and Z is added, with no shift by the
    // machine's own time zone.
    EXPECT_EQ(f["fecha"], "2026-04-10T08:30:00.000Z");
    const auto created = http.post("/facturas", {{"numero", "00009"},
                                                 {"fecha", "2026-07-01T10:00:00-05:00"},
                                                 {"estado", "Pendiente"},
                                                 {"total", 1},
                                                 {"consultora", a.consultoraId}});
    ASSERT_EQ(created.status, 200) << created.body;
    // An explicit offset is converted: 10:00 at -05:00 is 15:00 in UTC.
    EXPECT_EQ(created.parsed()["fecha"], "2026-07-01T15:00:00.000Z");
}

TEST(QueryPaging, DefaultLimitIsOneHundred) {
    testsupport::DevServerFixture dev;
    json cities = json::array();
    // Five rows more than the default page, so a missing limit shows as 105 instead of 100, and
    // _start=100 leaves exactly 5.
    for (int i = 0; i < 105; ++i) cities.push_back({{"nombre", "Ciudad " + std::to_string(i)}, {"pais", "CO"}});
    dev.seed({{"ciudads", cities}});
    Http http(dev.port());  // city reads need no sign-in
    EXPECT_EQ(http.get("/ciudads").parsed().size(), 100u);
    EXPECT_EQ(http.get("/ciudads?_limit=-1").parsed().size(), 105u);
    EXPECT_EQ(http.get("/ciudads?_start=100").parsed().size(), 5u);
    // The count covers the whole table; the default limit of 100 does not apply to it.
    EXPECT_EQ(http.get("/ciudads/count").body, "105");
    // Kept as the reference reply: the malformed limits below must give the same body, not just
    // the same status.
    const auto notANumber = http.get("/ciudads?_limit=abc");
    EXPECT_EQ(notANumber.status, 400);
    // Only a whole number is one: a NUL, a blank or a sign inside is refused alike.
    for (const char* bad : {"/ciudads?_limit=%00", "/ciudads?_limit=5%00", "/ciudads?_limit=%205", "/ciudads?_limit=+5",
                            "/ciudads?_limit=", "/ciudads?_limit=-", "/ciudads?_limit=99999999999999999999"}) {
        const auto r = http.get(bad);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.body, notANumber.body) << bad;
    }
    EXPECT_EQ(http.get("/ciudads?_start=%00").status, 400);
    // Only -1 means every row; other negative paging fails as the backend does.
    for (const char* bad : {"/ciudads?_limit=-2", "/ciudads?_start=-1"}) {
        // These values are well-formed numbers, so they pass the check that gives 400 and fail
        // later with a 500.
        const auto r = http.get(bad);
        EXPECT_EQ(r.status, 500) << bad;
        EXPECT_EQ(r.parsed()["message"], "An internal server error occurred") << bad;
    }
}

TEST_F(QueryGrammarTest, SortOnAFieldThatIsNoColumnFails) {
    Http http(dev().port(), a.jwt);
    // Each sort key is checked, not just the first, and so is the last step of a path: foo fails
    // as a second key and behind a relation, and nombres.x fails because nombres is plain text
    // with nothing to step into.
    for (const char* q :
         {"_sort=foo:DESC", "_sort=nombres:ASC,foo:ASC", "_sort=consultora.foo:ASC", "_sort=nombres.x:ASC"}) {
        const auto r = http.get(std::string("/clientes?") + q);
        EXPECT_EQ(r.status, 500) << q;
        EXPECT_EQ(r.parsed()["message"], "An internal server error occurred") << q;
    }
    // The counterpart: a column the seed never sets, a path through a relation and a column
    // holding nulls are all valid keys.
    for (const char* q : {"_sort=created_at:DESC", "_sort=consultora.nombres:ASC,id:ASC", "_sort=email:ASC"})
        EXPECT_EQ(http.get(std::string("/clientes?") + q).status, 200) << q;
}

TEST_F(QueryGrammarTest, DeletingARecordClearsTheRelationsThatPointedAtIt) {
    Http http(dev().port(), a.jwt);
    const long long producto = dev().seedId("productos", {{"nombre", "Labial"}});
    // The links run from lot to stock row to product, and from lot to order. Deleting the stock
    // row must cut the first link and leave the second.
    const long long fila =
        dev().seedId("inventarios", {{"producto", producto}, {"consultora", a.consultoraId}, {"cantidad", 3}});
    const long long orden = dev().seedId(
        "ordens", {{"numero", "1"}, {"fecha", "2026-02-01T10:00:00.000Z"}, {"consultora", a.consultoraId}});
    const long long lote = dev().seedId("costos", {{"cantidad", 3}, {"inventario", fila}, {"orden", orden}});
    const std::string deLaOrden = "/costos?orden=" + std::to_string(orden);
    // Shows that the filter finds the lot while its stock row exists; without this, the empty
    // result after the deletion would prove nothing.
    EXPECT_EQ(ids(http.get(deLaOrden + "&inventario_null=false").parsed()), std::vector<long long>{lote});

    ASSERT_EQ(http.del("/inventarios/" + std::to_string(fila)).status, 200);
    const json kept = http.get("/costos/" + std::to_string(lote)).parsed();
    EXPECT_TRUE(kept["inventario"].is_null());  // the lot stays, its stock row gone
    EXPECT_EQ(kept["orden"]["id"], orden);
    // The cleared relation must also count as null in filters, not just read as null in the
    // record. The next query, without that filter, shows that the lot itself is still listed.
    EXPECT_TRUE(http.get(deLaOrden + "&inventario_null=false").parsed().empty());
    EXPECT_EQ(ids(http.get(deLaOrden).parsed()), std::vector<long long>{lote});

    // A relation with no other side keeps the id and answers {}.
    const long long huerfano =
        dev().seedId("costos", {{"cantidad", 1}, {"orden", 424242}, {"consultora", a.consultoraId}});
    // Unlike the deleted stock row, which reads as null, an id that never had a record reads as an
    // empty object.
    EXPECT_EQ(http.get("/costos/" + std::to_string(huerfano)).parsed()["orden"], json::object());
}

// Pages are found by key (her consultant, the first sort key) rather than by
// sorting every row: each page must be the slice of the whole list a full
// scan sorts, ties in write order and nulls last, also after the rows change.
TEST(QueryPagesByKey, PagesAreSlicesOfTheWholeSortedList) {
    testsupport::DevServerFixture dev;
    const auto a = dev.addConsultant("ana@example.com");
    const auto b = dev.addConsultant("beto@example.com");
    const std::string A = std::to_string(a.consultoraId), B = std::to_string(b.consultoraId);
    json facturas = json::array();
    // Every tenth row from 3 on is Beto's, which makes 7 for him and 63 for Ana. Dates repeat
    // every 12 rows: i = 5 gives 2026-02-12, and so does i = 17. Sorting by date alone therefore
    // leaves ties that must come out in the same order on both paths.
    for (int i = 0; i < 70; ++i) {
        json f = {{"numero", std::to_string(i)},
                  {"fecha", "2026-0" + std::to_string(1 + i % 4) + "-1" + std::to_string(i % 3) + "T10:00:00.000"},
                  {"borrador", i % 9 == 0},
                  {"consultora", i % 10 == 3 ? b.consultoraId : a.consultoraId}};
        // For i = 1 this is 37 % 11 * 1000 = 4000. Rows with i divisible by 5 get no total at all,
        // which puts missing values into the sorts by total.
        if (i % 5 != 0) f["total"] = (i * 37) % 11 * 1000;  // ties, and some with none
        f["nota"] = i % 7 == 0 ? json("texto") : json(i);   // two kinds of value
        facturas.push_back(f);
    }
    dev.seed({{"facturas", facturas}});
    Http ana(dev.port(), a.jwt), beto(dev.port(), b.jwt);

    // key holds one name=value filter, which check splits at its first "=" to rewrite it as an
    // alternative; rest is appended unchanged and carries the sort.
    struct Query {
        Http* as;
        std::string key, rest;
    };
    // Besides the plain key, the list covers an id written with a decimal part, another
    // consultant's id, a text that is no id and a query with no consultant filter. No ids are
    // expected here: the scan is the reference.
    const Query queries[] = {
        {&ana, "consultora.id=" + A, "borrador_ne=true&_sort=fecha:DESC,id:DESC"},
        {&ana, "consultora=" + A + ".0", "_sort=fecha:DESC"},
        {&ana, "consultora.id=" + A, "_sort=total:ASC"},
        {&ana, "consultora.id=" + A, "_sort=total:DESC,fecha:ASC"},
        {&ana, "consultora.id=" + A, "_sort=nota:ASC"},
        {&ana, "numero_ne=3", "_sort=fecha:ASC,id:DESC"},
        {&beto, "consultora.id=" + B, "_sort=fecha:DESC"},
        {&ana, "consultora.id=" + B, "_sort=fecha:DESC"},
        {&ana, "consultora.id=abc", "_sort=fecha:DESC"},
    };
    // A failed ASSERT inside the lambda leaves the lambda, not the test, so the writes and the
    // second check still run.
    const auto check = [&](const char* when) {
        for (const Query& q : queries) {
            // The same filter in an alternative is never found by key: a scan.
            const std::string scanned = "/facturas?_where[_or][0][" + q.key.substr(0, q.key.find('=')) +
                                        "]=" + q.key.substr(q.key.find('=') + 1) + "&" + q.rest + "&_limit=-1";
            const std::vector<long long> whole = ids(q.as->get(scanned).parsed());
            std::vector<long long> paged;
            // The bound includes the size itself: with 63 rows the last request starts at 63 and
            // must add nothing. An empty list still gets one page request this way.
            for (size_t start = 0; start <= whole.size(); start += 7) {
                const auto page =
                    q.as->get("/facturas?" + q.key + "&" + q.rest + "&_start=" + std::to_string(start) + "&_limit=7");
                ASSERT_EQ(page.status, 200) << page.body;
                const auto got = ids(page.parsed());
                paged.insert(paged.end(), got.begin(), got.end());
            }
            // Joining the pages shows a row repeated, skipped or misplaced at a page border, which
            // checking page sizes would miss.
            EXPECT_EQ(paged, whole) << when << ": " << q.key << "&" << q.rest;
            EXPECT_EQ(q.as->get("/facturas/count?" + q.key + "&" + q.rest).body, std::to_string(whole.size()))
                << when << ": " << q.key;
        }
    };
    check("as seeded");
    // Writes move rows in write order and change their keys; the pages follow.
    const json all = ana.get("/facturas?_limit=-1&_sort=id:ASC").parsed();
    // Changes every fourth row, in turns: row 0 gets a new date and loses its total, row 4 gets
    // total 3000 and a numeric note, row 8 is treated like row 0. The new values match ones
    // already present, so the moved rows land among ties.
    for (size_t i = 0; i < all.size(); i += 4) {
        const std::string path = "/facturas/" + all[i]["id"].dump();
        const json change = i % 8 == 0 ? json{{"fecha", "2026-02-11T10:00:00.000"}, {"total", nullptr}}
                                       : json{{"total", 3000}, {"nota", 5}};
        ASSERT_EQ(ana.put(path, change).status, 200);
    }
    // Index 1 is no multiple of 4, so the deleted row is one the loop left as seeded.
    ASSERT_EQ(ana.del("/facturas/" + all[1]["id"].dump()).status, 200);
    // The new invoice shares its date with seeded rows and its total with the updated ones, and it
    // has no note, so it has to find its place among ties and among missing values.
    ASSERT_EQ(
        ana.post(
               "/facturas",
               {{"numero", "n"}, {"fecha", "2026-03-10T10:00:00.000"}, {"total", 3000}, {"consultora", a.consultoraId}})
            .status,
        200);
    check("after writes");
}

}  // namespace
