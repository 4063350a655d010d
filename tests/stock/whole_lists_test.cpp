// Lists that must be complete: a backend answers 100 rows when no "_limit" is
// sent, so each of these reads every page (250 rows seeded for each).

#include <functional>
#include <set>

#include "models/catalogo.h"
#include "services/categoria_service.h"
#include "services/cliente_service.h"
#include "services/costo_service.h"
#include "services/empresa_service.h"
#include "services/factura_service.h"
#include "services/item_costos_service.h"
#include "services/orden_service.h"
#include "services/producto_service.h"
#include "services/subcategoria_service.h"
#include "stock_test_support.h"

using namespace stocktest;

namespace {

// Two full pages of 100 and a last one of 50, so a reader that stops after the first or second
// page comes up short.
constexpr int kFilas = 250;

class WholeListsTest : public StockTest {
protected:
    // Some calls below, such as listarOrdenes(), are given no token, so a session is stored for
    // them.
    void SetUp() override {
        StockTest::SetUp();
        storeSession(ana);
    }
    // `kFilas` records of `collection`, each built by `row(i)`.
    void seedMany(const std::string& collection, const std::function<json(int)>& row) {
        json list = json::array();
        for (int i = 0; i < kFilas; ++i) list.push_back(row(i));
        dev().seed({{collection, list}});
    }
    // Every id answered once.
    template <typename T, typename IdOf>
    static size_t distinct(const std::vector<T>& rows, IdOf idOf) {
        // Counts different ids rather than rows. If paging repeated one row and lost another there
        // would still be 250 rows, but only 249 ids.
        std::set<qint64> ids;
        for (const T& r : rows) ids.insert(idOf(r));
        return ids.size();
    }
};

TEST_F(WholeListsTest, OrdersCompaniesCategoriesAndLaunches) {
    const long long A = ana.consultoraId;
    // Many share a date: the pages still neither repeat nor drop a row.
    seedMany("ordens", [A](int i) {
        // Odd and even rows split into two dates of 125 rows each. Both groups are larger than a
        // page, so at least one page boundary falls between rows with the same date.
        return json{{"numero", std::to_string(880000 + i)},
                    {"fecha", i % 2 ? "2026-02-01T10:00:00.000Z" : "2026-03-01T10:00:00.000Z"},
                    {"consultora", A}};
    });
    seedMany("empresas", [A](int i) {
        // Seven names shared by 250 companies, so sorting by name alone would leave long runs of
        // ties.
        return json{{"nombre", "Empresa " + std::to_string(i % 7)}, {"consultora", A}};
    });
    seedMany("categorias", [](int i) { return json{{"nombre", "Categoría " + std::to_string(i)}}; });
    // One category on top of the 250, which is why 251 are expected below. It is also the parent
    // of every subcategory seeded next.
    const long long categoria = dev().seedId("categorias", {{"nombre", "Maquillaje"}});
    seedMany("subcategorias", [categoria](int i) {
        return json{{"nombre", "Sub " + std::to_string(i)}, {"categoria", categoria}};
    });
    // Launches with a Colombian price only after the first 200 rows.
    seedMany("productos", [](int i) {
        json p = {{"nombre", "Lanzamiento " + std::to_string(i)}, {"esLanzamiento", true}, {"disponible", true}};
        // Rows 200 to 249 get prices 1200 to 1249. A reader that filtered by price after only one
        // or two pages would find no launches at all.
        if (i >= 200) p["precio"] = 1000 + i;
        return p;
    });

    const auto ordenes = await(OrdenService().listarOrdenes());
    // Checked first because the next line dereferences the data, which a failed result may not
    // hold.
    ASSERT_TRUE(ordenes.success) << ordenes.errorMessage.toStdString();
    EXPECT_EQ(distinct(*ordenes.data, [](const Orden& o) { return o.id; }), size_t(kFilas));
    const auto empresas = await(EmpresaService().obtenerEmpresas());
    ASSERT_TRUE(empresas.success) << empresas.errorMessage.toStdString();
    // A row without an id counts as 0, so several of them collapse into one and the total falls
    // short.
    EXPECT_EQ(distinct(*empresas.data, [](const Empresa& e) { return e.id.value_or(0); }), size_t(kFilas));
    const auto categorias = await(CategoriaService().getCategorias(token));
    EXPECT_EQ(categorias.size(), size_t(kFilas + 1));
    const auto subcategorias =
        await(SubcategoriaService().getSubcategoriasByCategoria(QString::number(categoria), token));
    EXPECT_EQ(subcategorias.size(), size_t(kFilas));
    const auto lanzamientos = await(ProductoService().getLanzamientos(token, QStringLiteral("CO")));
    // Only the 50 priced rows remain for CO: 250 less the 200 without a price.
    EXPECT_EQ(distinct(lanzamientos, [](const Producto& p) { return p.id.value_or(0); }), size_t(kFilas - 200));
}

TEST_F(WholeListsTest, AnOrdersLotsAClientsReceiptsReferralsAndALotsSales) {
    const long long A = ana.consultoraId;
    // The product, its stock row and the order come first because the lots below refer to their
    // ids.
    const long long producto = seedId("productos", {{"nombre", "Labial"}, {"precio", 10000}});
    const long long fila = seedId("inventarios", {{"producto", producto}, {"consultora", A}, {"cantidad", 999}});
    const long long orden =
        seedId("ordens", {{"numero", "1"}, {"fecha", "2026-02-01T10:00:00.000Z"}, {"consultora", A}});
    // Every lot has the same date and contents, so only the id tells them apart.
    seedMany("costos", [fila, orden](int) {
        return json{{"fecha", "2026-02-01T10:00:00.000Z"},
                    {"cantidad", 1},
                    {"inventario", fila},
                    {"orden", orden},
                    {"costo", 7000},
                    {"precio", 10000},
                    {"nombreProducto", "Labial"}};
    });
    const auto cliente = dev().seedClientes(ana, {json{{"nombres", "Rosa"}}}, true).front();
    // All receipts share one date, which makes the id the only thing that can keep their order
    // steady from page to page.
    seedMany("facturas", [A, cliente](int i) {
        return json{{"numero", std::to_string(i + 1)},
                    {"fecha", "2026-03-01T10:00:00.000Z"},
                    {"estado", "Pagado"},
                    {"total", 100},
                    {"totalAbonos", 100},
                    {"cliente", cliente},
                    {"consultora", A}};
    });
    std::vector<json> prospectos(kFilas, json{{"nombres", "Prospecto"}, {"esProspecto", true}});
    const auto ids = dev().seedClientes(ana, prospectos, true);
    json referidos = json::array();
    // One referral for each prospect, all made by the same client, so that client's list has 250
    // rows.
    for (const long long id : ids)
        referidos.push_back(
            {{"refiere", cliente}, {"prospecto", id}, {"fecha", "2026-03-01T10:00:00.000Z"}, {"consultora", A}});
    dev().seed({{"referidos", referidos}});
    const long long item = seedId("items", {{"producto", "Labial"}, {"cantidad", kFilas}, {"consultora", A}});
    // A further lot in the same order, holding 250 units. The sales seeded below take one unit
    // each from it, which adds up to exactly that quantity.
    const long long lote = seedId("costos", {{"fecha", "2026-02-01T10:00:00.000Z"},
                                             {"cantidad", kFilas},
                                             {"inventario", fila},
                                             {"orden", orden},
                                             {"costo", 7000},
                                             {"precio", 10000},
                                             {"nombreProducto", "Labial"}});
    seedMany("item-costos", [item, lote](int) {
        return json{{"item", item}, {"costo", lote}, {"cantidad", 1}, {"fecha", "2026-03-01T10:00:00.000Z"}};
    });

    const auto lotes = await(CostoService().listarCostosPorOrden(orden));
    ASSERT_TRUE(lotes.success) << lotes.errorMessage.toStdString();
    // The 250 small lots plus the large one that carries the sales.
    EXPECT_EQ(lotes.data->size(), size_t(kFilas + 1));
    const auto recibos = await(FacturaService().getFacturasByCliente(cliente, token));
    EXPECT_EQ(distinct(recibos, [](const Factura& f) { return f.id.value_or(0); }), size_t(kFilas));
    const auto referidosLeidos = await(ClienteService().getReferidosPorCliente(cliente, token));
    EXPECT_EQ(referidosLeidos.size(), size_t(kFilas));
    // Asks for the sales of the large lot only, the one lot that has any.
    const auto ventas = await(ItemCostosService().buscarPorCosto(lote));
    ASSERT_TRUE(ventas.success) << ventas.errorMessage.toStdString();
    EXPECT_EQ(ventas.data->size(), size_t(kFilas));
    // Each page is asked with a total order, so rows that tie cannot move between pages.
    for (const auto& r : dev().requestsTo("/facturas")) {
        const std::string query = r.value("query", "");
        // The query is compared in its encoded form, where %3A is a colon and %2C a comma:
        // fecha:DESC,id:DESC. The id settles the order among receipts of the same date.
        EXPECT_NE(query.find("_sort=fecha%3ADESC%2Cid%3ADESC"), std::string::npos) << query;
        // The page size has to be sent explicitly and not left to the backend's default, even
        // though both are 100.
        EXPECT_NE(query.find("_limit=100"), std::string::npos) << query;
    }
}

}  // namespace
