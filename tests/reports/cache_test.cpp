#include <gtest/gtest.h>

#include "platform/preferences.h"
#include "reports_support.h"
#include "services/cache_service.h"

using models::Json;
using testsupport::await;

namespace {

Json mes(int anio, int m, int total = 0) {
    return {{"mes", m}, {"anio", anio}, {"total", total}, {"totalAbonos", 0}, {"cantidadRecibos", 0},
            {"items", Json::array()}};
}

Preferences& prefs() { return AppContext::instance().preferences(); }

std::vector<std::pair<int, int>> monthsOf(const Json& list) {
    std::vector<std::pair<int, int>> out;
    for (const Json& r : list) out.emplace_back(r["anio"].get<int>(), r["mes"].get<int>());
    return out;
}

}  // namespace

class CacheTest : public ::testing::Test {
protected:
    reports::Environment env;
};

TEST_F(CacheTest, SavesDropTheRankingsAndMonthUpdatesKeepOneSortedRecordPerMonth) {
    EXPECT_EQ(await(CacheService::getVentas()), Json::array());
    EXPECT_EQ(await(CacheService::getProductosHistoricos()), Json::array());

    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    await(CacheService::saveVentas(Json::array({mes(2026, 3, 10), mes(2025, 11, 20)})));
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));

    await(CacheService::saveProductosHistoricos(Json::array({{{"idProducto", 1}}})));
    await(CacheService::updateVentasMes(mes(2026, 1)));  // an empty month lands in its place
    EXPECT_FALSE(prefs().contains(CacheService::kProductosHistoricos));
    EXPECT_EQ(monthsOf(await(CacheService::getVentas())),
              (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 1}, {2025, 11}}));

    await(CacheService::updateVentasMes(mes(2026, 3, 99)));  // replaces, never duplicates
    const Json list = await(CacheService::getVentas());
    EXPECT_EQ(monthsOf(list), (std::vector<std::pair<int, int>>{{2026, 3}, {2026, 1}, {2025, 11}}));
    EXPECT_EQ(list[0]["total"], 99);
}

TEST_F(CacheTest, ShouldUpdateAfterMoreThanOneDayOrWithoutAList) {
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));  // never refreshed
    await(CacheService::saveVentas(Json::array({mes(2026, 3)})));
    EXPECT_FALSE(await(CacheService::shouldUpdateVentas()));

    const QDateTime saved = env.clock.now();
    env.clock.setNow(saved.addSecs(24 * 3600 + 59 * 60));
    EXPECT_FALSE(await(CacheService::shouldUpdateVentas()));
    env.clock.setNow(saved.addSecs(25 * 3600));
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));

    // A month refresh is no full refresh: it keeps the old time stamp.
    await(CacheService::updateVentasMes(mes(2026, 3)));
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));

    env.clock.setNow(saved);
    prefs().remove(CacheService::kVentasMensuales);
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));
    await(CacheService::saveVentas(Json::array()));
    prefs().setString(CacheService::kVentasLastUpdate, "ayer");
    EXPECT_TRUE(await(CacheService::shouldUpdateVentas()));
}

TEST_F(CacheTest, MalformedCacheTextFails) {
    prefs().setString(CacheService::kVentasMensuales, "{no json");
    EXPECT_ANY_THROW(await(CacheService::getVentas()));
    prefs().setString(CacheService::kVentasMensuales, "[1, 2]");
    EXPECT_ANY_THROW(await(CacheService::getVentas()));
    prefs().setString(CacheService::kProductosHistoricos, R"({"a": 1})");
    EXPECT_ANY_THROW(await(CacheService::getProductosHistoricos()));
}

TEST_F(CacheTest, CachedBuyersReadBackWithTheirPlainValues) {
    // A deciphered Peruvian client: her plain phone begins with "99", which
    // the backend reader would take for an obfuscated one.
    Cliente peruana;
    peruana.id = 31;
    peruana.nombres = "Rocío";
    peruana.celular = "991234567";
    peruana.documento = "99887766";
    peruana.isEncrypted = true;
    Json record = mes(2026, 2);
    record["items"] = Json::array({{{"idProducto", 4}, {"producto", "Crema"}, {"cantidad", 1}, {"precio", 10},
                                   {"subtotal", 10}, {"descuento", nullptr}, {"factura", 8},
                                   {"clientes", {peruana.toJson()}}, {"ids", {81}}}});
    await(CacheService::updateVentasMes(record));

    const Json list = await(CacheService::getVentas());
    const std::vector<Cliente> buyers = CacheService::clientesDeItem(list.at(0)["items"][0]);
    ASSERT_EQ(buyers.size(), 1u);
    EXPECT_EQ(buyers[0].celular, "991234567");
    EXPECT_EQ(buyers[0].documento, "99887766");
    EXPECT_EQ(buyers[0].nombres, "Rocío");
}
