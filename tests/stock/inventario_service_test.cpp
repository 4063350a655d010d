/*
 * Checks the inventory service against a seeded server: paged and full lists, name search, counts,
 * and the adding, setting and deleting of stock. Each call is given a token; the counts and full
 * lists take the consultant's id from the stored session, so their tests store one first, while
 * the paged list gets the id as an argument. Failures arrive in two ways: adding and setting units
 * return a result with a code and a message, whereas reads and the delete throw. Scripted servers
 * and a dead address supply the answers the seeded server would not give.
 */
#include <algorithm>

#include "services/inventario_service.h"
#include "services/http/service_exception.h"
#include "stock_test_support.h"

using namespace stocktest;

namespace {

// Provides two products in category 4 and one in category 38, but no stock rows; each test adds
// those it needs.
class InventarioServiceTest : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        // The category ids are fixed, not handed out by the server, because the tests rely on
        // them: 38 is the one some counts and lists leave out, and 4 is used as a filter.
        dev().seed(
            {{"categorias", json::array({{{"id", 4}, {"nombre", "Maquillaje"}}, {{"id", 38}, {"nombre", "Envíos"}}})}});
        labial = seedId("productos", {{"nombre", "Labial rojo"}, {"precio", 20000}, {"categoria", 4}});
        // The ampersand and the equals sign would split a query if the name were put into one
        // without encoding.
        crema = seedId("productos", {{"nombre", "Crema & Sol = 2"}, {"precio", 30000}, {"categoria", 4}});
        flete = seedId("productos", {{"nombre", "Flete"}, {"precio", 9000}, {"categoria", 38}});
    }
    // The quantity is raw json so that a row can also hold null or a figure close to the largest
    // 64-bit integer.
    long long row(long long producto, const json& cantidad, const Account& owner) {
        return seedId("inventarios",
                      {{"producto", producto}, {"consultora", owner.consultoraId}, {"cantidad", cantidad}});
    }
    // Reads, counts and deletes go to the first address, so tests that need a failing or scripted
    // answer replace that one.
    InventarioService service() { return InventarioService(base(), base(), base() + "/webhook"); }
    // Runs a list call and returns the message it failed with, or an empty string if it did not
    // fail, so comparing with a real message also proves that it threw. Other exception types pass
    // through and fail the test.
    std::string thrown(QCoro::Task<std::vector<Inventario>> task) {
        try {
            await(std::move(task));
        } catch (const ServiceException& e) {
            return e.message().toStdString();
        }
        return "";
    }
    long long labial = 0, crema = 0, flete = 0;
};

TEST_F(InventarioServiceTest, PagedListSendsItsFiltersInOrderAndTheNameAsOneValue) {
    row(labial, 4, ana);
    const long long cremaRow = row(crema, 0, ana);
    row(labial, 0, bea);
    struct Case {
        int page;
        std::optional<QString> nombre;
        std::optional<qint64> categoria;
        bool sinStock;
        Params expected;
        std::vector<long long> rows;
    };
    const std::string c = std::to_string(ana.consultoraId);
    // Without a name, a page is 20 rows. With a name, the query does not carry it: rows are read
    // from 0 in lots of 100 whatever the page, and the name is matched afterwards. sinStock turns
    // "more than 0 units" into "0 or fewer". In the second case page 3 is empty, since the single
    // match belongs to page 1.
    const std::vector<Case> cases = {
        {1,
         QString(),
         std::nullopt,
         false,
         {{"consultora.id", c},
          {"_where[cantidad_gt]", "0"},
          {"_sort", "producto.nombre:ASC,id:ASC"},
          {"_start", "0"},
          {"_limit", "20"}},
         {}},
        {3,
         QStringLiteral("Crema & Sol = 2"),
         4,
         true,
         {{"consultora.id", c},
          {"_where[cantidad_lte]", "0"},
          {"_where[producto.categoria.id]", "4"},
          {"_sort", "producto.nombre:ASC,id:ASC"},
          {"_start", "0"},
          {"_limit", "100"}},
         {}},
        {1,
         QStringLiteral("Crema & Sol = 2"),
         std::nullopt,
         true,
         {{"consultora.id", c},
          {"_where[cantidad_lte]", "0"},
          {"_sort", "producto.nombre:ASC,id:ASC"},
          {"_start", "0"},
          {"_limit", "100"}},
         {cremaRow}},
    };
    for (const Case& k : cases) {
        dev().clearRequests();
        const auto rows =
            await(service().getProductosInventario(token, ana.consultoraId, k.page, k.nombre, k.categoria, k.sinStock));
        EXPECT_EQ(params(only("/inventarios")), k.expected) << k.page;
        // The first case is checked by product instead of by row id, because the id of that row
        // was not kept when it was seeded.
        if (k.page == 1 && !k.sinStock) {
            ASSERT_EQ(rows.size(), 1u);  // her row with units; Bea's rows never
            EXPECT_EQ(rows[0].productoId(), labial);
        } else {
            std::vector<long long> ids;
            for (const auto& r : rows) ids.push_back(*r.id);
            EXPECT_EQ(ids, k.rows);
        }
    }
}

// A name finds its rows whatever the case and accents she types, page by
// page among the rows that match.
TEST_F(InventarioServiceTest, NameSearchIgnoresCaseAndAccents) {
    // The two names hold the word in different places and in different case, and their rows are
    // added in the reverse of alphabetical order.
    const long long ambar = seedId("productos", {{"nombre", "Sombra Ámbar"}, {"precio", 1000}, {"categoria", 4}});
    const long long ambarLabial = seedId("productos", {{"nombre", "LABIAL ÁMBAR"}, {"precio", 1000}, {"categoria", 4}});
    row(ambar, 3, ana);
    row(ambarLabial, 2, ana);
    row(labial, 4, ana);
    const QString token = QString::fromStdString(ana.jwt);
    // Plain, upper case, accented, and only the first letters with an accent: each has to find the
    // same two rows.
    for (const char* typed : {"ambar", "AMBAR", "Ámbar", "ámb"}) {
        SCOPED_TRACE(typed);
        const auto rows = await(service().getProductosInventario(token, ana.consultoraId, 1, QString::fromUtf8(typed),
                                                                 std::nullopt, false));
        std::vector<long long> ids;
        for (const auto& r : rows) ids.push_back(r.productoId().value_or(0));
        // LABIAL ÁMBAR comes before Sombra Ámbar by name, although it was seeded second. Labial
        // rojo has units too but does not match.
        EXPECT_EQ(ids, (std::vector<long long>{ambarLabial, ambar}));
    }
    // Both matches fit on the first page, so the second is empty: pages are counted over the
    // matching rows.
    EXPECT_TRUE(await(service().getProductosInventario(token, ana.consultoraId, 2, QStringLiteral("ambar"),
                                                       std::nullopt, false))
                    .empty());
    // A name that matches nothing gives an empty list, not a failure.
    EXPECT_TRUE(await(service().getProductosInventario(token, ana.consultoraId, 1, QStringLiteral("coral"),
                                                       std::nullopt, false))
                    .empty());
}

TEST_F(InventarioServiceTest, RegistrarAddsUnitsToTheRowOrCreatesIt) {
    const long long held = row(labial, 5, ana);
    // A stored null counts as zero, so adding 3 units to this row has to give 3.
    const long long missing = row(crema, nullptr, ana);
    Consultora consultora;
    consultora.id = ana.consultoraId;
    struct Case {
        long long producto;
        const char* method;
        long long sentCantidad;
    };
    // Three units are added each time: 5 + 3 = 8 and null + 3 = 3 are written to the existing rows
    // with PUT, while flete has no row and gets one of 3 through POST.
    for (const Case& k : {Case{labial, "PUT", 8}, Case{crema, "PUT", 3}, Case{flete, "POST", 3}}) {
        dev().clearRequests();
        Producto producto;
        producto.id = k.producto;
        producto.nombre = QStringLiteral("x");
        const auto result = await(service().registrarInventario(token, consultora, producto, 3));
        ASSERT_TRUE(result.success) << result.errorMessage.toStdString();
        EXPECT_EQ(result.data->cantidad, k.sentCantidad);
        // The lookup must come before the write, since it decides between PUT and POST and
        // supplies the figure to add to. One row is enough for it.
        const json lookup = dev().requestsTo("/inventarios").at(0);
        EXPECT_EQ(params(lookup), (Params{{"consultora.id", std::to_string(ana.consultoraId)},
                                          {"producto.id", std::to_string(k.producto)},
                                          {"_limit", "1"}}));
        // Stays null if no request used the expected method, and the assertion after the loop then
        // stops the test before the fields are read.
        json sent;
        for (const json& r : dev().requests())
            if (r["method"] == k.method) sent = r;
        ASSERT_FALSE(sent.is_null()) << k.method;
        if (std::string(k.method) == "PUT") {
            EXPECT_EQ(sent["path"], "/inventarios/" + std::to_string(k.producto == labial ? held : missing));
            // The update sends the new total and nothing else, so the row's product and consultant
            // are not touched.
            EXPECT_EQ(sent["body"], R"({"cantidad":)" + std::to_string(k.sentCantidad) + "}");
        } else {
            const json posted = body(sent);
            // The order of the keys is checked too, so the json type has to keep them as they were
            // sent; one that sorts them would put cantidad first.
            std::vector<std::string> keys;
            for (auto it = posted.begin(); it != posted.end(); ++it) keys.push_back(it.key());
            EXPECT_EQ(keys, (std::vector<std::string>{"consultora", "producto", "cantidad"}));
            EXPECT_EQ(posted["cantidad"], 3);
        }
        EXPECT_EQ(header(sent, "Content-Type"), "application/json");
    }
}

// Nothing is written that would leave the range of a whole number: a
// quantity beyond its bound, or one that added to the stored figure overflows.
TEST_F(InventarioServiceTest, RegistrarRefusesQuantitiesOutOfBoundsAndOverflowingTotals) {
    const long long held = row(labial, 5, ana);
    // This figure is 807 below the largest 64-bit integer, so adding 1,000,000, which is itself an
    // allowed quantity, would overflow.
    const long long huge = row(crema, json(9223372036854775000LL), ana);
    Consultora consultora;
    consultora.id = ana.consultoraId;
    struct Case {
        const char* what;
        long long producto;
        qint64 cantidad;
        const char* message;
    };
    // The first three fail on the quantity alone, whatever the row holds. The last is exactly at
    // the bound, so it passes that check and fails on the sum, with a message of its own.
    const Case cases[] = {
        {"the largest whole number", labial, 9223372036854775807LL, "La cantidad debe estar entre 0 y 1.000.000"},
        {"a negative quantity", labial, -3, "La cantidad debe estar entre 0 y 1.000.000"},
        {"just past the bound", labial, 1000001, "La cantidad debe estar entre 0 y 1.000.000"},
        {"a total past any number", crema, 1000000, "El stock resultante supera el máximo permitido"},
    };
    for (const Case& k : cases) {
        dev().clearRequests();
        Producto producto;
        producto.id = k.producto;
        const auto result = await(service().registrarInventario(token, consultora, producto, k.cantidad));
        EXPECT_FALSE(result.success) << k.what;
        EXPECT_EQ(result.errorCode, "INVALID_QUANTITY") << k.what;
        EXPECT_EQ(result.errorMessage, k.message) << k.what;
        // Reads are allowed, because the stored figure is needed to judge the sum, but no write
        // may follow.
        for (const json& r : dev().requests()) EXPECT_EQ(r["method"], "GET") << k.what;
    }
    // Both rows are read back to show that the refusals left the stored figures as they were.
    EXPECT_EQ(await(service().getInventarioById(token, held))->cantidad, 5);
    EXPECT_EQ(await(service().getInventarioById(token, huge))->cantidad, 9223372036854775000LL);
    Producto labialP;
    labialP.id = labial;
    // The bound is inclusive and applies to the units added, not to the total: 5 + 1,000,000 =
    // 1,000,005 is accepted.
    EXPECT_EQ(await(service().registrarInventario(token, consultora, labialP, 1000000)).data->cantidad, 1000005);
}

TEST_F(InventarioServiceTest, RegistrarReportsTheLookupFailureAsNetworkError) {
    // Only the first address is dead, so it is the lookup that fails.
    InventarioService offline(deadAddress(), base(), base());
    Consultora consultora;
    consultora.id = ana.consultoraId;
    Producto producto;
    producto.id = labial;
    const auto result = await(offline.registrarInventario(token, consultora, producto, 1));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorCode, "NETWORK_ERROR");
    // The lookup's failure does not escape as an exception: it becomes a result, with "Exception:
    // " put before the message that the reads throw.
    EXPECT_EQ(result.errorMessage, "Exception: Error de conexión.");
}

// The quantity passed here replaces the stored one; it is not added to it.
TEST_F(InventarioServiceTest, ActualizarSetsQuantityAndRefusesNegativesAndForeignRows) {
    const long long mine = row(labial, 5, ana);
    const long long hers = row(labial, 5, bea);

    const auto negative = await(service().actualizarInventario(-1, mine, token));
    EXPECT_EQ(negative.errorCode, "INVALID_QUANTITY");
    EXPECT_EQ(negative.errorMessage, "La cantidad no puede ser negativa");
    // A negative quantity is refused before anything is sent.
    EXPECT_TRUE(dev().requests().empty());

    // Zero is a valid quantity, and it must go out as 0 rather than be taken for a missing value.
    const auto zero = await(service().actualizarInventario(0, mine, token));
    ASSERT_TRUE(zero.success);
    EXPECT_EQ(zero.data->cantidad, 0);
    EXPECT_EQ(only("/inventarios/" + std::to_string(mine))["body"], R"({"cantidad":0})");

    // Another consultant's row: the stand-in refuses, and the map carries its message.
    const auto foreign = await(service().actualizarInventario(9, hers, token));
    // The refusal comes back as a result and is not thrown, unlike the refusal of a delete.
    EXPECT_FALSE(foreign.success);
    EXPECT_EQ(foreign.errorCode, "UNKNOWN_ERROR");
    EXPECT_EQ(foreign.errorMessage, "Forbidden");
}

TEST_F(InventarioServiceTest, FailureMapReadsCodeAndMessageOrDefaults) {
    struct Case {
        std::string body;
        QString code, message;
    };
    // No code in the body gives UNKNOWN_ERROR, a null message gives the default text, and a body
    // that is not JSON gives NETWORK_ERROR, as if the server had not been reached.
    for (const Case& k : {Case{R"({"statusCode":400,"message":"Bad Request"})", "UNKNOWN_ERROR", "Bad Request"},
                          Case{R"({"code":"E1","message":null})", "E1", "Error al actualizar el inventario"},
                          Case{"no es json", "NETWORK_ERROR", ""}}) {
        ScriptedServer server(400, k.body);
        InventarioService remote(server.base(), server.base(), server.base());
        const auto result = await(remote.actualizarInventario(2, 1, token));
        EXPECT_EQ(result.errorCode, k.code) << k.body;
        // An empty message in the table means that the text is not compared for that case.
        if (!k.message.isEmpty()) {
            EXPECT_EQ(result.errorMessage, k.message) << k.body;
        }
    }
    // A list stays a list in the map form.
    ScriptedServer listed(400, R"({"message":[{"id":"x"}]})");
    const auto result =
        await(InventarioService(listed.base(), listed.base(), listed.base()).actualizarInventario(2, 1, token));
    // Checked through toJson, where the message has to be the original list and not its text.
    EXPECT_EQ(result.toJson()["errorMessage"], json::parse(R"([{"id":"x"}])"));
}

TEST_F(InventarioServiceTest, EliminarAccepts200And204AndThrowsTheAnswerOtherwise) {
    const long long mine = row(labial, 1, ana);
    const long long hers = row(labial, 1, bea);
    await(service().eliminarInventario(token, mine));
    // The deleted row was ana's only one, so her list has to be empty now.
    EXPECT_TRUE(await(service().getProductosInventario(token, ana.consultoraId)).empty());

    ScriptedServer noContent(204, "");
    await(InventarioService(noContent.base(), base(), base()).eliminarInventario(token, 7));
    EXPECT_EQ(noContent.received().at(0).method, "DELETE");

    // Caught by hand because the message matters too; FAIL covers the case in which the delete
    // goes through.
    try {
        await(service().eliminarInventario(token, hers));
        FAIL() << "borró el inventario de otra consultora";
    } catch (const ServiceException& e) {
        // Only the start is compared, as the rest carries the answer the server gave.
        EXPECT_TRUE(e.message().startsWith("Error al eliminar inventario: ")) << e.message().toStdString();
    }
}

TEST_F(InventarioServiceTest, CountsAndFullListsFollowTheirCategoryRules) {
    storeSession(ana);
    // A product without a category is outside the shipping one too.
    const long long muestra = seedId("productos", {{"nombre", "Muestra"}, {"precio", 1000}});
    // The rows cover each side of the rules: units in a normal category, no units, units in the
    // shipping category, units without a category, and a row of bea's.
    row(labial, 4, ana);
    row(crema, 0, ana);
    row(flete, 30, ana);
    row(muestra, 2, ana);
    row(labial, 9, bea);

    // Counts labial and muestra: crema has no units, flete is shipping, and the last row is bea's.
    EXPECT_EQ(await(service().getTotalInventarios(token)), 2);
    const auto sent = params(dev().requestsTo("/inventarios/count").back());
    // The rule goes out as two alternatives, category other than 38 or no category at all. Without
    // the second, products such as muestra could drop out of the count.
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        std::pair<std::string, std::string>{"_where[_or][0][producto.categoria_ne]", "38"}),
              sent.end());
    EXPECT_NE(std::find(sent.begin(), sent.end(),
                        std::pair<std::string, std::string>{"_where[_or][1][producto.categoria_null]", "true"}),
              sent.end());
    // Passing false brings shipping back in: labial, flete and muestra.
    EXPECT_EQ(await(service().getTotalInventarios(token, false)), 3);
    EXPECT_EQ(await(service().countInventariosConsultora(token)), 3);

    dev().clearRequests();
    // Rows without units count here, so crema is listed and comes first by name.
    const auto anyStock = await(service().getInventariosConsultoraCualquierStock(token));
    ASSERT_EQ(anyStock.size(), 3u);  // by name, shipping left out
    EXPECT_EQ(anyStock[0].productoId(), crema);
    EXPECT_EQ(anyStock[1].productoId(), labial);
    EXPECT_EQ(anyStock[2].productoId(), muestra);
    // The limit is not a fixed page size: it equals the number of rows, 3, so that a single
    // request brings them all.
    EXPECT_EQ(param(only("/inventarios"), "_limit"), "3");

    dev().clearRequests();
    // The opposite choice to the list above: crema is left out for having no units, and flete is
    // kept although it is shipping.
    const auto withUnits = await(service().getAllProductosInventario(token));
    ASSERT_EQ(withUnits.size(), 3u);  // shipping kept, by name
    EXPECT_EQ(withUnits[0].productoId(), flete);
    EXPECT_EQ(param(only("/inventarios"), "_limit"), "3");
    EXPECT_EQ(await(service().getAllInventarios(token)).size(), 3u);
}

TEST_F(InventarioServiceTest, CountOfZeroMakesNoListRequest) {
    storeSession(ana);
    // The only row is in the shipping category, which this list leaves out, so the count it starts
    // from is 0.
    row(flete, 3, ana);
    EXPECT_TRUE(await(service().getInventariosConsultoraCualquierStock(token)).empty());
    // The count has a path of its own, /inventarios/count, so an empty log for /inventarios means
    // that the list was never asked for.
    EXPECT_TRUE(dev().requestsTo("/inventarios").empty());
}

TEST_F(InventarioServiceTest, MissingConsultantIdFailsBeforeAnyRequest) {
    storeSession(ana, false);
    const std::string expected = "No se encontró el ID de la consultora";
    // Written out because this call returns a number, and the thrown helper takes only calls that
    // return a list.
    try {
        await(service().getTotalInventarios(token));
        FAIL();
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message().toStdString(), expected);
    }
    EXPECT_EQ(thrown(service().getInventariosConsultoraCualquierStock(token)), expected);
    EXPECT_EQ(thrown(service().getAllProductosInventario(token)), expected);
    EXPECT_EQ(thrown(service().getAllInventarios(token)), expected);
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(InventarioServiceTest, CountAnswersAreReadByTheirOwnRules) {
    storeSession(ana);
    struct Case {
        std::string body;
        qint64 total;    // getTotalInventarios, -1: fails
        qint64 counted;  // countInventariosConsultora
    };
    // The total is strict: null is 0 and 5 is 5, but 7.0 and text in quotes fail. The other count
    // converts what it can, 7.0 to 7 and "12" to 12, and takes "x" as 0.
    for (const Case& k :
         {Case{"null", 0, 0}, Case{"7.0", -1, 7}, Case{R"("12")", -1, 12}, Case{R"("x")", -1, 0}, Case{"5", 5, 5}}) {
        ScriptedServer server(200, k.body);
        InventarioService remote(server.base(), base(), base());
        EXPECT_EQ(await(remote.countInventariosConsultora(token)), k.counted) << k.body;
        if (k.total < 0) {
            // The same body that countInventariosConsultora has just turned into a number makes
            // the total throw a FormatException, not a ServiceException.
            EXPECT_THROW(await(remote.getTotalInventarios(token)), FormatException) << k.body;
        } else {
            EXPECT_EQ(await(remote.getTotalInventarios(token)), k.total) << k.body;
        }
    }
}

TEST_F(InventarioServiceTest, ReadsGiveConnectionErrorForAnyFailure) {
    const long long hers = row(labial, 3, bea);
    try {
        // The server does answer here, with a refusal, yet the caller gets the same message as
        // when the server cannot be reached.
        await(service().getInventarioById(token, hers));
        FAIL() << "leyó el inventario de otra consultora";
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), "Error de conexión.");
    }
    // The only row for this product is bea's, so ana's search finds none. That is an empty
    // optional, not an exception.
    EXPECT_EQ(await(service().getProductoInventarioById(token, ana.consultoraId, labial)).has_value(), false);
    EXPECT_EQ(thrown(InventarioService(deadAddress(), base(), base()).getProductosInventario(token, 1)),
              "Error de conexión.");
}

}  // namespace
