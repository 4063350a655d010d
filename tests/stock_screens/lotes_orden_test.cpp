/*
 * Checks that a stock row's count, its cost lots and the totals stored on orders agree after an
 * operation, and after one that fails halfway. Three paths are covered: stock::editarLote changes
 * a lot and moves the stock with it, stock::asociarOrden moves units between the lots of two
 * orders, and OrdenDetalleScreen writes an order's totals. The tests seed their records, run the
 * operation, and read the records again from the server. Failures and hooks are armed after
 * seeding, so that they land between two given steps.
 */
#include <QCoreApplication>

#include "screens/orders/orden_detalle_screen.h"
#include "services/http/http_client.h"
#include "services/item_costos_service.h"
#include "services/stock_lotes.h"
#include "stock_screens_support.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"

using namespace stockscreens;

namespace {

class LotesOrdenTest : public StockScreensTest {
protected:
    // Reads the lot again at each call, so it shows what the server holds now. ADD_FAILURE is used
    // because the fatal assertions cannot stand in a function that returns a value; a missing lot
    // marks the test failed and gives back an empty Costo.
    Costo lote(long long id, long long ordenId) {
        for (const Costo& c : lotesDeOrden(ordenId))
            if (c.id == id) return c;
        ADD_FAILURE() << "lote " << id;
        return {};
    }
};

TEST_F(LotesOrdenTest, LotEditMovesTheStockOrIsRefusedBeforeWriting) {
    // The stock moves by the change in the lot: 10 + (3 - 5) = 8 and 10 + (8 - 5) = 13. The last
    // two are refused: 1 unit is fewer than the 2 sold, and 2 + (1 - 5) would leave -2 in stock.
    struct Case {
        const char* name;
        qint64 stock, lote, vendidos;
        const char* cantidad;
        qint64 stockEsperado, loteEsperado;
        bool recarga;
    } cases[] = {
        {"bajar 5 a 3", 10, 5, 0, "3", 8, 3, true},
        {"subir 5 a 8", 10, 5, 0, "8", 13, 8, true},
        {"sin cambio de cantidad", 10, 5, 0, "5", 10, 5, true},
        {"debajo de lo vendido", 10, 5, 2, "1", 10, 5, false},
        {"el stock quedaría negativo", 2, 5, 0, "1", 2, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long fila = seedFila(c.stock);
        const long long ordenId = seedOrden("880100");
        const long long id = seedLote(fila, ordenId, c.lote, c.vendidos);
        stock::EdicionLote e{lote(id, ordenId), QStringLiteral("$12.000"), QStringLiteral("$8.400"),
                             QString::fromLatin1(c.cantidad), QStringLiteral("CO")};
        const auto r = await(stock::editarLote(e));
        EXPECT_EQ(r.recargar, c.recarga);
        EXPECT_EQ(this->fila(fila).cantidad, c.stockEsperado);
        EXPECT_EQ(lote(id, ordenId).cantidad, c.loteEsperado);
        if (!c.recarga) {
            EXPECT_EQ(r.mensajes.size(), 1u);
        }
    }
}

TEST_F(LotesOrdenTest, FailedStockUpdateAfterALotEditIsAnError) {
    const long long fila = seedFila(10);
    const long long ordenId = seedOrden("880100");
    const long long id = seedLote(fila, ordenId, 5, 0);
    // The lot is written before the stock, so this one failure hits when the lot already says 3.
    // The edit has to put it back to 5; otherwise the lot would have lost 2 units that the stock
    // still counts.
    dev().failPath("PUT", "/inventarios/*", 500, 1);
    const stock::EdicionLote e{lote(id, ordenId), QStringLiteral("10000"), QStringLiteral("7000"), QStringLiteral("3"),
                               QStringLiteral("CO")};
    const auto r = await(stock::editarLote(e));
    ASSERT_FALSE(r.mensajes.empty());
    EXPECT_EQ(r.mensajes.back().kind, SnackKind::Error);
    EXPECT_TRUE(r.mensajes.back().text.startsWith(QStringLiteral("Error al actualizar el stock")));
    // The lot went back, so stock and lots still agree.
    EXPECT_TRUE(r.mensajes.back().text.endsWith(QStringLiteral("El costo quedó como estaba.")));
    EXPECT_EQ(lote(id, ordenId).cantidad, 5);
    EXPECT_EQ(this->fila(fila).cantidad, 10);
}

TEST_F(LotesOrdenTest, ASaleBetweenTheLoadAndTheLotEditIsKept) {
    const long long fila = seedFila(10);
    const long long ordenId = seedOrden("880100");
    const long long id = seedLote(fila, ordenId, 5, 0);
    const stock::EdicionLote e{lote(id, ordenId), QStringLiteral("10000"), QStringLiteral("7000"), QStringLiteral("8"),
                               QStringLiteral("CO")};
    // A sale lands after the stock was first read, while the lot is written.
    dev().server().beforeNext("PUT", "/costos/" + std::to_string(id), [&] {
        // The stock drops from 10 to 9 under the running edit. Adding the 3 new units to the value
        // read first would write 13 and undo the sale.
        dev().server().patchRecord("inventarios", fila, {{"cantidad", 9}});
    });
    const auto r = await(stock::editarLote(e));
    EXPECT_EQ(lote(id, ordenId).cantidad, 8);
    EXPECT_EQ(this->fila(fila).cantidad, 12);  // 9 + 3: the sale and the three units both count
    ASSERT_FALSE(r.mensajes.empty());
    EXPECT_EQ(r.mensajes.front().text, QStringLiteral("Costo actualizado exitosamente"));
}

TEST_F(LotesOrdenTest, DetailWritesTheTotalsOfItsLotsAtEveryLoad) {
    const long long fila = seedFila(10);
    const long long ordenId = seedOrden("880100");
    seedLote(fila, ordenId, 2, 0, "2026-02-01T10:00:00.000Z", 7000, 10000);
    seedLote(seedFila(3, seedId("productos", {{"nombre", "Rubor"}, {"precio", 10000}})), ordenId, 1, 1,
             "2026-02-01T10:00:00.000Z", 12000, 10000);
    OrdenDetalleScreen screen(orden(ordenId));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    // Sold units count as well: 2 x 10000 + 1 x 10000 is the value, 2 x 7000 + 1 x 12000 = 26000
    // the cost. The second lot costs 2000 more than it sells for, which takes the gain from 6000
    // to 4000.
    EXPECT_EQ(screen.totales().valor, 30000);
    EXPECT_EQ(screen.totales().invertido, 26000);
    EXPECT_EQ(screen.totales().ganancia, 4000);
    const Orden escrita = orden(ordenId);
    // No save was asked for; loading alone stored these. The fallback of -1 keeps a missing total
    // from passing as a real one.
    EXPECT_EQ(escrita.cargoPedido.value_or(-1), 30000);
    EXPECT_EQ(escrita.valorTotalPagado.value_or(-1), 26000);
    EXPECT_EQ(escrita.importeTotal.value_or(-1), 4000);

    // "Editar" keeps the totals of that load, not the ones the order was opened with.
    await(screen.guardarOrden(QStringLiteral(" 880101 "), QStringLiteral("2026-03-02")));
    const Orden editada = orden(ordenId);
    EXPECT_EQ(editada.numero.value_or(QString()), QStringLiteral("880101"));
    EXPECT_EQ(editada.importeTotal.value_or(-1), 4000);
    // Stored as the wall-clock date that was typed.
    EXPECT_EQ(editada.fecha.date(), QDate(2026, 3, 2));
}

TEST_F(LotesOrdenTest, AnOrderWhoseLotsFailedToLoadIsNotDeleted) {
    const long long ordenId = seedOrden("vacia");
    dev().failPath("GET", "/costos", 500, 1);
    OrdenDetalleScreen screen(orden(ordenId));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    EXPECT_FALSE(screen.cargaValida());
    dev().failPath("GET", "/costos", 500, 1);
    // The order really has no lots, but the screen does not know that. A failed read must not
    // count as an empty order, so no write goes out.
    await(screen.eliminarOrden());
    EXPECT_EQ(writes("/ordens"), 0u);
    EXPECT_EQ(ordenesLlamadas(QStringLiteral("vacia")).size(), 1u);
}

// Holds one stock row of 10 units and two orders. SetUp can run again after dev().reset(), which
// renews the three ids, so a test can start over with fresh records.
class AsociacionTest : public StockScreensTest {
protected:
    void SetUp() override {
        StockScreensTest::SetUp();
        fila = seedFila(10);
        origen = seedOrden("A-1", 30);
        destino = seedOrden("B-2", 30);
    }
    stock::AsociacionInput entrada(qint64 n) {
        stock::AsociacionInput in;
        // The field fila hides the base method of the same name, hence the qualified call. The
        // stock row and the orders are read afresh here, so a retry works on what the previous
        // attempt left.
        in.inventario = this->StockScreensTest::fila(fila);
        in.origen = orden(origen);
        in.destino = orden(destino);
        in.aAsociar = n;
        in.pais = QStringLiteral("CO");
        return in;
    }
    void venta(long long loteId, qint64 cantidad) {
        const long long factura = seedId("facturas", {{"numero", "00001"}, {"consultora", ana.consultoraId}});
        const long long item =
            seedId("items", {{"factura", factura}, {"producto", "Labial Mate"}, {"cantidad", cantidad}});
        seedId("item-costos",
               {{"item", item}, {"costo", loteId}, {"cantidad", cantidad}, {"fecha", "2026-02-02T10:00:00.000Z"}});
    }
    std::map<std::string, qint64> porOrden() {
        std::map<std::string, qint64> out;
        for (const Costo& c : this->StockScreensTest::fila(fila).costos) {
            // The relation can hold a bare id or the whole order, so both forms are handled. An
            // order without a lot gets no key, which is how the cases below express a deleted lot.
            const qint64 o = c.orden.isId() ? *c.orden.id() : c.orden.record()->id;
            out[o == origen ? "origen" : "destino"] = c.cantidad;
        }
        return out;
    }
    long long fila = 0, origen = 0, destino = 0;
};

TEST_F(AsociacionTest, MovesUnsoldUnitsAndKeepsSoldOnesInTheSource) {
    // The units that move are those asked for less those sold: 5 - 2 = 3, 5 - 0 = 5, and 2 - 2 =
    // 0, where nothing moves and ventas is set.
    struct Case {
        const char* name;
        qint64 vendidos, mover;
        std::map<std::string, qint64> esperado;
        bool ventas;
    } cases[] = {
        {"5 con 2 vendidas, mover 5", 2, 5, {{"origen", 2}, {"destino", 3}}, false},
        {"5 sin ventas, mover 5: el origen se borra", 0, 5, {{"destino", 5}}, false},
        {"5 con 2 vendidas, mover 2: nada", 2, 2, {{"origen", 5}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev().reset();
        SetUp();
        const long long lote = seedLote(fila, origen, 5, c.vendidos);
        if (c.vendidos) venta(lote, c.vendidos);
        const auto r = await(stock::asociarOrden(entrada(c.mover)));
        EXPECT_EQ(r.ventas, c.ventas);
        EXPECT_EQ(r.ok, !c.ventas) << r.error.toStdString();
        EXPECT_EQ(porOrden(), c.esperado);
        // Both orders' stored totals follow their lots (10,000 a unit).
        const auto unidades = [&](const char* k) { return c.esperado.count(k) ? c.esperado.at(k) : 0; };
        if (!c.ventas) {
            EXPECT_EQ(orden(origen).cargoPedido.value_or(0), 10000.0 * double(unidades("origen")));
            EXPECT_EQ(orden(destino).cargoPedido.value_or(0), 10000.0 * double(unidades("destino")));
        }
    }
}

// Units moved to an order whose lot's answer was lost: her retry finds that
// lot rather than adding to it, so each order holds the units once.
TEST_F(AsociacionTest, ALostDestinationLotIsFoundByTheRetry) {
    seedLote(fila, origen, 5, 0);
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    proxy.dropAnswerTo("POST", "/costos");
    // The GET fails after the POST has reached the server, so the move cannot look for the lot and
    // can just say that it may have been saved.
    dev().server().beforeNext("POST", "/costos", [this] { dev().failPath("GET", "/costos", 500, 1); });
    const auto perdido = await(stock::asociarOrden(entrada(3)));
    EXPECT_FALSE(perdido.ok);
    EXPECT_TRUE(perdido.error.contains(QStringLiteral("puede que se haya guardado"))) << perdido.error.toStdString();

    const auto r = await(stock::asociarOrden(entrada(3)));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // If the retry added its 3 units to the stored lot, the destination would hold 6.
    EXPECT_EQ(porOrden(), (std::map<std::string, qint64>{{"origen", 2}, {"destino", 3}}));
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

TEST_F(AsociacionTest, FailuresLeaveTheLotsAsTheyWere) {
    {
        SCOPED_TRACE("el destino no se puede escribir: el origen vuelve");
        seedLote(fila, origen, 5, 0);
        // The failure comes after the source lot has been changed, so the move has to undo that
        // step. It lasts for one request, so that the writes that restore the source go through.
        dev().failPath("POST", "/costos", 500, 1);
        const auto r = await(stock::asociarOrden(entrada(5)));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("Error al crear/actualizar costo destino: ")));
        EXPECT_EQ(porOrden(), (std::map<std::string, qint64>{{"origen", 5}}));
    }
    {
        SCOPED_TRACE("las ventas no se pueden leer: nada se escribe");
        dev().reset();
        SetUp();
        seedLote(fila, origen, 5, 0);
        // Without the sales the movable units cannot be worked out, so the move must stop before
        // its first write. The log is cleared next so that the count of writes covers the move
        // alone.
        dev().failPath("GET", "/item-costos", 500, 1);
        dev().clearRequests();
        const auto r = await(stock::asociarOrden(entrada(3)));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(writes("/costos"), 0u);
        EXPECT_EQ(porOrden(), (std::map<std::string, qint64>{{"origen", 5}}));
    }
}

}  // namespace
