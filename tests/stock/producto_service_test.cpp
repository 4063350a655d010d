/*
 * Runs ProductoService against local HTTP servers and checks both sides of each call: the request
 * that was sent and the products, result or exception that came back. Most tests seed the shared
 * dev() backend, call the service through await() and then read the recorded requests. Where a
 * test needs an exact reply, such as an error body or an unsorted page, a ScriptedServer takes its
 * place. Seeding has to come before the call, and clearRequests() separates one call's requests
 * from the next.
 */
#include <cmath>

#include "services/http/service_exception.h"
#include "services/producto_service.h"
#include "stock_test_support.h"

using namespace stocktest;

namespace {

class ProductoServiceTest : public StockTest {
protected:
    // An override replaces the base SetUp, so that one is called explicitly. The ids 1 and 2
    // seeded here are the ones the products below refer to.
    void SetUp() override {
        StockTest::SetUp();
        dev().seed({{"categorias", json::array({{{"id", 1}, {"nombre", "Maquillaje"}}})},
                    {"subcategorias", json::array({{{"id", 2}, {"nombre", "Labios"}, {"categoria", 1}}})}});
    }
    // `count` available products named "P0000".."P<count-1>".
    void seedCatalogue(int count, const json& extra = json::object()) {
        json list = json::array();
        for (int i = 0; i < count; ++i) {
            char name[16];
            // The zero padding makes alphabetical order equal numeric order: P0002 sorts before
            // P0010, where P2 would come after P10.
            std::snprintf(name, sizeof name, "P%04d", i);
            json p = {{"nombre", name}, {"precio", 1000 + i}, {"disponible", true}, {"categoria", 1}};
            // Keys in extra win over the defaults above, so a caller can add a country price or
            // replace a field such as disponible.
            p.update(extra);
            list.push_back(p);
        }
        // Seeding adds to what is already there; the launches test relies on this by calling the
        // method twice.
        dev().seed({{"productos", list}});
    }
    // The returned temporary lives until the end of the full expression, which is why callers
    // await the result in the same statement instead of keeping it for later.
    ProductoService service() { return ProductoService(base()); }
};

TEST_F(ProductoServiceTest, PageQueryCarriesFiltersAndCountryPairInOrder) {
    struct Case {
        int size, page;
        // An unset filter and an empty string are both tried: an empty nombre or subcategoria must
        // leave the query as if it had not been given.
        std::optional<QString> pais, categoria, nombre, subcategoria;
        Params expected;
    };
    // Normally _start is (page - 1) * size, so page 3 of 10 starts at 20. A name search ignores
    // that: page 2 of 20 still asks for 0 and 100, and the name itself is not sent, because the
    // service matches names on its own side and pages afterwards. CO adds no price filter, while
    // MX and PE add mxn_null or pen_null.
    const std::vector<Case> cases = {
        {20,
         1,
         QStringLiteral("CO"),
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"disponible", "true"}, {"_start", "0"}, {"_limit", "20"}, {"_sort", "nombre:ASC,id:ASC"}}},
        {20,
         2,
         QStringLiteral("MX"),
         QStringLiteral("1"),
         QStringLiteral("a&b c=d"),
         QString(),
         {{"disponible", "true"},
          {"categoria", "1"},
          {"mxn_null", "false"},
          {"_sort", "nombre:ASC,id:ASC"},
          {"_start", "0"},
          {"_limit", "100"}}},
        {10,
         3,
         QStringLiteral("mx"),
         std::nullopt,
         QString(),
         QStringLiteral("2"),
         {{"disponible", "true"},
          {"_start", "20"},
          {"_limit", "10"},
          {"_sort", "nombre:ASC,id:ASC"},
          {"subcategoria", "2"}}},
        {5,
         1,
         QStringLiteral("PE"),
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"disponible", "true"},
          {"_start", "0"},
          {"_limit", "5"},
          {"_sort", "nombre:ASC,id:ASC"},
          {"pen_null", "false"}}},
        {5,
         1,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"disponible", "true"}, {"_start", "0"}, {"_limit", "5"}, {"_sort", "nombre:ASC,id:ASC"}}},
    };
    for (const Case& k : cases) {
        // Forgets the previous case's request, so that only() finds just the one sent by this
        // call.
        dev().clearRequests();
        await(service().getProductos(token, k.size, k.page, k.pais, k.categoria, k.nombre, k.subcategoria));
        const json sent = only("/productos");
        EXPECT_EQ(params(sent), k.expected) << k.page;
        EXPECT_EQ(header(sent, "Authorization"), "Bearer " + ana.jwt);
    }
}

TEST_F(ProductoServiceTest, NameSearchIgnoresCaseAndAccentsAndPagesAmongTheMatches) {
    dev().seed({{"productos", json::array({{{"nombre", "Sombra Ámbar"}, {"precio", 1}, {"disponible", true}},
                                           {{"nombre", "LABIAL ÁMBAR"}, {"precio", 1}, {"disponible", true}},
                                           {{"nombre", "Rubor Coral"}, {"precio", 1}, {"disponible", true}}})}});
    const QString token = QString::fromStdString(ana.jwt);
    for (const char* typed : {"ambar", "ÁMBAR"}) {
        SCOPED_TRACE(typed);
        const auto found = await(service().getProductos(token, 20, 1, QStringLiteral("CO"), std::nullopt,
                                                        QString::fromUtf8(typed), std::nullopt));
        QStringList names;
        for (const Producto& p : found) names << p.nombre.value_or(QString());
        // The matches come back by name, although Sombra was seeded first.
        EXPECT_EQ(names, (QStringList{"LABIAL ÁMBAR", "Sombra Ámbar"}));
    }
    // Proves that matching comes before paging. By name the list is LABIAL, Rubor, Sombra, so
    // cutting page 2 of size 1 first would leave only Rubor, which does not match.
    const auto second = await(
        service().getProductos(token, 1, 2, QStringLiteral("CO"), std::nullopt, QStringLiteral("ambar"), std::nullopt));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].nombre, "Sombra Ámbar");
}

TEST_F(ProductoServiceTest, FullCatalogueIsReadInPagesOf250UntilAShortOrEmptyPage) {
    // A full page of 250 does not prove there is more, so 500 products take 250, 250 and an empty
    // page: 3 requests. With 499 the second page has 249, which is short and ends the reading
    // after 2.
    for (const auto& [count, requests] : {std::pair{500, 3u}, std::pair{499, 2u}}) {
        // The backend is emptied between the two counts, so the category and the consultant are
        // created again and the token is replaced with the new one.
        dev().reset();
        dev().seed({{"categorias", json::array({{{"id", 1}, {"nombre", "Maquillaje"}}})}});
        ana = dev().addConsultant("ana@example.com");
        token = QString::fromStdString(ana.jwt);
        seedCatalogue(count);
        // This product must be left out. It would raise the size by one and, sorted by name, would
        // come before P0000.
        seedOne("productos", {{"nombre", "Agotado"}, {"precio", 1}, {"disponible", false}, {"categoria", 1}});
        const auto all = await(service().getAllProductosDisponibles(token, QStringLiteral("CO")));
        EXPECT_EQ(all.size(), static_cast<size_t>(count));
        EXPECT_EQ(dev().requestsTo("/productos").size(), requests) << count;
        EXPECT_EQ(all.front().nombre, "P0000");
        // The last name is count - 1 padded to four digits: P0499 for 500.
        EXPECT_EQ(all.back().nombre, QStringLiteral("P%1").arg(count - 1, 4, 10, QChar('0')));
    }
}

TEST_F(ProductoServiceTest, LaunchesKeepThoseWithACountryPriceOrFallBackToTheFirstPage) {
    // 75 launches with a Mexican price, 5 without: the first 60 of the backend's order.
    seedCatalogue(75, {{"esLanzamiento", true}, {"mxn", 10}});
    seedCatalogue(5, {{"esLanzamiento", true}});
    // The country is given in lower case and still selects the mxn price.
    const auto launches = await(service().getLanzamientos(token, QStringLiteral("mx")));
    // The 75 priced launches are cut to 60. All 80 fit in one page of 100, so a single request is
    // sent, which the only() check below depends on.
    ASSERT_EQ(launches.size(), 60u);
    for (const Producto& p : launches) EXPECT_TRUE(p.mxn.has_value());
    // Every launch is read, a page of 100 at a time in a fixed order.
    EXPECT_EQ(params(only("/productos")),
              (Params{{"esLanzamiento", "true"}, {"_sort", "id:ASC"}, {"_start", "0"}, {"_limit", "100"}}));

    // None priced in Peru: the fallback reads one page of 100 and sorts by
    // character code (upper case first).
    dev().clearRequests();
    EXPECT_TRUE(await(service().getLanzamientos(token, QStringLiteral("PE"))).empty());
    // One request is the launch query, whose 80 rows already end it, and the other is the
    // fallback, checked through back() as the later of the two.
    EXPECT_EQ(dev().requestsTo("/productos").size(), 2u);
    EXPECT_EQ(param(dev().requestsTo("/productos").back(), "_limit"), "100");
}

TEST_F(ProductoServiceTest, LaunchFallbackSortsByCharacterCode) {
    // No launch through the launch query; the fallback page holds them.
    ScriptedServer server([](const httplib::Request& req, httplib::Response& res) {
        // The launch query is told from the fallback by its parameters: it asks for esLanzamiento
        // without disponible. It gets an empty list, which forces the second request.
        if (req.has_param("esLanzamiento") && !req.has_param("disponible")) {
            res.set_content("[]", "application/json");
        } else {
            res.set_content(
                R"([{"nombre":"beta","pen":5,"esLanzamiento":true},{"nombre":"Zeta","pen":5,"esLanzamiento":true},)"
                R"({"nombre":"alfa","pen":5,"esLanzamiento":true},{"nombre":"Sin precio","esLanzamiento":true}])",
                "application/json");
        }
    });
    const auto found = await(ProductoService(server.base()).getLanzamientos(token, QStringLiteral("PE")));
    std::vector<QString> names;
    for (const Producto& p : found) names.push_back(*p.nombre);
    // By character code Z (90) comes before a (97) and b (98), so Zeta leads. Sin precio has no
    // pen value and is dropped.
    EXPECT_EQ(names, (std::vector<QString>{"Zeta", "alfa", "beta"}));
    EXPECT_EQ(server.received().size(), 2u);
}

TEST_F(ProductoServiceTest, PriceRuleLooksAtTheCountryPrice) {
    Producto p;
    p.precio = 100;
    // Zero and NaN both count as having no price. Since precio is 100, the false results for MX
    // and PE also show that the rule does not fall back to the base price.
    p.mxn = 0;
    p.pen = std::nan("");
    struct Case {
        const char* pais;
        bool has;
    };
    for (const Case& k : {Case{"CO", true}, Case{"", true}, Case{"mx", false}, Case{"MX", false}, Case{"pe", false}})
        EXPECT_EQ(productoTienePrecioRegionalParaPais(p, QString::fromLatin1(k.pais)), k.has) << k.pais;
    p.mxn = 5;
    EXPECT_TRUE(productoTienePrecioRegionalParaPais(p, QStringLiteral("mx")));
    // CO depends on precio alone, so the mxn price set just above does not help it.
    p.precio.reset();
    EXPECT_FALSE(productoTienePrecioRegionalParaPais(p, QStringLiteral("CO")));
}

TEST_F(ProductoServiceTest, ErrorBodiesAreCutAfter280Characters) {
    // 280 is the longest body kept whole. At 300 the message holds the first 280 characters
    // followed by a single ellipsis character.
    for (const int length : {280, 300}) {
        ScriptedServer server(500, std::string(static_cast<size_t>(length), 'x'), "text/plain");
        const QString body(qMin(length, 280), QChar('x'));
        const QString tail = length > 280 ? QString(QChar(0x2026)) : QString();
        try {
            await(ProductoService(server.base()).getProductos(token, 20, 1, QStringLiteral("CO")));
            // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
            // because the message itself has to be compared.
            FAIL();
        } catch (const ServiceException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Error al cargar los productos (500): ") + body + tail);
        }
        try {
            await(ProductoService(server.base()).getLanzamientos(token, QStringLiteral("CO")));
            FAIL();
        } catch (const ServiceException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Error al cargar lanzamientos (500): ") + body + tail);
        }
    }
}

TEST_F(ProductoServiceTest, ReadsOneProductAndItsCategoryNames) {
    const long long id =
        seedId("productos", {{"nombre", "Labial"}, {"precio", 5000}, {"categoria", 1}, {"subcategoria", 2}});
    const auto found = await(service().getProductoById(token, id));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->categoriaId, 1);
    // A missing product is an ordinary empty answer here, while the category lookup at the end
    // throws for the same id.
    EXPECT_FALSE(await(service().getProductoById(token, 987654)).has_value());  // 404: none

    // The product stores only category ids; the names come from the rows seeded in SetUp.
    const auto names = await(service().getCategoriaYSubcategoriaNombres(token, id));
    EXPECT_EQ(names.categoria, "Maquillaje");
    EXPECT_EQ(names.subcategoria, "Labios");
    EXPECT_THROW(await(service().getCategoriaYSubcategoriaNombres(token, 987654)), ServiceException);
}

TEST_F(ProductoServiceTest, PriceUpdateWritesOneCountryKey) {
    const long long id = seedId("productos", {{"nombre", "Labial"}, {"precio", 5000}, {"categoria", 1}});
    struct Case {
        const char* pais;
        std::string body;
    };
    // The code is matched without regard to case, as pe shows, and AR, which has no key of its own
    // here, writes precio like CO. Comparing the whole body proves that no other field is sent
    // along.
    for (const Case& k : {Case{"pe", R"({"pen":21.5})"}, Case{"MX", R"({"mxn":21.5})"},
                          Case{"CO", R"({"precio":21.5})"}, Case{"AR", R"({"precio":21.5})"}}) {
        dev().clearRequests();
        const auto result =
            await(service().actualizarProductoPrecioPorPais(token, id, QString::fromLatin1(k.pais), 21.5));
        EXPECT_TRUE(result.success) << k.pais;
        EXPECT_EQ(only("/productos/" + std::to_string(id))["body"], k.body);
    }
    struct Failure {
        int status;
        std::string body;
        QString message;
    };
    // A refused update does not throw; it returns success as false with a message to show. An
    // empty body gives the general text with the status, a message from the server is passed on as
    // it is, and 403 replaces the server's Forbidden with a fixed explanation.
    for (const Failure& f : {Failure{500, "", "Error al actualizar precio (500)"},
                             Failure{400, R"({"message":"Precio inválido"})", "Precio inválido"},
                             // A stock backend keeps the catalogue read-only.
                             Failure{403, R"({"statusCode":403,"error":"Forbidden","message":"Forbidden"})",
                                     "el servidor no permite a tu cuenta cambiar precios del catálogo"}}) {
        ScriptedServer server(f.status, f.body);
        // The id and the price do not matter, since this server gives the same reply to the
        // request whatever it carries.
        const auto result = await(ProductoService(server.base()).actualizarProductoPrecioPorPais(token, 1, "CO", 1));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.errorMessage, f.message);
    }
}

}  // namespace
