/*
 * Gives screen tests a signed-in consultant and a product, and lets them compare what a screen did
 * with what the backend holds. Seeding helpers return the new id, which feeds the next one: a
 * product id goes into a stock row, and a row id with an order id into a lot. The readers go
 * through the app's own services and wait for the answer, while writes counts what the backend was
 * sent. SetUp has to run before any of them, as it stores the session and seeds the default
 * product.
 */
#pragma once
// A consultant with a stored session, one product in her stock and helpers
// to seed orders and lots and read them back through the services.

#include <QDateTime>
#include <map>

#include "models/catalogo.h"
#include "providers/pais_provider.h"
#include "services/costo_service.h"
#include "services/inventario_service.h"
#include "services/orden_service.h"
#include "stock/stock_test_support.h"

namespace stockscreens {

using namespace stocktest;

class StockScreensTest : public StockTest {
protected:
    // The base goes first, since the steps after it use its account and seeding. The country
    // provider is shared by the whole process, so it is reset to keep one test's country out of
    // the next.
    void SetUp() override {
        StockTest::SetUp();
        storeSession(ana);
        PaisProvider::instance().resetForTesting();
        producto =
            seedId("productos", {{"nombre", "Labial Mate"}, {"precio", 10000}, {"codigo", 1001}, {"disponible", true}});
    }
    // A productoId of 0 stands for the product SetUp seeded.
    long long seedFila(long long cantidad, long long productoId = 0) {
        return seedId("inventarios", {{"producto", productoId ? productoId : producto},
                                      {"consultora", ana.consultoraId},
                                      {"cantidad", cantidad}});
    }
    // Without an owner the order is ana's; another account makes it somebody else's.
    long long seedOrden(const std::string& numero, double descuento = 30,
                        const std::string& fecha = "2026-02-01T10:00:00.000Z", const Account* owner = nullptr) {
        return seedId("ordens", {{"numero", numero},
                                 {"fecha", fecha},
                                 {"descuento", descuento},
                                 {"consultora", (owner ? *owner : ana).consultoraId}});
    }
    // Seeds the lot as given and leaves the row's own quantity alone, so the caller picks figures
    // that agree. The discount stays 30 whatever the cost and price; the defaults match it: 7000
    // is 10000 less 30%.
    long long seedLote(long long fila, long long orden, long long cantidad, long long vendidos,
                       const std::string& creado = "2026-02-01T10:00:00.000Z", double costo = 7000,
                       double precio = 10000) {
        return seedId("costos", {{"fecha", creado},
                                 {"cantidad", cantidad},
                                 {"inventario", fila},
                                 {"orden", orden},
                                 {"costo", costo},
                                 {"precio", precio},
                                 {"nombreProducto", "Labial Mate"},
                                 {"descuento", 30},
                                 {"estado", "agregado"},
                                 {"vendidos", vendidos},
                                 {"created_at", creado}});
    }

    // A missing row fails the test but still returns an empty Inventario, so the caller can go on.
    Inventario fila(long long id) {
        const std::optional<Inventario> row = await(InventarioService().getInventarioById(token, id));
        EXPECT_TRUE(row.has_value());
        return row.value_or(Inventario{});
    }
    // lot id -> units, for the lots the backend holds for the row.
    std::map<qint64, qint64> lotes(long long filaId) {
        std::map<qint64, qint64> out;
        for (const Costo& c : fila(filaId).costos) out[c.id] = c.cantidad;
        return out;
    }
    std::vector<Orden> ordenes() {
        auto listed = await(OrdenService().listarOrdenes());
        return listed.data.value_or(std::vector<Orden>{});
    }
    // An order without a number counts as having an empty one.
    std::vector<Orden> ordenesLlamadas(const QString& numero) {
        std::vector<Orden> out;
        for (const Orden& o : ordenes())
            if (o.numero.value_or(QString()) == numero) out.push_back(o);
        return out;
    }
    Orden orden(long long id) {
        for (const Orden& o : ordenes())
            if (o.id == id) return o;
        ADD_FAILURE() << "orden " << id << " no encontrada";
        return {};
    }
    std::vector<Costo> lotesDeOrden(long long ordenId) {
        auto listed = await(CostoService().listarCostosPorOrden(ordenId));
        return listed.data.value_or(std::vector<Costo>{});
    }
    size_t writes(const std::string& prefix) {
        size_t n = 0;
        for (const auto& r : dev().requests()) {
            const std::string path = r.value("path", "");
            const std::string method = r.value("method", "");
            // rfind from position 0 can match only at the start, so "/costos/12" counts for
            // "/costos".
            if (method != "GET" && path.rfind(prefix, 0) == 0) ++n;
        }
        return n;
    }

    // Id of the product SetUp seeds, 0 until then.
    long long producto = 0;
};

}  // namespace stockscreens
