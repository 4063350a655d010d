/*
 * Checks how receipts become monthly sales summaries. The plain tests build Factura objects in
 * memory and pass them to resumirVentasMensuales, or call the VentasMensuales helpers directly on
 * a month's JSON. The VentasServerTest cases go through FacturaService against a local development
 * server, so they also cover the query sent, the signed-in session and the failures. In both, a
 * month holds its totals, its items grouped by product, and one list of buyers that the items
 * refer to by position. Months come newest first, and the JSON, the text and a month made alone
 * have to agree.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <ctime>

#include "config/settings.h"
#include "models/factura.h"
#include "reports_support.h"
#include "support/scoped_time_zone.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "support/dev_server_fixture.h"
#include "support/local_http_server.h"

using models::Json;
using testsupport::await;

namespace {

using testsupport::ScopedTimeZone;

// The two buyers differ in id and in fields: Luz has no surname.
const Json kRosa = {{"id", 11}, {"nombres", "Rosa"}, {"apellidos", "Paz"}};
const Json kLuz = {{"id", 12}, {"nombres", "Luz"}};

// Finds a product's item in a month, or gives null. The ids are compared as JSON, so passing
// nullptr finds the item of the lines without a product id. The pointer leads into `month`, which
// has to outlive it.
const Json* itemOf(const Json& month, const Json& idProducto) {
    for (const Json& item : month["items"])
        if (item["idProducto"] == idProducto) return &item;
    return nullptr;
}

}  // namespace

TEST(VentasSummary, MonthTotalsItemsAndBuyers) {
    // Four receipts fall in January 2026, three of them on the default date of reports::factura,
    // and the fourth in the list is moved to December 2025. Receipt 2 has no buyer, which matters
    // for the item without product id further down.
    const std::vector<Factura> facturas = {
        // Paid in full with nothing recorded as paid: the whole total counts.
        reports::factura({{"id", 1},
                          {"estado", "Pagado"},
                          {"total", 100000},
                          {"totalAbonos", 0},
                          {"cliente", kRosa},
                          {"items",
                           {{{"id", 101},
                             {"idProducto", 5},
                             {"producto", "Crema"},
                             {"precio", 50000},
                             {"cantidad", 1},
                             {"subtotal", 50000},
                             {"descuento", 0},
                             {"factura", 1}},
                            {{"id", 102},
                             {"idProducto", 5},
                             {"producto", "Crema rebajada"},
                             {"precio", 45000},
                             {"cantidad", 2},
                             {"subtotal", 90000},
                             {"descuento", 10},
                             {"factura", 1}},
                            {{"id", 103},
                             {"idProducto", 9},
                             {"producto", "Costo de ENVÍO express"},
                             {"cantidad", 1},
                             {"subtotal", 10000}}}}}),
        // Without the accent it is a product like any other.
        reports::factura(
            {{"id", 2},
             {"total", 60000},
             {"totalAbonos", 20000},
             {"items",
              {{{"id", 201}, {"idProducto", 8}, {"producto", "Envio"}, {"cantidad", 1}, {"subtotal", 8000}},
               {{"id", 202}, {"producto", "Labial"}, {"cantidad", 3}, {"subtotal", 30000}}}}}),
        // Only shipping: counted as a receipt, adds no item.
        reports::factura({{"id", 3},
                          {"total", 5000},
                          {"totalAbonos", 5000},
                          {"cliente", kRosa},
                          {"items", {{{"id", 301}, {"idProducto", 9}, {"producto", "Envío"}, {"cantidad", 1}}}}}),
        reports::factura({{"id", 4},
                          {"fecha", "2025-12-24T20:00:00.000"},
                          {"estado", "Pagado"},
                          {"total", 7000},
                          {"items", {{{"id", 401}, {"producto", "Sombra"}, {"cantidad", 1}, {"subtotal", 7000}}}}}),
        // A line without product id nor amounts joins the other id-less line of its month.
        reports::factura({{"id", 5}, {"total", 1000}, {"cliente", kLuz}, {"items", {{{"id", 501}}}}}),
    };

    const VentasMensuales ventas = FacturaService::resumirVentasMensuales(facturas);
    const Json months = ventas.json();
    // Written out without the JSON, and read back, it is that same list.
    EXPECT_EQ(ventas.texto(), months.dump());
    EXPECT_EQ(ventas.clientes().size(), 2u);  // Rosa's three lines share her map
    // January 2026 and December 2025, the newer one first.
    ASSERT_EQ(months.size(), 2u);
    const Json& enero = months[0];
    EXPECT_EQ(enero["anio"], 2026);
    EXPECT_EQ(enero["mes"], 1);
    // 100000 + 60000 + 5000 + 1000: the receipts' own totals are added, not the subtotals of their
    // lines.
    EXPECT_EQ(enero["total"], 166000);
    // Receipt 1 is "Pagado" with 0 recorded, so its 100000 counts as paid. Receipt 5 is pending
    // with 0 recorded and adds nothing.
    EXPECT_EQ(enero["totalAbonos"], 100000 + 20000 + 5000);
    EXPECT_EQ(enero["cantidadRecibos"], 4);
    // Products 5 and 8 and the group without an id. The lines named "Costo de ENVÍO express" and
    // "Envío" are left out whatever their case, but their receipts still count in the totals.
    ASSERT_EQ(enero["items"].size(), 3u);
    EXPECT_EQ(enero["items"][2]["producto"], "Envio");  // fewest units last

    const Json* crema = itemOf(enero, 5);
    ASSERT_TRUE(crema);
    // Quantities and subtotals are added over both lines (1 + 2 and 50000 + 90000), while name,
    // price and discount stay those of the first line. "clientes" holds one position per line,
    // here twice Rosa's 0. Comparing the dumps checks the order of the keys as well.
    EXPECT_EQ(crema->dump(), Json({{"idProducto", 5},
                                   {"producto", "Crema"},
                                   {"cantidad", 3},
                                   {"precio", 50000},
                                   {"subtotal", 140000},
                                   {"descuento", 0},
                                   {"factura", 1},
                                   {"clientes", {0, 0}},
                                   {"ids", {101, 102}}})
                                 .dump());
    // The month keeps each buyer once, in the order its lines first name them.
    EXPECT_EQ(enero["clientes"], Json({Cliente::fromJson(kRosa).toJson(), Cliente::fromJson(kLuz).toJson()}));
    // Positions are turned back into whole buyers, one for each line, so Rosa appears twice here
    // although the month stores her once.
    EXPECT_EQ(VentasMensuales::clientesDelItem(enero, *crema),
              Json({Cliente::fromJson(kRosa).toJson(), Cliente::fromJson(kRosa).toJson()}));
    const Json* sinId = itemOf(enero, nullptr);
    ASSERT_TRUE(sinId);
    EXPECT_EQ((*sinId)["producto"], "Labial");
    EXPECT_EQ((*sinId)["cantidad"], 3);
    EXPECT_EQ((*sinId)["subtotal"], 30000);
    EXPECT_EQ((*sinId)["ids"], Json({202, 501}));
    const Json luz = VentasMensuales::clientesDelItem(enero, *sinId);
    ASSERT_EQ(luz.size(), 1u);
    EXPECT_EQ(luz[0]["nombres"], "Luz");

    EXPECT_EQ(months[1]["anio"], 2025);
    EXPECT_EQ(months[1]["mes"], 12);
    // Paid, and with no payment recorded, so the full total is taken as paid.
    EXPECT_EQ(months[1]["totalAbonos"], 7000);
}

// A month an earlier version stored, with every line's buyer whole, made
// compact the way the summary writes it; what its lines name stays the same.
TEST(VentasSummary, AStoredMonthIsMadeCompactAndReadBackWhole) {
    // A buyer named twice by the same map is kept once; another copy of hers, apart.
    const Json luz = {{"id", 12}, {"nombres", "Luz"}};
    // `cambia` is the result expected from compactarMes: whether it altered the month. `mes` and
    // `esperado` are JSON texts for the month before and after.
    struct Caso {
        const char* what;
        const char* mes;
        bool cambia;
        const char* esperado;
    };
    // In the first case Rosa gets position 0 and Luz 1, and both reuse them when they come again.
    // "Rosa María" has Rosa's id but a different map, so she becomes 2. The text "x", the item
    // without buyers and the bare 5 are passed through. In the third case the number 0 is kept,
    // Rosa's map finds place 0 and Luz is added as 1.
    const Caso casos[] = {
        {"buyers whole",
         R"({"mes":3,"items":[{"clientes":[{"id":11,"nombres":"Rosa"},{"id":12,"nombres":"Luz"},{"id":11,"nombres":"Rosa"}]},
                              {"clientes":[{"id":12,"nombres":"Luz"},{"id":11,"nombres":"Rosa María"},"x"]},
                              {"ids":[1]},5]})",
         true,
         R"({"mes":3,"items":[{"clientes":[0,1,0]},{"clientes":[1,2,"x"]},{"ids":[1]},5],
             "clientes":[{"id":11,"nombres":"Rosa"},{"id":12,"nombres":"Luz"},{"id":11,"nombres":"Rosa María"}]})"},
        {"already compact", R"({"items":[{"clientes":[1,0]}],"clientes":[{"id":12,"nombres":"Luz"},{"id":11}]})", false,
         R"({"items":[{"clientes":[1,0]}],"clientes":[{"id":12,"nombres":"Luz"},{"id":11}]})"},
        {"compact, with a map added",
         R"({"items":[{"clientes":[0,{"id":11,"nombres":"Rosa"},{"id":12,"nombres":"Luz"}]}],
             "clientes":[{"id":11,"nombres":"Rosa"}]})",
         true, R"({"items":[{"clientes":[0,0,1]}],"clientes":[{"id":11,"nombres":"Rosa"},{"id":12,"nombres":"Luz"}]})"},
        {"no items", R"({"mes":3})", false, R"({"mes":3})"},
    };
    for (const Caso& c : casos) {
        // compactarMes works in place, so the month as it was is kept aside for the comparison
        // below.
        const Json antes = Json::parse(c.mes);
        Json mes = antes;
        EXPECT_EQ(VentasMensuales::compactarMes(mes), c.cambia) << c.what;
        EXPECT_EQ(mes, Json::parse(c.esperado)) << c.what;
        // The month without items has nothing to compare, and it must not gain a "clientes" list
        // either.
        if (!antes.contains("items")) continue;
        // clientesDelItem reads both forms, whole maps and positions, and has to name the same
        // buyers before and after.
        for (size_t i = 0; i < antes["items"].size(); ++i)
            EXPECT_EQ(VentasMensuales::clientesDelItem(mes, mes["items"][i]),
                      VentasMensuales::clientesDelItem(antes, antes["items"][i]))
                << c.what << " item " << i;
    }
    // A place outside the month's list names nobody.
    const Json mes = {{"items", Json::array({{{"clientes", {2, 0, -1}}}})}, {"clientes", Json::array({luz})}};
    // The list has one buyer, so 0 is its one valid position; 2 and -1 are dropped without leaving
    // a gap.
    EXPECT_EQ(VentasMensuales::clientesDelItem(mes, mes["items"][0]), Json::array({luz}));
}

TEST(VentasSummary, MonthRangeCoversTheWholeLastDay) {
    // The end is the last millisecond of the month and is meant to be included, matching the
    // fecha_lte filter of the query. December stays within its own year.
    const auto [inicio, fin] = FacturaService::rangoMes(2025, 12);
    EXPECT_EQ(FacturaService::textoFecha(inicio), "2025-12-01T00:00:00.000");
    EXPECT_EQ(FacturaService::textoFecha(fin), "2025-12-31T23:59:59.999");
    // 2024 is a leap year, so February ends on the 29th.
    EXPECT_EQ(FacturaService::textoFecha(FacturaService::rangoMes(2024, 2).second), "2024-02-29T23:59:59.999");
}

// Two consultants' invoices on a development server, with the first consultant signed in. The
// tests below share the figures seeded here, so a change in them moves the expected totals.
class VentasServerTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        a = dev().addConsultant("ana@example.com");
        const auto b = dev().addConsultant("beto@example.com");
        const long long A = a.consultoraId;
        // Writes an invoice the way the server stores it. `c` is the owner's id, and nothing is
        // recorded as paid.
        auto inv = [](int id, const char* fecha, const char* estado, bool borrador, int total, long long c) {
            return Json{{"id", id},
                        {"numero", "0000" + std::to_string(id)},
                        {"fecha", fecha},
                        {"estado", estado},
                        {"borrador", borrador},
                        {"total", total},
                        {"totalAbonos", 0},
                        {"consultora", c}};
        };
        // Each total is double the one before, so a sum tells exactly which invoices went into it:
        // 170000 can only be 10000 + 160000, invoices 1 and 5. The others that are left out each
        // fail one condition: draft status, annulled, deleted, another month or another owner.
        dev().seed({{"facturas",
                     {inv(1, "2026-01-10T10:00:00.000", "Pendiente", false, 10000, A),
                      inv(2, "2026-01-12T10:00:00.000", "Borrador", false, 20000, A),
                      inv(3, "2026-01-13T10:00:00.000", "Anulado", false, 40000, A),
                      inv(4, "2026-01-14T10:00:00.000", "Pendiente", true, 80000, A),  // deleted
                      inv(5, "2026-01-31T18:30:00.000", "Pagado", false, 160000, A),   // the month's last day
                      inv(6, "2026-02-01T08:00:00.000", "Pagado", false, 320000, A),
                      inv(7, "2026-01-20T10:00:00.000", "Pagado", false, 640000, b.consultoraId)}},
                    {"items",
                     {{{"id", 51},
                       {"factura", 5},
                       {"producto", "Crema"},
                       {"idProducto", 3},
                       {"cantidad", 2},
                       {"subtotal", 160000}},
                      {{"id", 11},
                       {"factura", 1},
                       {"producto", "Crema"},
                       {"idProducto", 3},
                       {"cantidad", 1},
                       {"subtotal", 10000}}}}});
        // The service takes the consultant's id from the secure store, not from the token passed
        // to it, so the session has to be written before a test asks for her invoices.
        reports::Environment::signIn(a.jwt, A);
    }
    QString token() const { return QString::fromStdString(a.jwt); }

    // Being a member, it is built before SetUp runs, so the platform state is already reset when
    // the session is written.
    reports::Environment env;
    testsupport::DevServerFixture::Account a;
};

TEST_F(VentasServerTest, IssuedInvoicesOnlyAndTheMonthRefreshAgreesWithTheFullBuild) {
    FacturaService service(dev().baseQUrl());
    const VentasMensuales ventas = await(service.getVentasMensuales(token()));
    const Json months = ventas.json();
    EXPECT_EQ(ventas.texto(), months.dump());
    // February with invoice 6, then January with invoices 1 and 5.
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0]["mes"], 2);
    const Json& enero = months[1];
    EXPECT_EQ(enero["cantidadRecibos"], 2);
    EXPECT_EQ(enero["total"], 170000);
    // 2 units from invoice 5 and 1 from invoice 1, joined under product 3.
    EXPECT_EQ(enero["items"][0]["cantidad"], 3);
    EXPECT_EQ(enero["items"][0]["ids"], Json({51, 11}));  // newest invoice first

    // Forgets the requests of the full build, so the ones counted below belong to the month
    // refresh alone.
    dev().clearRequests();
    const Json mes = await(service.getResumenVentasMes(token(), 2026, 1));
    // The same text as in the full build, key order included, so a refreshed month can take the
    // place of a built one.
    EXPECT_EQ(mes.dump(), enero.dump());

    const Json count = dev().requestsTo("/facturas/count");
    const Json list = dev().requestsTo("/facturas");
    // One count and one page: the month is not fetched in several steps.
    ASSERT_EQ(count.size(), 1u);
    ASSERT_EQ(list.size(), 1u);
    // Drafts, annulled and deleted invoices are excluded by the server through the query, and the
    // count and the list must use the same filters to agree.
    const std::string filters =
        "consultora.id=" + std::to_string(a.consultoraId) + "&estado_nin=Borrador&estado_nin=Anulado&borrador_ne=true";
    // The month's bounds as her wall-clock digits, without a zone.
    const std::string range = "&fecha_gte=2026-01-01T00%3A00%3A00.000&fecha_lte=2026-01-31T23%3A59%3A59.999";
    EXPECT_EQ(count[0]["query"], filters + range);
    // As many as counted, in a page with a total order.
    EXPECT_EQ(list[0]["query"], filters + range + "&_sort=fecha%3ADESC%2Cid%3AASC&_start=0&_limit=1000");
    EXPECT_EQ(list[0]["headers"]["Authorization"], "Bearer " + a.jwt);
}

// Her dates are stored as her wall-clock digits with "Z": an invoice of 30
// November 21:00 is "2026-11-30T21:00:00.000Z" and belongs to November in
// any zone; one of 1 December 00:30 belongs to December.
TEST_F(VentasServerTest, MonthsFollowTheStoredDigitsInAnyZone) {
    auto inv = [this](int id, const char* fecha, int total) {
        return Json{{"id", id},
                    {"numero", "0010" + std::to_string(id)},
                    {"fecha", fecha},
                    {"estado", "Pagado"},
                    {"total", total},
                    {"totalAbonos", 0},
                    {"consultora", a.consultoraId}};
    };
    // These are added to the invoices from SetUp, so the full list below also has January and
    // February.
    dev().seed({{"facturas", {inv(21, "2026-11-30T21:00:00.000Z", 1000), inv(22, "2026-12-01T00:30:00.000Z", 2000)}}});
    // One zone on each side of UTC. If the "Z" were taken at its word, 21:00 on 30 November would
    // be 06:00 on 1 December in Tokyo, and 00:30 on 1 December would be 19:30 on 30 November in
    // Bogota, so each zone would move one of the two invoices to the wrong month.
    for (const char* tz : {"America/Bogota", "Asia/Tokyo"}) {
        SCOPED_TRACE(tz);
        // Set before the service is made, so that all the date work of this round happens in that
        // zone.
        ScopedTimeZone zone(tz);
        const auto [inicio, fin] = FacturaService::rangoMes(2026, 12);
        EXPECT_EQ(FacturaService::textoFecha(inicio), "2026-12-01T00:00:00.000");
        EXPECT_EQ(FacturaService::textoFecha(fin), "2026-12-31T23:59:59.999");
        FacturaService service(dev().baseQUrl());
        EXPECT_EQ(await(service.getResumenVentasMes(token(), 2026, 11))["total"], 1000);
        EXPECT_EQ(await(service.getResumenVentasMes(token(), 2026, 12))["total"], 2000);
        const Json months = await(service.getVentasMensuales(token())).json();
        // Stops here if a month is missing, because the next lines index into the list.
        ASSERT_GE(months.size(), 2u);
        EXPECT_EQ(months[0]["mes"], 12);
        EXPECT_EQ(months[0]["total"], 2000);
        EXPECT_EQ(months[1]["mes"], 11);
        EXPECT_EQ(months[1]["total"], 1000);
        // Parsed with its "Z", this is a UTC moment that already falls in December on a Tokyo
        // clock. mesesAfectados must still answer November, given as the first day of the month.
        const QDateTime nov30Evening = QDateTime::fromString("2026-11-30T21:00:00.000Z", Qt::ISODateWithMs);
        EXPECT_EQ(FacturaService::mesesAfectados(std::nullopt, nov30Evening, std::nullopt),
                  std::vector<QDate>{QDate(2026, 11, 1)});
    }
}

// One damaged receipt is left out of the figures and counted, never hiding
// the month; an instalment whose date cannot be read leaves its receipt
// readable, and the receipt opens.
TEST_F(VentasServerTest, AnUnreadableReceiptIsLeftOutAndCounted) {
    // Receipt 31 has a word where its total should be. The instalment belongs to invoice 1 from
    // SetUp, and there it is the date that cannot be read.
    dev().seed({{"facturas",
                 {{{"id", 31},
                   {"numero", "00031"},
                   {"fecha", "2026-01-15T10:00:00.000"},
                   {"estado", "Pendiente"},
                   {"total", "mucho"},
                   {"totalAbonos", 0},
                   {"consultora", a.consultoraId}}}},
                {"abonos",
                 {{{"id", 61},
                   {"factura", 1},
                   {"valor", 500},
                   {"fecha", "ayer"},
                   {"estado", "Pendiente"},
                   {"recordatorio", false}}}}});
    FacturaService service(dev().baseQUrl());
    // The counter is shared with the asynchronous call, which fills it in; it is read after await
    // has returned.
    auto omitidas = std::make_shared<qint64>(0);
    const Json mes = await(service.getResumenVentasMes(token(), 2026, 1, omitidas));
    EXPECT_EQ(*omitidas, 1);
    // Still invoices 1 and 5, with the same total as without the damaged one.
    EXPECT_EQ(mes["cantidadRecibos"], 2);
    EXPECT_EQ(mes["total"], 170000);

    // The full build gets a counter of its own and must report the same single omission.
    auto enTodas = std::make_shared<qint64>(0);
    const Json meses = await(service.getVentasMensuales(token(), enTodas)).json();
    EXPECT_EQ(*enTodas, 1);
    ASSERT_EQ(meses.size(), 2u);
    EXPECT_EQ(meses[1]["total"], 170000);

    const Factura abierta = await(service.getFactura(1, token()));
    ASSERT_EQ(abierta.abonos.size(), 1u);
    // The bad date becomes an invalid QDateTime, while the amount of the instalment is kept.
    EXPECT_FALSE(abierta.abonos[0].fecha.isValid());
    EXPECT_EQ(abierta.abonos[0].valor, 500);
}

TEST_F(VentasServerTest, AnEmptyMonthGivesZeros) {
    // A month without invoices is still a complete object: zeros and empty lists, with no key left
    // out. The text comparison also fixes the order of the keys.
    const Json mes = await(FacturaService(dev().baseQUrl()).getResumenVentasMes(token(), 2025, 7));
    EXPECT_EQ(mes.dump(),
              R"({"mes":7,"anio":2025,"total":0,"totalAbonos":0,"cantidadRecibos":0,"items":[],"clientes":[]})");
}

TEST_F(VentasServerTest, FiltersAndFailures) {
    FacturaService service(dev().baseQUrl());
    // Invoices 5 and 6 are both paid; the "6" in the number leaves just 00006.
    const auto pagadas =
        await(service.getAllFacturas(token(), QString("Pagado"), std::nullopt, std::nullopt, QString("6")));
    ASSERT_EQ(pagadas.size(), 1u);
    EXPECT_EQ(pagadas[0].numero, "00006");
    // back() takes the latest request to that path. The page size is left out of the comparison
    // below.
    const Json list = dev().requestsTo("/facturas");
    const QString query = QString::fromStdString(list.back()["query"]);
    EXPECT_TRUE(query.contains("&estado=Pagado&numero_contains=6&_sort=fecha%3ADESC%2Cid%3AASC&_start=0&_limit="))
        << query.toStdString();

    // A refused count hides its cause.
    try {
        await(service.getTotalFacturas("token-ajeno"));
        // Reached if the call succeeds. Without it, a missing exception would let the test pass.
        FAIL() << "sin fallo";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), "Error al conectar con el servidor.");
    }
    // A count answered with text is a data fault, not the connection.
    {
        // Answers with status 200, so the connection itself works and the fault lies in a body
        // that is no number.
        testsupport::ScriptedServer texto(200, "abc", "text/plain");
        try {
            await(FacturaService(texto.base()).getTotalFacturas(token()));
            FAIL() << "sin fallo";
        } catch (const FormatException& e) {
            // The catch asks for FormatException, so an error of another type would escape and
            // fail the test.
            EXPECT_NE(e.message(), "Error al conectar con el servidor.");
        }
    }

    // Wipes the session that SetUp wrote. The token passed in is still her own, but without the
    // stored id the invoices cannot be asked for. This comes last because getAllFacturas above
    // needs the session.
    testsupport::resetPlatformState();  // signed out
    try {
        await(service.getAllFacturas(token()));
        FAIL() << "sin fallo";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), "No se encontró el ID de la consultora");
    }
}

// The same buyer over several months, and a month's items in unit order:
// each month has her whole map, the JSON of the list agrees with each month
// made alone and with the text, and ties keep the order first sold.
TEST(VentasSummary, ABuyerOverSeveralMonthsAndItemsByUnits) {
    // The quotation marks and accented letters in her fields have to come out of texto() just as
    // dump() writes them.
    const Json rosa = {{"id", 11},
                       {"nombres", "Rosa \"la de Chía\""},
                       {"apellidos", "Paz"},
                       {"email", "rosa@correo.com"},
                       {"celular", "3001234567"},
                       {"ciudad", "Medellín"},
                       {"cumple", "1990-05-10T00:00:00.000Z"},
                       {"esProspecto", false}};
    Json otraRosa = rosa;  // her id on a copy that differs: kept apart
    otraRosa["nombres"] = "Rosa María";
    // The lines carry no subtotal; the test looks at units, prices and buyers.
    auto linea = [](int id, int producto, int cantidad, int precio) {
        return Json{{"id", id},
                    {"idProducto", producto},
                    {"producto", "P" + std::to_string(producto)},
                    {"cantidad", cantidad},
                    {"precio", precio}};
    };
    Json enero = Json::array();
    // Products 2 and 4 tie at 3 units, and 1 and 6 at 1 unit, which puts the rule for ties to
    // work.
    const int unidades[] = {1, 3, 2, 3, 5, 1, 4};  // products 1..7
    for (int p = 1; p <= 7; ++p) enero.push_back(linea(100 + p, p, unidades[p - 1], 10));
    // With 9 units it would head the list if shipping were not left out.
    enero.push_back({{"id", 108}, {"idProducto", 8}, {"producto", "ENVÍO a domicilio"}, {"cantidad", 9}});
    // In February the differing copy buys first and Rosa second, the reverse of the order over the
    // whole list. That keeps a month's positions apart from those of the full summary.
    const std::vector<Factura> facturas = {
        reports::factura({{"id", 1}, {"fecha", "2026-01-10T10:00:00.000"}, {"cliente", rosa}, {"items", enero}}),
        reports::factura({{"id", 2},
                          {"fecha", "2026-02-10T10:00:00.000"},
                          {"cliente", otraRosa},
                          {"items", {linea(201, 2, 1, 20)}}}),
        reports::factura({{"id", 3},
                          {"fecha", "2026-02-11T10:00:00.000"},
                          {"cliente", rosa},
                          {"items", {linea(301, 2, 1, 30), linea(302, 9, 1, 30)}}}),
        reports::factura(
            {{"id", 4}, {"fecha", "2026-03-10T10:00:00.000"}, {"cliente", rosa}, {"items", {linea(401, 1, 1, 40)}}}),
    };

    const VentasMensuales ventas = FacturaService::resumirVentasMensuales(facturas);
    const Json meses = ventas.json();
    EXPECT_EQ(ventas.texto(), meses.dump());
    ASSERT_EQ(meses.size(), 3u);
    // mesJson makes each month from the stored structure, and must give the same as its place in
    // the complete list.
    for (size_t m = 0; m < meses.size(); ++m) EXPECT_EQ(meses[m], ventas.mesJson(ventas.meses[m])) << m;
    const Json suMapa = Cliente::fromJson(rosa).toJson();
    EXPECT_EQ(meses[0]["clientes"], Json::array({suMapa}));                                        // March
    EXPECT_EQ(meses[1]["clientes"], Json::array({Cliente::fromJson(otraRosa).toJson(), suMapa}));  // February
    EXPECT_EQ(meses[2]["clientes"], Json::array({suMapa}));                                        // January
    // Over all months the order is that of first appearance in the receipts: Rosa in January, then
    // her differing copy in February.
    EXPECT_EQ(ventas.clientes(), (std::vector<Json>{suMapa, Cliente::fromJson(otraRosa).toJson()}));

    Json orden = Json::array();
    for (const Json& item : meses[2]["items"]) orden.push_back(item["idProducto"]);
    // The units behind this order are 5, 4, 3, 3, 2, 1, 1. In each tie the product sold first
    // comes first: 2 before 4, 1 before 6.
    EXPECT_EQ(orden, Json({5, 7, 2, 4, 3, 1, 6}));  // no shipping line
    // February's product 2: the month's first line's price, both buyers.
    const Json* dos = itemOf(meses[1], 2);
    ASSERT_TRUE(dos);
    EXPECT_EQ((*dos)["precio"], 20);
    // Positions in February's own list, where 0 is the differing copy and 1 is Rosa.
    EXPECT_EQ((*dos)["clientes"], Json({0, 1}));
    // Product 1 cost 10 in January, but March takes the price of its own first line.
    EXPECT_EQ((*itemOf(meses[0], 1))["precio"], 40);
}

// Hundreds of buyers and products with ids far apart, negative and sharing
// low bits: each keeps its own place and its own item.
TEST(VentasSummary, ManyBuyersAndProductsKeepTheirPlaces) {
    // Odd numbers give negative ids and even ones positive, far beyond 32 bits: 1 becomes
    // -8589934591 and 2 becomes 17179869186. The low bits still equal i, so two different numbers
    // never share an id.
    const auto idDe = [](int i) { return (i % 2 ? -1LL : 1LL) * ((long long)(i) << 33) + i; };
    std::vector<Factura> facturas;
    // Receipt i is bought by buyer i % 300 and has two lines, for products i % 200 and 200 + i %
    // 7. The line ids 2i and 2i + 1 let the check below work back from a line to its receipt.
    for (int i = 0; i < 600; ++i)
        facturas.push_back(
            reports::factura({{"id", i},
                              {"cliente", {{"id", idDe(i % 300)}, {"nombres", "C" + std::to_string(i % 300)}}},
                              {"items",
                               {{{"id", 2 * i}, {"idProducto", idDe(i % 200)}, {"cantidad", 1}},
                                {{"id", 2 * i + 1}, {"idProducto", idDe(200 + i % 7)}, {"cantidad", 1}}}}}));

    const VentasMensuales ventas = FacturaService::resumirVentasMensuales(facturas);
    // Each buyer comes twice with an identical map, so 600 receipts leave 300 buyers.
    EXPECT_EQ(ventas.cantidadClientes(), 300u);
    ASSERT_EQ(ventas.meses.size(), 1u);
    const VentasMensuales::Mes& mes = ventas.meses[0];
    // 200 products from the first lines and 7 from the second ones.
    ASSERT_EQ(mes.items.size(), 207u);
    for (const VentasMensuales::Producto& item : mes.items) {
        ASSERT_TRUE(item.idProducto);
        // The two lists run in parallel, because here every receipt has a buyer. The loop below
        // depends on it when it uses one index for both.
        ASSERT_EQ(item.clientes.size(), item.ids.size());
        for (size_t k = 0; k < item.ids.size(); ++k) {
            const long long factura = *item.ids[k] / 2;
            EXPECT_EQ(*item.idProducto, idDe(*item.ids[k] % 2 ? 200 + factura % 7 : factura % 200));
            // Takes the position kept in the item and gives back the buyer as a Cliente, or
            // nothing. For receipt 500 it has to be buyer 500 % 300 = 200.
            const std::optional<Cliente> comprador = ventas.registroCliente(item.clientes[k]);
            ASSERT_TRUE(comprador);
            EXPECT_EQ(comprador->id, idDe(int(factura % 300)));
        }
    }
}
