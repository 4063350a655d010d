/*
 * Checks the batch, item-link and order services over HTTP: both the results they hand back and
 * the requests they send. Most cases seed rows in the server behind dev() for the accounts ana and
 * bea, call a service and then read that server's request log, in which seeding leaves no trace.
 * Where a case needs a particular status or body, a ScriptedServer gives it instead. The services
 * get no token from the test, so the stored session decides who is asking, and tests change it to
 * switch or drop the user. The log grows until it is cleared, so a test clears it before checking
 * one call's requests.
 */
#include "services/costo_service.h"
#include "services/item_costos_service.h"
#include "services/orden_service.h"
#include "stock_test_support.h"

using namespace stocktest;

namespace {

// Each test starts with ana signed in, one product, one stock row of ten units and one order dated
// in February, but no batch, so a test that needs one seeds it.
class CostoOrdenTest : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        storeSession(ana);
        producto = seedId("productos", {{"nombre", "Labial"}, {"precio", 10000}});
        // The row holds the product's id, so the product has to be seeded first.
        fila = seedId("inventarios", {{"producto", producto}, {"consultora", ana.consultoraId}, {"cantidad", 10}});
        orden = seedOrden(ana, "880100", "2026-02-01T10:00:00.000Z");
    }
    // The date is a parameter because the listing test depends on it; the owner is one too, so
    // that a test can place an order out of ana's reach.
    long long seedOrden(const Account& owner, const std::string& numero, const std::string& fecha) {
        return seedId("ordens",
                      {{"numero", numero}, {"fecha", fecha}, {"descuento", 30}, {"consultora", owner.consultoraId}});
    }
    // Cost 6,500, discount 25 and 3 sold differ from what nuevoLote sets, so after a merge those
    // values tell which side they came from. The price is 10,000 on both sides and tells nothing.
    long long seedLote(long long inventario, long long ordenId, int cantidad) {
        return seedId("costos", {{"fecha", "2026-02-01T10:00:00.000Z"},
                                 {"cantidad", cantidad},
                                 {"inventario", inventario},
                                 {"orden", ordenId},
                                 {"costo", 6500},
                                 {"precio", 10000},
                                 {"nombreProducto", "Labial"},
                                 {"descuento", 25},
                                 {"estado", "agregado"},
                                 {"vendidos", 3}});
    }
    // A new batch as the stock screens build it: the row as a record, the order as its id.
    static Costo nuevoLote(long long inventario, long long ordenId, qint64 cantidad) {
        Costo c;
        // The current time, unlike the February date of the seeded batches, so a merge that took
        // the new date would show.
        c.fecha = QDateTime::currentDateTimeUtc();
        c.cantidad = cantidad;
        Inventario row;
        row.id = inventario;
        c.inventario = models::Related<Inventario>::ofRecord(row);
        // An order id of 0 leaves the relation unset, which is how a test asks for a batch that
        // names no order. The row is set in either case, with id 0 when there is none.
        if (ordenId) c.orden = models::Related<Orden>::ofId(ordenId);
        c.costo = 7000;
        c.precio = 10000;
        c.nombreProducto = QStringLiteral("Labial");
        c.descuento = 30;
        return c;
    }
    // The id is left untouched: a creation sends it as 0, and a test that edits an existing order
    // sets it afterwards.
    static Orden nuevaOrden(const QString& numero, qint64 consultoraId) {
        Orden o;
        o.fecha = QDateTime::currentDateTimeUtc();
        o.numero = numero;
        o.descuento = 30;
        o.consultora = models::Related<Consultora>::ofId(consultoraId);
        return o;
    }
    // These three build a new service at each call, so a session stored or dropped halfway through
    // a test counts from the next call on.
    CostoService costos() { return CostoService(AuthService(), base()); }
    ItemCostosService itemCostos() { return ItemCostosService(AuthService(), base()); }
    OrdenService ordenes() { return OrdenService(AuthService(), base()); }
    long long producto = 0, fila = 0, orden = 0;
};

// Creating a batch for a row and order that already have one has to change that batch, not add a
// second.
TEST_F(CostoOrdenTest, NewBatchMergesIntoTheBatchOfTheSameRowAndOrder) {
    const long long lote = seedLote(fila, orden, 10);
    // Read through the service before the merge, so that the date can be compared below in its
    // parsed form. The search filters by row and order only, so the quantity of 0 does not matter.
    const Costo stored = *await(costos().buscarCostoByInventarioId(nuevoLote(fila, orden, 0))).data;

    // The units add up, 10 + 4 = 14, and the cost is (10 × 6,500 + 4 × 7,000) / 14 = 93,000 / 14 =
    // 6,642.857…, rounded to 6,642.86.
    const auto merged = await(costos().crearCosto(nuevoLote(fila, orden, 4)));
    ASSERT_TRUE(merged.success) << merged.errorMessage.toStdString();
    EXPECT_EQ(merged.data->id, lote);
    EXPECT_EQ(merged.data->cantidad, 14);
    // 10 at 6,500 and 4 at 7,000: the mean weighted by units, to the cent.
    EXPECT_DOUBLE_EQ(merged.data->costo, 6642.86);
    // The discount is the new batch's 30, not the stored 25, while the units sold and the date
    // below stay those of the stored batch.
    EXPECT_EQ(merged.data->descuento, 30);
    EXPECT_EQ(merged.data->precio, 10000);
    EXPECT_EQ(merged.data->vendidos, 3);
    EXPECT_EQ(merged.data->fecha, stored.fecha);
    EXPECT_TRUE(dev().requestsTo("/costos").size() >= 2u);
    // The log has not been cleared since the test began, so this covers the search and the merge
    // alike: neither may post a new batch.
    for (const json& r : dev().requests()) EXPECT_NE(r["method"], "POST");

    // Another order of the same row gets a batch of its own.
    const long long otra = seedOrden(ana, "880137", "2026-03-01T10:00:00.000Z");
    // Cleared so that front() and back() below belong to this creation alone: the search by row
    // and order goes first, the POST last.
    dev().clearRequests();
    const auto created = await(costos().crearCosto(nuevoLote(fila, otra, 2)));
    ASSERT_TRUE(created.success);
    EXPECT_NE(created.data->id, lote);
    EXPECT_EQ(created.data->cantidad, 2);
    EXPECT_EQ(params(dev().requestsTo("/costos").front()),
              (Params{{"inventario.id", std::to_string(fila)}, {"orden.id", std::to_string(otra)}}));
    EXPECT_EQ(dev().requestsTo("/costos").back()["method"], "POST");
}

TEST_F(CostoOrdenTest, BatchSearchFiltersByWhatTheBatchNames) {
    // No batch is seeded here, so the ids 40 and 12 need not exist: the search just filters by
    // them, and an empty answer becomes NO_COST.
    const auto both = await(costos().buscarCostoByInventarioId(nuevoLote(40, 12, 1)));
    EXPECT_EQ(both.errorCode, "NO_COST");
    EXPECT_EQ(both.errorMessage, "No se encontró el costo");
    EXPECT_EQ(params(only("/costos")), (Params{{"inventario.id", "40"}, {"orden.id", "12"}}));

    dev().clearRequests();
    // With order id 0 the relation is unset, and the orden.id filter drops out of the query
    // instead of being sent as 0.
    await(costos().buscarCostoByInventarioId(nuevoLote(40, 0, 1)));
    EXPECT_EQ(params(only("/costos")), (Params{{"inventario.id", "40"}}));

    // Neither id: nothing to look for, and nothing sent.
    dev().clearRequests();
    EXPECT_EQ(await(costos().buscarCostoByInventarioId(nuevoLote(0, 0, 1))).errorCode, "NO_COST");
    EXPECT_TRUE(dev().requests().empty());

    // A blank body under status 200 counts as no batch found, the same outcome as an empty list.
    ScriptedServer blank(200, "   ");
    EXPECT_EQ(
        await(CostoService(AuthService(), blank.base()).buscarCostoByInventarioId(nuevoLote(40, 12, 1))).errorCode,
        "NO_COST");
    // A body that is not JSON is told apart from no batch: it gives PARSE_ERROR, with a fixed
    // message that does not quote the body.
    ScriptedServer broken(500, "<html>", "text/html");
    const auto parse =
        await(CostoService(AuthService(), broken.base()).buscarCostoByInventarioId(nuevoLote(40, 12, 1)));
    EXPECT_EQ(parse.errorCode, "PARSE_ERROR");
    EXPECT_EQ(parse.errorMessage, "Error al procesar la respuesta del servidor");
}

// A search that cannot be read does not stop the creation: it goes on as if no batch existed and
// posts a new one.
TEST_F(CostoOrdenTest, FailedSearchLeadsToANewBatch) {
    ScriptedServer server([](const httplib::Request& req, httplib::Response& res) {
        // The newest lot read before the create answers; the search does not.
        if (req.method == "GET" && req.get_param_value("_limit") == "1" && req.get_param_value("_sort") == "id:DESC")
            return res.set_content("[]", "application/json");
        // This also matches the newest-lot read, so it must stay below the check that answers that
        // read with an empty list.
        if (req.method == "GET") return res.set_content("esto no es json", "application/json");
        res.status = 201;
        res.set_content(R"({"id":77,"fecha":"2026-02-01T10:00:00.000Z","cantidad":4,"inventario":5,"orden":6,)"
                        R"("costo":7000,"precio":10000,"nombreProducto":"Labial"})",
                        "application/json");
    });
    const auto result = await(CostoService(AuthService(), server.base()).crearCosto(nuevoLote(5, 6, 4)));
    ASSERT_TRUE(result.success) << result.errorMessage.toStdString();
    // The id 77 exists only in the scripted answer, so the result is built from what the server
    // returned, not from the batch passed in.
    EXPECT_EQ(result.data->id, 77);
    // Three requests in all: two reads, the search and the newest lot, and then the POST, which
    // has to be the last.
    ASSERT_EQ(server.received().size(), 3u);
    EXPECT_EQ(server.received()[2].method, "POST");
}

TEST_F(CostoOrdenTest, BatchDeleteReadsItsAnswerWithAGuard) {
    struct Case {
        int status;
        std::string body;
        bool success;
        QString code, message;
    };
    // An empty body is fine under 200 and 204. Under 500 an unreadable body gives PARSE_ERROR and
    // is quoted at the end of the message; under 400 the code is taken from the body, and the
    // absent message falls back to the default text.
    for (const Case& k : {Case{200, "", true, "", ""}, Case{204, "", true, "", ""},
                          Case{500, "boom", false, "PARSE_ERROR", "Error al procesar respuesta del servidor: boom"},
                          // Gone already (her retry after a lost answer): deleted, as she asked.
                          Case{404, R"({"statusCode":404,"error":"Not Found","message":"Not Found"})", true, "", ""},
                          Case{400, R"({"code":"EN_USO"})", false, "EN_USO", "Error al eliminar el costo"}}) {
        ScriptedServer server(k.status, k.body);
        const auto result = await(CostoService(AuthService(), server.base()).eliminarCosto(9));
        EXPECT_EQ(result.success, k.success) << k.status;
        EXPECT_EQ(result.errorCode, k.code) << k.status;
        EXPECT_EQ(result.errorMessage, k.message) << k.status;
        // A delete has nothing to return, yet the map form must still hold the data key when it
        // succeeds.
        if (k.success) {
            EXPECT_TRUE(result.toJson().contains("data"));
        }
    }
}

// Lists the batches of one order, leaving out those tied to no stock row and those of other
// orders.
TEST_F(CostoOrdenTest, BatchesByOrderBelongToAStockRow) {
    const long long a = seedLote(fila, orden, 3);
    const long long otraFila =
        seedId("inventarios", {{"producto", producto}, {"consultora", ana.consultoraId}, {"cantidad", 1}});
    const long long b = seedLote(otraFila, orden, 1);
    // Seeded by hand because seedLote always sets a row. This batch names the order but no row, so
    // the inventario_null=false filter has to drop it.
    seedOne("costos", {{"fecha", "2026-02-01T10:00:00.000Z"},
                       {"cantidad", 1},
                       {"orden", orden},
                       {"costo", 1},
                       {"precio", 1},
                       {"nombreProducto", "Suelto"}});
    // Same row as the first batch but another order, so filtering by row alone would wrongly let
    // it in.
    seedLote(fila, seedOrden(ana, "2", "2026-03-01T10:00:00.000Z"), 5);

    const auto result = await(costos().listarCostosPorOrden(orden));
    ASSERT_TRUE(result.success) << result.errorMessage.toStdString();
    std::vector<qint64> ids;
    for (const Costo& c : *result.data) ids.push_back(c.id);
    // Batch a was seeded before b, so ascending ids give a first, as the _sort below asks.
    EXPECT_EQ(ids, (std::vector<qint64>{a, b}));
    EXPECT_EQ(params(only("/costos")), (Params{{"orden", std::to_string(orden)},
                                               {"inventario_null", "false"},
                                               {"_sort", "id:ASC"},
                                               {"_start", "0"},
                                               {"_limit", "100"}}));
}

TEST_F(CostoOrdenTest, ItemCostLinksByBatchAndByLines) {
    const long long lote = seedLote(fila, orden, 5);
    const long long factura = seedId("facturas", {{"numero", "00001"}, {"consultora", ana.consultoraId}});
    // Both invoices carry the number 00001 and differ only in their consultant, so the number
    // cannot be what keeps them apart.
    const long long ajena = seedId("facturas", {{"numero", "00001"}, {"consultora", bea.consultoraId}});
    const long long i1 = seedId("items", {{"factura", factura}, {"producto", "Labial"}, {"cantidad", 1}});
    const long long i2 = seedId("items", {{"factura", ajena}, {"producto", "Labial"}, {"cantidad", 1}});
    // Both links name the same batch of ana's and differ only in the item, so the owner of the
    // item's invoice decides who may read them.
    const auto link = [&](long long item) {
        return seedId("item-costos", {{"item", item},
                                      {"costo", lote},
                                      {"cantidad", 1},
                                      {"fecha", "2026-02-02T10:00:00.000Z"},
                                      {"numeroOrden", "880100"}});
    };
    const long long mine = link(i1);
    link(i2);

    // Both items are asked for, though i2 is on bea's invoice: the request goes through, and the
    // answer simply lacks her link.
    const auto byLines = await(itemCostos().buscarPorListaItems({i1, i2}));
    ASSERT_TRUE(byLines.success) << byLines.errorMessage.toStdString();
    ASSERT_EQ(byLines.data->size(), 1u);  // Bea's link is not hers to read
    EXPECT_EQ(byLines.data->at(0).id, mine);
    EXPECT_EQ(byLines.data->at(0).numeroOrden, "880100");
    // Compared as raw text because the key item.id_in repeats, once per item in the order given,
    // and the colon of the sort has to arrive encoded.
    EXPECT_EQ(only("/item-costos")["query"], "item.id_in=" + std::to_string(i1) + "&item.id_in=" + std::to_string(i2) +
                                                 "&_sort=id%3AASC&_start=0&_limit=100");

    dev().clearRequests();
    const auto byBatch = await(itemCostos().buscarPorCosto(lote));
    // Two links name this batch, but the one on bea's item is left out here too.
    EXPECT_EQ(byBatch.data->size(), 1u);
    EXPECT_EQ(params(only("/item-costos")),
              (Params{{"costo.id", std::to_string(lote)}, {"_sort", "id:ASC"}, {"_start", "0"}, {"_limit", "100"}}));

    dev().clearRequests();
    // An empty list is answered on the spot with empty data. No request goes out, so a search
    // without its item filter cannot happen.
    EXPECT_TRUE(await(itemCostos().buscarPorListaItems({})).data->empty());
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(CostoOrdenTest, OrdersComeNewestFirstAndAreFoundByTheirExactNumber) {
    // The space and the ampersand test the encoding: sent raw, the ampersand would end the value,
    // and the search would be for another number.
    const long long marzo = seedOrden(ana, "A 1&2", "2026-03-01T10:00:00.000Z");
    const long long enero = seedOrden(ana, "DUP", "2026-01-01T10:00:00.000Z");
    const long long dupB = seedOrden(ana, "DUP", "2026-01-15T10:00:00.000Z");
    seedOrden(bea, "B-9", "2026-04-01T10:00:00.000Z");

    const auto listed = await(ordenes().listarOrdenes());
    ASSERT_TRUE(listed.success) << listed.errorMessage.toStdString();
    std::vector<qint64> ids;
    for (const Orden& o : *listed.data) ids.push_back(o.id);
    // March, the February order from SetUp, 15 January, 1 January. The order of seeding differs
    // from this, so the dates must decide, and bea's April order is absent.
    EXPECT_EQ(ids, (std::vector<qint64>{marzo, orden, dupB, enero}));
    EXPECT_EQ(params(only("/ordens")), (Params{{"consultora", std::to_string(ana.consultoraId)},
                                               {"_sort", "fecha:DESC,id:DESC"},
                                               {"_start", "0"},
                                               {"_limit", "100"}}));

    struct Case {
        QString numero;
        long long found;  // 0: NOT_FOUND
    };
    // "A 1" is only the start of an existing number and must not match. "DUP" belongs to two
    // orders and gives enero, the one seeded first. "B-9" exists but is bea's, so for ana it is
    // not found.
    for (const Case& k : {Case{"A 1&2", marzo}, Case{"A 1", 0}, Case{"DUP", enero}, Case{"B-9", 0}}) {
        dev().clearRequests();
        const auto result = await(ordenes().buscarOrdenPorNumero(k.numero));
        const json sent = only("/ordens");
        // The whole parameter list is compared: number and consultant, with no sort and no limit.
        EXPECT_EQ(params(sent),
                  (Params{{"numero", k.numero.toStdString()}, {"consultora", std::to_string(ana.consultoraId)}}));
        if (k.found) {
            ASSERT_TRUE(result.success) << k.numero.toStdString();
            EXPECT_EQ(result.data->id, k.found);
        } else {
            EXPECT_EQ(result.errorCode, "NOT_FOUND");
            EXPECT_EQ(result.errorMessage, "No existe una orden con ese número para tu cuenta.");
        }
    }
}

// A create accepts 201, but an edit or a delete answered with 201 counts as failed, even when the
// body is a valid order.
TEST_F(CostoOrdenTest, OrderWritesAcceptOnlyTheirSuccessStatus) {
    const auto created = await(ordenes().crearOrden(nuevaOrden("N-1", ana.consultoraId)));
    ASSERT_TRUE(created.success) << created.errorMessage.toStdString();
    EXPECT_GT(created.data->id, 0);
    const json enviadas = dev().requestsTo("/ordens");
    ASSERT_EQ(enviadas.size(), 2u);  // the newest order read, then the create
    EXPECT_EQ(enviadas[1]["method"], "POST");
    // The order goes out with id 0, and the real id is the one read from the answer.
    EXPECT_EQ(body(enviadas[1])["id"], 0);

    // Starting from the created order keeps its id, which the edit needs to reach the right
    // record.
    Orden changed = *created.data;
    changed.descuento = 25;
    EXPECT_EQ(await(ordenes().editarOrden(changed)).data->descuento, 25);
    const auto deleted = await(ordenes().eliminarOrden(created.data->id));
    EXPECT_TRUE(deleted.success);
    EXPECT_TRUE(deleted.toJson()["data"].is_null());

    const std::string stored = R"({"id":5,"fecha":"2026-02-01T10:00:00.000Z","numero":"N-1"})";
    // The lambda holds stored by reference, so that string has to be declared before the server
    // and outlive it.
    ScriptedServer created201([&stored](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "GET") return res.set_content("[]", "application/json");  // no order before
        res.status = 201;
        res.set_content(stored, "application/json");
    });
    OrdenService remote(AuthService(), created201.base());
    EXPECT_TRUE(await(remote.crearOrden(nuevaOrden("N-1", 1))).success);
    const auto edited = await(remote.editarOrden(nuevaOrden("N-1", 1)));
    // The body is an order with neither code nor message, so both fall back to their defaults.
    EXPECT_EQ(edited.errorCode, "UNKNOWN_ERROR");
    EXPECT_EQ(edited.errorMessage, "Error al editar la orden");
    EXPECT_FALSE(await(remote.eliminarOrden(5)).success);

    // The body has a code but no message: the code is passed on as it came, and the text is the
    // default one for a creation.
    ScriptedServer coded(400, R"({"code":"NUMERO_DUPLICADO"})");
    const auto refused = await(OrdenService(AuthService(), coded.base()).crearOrden(nuevaOrden("N-1", 1)));
    EXPECT_EQ(refused.errorCode, "NUMERO_DUPLICADO");
    EXPECT_EQ(refused.errorMessage, "Error al crear la orden");
}

TEST_F(CostoOrdenTest, MissingSessionAnswersBeforeAnyRequest) {
    // Drops the session that SetUp stored; the ids seeded there remain usable as arguments.
    testsupport::resetPlatformState();
    // Takes the two strings rather than the result, because the calls below return results of
    // different types.
    const auto expectNoToken = [](const QString& code, const QString& message) {
        EXPECT_EQ(code, "NO_TOKEN");
        EXPECT_EQ(message, "No hay sesión activa");
    };
    const auto a = await(costos().crearCosto(nuevoLote(fila, orden, 1)));
    expectNoToken(a.errorCode, a.errorMessage);
    const auto b = await(costos().editarCosto(nuevoLote(fila, orden, 1)));
    expectNoToken(b.errorCode, b.errorMessage);
    const auto c = await(costos().eliminarCosto(1));
    expectNoToken(c.errorCode, c.errorMessage);
    const auto d = await(costos().buscarCostoByInventarioId(nuevoLote(fila, orden, 1)));
    expectNoToken(d.errorCode, d.errorMessage);
    const auto e = await(costos().listarCostosPorOrden(orden));
    expectNoToken(e.errorCode, e.errorMessage);
    const auto f = await(itemCostos().buscarPorCosto(1));
    expectNoToken(f.errorCode, f.errorMessage);
    const auto g = await(itemCostos().buscarPorListaItems({1}));
    expectNoToken(g.errorCode, g.errorMessage);
    const auto h = await(ordenes().listarOrdenes());
    expectNoToken(h.errorCode, h.errorMessage);
    const auto i = await(ordenes().buscarOrdenPorNumero("1"));
    expectNoToken(i.errorCode, i.errorMessage);
    const auto j = await(ordenes().crearOrden(nuevaOrden("1", 1)));
    expectNoToken(j.errorCode, j.errorMessage);
    const auto k = await(ordenes().editarOrden(nuevaOrden("1", 1)));
    expectNoToken(k.errorCode, k.errorMessage);
    const auto l = await(ordenes().eliminarOrden(1));
    expectNoToken(l.errorCode, l.errorMessage);

    // A token without a consultant id: never "consultora=null".
    storeSession(ana, false);
    // These two calls filter by the consultant's id, so a token alone is not enough for them and
    // they stop with a code of their own.
    const auto porNumero = await(ordenes().buscarOrdenPorNumero("1"));
    const auto lista = await(ordenes().listarOrdenes());
    for (const QString& code : {porNumero.errorCode, lista.errorCode}) EXPECT_EQ(code, "NO_CONSULTORA");
    EXPECT_EQ(lista.errorMessage, "No se encontró la consultora");
    // The log was never cleared in this test, so this covers the calls without a session as well
    // as the two without a consultant.
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(CostoOrdenTest, AnotherConsultantsLotsAndOrdersAreRefused) {
    const long long suFila =
        seedId("inventarios", {{"producto", producto}, {"consultora", bea.consultoraId}, {"cantidad", 4}});
    const long long suOrden = seedOrden(bea, "B-1", "2026-02-01T10:00:00.000Z");
    const long long suLote = seedLote(suFila, suOrden, 4);

    // Reading another consultant's order is no error: the list comes back empty. The writes below
    // do fail.
    EXPECT_TRUE(await(costos().listarCostosPorOrden(suOrden)).data->empty());
    const auto intoHers = await(costos().crearCosto(nuevoLote(suFila, suOrden, 2)));
    EXPECT_FALSE(intoHers.success);
    EXPECT_EQ(intoHers.errorMessage, "Forbidden");
    // The id points at bea's batch, and 99 is a quantity found nowhere else, so an edit that got
    // through would show in the last check.
    Costo suyo = nuevoLote(suFila, suOrden, 99);
    suyo.id = suLote;
    EXPECT_FALSE(await(costos().editarCosto(suyo)).success);
    EXPECT_FALSE(await(costos().eliminarCosto(suLote)).success);

    Orden suya = nuevaOrden("B-1", bea.consultoraId);
    suya.id = suOrden;
    EXPECT_FALSE(await(ordenes().editarOrden(suya)).success);
    EXPECT_FALSE(await(ordenes().eliminarOrden(suOrden)).success);
    // Still there, unchanged: Bea reads her own lot.
    storeSession(bea);
    const auto hers = await(costos().listarCostosPorOrden(suOrden));
    ASSERT_EQ(hers.data->size(), 1u);
    // Still 4: neither 6, had the 2 units been merged in, nor 99 from the edit, and not gone after
    // the delete.
    EXPECT_EQ(hers.data->at(0).cantidad, 4);
}

}  // namespace
