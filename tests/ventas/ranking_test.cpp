#include <gtest/gtest.h>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "models/ventas_mensuales.h"
#include "services/cache_service.h"
#include "services/http/service_exception.h"
#include "services/ranking_productos.h"
#include "support/await.h"
#include "support/test_env.h"
#include "support/wait.h"

using models::Json;
using RankingProductos::Lector;
using testsupport::await;

namespace {

Json rankingItem(Json id, const std::string& nombre, Json cantidad, Json subtotal = 0, Json factura = nullptr,
                 Json clientes = Json::array()) {
    Json item = {{"producto", nombre},   {"precio", 1000},     {"cantidad", cantidad},
                 {"subtotal", subtotal}, {"factura", factura}, {"clientes", clientes}};
    if (!id.is_null()) item["idProducto"] = id;
    return item;
}

Json rankingMes(int anio, int mes, Json items) {
    return {{"anio", anio}, {"mes", mes}, {"total", 0}, {"totalAbonos", 0}, {"cantidadRecibos", 0}, {"items", items}};
}

std::vector<std::string> nombres(const Json& ranking) {
    std::vector<std::string> out;
    for (const Json& e : ranking) out.push_back(e.value("producto", ""));
    return out;
}

// Twelve products, product i sold i units in one month.
Json rankingDoce() {
    Json items = Json::array();
    for (int i = 1; i <= 12; ++i) items.push_back(rankingItem(i, "P" + std::to_string(i), i, i * 100));
    return Json::array({rankingMes(2026, 1, items)});
}

class RankingTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetPlatformState(); }
    static bool cacheGuardada() {
        return AppContext::instance().preferences().contains(CacheService::kProductosHistoricos);
    }
};

}  // namespace

TEST(RankingRules, GroupsByIdAsTextSumsPerMonthAndSortsByUnits) {
    const Json clientesMarzo = Json::array({{{"id", 1}, {"nombres", "Eva"}}, {{"id", 2}, {"nombres", "Luz"}}});
    const Json meses = Json::array({
        rankingMes(2026, 3,
                   Json::array({rankingItem(12, "Crema nueva", 2, 2000, 31, clientesMarzo),
                                rankingItem(nullptr, "Sin id", 50, 1), rankingItem(7, "Labial", 1, 500, 32)})),
        rankingMes(2026, 2,
                   Json::array({rankingItem("12", "Crema", 3.9, 3000.7, 21), rankingItem(7, "Labial", 1, 500)})),
        rankingMes(2026, 1, Json::array({"no es un mapa", rankingItem(12, "Crema vieja", 1, 1000, nullptr)})),
        {{"anio", 2025}, {"mes", 12}},  // a month without items
    });
    const Json r = RankingProductos::rankear(meses, Lector::Inicio);
    ASSERT_EQ(r.size(), 2u);
    const Json& crema = r[0];
    // The number 12 and the text "12" are one product; name and price of the newest month.
    EXPECT_EQ(crema["idProducto"], "12");
    EXPECT_EQ(crema["producto"], "Crema nueva");
    EXPECT_EQ(crema["cantidad"], 6);     // 2 + 3 (3.9 made whole) + 1
    EXPECT_EQ(crema["subtotal"], 6000);  // 2000 + 3000 + 1000
    // Three months, three elements, one per month (also an empty "factura").
    EXPECT_EQ(crema["facturas"], Json::array({31, 21, nullptr}));
    ASSERT_EQ(crema["clientes"].size(), 3u);
    EXPECT_EQ(crema["clientes"][0], clientesMarzo);
    // Keys in the entry's order.
    std::vector<std::string> claves;
    for (auto it = crema.begin(); it != crema.end(); ++it) claves.push_back(it.key());
    EXPECT_EQ(claves, (std::vector<std::string>{"idProducto", "producto", "cantidad", "subtotal", "precio", "facturas",
                                                "clientes"}));
    EXPECT_EQ(r[1]["idProducto"], "7");
    EXPECT_EQ(r[1]["facturas"].size(), 2u);
}

// The cache keeps the home's ranking with each buyer once; read back, it is
// the ranking itself, from months stored either way.
TEST(RankingRules, TheCompactRankingReadsBackAsTheWholeOne) {
    const Json eva = {{"id", 1}, {"nombres", "Eva"}};
    const Json luz = {{"id", 2}, {"nombres", "Luz"}};
    const Json otraEva = {{"id", 1}, {"nombres", "Eva María"}};  // another copy of hers: kept apart
    Json marzo = rankingMes(2026, 3,
                            Json::array({rankingItem(12, "Crema", 2, 2000, 31, Json::array({0, 1})),
                                         rankingItem(7, "Labial", 1, 500, 32, Json::array({1, 5}))}));
    marzo["clientes"] = Json::array({eva, luz});
    const Json meses = Json::array({
        marzo,
        rankingMes(2026, 2,
                   Json::array({rankingItem("12", "Crema", 3, 3000, 21, Json::array({luz, otraEva})),
                                rankingItem(9, "Base", 9, 900, 22)})),
        {{"anio", 2025}, {"mes", 12}},
    });
    const Json compacto = RankingProductos::rankearCompacto(meses);
    ASSERT_TRUE(RankingProductos::esCompacto(compacto));
    EXPECT_EQ(compacto["clientes"], Json::array({eva, luz, otraEva}));
    const Json entero = RankingProductos::rankear(meses, Lector::Inicio);
    EXPECT_EQ(RankingProductos::rankingEntero(compacto), entero);
    EXPECT_EQ(RankingProductos::primerosDiezCompacto(compacto), RankingProductos::primerosDiez(entero));
    EXPECT_EQ(entero[1]["clientes"], Json::array({Json::array({eva, luz}), Json::array({luz, otraEva})}));
    // Written straight from the months, it is the same text and the same ten.
    const RankingProductos::RankingEscrito escrito = RankingProductos::rankearEscrito(meses);
    EXPECT_EQ(escrito.texto, compacto.dump());
    EXPECT_EQ(escrito.top, RankingProductos::primerosDiezCompacto(compacto));
    EXPECT_EQ(RankingProductos::rankearEscrito(Json::array()).texto,
              RankingProductos::rankearCompacto(Json::array()).dump());
}

namespace {

// Two months as the summary builds them: a product in both, a line without
// a product, a tie in units, one buyer twice in a line, and one buyer kept
// in two equal copies and in a third that differs.
VentasMensuales rankingTipado() {
    VentasMensuales v;
    Cliente eva;
    eva.id = 1;
    eva.nombres = "Eva \"la de Chía\"";
    Cliente otraEva = eva;
    otraEva.nombres = "Eva María";
    Cliente luz;
    luz.id = 2;
    luz.nombres = "Luz";
    const std::uint32_t e1 = v.agregarCliente(eva), l = v.agregarCliente(luz), e2 = v.agregarCliente(eva),
                        e3 = v.agregarCliente(otraEva);
    const auto producto = [](std::optional<qint64> id, const char* nombre, qint64 cantidad, qint64 subtotal,
                             Json factura, std::vector<std::uint32_t> clientes) {
        VentasMensuales::Producto p;
        p.idProducto = id;
        p.producto = nombre;
        p.precio = 1000;
        p.factura = std::move(factura);
        p.cantidad = cantidad;
        p.subtotal = subtotal;
        p.clientes = std::move(clientes);
        p.ids.assign(p.clientes.size(), std::nullopt);
        return p;
    };
    VentasMensuales::Mes marzo;
    marzo.anio = 2026;
    marzo.mes = 3;
    marzo.items = {producto(12, "Crema nueva", 2, 2000, 31, {e1, l, e1}),
                   producto(std::nullopt, "Sin id", 50, 1, 0, {l}), producto(7, "Labial", 3, 500, 32, {l})};
    VentasMensuales::Mes febrero;
    febrero.anio = 2026;
    febrero.mes = 2;
    febrero.items = {producto(12, "Crema", 3, 3000, 21, {e2, e3}), producto(9, "Base", 5, 900, nullptr, {})};
    v.meses = {marzo, febrero};
    return v;
}

}  // namespace

// The home ranks a list just built without making it JSON first: the same
// text to store and the same ten as from the JSON the cache would give.
TEST(RankingRules, TheListAsBuiltRanksAsItsJson) {
    const VentasMensuales ventas = rankingTipado();
    const RankingProductos::RankingEscrito desdeJson = RankingProductos::rankearEscrito(ventas.json());
    const RankingProductos::RankingEscrito tipado = RankingProductos::rankearEscrito(ventas, ventas.clientesTexto());
    EXPECT_EQ(tipado.texto, desdeJson.texto);
    EXPECT_EQ(tipado.top, desdeJson.top);
    // Equal copies of Eva are one buyer; the one that differs stays apart.
    const Json compacto = Json::parse(tipado.texto);
    EXPECT_EQ(compacto["clientes"].size(), 3u);
    EXPECT_EQ(nombres(tipado.top), (std::vector<std::string>{"Crema nueva", "Base", "Labial"}));
    EXPECT_EQ(RankingProductos::rankearEscrito(VentasMensuales(), {}).texto,
              RankingProductos::rankearEscrito(Json::array()).texto);
}

TEST(RankingRules, TheClassicReaderDiffersOnlyWhereItsTableSays) {
    struct Case {
        const char* name;
        Json meses;
        bool throws;
        std::vector<std::string> nombres;
    };
    const std::vector<Case> cases = {
        {"items without an id form one product, named by the first met",
         Json::array(
             {rankingMes(2026, 2, Json::array({rankingItem(nullptr, "Suelto A", 2), rankingItem(5, "Base", 3)})),
              rankingMes(2026, 1, Json::array({rankingItem(nullptr, "Suelto B", 4)}))}),
         false,
         {"Suelto A", "Base"}},
        {"a month without an item list fails", Json::array({{{"anio", 2026}, {"mes", 1}}}), true, {}},
        {"a quantity that is not a number fails",
         Json::array({rankingMes(2026, 1, Json::array({rankingItem(1, "X", "tres")}))}),
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_THROW(RankingProductos::rankear(c.meses, Lector::Clasico), ServiceException);
            continue;
        }
        EXPECT_EQ(nombres(RankingProductos::rankear(c.meses, Lector::Clasico)), c.nombres);
    }
    // The home skips both the id-less items and the month without items.
    EXPECT_EQ(nombres(RankingProductos::rankear(cases[0].meses, Lector::Inicio)), (std::vector<std::string>{"Base"}));
    EXPECT_TRUE(RankingProductos::rankear(cases[1].meses, Lector::Inicio).empty());
    EXPECT_THROW(RankingProductos::rankear(cases[2].meses, Lector::Inicio), ServiceException);
    EXPECT_THROW(RankingProductos::rankear(Json::array({{{"items", "x"}}}), Lector::Inicio), ServiceException);
}

TEST_F(RankingTest, HomeComputesSavesTheWholeListAndReturnsTen) {
    const Json top = await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(rankingDoce())));
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[0]["producto"], "P12");
    EXPECT_EQ(top[9]["producto"], "P3");
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), 12u);  // the whole ranking, not ten

    // A later call takes the cache as it stands, whatever the months say now.
    EXPECT_EQ(await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(Json::array()))), top);
}

// The home's ten are kept beside the whole ranking: written with it, read
// without it, and gone whenever the ranking goes or is written anew.
TEST_F(RankingTest, TheTenKeptBesideTheRankingGoWithIt) {
    const Json top = await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(rankingDoce())));
    EXPECT_EQ(await(CacheService::getPrimerosProductosHistoricos()), top);

    // A ranking written by another screen (no ten beside it): the home reads
    // it whole once and keeps its ten from then on.
    await(CacheService::saveProductosHistoricos(await(CacheService::getProductosHistoricos())));
    EXPECT_EQ(await(CacheService::getPrimerosProductosHistoricos()), Json::array());
    EXPECT_EQ(await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(Json::array()))), top);
    EXPECT_EQ(await(CacheService::getPrimerosProductosHistoricos()), top);

    // A new month list drops the ranking and its ten.
    await(CacheService::saveVentas(Json::array()));
    EXPECT_FALSE(AppContext::instance().preferences().contains(CacheService::kProductosHistoricosTop));
    EXPECT_EQ(await(CacheService::getPrimerosProductosHistoricos()), Json::array());
}

TEST_F(RankingTest, AnEmptyRankingIsSavedAndComputedAgainNextTime) {
    EXPECT_TRUE(await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(Json::array()))).empty());
    EXPECT_TRUE(cacheGuardada());
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), Json::array());
    EXPECT_EQ(await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(rankingDoce()))).size(), 10u);
}

TEST_F(RankingTest, AFailedRankingSavesNothing) {
    const Json malo = Json::array({rankingMes(2026, 1, Json::array({rankingItem(1, "X", 1, "mucho")}))});
    EXPECT_THROW(await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(malo))), ServiceException);
    EXPECT_FALSE(cacheGuardada());
}

TEST_F(RankingTest, WhichCachedListEachReaderTakes) {
    // Written by an older ranking without the lists: the home rebuilds and replaces it.
    const Json sinListas = Json::array({{{"idProducto", "1"}, {"producto", "Viejo"}, {"cantidad", 99}}});
    await(CacheService::saveProductosHistoricos(sinListas));
    EXPECT_EQ(nombres(await(RankingProductos::topProductosHistoricosClasico(rankingDoce()))),
              (std::vector<std::string>{"Viejo"}));  // the classic table takes any non-empty list
    const Json top = await(RankingProductos::topProductosHistoricos(std::make_shared<const Json>(rankingDoce())));
    EXPECT_EQ(top[0]["producto"], "P12");
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), 12u);
}

// The product history stores its own list in its own order (by name here,
// without ids). Lesser sellers must not push the best ones out of the ten.
TEST_F(RankingTest, AnUnsortedCacheIsSortedByUnitsBeforeTheTenAreTaken) {
    Json historico = Json::array();
    for (int i = 1; i <= 12; ++i)
        historico.push_back({{"producto", "Producto " + std::string(1, char('A' + i - 1))},
                             {"cantidad", i == 12 ? 500 : i},
                             {"precio", 100},
                             {"subtotal", i * 100},
                             {"facturas", Json::array({i})},
                             {"clientes", Json::array({Json::array()})}});
    await(CacheService::saveProductosHistoricos(historico));
    for (bool clasico : {false, true}) {
        SCOPED_TRACE(clasico ? "classic" : "home");
        const Json top =
            await(clasico ? RankingProductos::topProductosHistoricosClasico(Json::array())
                          : RankingProductos::topProductosHistoricos(std::make_shared<const Json>(Json::array())));
        ASSERT_EQ(top.size(), 10u);
        EXPECT_EQ(top[0]["producto"], "Producto L");  // the twelfth, with 500 units
        EXPECT_EQ(top[9]["producto"], "Producto C");
        EXPECT_FALSE(top[0].contains("idProducto"));
    }
    // The cache itself keeps its writer's order.
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), historico);
}

TEST_F(RankingTest, TheClassicReaderSavesWithoutMakingTheTableWait) {
    const Json top = await(RankingProductos::topProductosHistoricosClasico(rankingDoce()));
    EXPECT_EQ(top.size(), 10u);
    ASSERT_TRUE(testsupport::waitUntil([] { return cacheGuardada(); }, 4000));
    EXPECT_EQ(await(CacheService::getProductosHistoricos()).size(), 12u);
}
