/*
 * Runs stock::ajustarStock against the test backend behind dev() and checks what the rows, lots
 * and orders hold afterwards. A test seeds its records, takes the screen's view of a row with
 * entrada, saves through ajustar, then reads the backend again with fila, lotes or lotesDeOrden.
 * The order matters: entrada copies the row as it stands at that moment, so a later patchRecord
 * makes that view stale. The first tests cover plain raises, lowerings and refusals; the later
 * ones make requests fail, overwrite the row in the middle of a save, or lose answers through
 * DroppingProxy. Tests with a proxy swap the global Settings instance and put the backend's own
 * back at the end.
 */
#include "services/http/http_client.h"
#include "services/stock_lotes.h"
#include "stock_screens_support.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"

using namespace stockscreens;

namespace {

class AjusteStockTest : public StockScreensTest {
protected:
    // The row is read from the backend here, so this is the figure she "saw". nuevo is the stock
    // she types, not a difference: a row of 5 with nuevo 8 means three more units. registrarCostos
    // keeps its default, and tests that enter costs turn it on themselves.
    stock::AjusteStockInput entrada(long long filaId, qint64 nuevo) {
        stock::AjusteStockInput in;
        in.inventario = fila(filaId);
        in.nuevoStock = nuevo;
        in.pais = QStringLiteral("CO");
        return in;
    }
    // Blocks until the save has finished. The input is taken by value, so a test can pass the same
    // one twice and play a retry that still starts from the old figure.
    stock::AjusteStockResult ajustar(stock::AjusteStockInput in) { return await(stock::ajustarStock(std::move(in))); }
    // Gives an empty string when there are no messages, so a case that expects silence can compare
    // against QString() without reading back() of an empty list.
    static QString ultimo(const stock::AjusteStockResult& r) {
        return r.mensajes.empty() ? QString() : r.mensajes.back().text;
    }
};

TEST_F(AjusteStockTest, RaiseWithoutCostsGoesToTheDefaultOrderAtItsMargin) {
    struct Case {
        const char* name;
        std::optional<double> defaultEnBackend;  // margin of a "Default" the screen did not load
        std::optional<double> defaultCargada;    // margin of a "Default" among the loaded orders
        // The unit price of 10,000 less the margin: 30 % leaves 7,000 and 20 % leaves 8,000.
        double costoEsperado;
    } cases[] = {
        {"sin Default: se crea con 30", std::nullopt, std::nullopt, 7000},
        {"Default cargada con 20", std::nullopt, 20, 8000},
        {"Default sólo en el backend: se busca, no se duplica", 20, std::nullopt, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once per test, not once per case. Without this reset the
        // "Default" order of one case would still be there for the next, and the count of one
        // below would fail.
        dev().reset();
        SetUp();
        const long long id = seedFila(5);
        auto in = entrada(id, 8);
        // Stored in the backend but left out of in.ordenes, so the save has to find it by asking.
        if (c.defaultEnBackend) seedOrden("Default", *c.defaultEnBackend);
        if (c.defaultCargada) in.ordenes = {orden(seedOrden("Default", *c.defaultCargada))};

        const auto r = ajustar(in);
        EXPECT_TRUE(r.guardado);
        EXPECT_EQ(ultimo(r), QStringLiteral("Stock actualizado"));
        EXPECT_EQ(fila(id).cantidad, 8);
        const auto defaults = ordenesLlamadas(QStringLiteral("Default"));
        // Exactly one, whether it was created, loaded or looked up. It is an ASSERT because the
        // lines below index defaults[0].
        ASSERT_EQ(defaults.size(), 1u);
        // Takes the loaded margin, else the backend's, else 30. In the third case the loaded one
        // is empty, so value_or falls to 20. A missing descuento becomes -1, which matches none of
        // them.
        EXPECT_EQ(defaults[0].descuento.value_or(-1), c.defaultCargada.value_or(c.defaultEnBackend.value_or(30)));
        const auto lotes = lotesDeOrden(defaults[0].id);
        ASSERT_EQ(lotes.size(), 1u);
        // Only the difference becomes a lot: 8 typed over 5 seen is 3 units.
        EXPECT_EQ(lotes[0].cantidad, 3);
        EXPECT_EQ(lotes[0].costo, c.costoEsperado);
        EXPECT_EQ(lotes[0].estado, QStringLiteral("agregado"));
    }
}

// The typed margin of 35 differs on purpose from the order's 25. The lot has to take its cost from
// the text field and its margin from the order.
TEST_F(AjusteStockTest, RaiseWithAChosenOrderKeepsTheTypedCostAndTheOrdersMargin) {
    const long long id = seedFila(5);
    const Orden elegida = orden(seedOrden("880100", 25));
    auto in = entrada(id, 7);
    in.registrarCostos = true;
    in.ordenes = {elegida};
    in.ordenSeleccionada = elegida;
    in.numeroOrdenTexto = QStringLiteral("880100");
    // The dot separates thousands, so this reads as 6500. Working the cost out from the order's
    // margin of 25 would give 7,500 instead, which lets the check below tell the two apart.
    in.costoTexto = QStringLiteral("$6.500");
    in.margenTexto = QStringLiteral("35");

    const auto r = ajustar(in);
    ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
    const auto lotes = lotesDeOrden(elegida.id);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].cantidad, 2);
    EXPECT_EQ(lotes[0].costo, 6500);
    EXPECT_EQ(lotes[0].descuento.value_or(-1), 25);
    // A chosen order takes the lot, so no "Default" may appear as a side effect.
    EXPECT_TRUE(ordenesLlamadas(QStringLiteral("Default")).empty());
}

// These inputs must be turned down before the first write. An order problem is reported through
// ordenError with no message, while an unreadable cost gives the general error message, even
// though registrarCostos was not turned on.
TEST_F(AjusteStockTest, NothingIsSentWhenTheSaveCannotComplete) {
    const long long id = seedFila(5);
    const Orden cargada = orden(seedOrden("880100", 25));
    struct Case {
        const char* name;
        // Applied to a new input for each case, so what one case types does not carry over to the
        // next.
        std::function<void(stock::AjusteStockInput&)> prepare;
        bool ordenError;
        QString mensaje;
    } cases[] = {
        {"costo ilegible", [](auto& in) { in.costoTexto = QStringLiteral("12a"); }, false,
         QStringLiteral("Error al actualizar stock.")},
        {"orden escrita que no está cargada ni elegida",
         [&](auto& in) {
             in.registrarCostos = true;
             in.ordenes = {cargada};
             in.numeroOrdenTexto = QStringLiteral("999");
             in.costoTexto = QStringLiteral("$7.000");
             in.margenTexto = QStringLiteral("30");
         },
         true, QString()},
        {"campos vacíos con costos", [](auto& in) { in.registrarCostos = true; }, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the request log, so the seeding above is not counted by writes() further down.
        dev().clearRequests();
        auto in = entrada(id, 9);
        c.prepare(in);
        const auto r = ajustar(in);
        EXPECT_FALSE(r.guardado);
        EXPECT_FALSE(r.enviado);
        EXPECT_EQ(r.ordenError, c.ordenError);
        EXPECT_EQ(ultimo(r), c.mensaje);
        // A typed number that is none of her orders says so, not "obligatoria".
        EXPECT_EQ(r.ordenErrorTexto.contains(QStringLiteral("«999»")), in.numeroOrdenTexto == QStringLiteral("999"));
        EXPECT_EQ(writes("/inventarios") + writes("/costos") + writes("/ordens"), 0u);
    }
    // The three cases share one row, so a change slipped in by any of them would show here.
    EXPECT_EQ(fila(id).cantidad, 5);
}

// ordenSeleccionada stays unset: the order is found by comparing the typed number with the numbers
// in in.ordenes.
TEST_F(AjusteStockTest, TypedNumberOfALoadedOrderIsUsedWhenNoneWasPicked) {
    const long long id = seedFila(2);
    const Orden cargada = orden(seedOrden("880100", 40));
    auto in = entrada(id, 3);
    in.registrarCostos = true;
    in.ordenes = {cargada};
    in.numeroOrdenTexto = QStringLiteral("880100");
    // A cost of "0" counts as not given, so the cost comes from the margin: 10,000 less 40 % is
    // 6,000.
    in.costoTexto = QStringLiteral("0");
    in.margenTexto = QStringLiteral("40");
    const auto r = ajustar(in);
    ASSERT_TRUE(r.guardado);
    const auto lotes = lotesDeOrden(cargada.id);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].costo, 6000);  // 60 % of the price
}

// The order list reads the totals stored on each order: raising and lowering
// stock writes them again, without the order's detail being opened.
TEST_F(AjusteStockTest, RaisingAndLoweringKeepTheOrdersStoredTotals) {
    const long long id = seedFila(5);
    const Orden elegida = orden(seedOrden("880400", 30));
    auto in = entrada(id, 8);
    in.registrarCostos = true;
    in.ordenes = {elegida};
    in.ordenSeleccionada = elegida;
    in.numeroOrdenTexto = QStringLiteral("880400");
    in.costoTexto = QStringLiteral("$7.000");
    in.margenTexto = QStringLiteral("30");
    ASSERT_TRUE(ajustar(in).guardado);
    // elegida was copied before the save, so the order has to be read again to see its new totals.
    Orden guardada = orden(elegida.id);
    EXPECT_EQ(guardada.cargoPedido, 30000);       // 3 units at 10,000
    EXPECT_EQ(guardada.valorTotalPagado, 21000);  // at 7,000
    // The charge less what was paid: 30,000 - 21,000.
    EXPECT_EQ(guardada.importeTotal, 9000);

    // entrada now reads 8, so typing 6 takes two units. The lot drops from 3 to 1 and the totals
    // shrink to one unit: 10,000 charged, 7,000 paid, 3,000 between them.
    ASSERT_TRUE(ajustar(entrada(id, 6)).guardado);
    guardada = orden(elegida.id);
    EXPECT_EQ(guardada.cargoPedido, 10000);
    EXPECT_EQ(guardada.valorTotalPagado, 7000);
    EXPECT_EQ(guardada.importeTotal, 3000);
}

// A lot can give up cantidad - vendidos units at most. With lots {3 of which 2 sold} and {10, none
// sold}, lowering by 5 takes 1 from the newest, leaving 2, and the other 4 from the next, leaving
// 6. A lot that reaches zero is deleted, and one that is sold out keeps its count.
TEST_F(AjusteStockTest, LoweringTakesOnlyUnsoldUnitsNewestFirst) {
    struct Lote {
        qint64 cantidad, vendidos;
    };
    struct Case {
        const char* name;
        std::vector<Lote> lotes;  // newest first
        // bajar may exceed the unsold units. In the last case the lots can give only 2 + 2 of the
        // 8, and the stock still goes down by the full 8, from 10 to 2.
        qint64 stock, bajar;
        std::vector<std::optional<qint64>> esperado;  // none: deleted
    } cases[] = {
        {"el más reciente alcanza", {{4, 0}, {6, 0}}, 10, 3, {1, 6}},
        {"el más reciente se vacía y se borra", {{4, 0}, {6, 0}}, 10, 4, {std::nullopt, 6}},
        {"un lote con ventas conserva lo vendido", {{3, 2}, {10, 0}}, 11, 5, {2, 6}},
        {"un lote vendido del todo se salta", {{2, 2}, {5, 0}}, 5, 2, {2, 3}},
        {"más de lo que hay en lotes", {{3, 1}, {2, 0}}, 10, 8, {1, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // There is no reset between these cases. Each one seeds its own row, and lotes(id) reads
        // the lots of that row alone, so leftovers from earlier cases do not count.
        const long long id = seedFila(c.stock);
        const long long ordenId = seedOrden("880100");
        std::vector<long long> ids;
        // The first lot gets 28 January and the next one 27 January, so the order of the list
        // matches newest first by date.
        int day = 28;
        for (const Lote& l : c.lotes) {
            const std::string fecha = "2026-01-" + std::to_string(day--) + "T10:00:00.000Z";
            ids.push_back(seedLote(id, ordenId, l.cantidad, l.vendidos, fecha));
        }
        auto in = entrada(id, c.stock - c.bajar);
        in.ordenes = {orden(seedOrden("Default"))};
        const auto r = ajustar(in);
        ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
        const auto quedan = lotes(id);
        for (size_t i = 0; i < ids.size(); ++i) {
            const auto it = quedan.find(ids[i]);
            // A lot that is gone turns into nullopt, which is how esperado marks a deletion.
            const std::optional<qint64> got = it == quedan.end() ? std::nullopt : std::optional<qint64>(it->second);
            EXPECT_EQ(got, c.esperado[i]) << "lote " << i;
        }
        EXPECT_EQ(fila(id).cantidad, c.stock - c.bajar);
        EXPECT_TRUE(r.inventario && r.inventario->cantidad == c.stock - c.bajar);
    }
}

// All 10 units in stock are already covered by a lot. Lowering with costs turned on is therefore
// refused with a single warning, before anything is written.
TEST_F(AjusteStockTest, CoveredStockRefusesALoweringWithCosts) {
    const long long id = seedFila(10);
    const Orden o = orden(seedOrden("880100"));
    seedLote(id, o.id, 10, 0);
    auto in = entrada(id, 8);
    in.registrarCostos = true;
    in.ordenes = {o};
    in.ordenSeleccionada = o;
    in.numeroOrdenTexto = QStringLiteral("880100");
    in.costoTexto = QStringLiteral("$7.000");
    in.margenTexto = QStringLiteral("30");
    // Seeding also writes to the backend, so the log is cleared for the zero count over all paths
    // below.
    dev().clearRequests();
    const auto r = ajustar(in);
    EXPECT_FALSE(r.enviado);
    ASSERT_EQ(r.mensajes.size(), 1u);
    EXPECT_EQ(r.mensajes[0].kind, SnackKind::Warning);
    EXPECT_EQ(writes("/"), 0u);
}

// Together the three blocks pin the order of a raise: the "Default" order first, then the stock,
// then the lot. A failure at one step must keep the later ones from running.
TEST_F(AjusteStockTest, FailedWritesAreReportedAsErrors) {
    const long long id = seedFila(5);
    {
        SCOPED_TRACE("la actualización del stock falla");
        dev().failPath("PUT", "/inventarios/*", 500, 1);
        auto in = entrada(id, 6);
        in.ordenes = {orden(seedOrden("Default"))};
        const auto r = ajustar(in);
        EXPECT_FALSE(r.guardado);
        EXPECT_EQ(ultimo(r), QStringLiteral("Error al actualizar stock."));
        // The lot comes after the stock, so a refused stock write must leave no lot behind.
        EXPECT_EQ(writes("/costos"), 0u);
    }
    {
        SCOPED_TRACE("la creación de Default falla: no se escribe el stock");
        dev().reset();
        SetUp();
        const long long otra = seedFila(5);
        // No orders are loaded and none is stored, so the save has to create "Default". That
        // happens before the stock is written, and the row stays at 5.
        dev().failPath("POST", "/ordens", 500, 1);
        const auto r = ajustar(entrada(otra, 6));
        EXPECT_FALSE(r.guardado);
        EXPECT_EQ(ultimo(r), QStringLiteral("Error al actualizar stock."));
        EXPECT_EQ(fila(otra).cantidad, 5);
    }
    {
        SCOPED_TRACE("la relectura falla: stock escrito, error mostrado");
        dev().reset();
        SetUp();
        const long long otra = seedFila(5);
        auto in = entrada(otra, 6);
        in.ordenes = {orden(seedOrden("Default"))};
        // Once the stock is written, the reads that follow fail.
        const std::string path = "/inventarios/" + std::to_string(otra);
        // The save also reads the row before writing it. Failing GET from the start would hit that
        // first read, so the failure is set up only when the PUT arrives.
        dev().server().beforeNext("PUT", path, [this, path] { dev().failPath("GET", path, 500, 2); });
        const auto r = ajustar(in);
        EXPECT_FALSE(r.guardado);
        // enviado and guardado part ways here: the write went out and was stored, but could not be
        // confirmed. The result still carries the 6 that was written, so the screen does not fall
        // back to the old figure.
        EXPECT_TRUE(r.enviado);
        EXPECT_EQ(ultimo(r), QStringLiteral("Error al actualizar stock."));
        ASSERT_TRUE(r.inventario);
        EXPECT_EQ(r.inventario->cantidad, 6);
    }
}

// What is saved is her difference, not her figure. She saw 10 and typed 15, which is +5; if the
// row holds 9 by then, it must end at 14, because writing 15 would undo the sale.
TEST_F(AjusteStockTest, HerChangeGoesOntoTheFigureTheRowHoldsWhenSaved) {
    const long long id = seedFila(10);
    const std::string path = "/inventarios/" + std::to_string(id);
    auto in = entrada(id, 15);  // she saw 10 and typed 15: five more
    in.ordenes = {orden(seedOrden("Default"))};
    {
        SCOPED_TRACE("una venta entre la carga de la pantalla y el guardado");
        dev().server().patchRecord("inventarios", id, {{"cantidad", 9}});
        const auto r = ajustar(in);
        ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
        EXPECT_EQ(fila(id).cantidad, 14);
        EXPECT_EQ(r.inventario->cantidad, 14);
        EXPECT_EQ(ultimo(r), QStringLiteral("Stock actualizado"));
    }
    {
        SCOPED_TRACE("otra escritura desde una lectura vieja pisa la suya: se aplica otra vez");
        dev().server().patchRecord("inventarios", id, {{"cantidad", 10}});
        // The GET hook is set from inside the PUT hook, so it skips the read before the write and
        // fires on the one that checks it. That read finds 9 instead of 15, and the save adds the
        // 5 again to reach 14.
        dev().server().beforeNext("PUT", path, [this, path, id] {
            dev().server().beforeNext("GET", path, [this, id] {
                dev().server().patchRecord("inventarios", id, {{"cantidad", 9}});
            });
        });
        const auto r = ajustar(in);
        ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
        EXPECT_EQ(fila(id).cantidad, 14);
        ASSERT_GE(r.mensajes.size(), 2u);
        // The warning about the second attempt comes just before the closing success message,
        // hence the index from the end.
        EXPECT_EQ(r.mensajes[r.mensajes.size() - 2].kind, SnackKind::Warning);
        EXPECT_TRUE(r.mensajes[r.mensajes.size() - 2].text.contains(QStringLiteral("14 unidades")));
    }
    {
        SCOPED_TRACE("sigue sin coincidir: se le dice");
        dev().server().patchRecord("inventarios", id, {{"cantidad", 10}});
        const auto pisar = [this, id](qint64 n) { dev().server().patchRecord("inventarios", id, {{"cantidad", n}}); };
        // The same overwrite, twice in a row. The first check finds 9 and the raise is repeated;
        // the second finds 3. The save then stops trying, leaves the row at 3 and tells her.
        dev().server().beforeNext("PUT", path, [this, path, pisar] {
            dev().server().beforeNext("GET", path, [pisar, this, path] {
                pisar(9);
                dev().server().beforeNext("PUT", path, [this, path, pisar] {
                    dev().server().beforeNext("GET", path, [pisar] { pisar(3); });
                });
            });
        });
        const auto r = ajustar(in);
        EXPECT_EQ(fila(id).cantidad, 3);
        bool avisado = false;
        for (const auto& m : r.mensajes) avisado |= m.text.contains(QStringLiteral("no es lo esperado"));
        EXPECT_TRUE(avisado);
    }
    {
        SCOPED_TRACE("bajar más de lo que ahora hay no deja el stock negativo");
        // The row is set to 15 only so that entrada sees that figure; the second patch drops it to
        // 2 before the save. Five fewer would give -3, so the change is refused and the 2 stays.
        dev().server().patchRecord("inventarios", id, {{"cantidad", 15}});
        const auto bajar = entrada(id, 10);  // she sees 15 and sets 10: five fewer
        dev().server().patchRecord("inventarios", id, {{"cantidad", 2}});
        const auto r = ajustar(bajar);
        EXPECT_FALSE(r.guardado);
        EXPECT_EQ(fila(id).cantidad, 2);
        EXPECT_TRUE(ultimo(r).contains(QStringLiteral("negativo")));
    }
}

TEST_F(AjusteStockTest, AFailedLotPutsTheStockBackAndARetryAddsOnce) {
    const long long id = seedFila(5);
    // No "Default" yet: the save creates it, and takes it back when it stays empty.
    dev().failPath("POST", "/costos", 500, 1);
    // The row goes up to 8, the lot is refused, and the save undoes its own steps: the stock
    // returns to 5 and the "Default" it had just made is removed.
    const auto fallido = ajustar(entrada(id, 8));
    EXPECT_FALSE(fallido.guardado);
    EXPECT_EQ(fila(id).cantidad, 5);
    EXPECT_TRUE(ordenesLlamadas(QStringLiteral("Default")).empty());
    EXPECT_TRUE(ultimo(fallido).startsWith(QStringLiteral("No se pudo registrar el costo: ")));
    EXPECT_TRUE(ultimo(fallido).endsWith(QStringLiteral("El stock quedó como estaba.")));

    // The failure was used up by the first attempt. The retry has to give one order with one lot
    // of 3, with nothing left over from the failed try to double it.
    const auto r = ajustar(entrada(id, 8));
    ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
    EXPECT_EQ(fila(id).cantidad, 8);
    const auto defaults = ordenesLlamadas(QStringLiteral("Default"));
    ASSERT_EQ(defaults.size(), 1u);
    const auto lotes = lotesDeOrden(defaults[0].id);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].cantidad, 3);
}

// A raise whose lot's answer was lost: her retry looks for that lot before
// anything is merged into it, and a merge whose answer was lost is read
// against the count it wrote. The order's lot holds the units once.
TEST_F(AjusteStockTest, ALostLotAnswerCountsTheRaiseOnceAfterTheRetry) {
    struct Case {
        const char* name;
        bool loteEnLaOrden;  // the raise merges into the order's lot (PUT) instead of making one
    } cases[] = {{"lote nuevo", false}, {"suma al lote de la orden", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev().reset();
        SetUp();
        // The proxy stands in front of the backend and Settings points the requests at it. A
        // dropped answer means the backend has stored the write while the caller never hears of
        // it.
        testsupport::DroppingProxy proxy(dev().port());
        Settings::setInstance(testsupport::settingsFor(proxy.base()));
        const long long id = seedFila(5);
        const Orden porDefecto = orden(seedOrden("Default", 30));
        // The units in the order's lot before the raise. Merging has to end at 5 + 3 = 8, and a
        // new lot at 0 + 3 = 3.
        const qint64 antes = c.loteEnLaOrden ? 5 : 0;
        if (c.loteEnLaOrden) seedLote(id, porDefecto.id, 5, 0);
        auto in = entrada(id, 8);
        in.ordenes = {porDefecto};
        if (c.loteEnLaOrden) {
            proxy.dropAnswerTo("PUT", "/costos/*");
        } else {
            proxy.dropAnswerTo("POST", "/costos");
            // Fails one read of the lots after the POST. With that read working, the save could
            // find the lot by itself and the result would not be in doubt.
            dev().server().beforeNext("POST", "/costos", [this] { dev().failPath("GET", "/costos", 500, 1); });
        }
        const auto perdido = ajustar(in);
        EXPECT_FALSE(perdido.guardado);
        EXPECT_TRUE(ultimo(perdido).contains(QStringLiteral("puede que se haya guardado")))
            << ultimo(perdido).toStdString();

        // The same input again, still built on the 5 she first saw. The row has to end at 8, not
        // 11.
        const auto r = ajustar(in);
        ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
        EXPECT_EQ(fila(id).cantidad, 8);
        const auto lotes = lotesDeOrden(porDefecto.id);
        ASSERT_EQ(lotes.size(), 1u);
        EXPECT_EQ(lotes[0].cantidad, antes + 3);
        // The order's stored total has to count the units once as well: 8 × 7,000 = 56,000 when
        // merged, 21,000 for a new lot.
        EXPECT_EQ(orden(porDefecto.id).valorTotalPagado.value_or(0), (antes + 3) * 7000.0);
        // Open connections to the proxy are dropped and Settings goes back to the backend before
        // the proxy leaves scope, so the next case does not talk to a port that is gone.
        Http::network().clearConnectionCache();
        Settings::setInstance(dev().settings());
    }
}

// A raise whose own answer was lost: her retry finds it in the row before it
// is sent again, and only its lot is made. A sale in between leaves the row
// neither before nor after it: nothing is added and she reads what it holds.
// Once she has seen the raised row, another raise of as many units is hers.
// A raise of other units before her retry finds the lost one in the row and
// sends nothing; her retry then only makes its lot.
TEST_F(AjusteStockTest, ALostRaiseAnswerAddsTheUnitsOnceAfterTheRetry) {
    struct Case {
        const char* name;
        std::optional<qint64> venta;  // the row's figure after a sale before the retry
        bool reabierta;               // she opens the row again (8 shown) and asks for 11
        bool otras = false;           // from the same 5 shown she asks for 10 first
    } cases[] = {{"el reintento la encuentra guardada", std::nullopt, false},
                 {"una venta entre medio", 7, false},
                 {"otra subida después de ver la fila", std::nullopt, true},
                 {"otra subida de 5 antes del reintento", std::nullopt, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev().reset();
        SetUp();
        testsupport::DroppingProxy proxy(dev().port());
        Settings::setInstance(testsupport::settingsFor(proxy.base()));
        const long long id = seedFila(5);
        const Orden porDefecto = orden(seedOrden("Default", 30));
        auto in = entrada(id, 8);
        in.ordenes = {porDefecto};
        proxy.dropAnswerTo("PUT", "/inventarios/*");
        const auto perdido = ajustar(in);
        EXPECT_FALSE(perdido.guardado);
        EXPECT_TRUE(ultimo(perdido).contains(QStringLiteral("puede que se haya guardado")))
            << ultimo(perdido).toStdString();
        ASSERT_EQ(fila(id).cantidad, 8);  // stored, its answer lost
        if (c.venta) dev().server().patchRecord("inventarios", id, {{"cantidad", *c.venta}});
        if (c.otras) {
            auto otra = entrada(id, 10);
            // entrada has just read 8, which would make 10 a raise of two. Putting back the
            // earlier view of 5 makes it a raise of five, asked for without having seen the first
            // one land.
            otra.inventario = in.inventario;
            otra.ordenes = {porDefecto};
            const auto r = ajustar(otra);
            EXPECT_FALSE(r.guardado);
            EXPECT_TRUE(ultimo(r).startsWith(QStringLiteral(
                "Tu entrada anterior de 3 unidades de este producto quedó guardada: tiene ahora 8 unidades")))
                << ultimo(r).toStdString();
            EXPECT_EQ(fila(id).cantidad, 8);
            EXPECT_TRUE(lotes(id).empty());
            EXPECT_FALSE(r.inventario);  // she still sees 5: typing 8 again finishes the lot
        }

        if (c.reabierta) {
            // Here the new view is wanted: entrada reads 8, so 11 is three more. That is the same
            // number of units as the lost raise, yet it has to be sent and not taken for its
            // retry.
            auto otra = entrada(id, 11);
            otra.ordenes = {porDefecto};
            const auto r = ajustar(otra);
            ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
            EXPECT_EQ(fila(id).cantidad, 11);
        }
        // The reopened case has already made its second save, so it skips the retry; the empty
        // result only fills the constant and is not checked.
        const auto r = c.reabierta ? stock::AjusteStockResult{} : ajustar(in);
        const auto enLotes = lotes(id);
        if (c.reabierta) {
            ASSERT_EQ(enLotes.size(), 1u);
            // Only the second raise made a lot. The row went from 5 to 11, but the 3 units of the
            // lost raise have none, since she never retried it.
            EXPECT_EQ(enLotes.begin()->second, 3);
        } else if (!c.venta) {
            ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
            EXPECT_EQ(fila(id).cantidad, 8);
            ASSERT_TRUE(r.inventario);
            EXPECT_EQ(r.inventario->cantidad, 8);
            ASSERT_EQ(enLotes.size(), 1u);
            EXPECT_EQ(enLotes.begin()->second, 3);
            EXPECT_EQ(lotesDeOrden(porDefecto.id).size(), 1u);
        } else {
            EXPECT_FALSE(r.guardado);
            // 7 is neither the 5 before the raise nor the 8 after it, so the save cannot tell
            // whether the raise landed. It leaves the row alone and hands back the current figure.
            EXPECT_EQ(fila(id).cantidad, 7);
            EXPECT_TRUE(enLotes.empty());
            EXPECT_TRUE(ultimo(r).contains(QStringLiteral("tiene ahora 7 unidades"))) << ultimo(r).toStdString();
            ASSERT_TRUE(r.inventario);
            EXPECT_EQ(r.inventario->cantidad, 7);
        }
        Http::network().clearConnectionCache();
        Settings::setInstance(dev().settings());
    }
}

// A lowering whose own answer was lost: her retry finds it in the row before
// it is sent again, and only the lots are cut, once. A sale in between leaves
// the row neither before nor after it: nothing is changed and she reads what
// the row holds.
TEST_F(AjusteStockTest, ALostLoweringAnswerLowersOnceAfterTheRetry) {
    struct Case {
        const char* name;
        std::optional<qint64> venta;  // the row's figure after a sale before the retry
    } cases[] = {{"el reintento la encuentra guardada", std::nullopt}, {"una venta entre medio", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev().reset();
        SetUp();
        testsupport::DroppingProxy proxy(dev().port());
        Settings::setInstance(testsupport::settingsFor(proxy.base()));
        const long long id = seedFila(10);
        seedLote(id, seedOrden("880100"), 10, 0);
        // Adds up the row's lots, reading them again on each call, so it can be compared before
        // and after the retry.
        const auto enLotes = [&] {
            qint64 n = 0;
            for (const auto& [lote, unidades] : lotes(id)) n += unidades;
            return n;
        };
        auto in = entrada(id, 7);
        in.ordenes = {orden(seedOrden("Default"))};
        proxy.dropAnswerTo("PUT", "/inventarios/*");
        const auto perdido = ajustar(in);
        EXPECT_FALSE(perdido.guardado);
        EXPECT_TRUE(ultimo(perdido).contains(QStringLiteral("puede que se haya guardado")))
            << ultimo(perdido).toStdString();
        ASSERT_EQ(fila(id).cantidad, 7);  // stored, its answer lost
        // The stock is written before the lots are cut, so losing that answer leaves the lots
        // whole. The retry still has this part to do.
        EXPECT_EQ(enLotes(), 10);
        if (c.venta) dev().server().patchRecord("inventarios", id, {{"cantidad", *c.venta}});

        const auto r = ajustar(in);
        if (!c.venta) {
            ASSERT_TRUE(r.guardado) << ultimo(r).toStdString();
            EXPECT_EQ(fila(id).cantidad, 7);
            ASSERT_TRUE(r.inventario);
            EXPECT_EQ(r.inventario->cantidad, 7);
            // Cut once, 10 - 3. A second lowering would have left 4.
            EXPECT_EQ(enLotes(), 7);
        } else {
            EXPECT_FALSE(r.guardado);
            EXPECT_EQ(fila(id).cantidad, 6);
            EXPECT_EQ(enLotes(), 10);
            EXPECT_TRUE(ultimo(r).contains(QStringLiteral("(3 unidades menos)")) &&
                        ultimo(r).contains(QStringLiteral("tiene ahora 6 unidades")))
                << ultimo(r).toStdString();
            ASSERT_TRUE(r.inventario);
            EXPECT_EQ(r.inventario->cantidad, 6);
        }
        Http::network().clearConnectionCache();
        Settings::setInstance(dev().settings());
    }
}

// A take-back after a failed lot cut is no retry of hers: a raise of as many
// units whose answer she lost, still noted, neither stops it nor is settled by it.
TEST_F(AjusteStockTest, ATakeBackIsNotReadAsHerRetry) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    const long long id = seedFila(5);
    const long long lote = seedLote(id, seedOrden("880100"), 5, 0);
    const Orden porDefecto = orden(seedOrden("Default", 30));
    auto subir = entrada(id, 8);
    subir.ordenes = {porDefecto};
    proxy.dropAnswerTo("PUT", "/inventarios/*");
    EXPECT_FALSE(ajustar(subir).guardado);
    ASSERT_EQ(fila(id).cantidad, 8);                                   // stored, its answer lost
    // The lost raise of 3 is still noted, and 7 matches neither its before (5) nor its after (8).
    // If the take-back below were read as that raise's retry, it would be stopped here.
    dev().server().patchRecord("inventarios", id, {{"cantidad", 7}});  // a sale

    auto bajar = entrada(id, 4);  // she sees 7 and lowers by 3; the lot cut is refused
    bajar.ordenes = {porDefecto};
    // Taking 3 from a lot of 5 leaves 2, so the cut is a PUT on this lot and not a deletion. Once
    // it is refused, the stock has to go from 4 back to 7, a raise of the same 3 units as the lost
    // one.
    dev().failPath("PUT", "/costos/" + std::to_string(lote), 500, 1);
    const auto r = ajustar(bajar);
    EXPECT_FALSE(r.guardado);
    EXPECT_EQ(fila(id).cantidad, 7);
    EXPECT_TRUE(ultimo(r).endsWith(QStringLiteral("El stock quedó como estaba."))) << ultimo(r).toStdString();
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

TEST_F(AjusteStockTest, AFailedLotCutPutsLotsAndStockBack) {
    const long long id = seedFila(10);
    const long long ordenId = seedOrden("880100");
    const long long nuevo = seedLote(id, ordenId, 4, 0, "2026-01-28T10:00:00.000Z");
    const long long viejo = seedLote(id, ordenId, 6, 0, "2026-01-20T10:00:00.000Z");
    // Six fewer units: all 4 of the newest lot and 2 of the older one, so the failure comes after
    // one lot has already been deleted.
    auto in = entrada(id, 4);
    in.ordenes = {orden(seedOrden("Default"))};
    // The newest lot is emptied (deleted); cutting the next one is refused.
    dev().failPath("PUT", "/costos/" + std::to_string(viejo), 500, 1);
    const auto r = ajustar(in);
    EXPECT_FALSE(r.guardado);
    EXPECT_EQ(fila(id).cantidad, 10);
    qint64 enLotes = 0;
    for (const auto& [lote, unidades] : lotes(id)) enLotes += unidades;
    // The total is compared rather than the ids, because the deleted lot comes back as a new
    // record: 4 + 6 = 10.
    EXPECT_EQ(enLotes, 10);
    EXPECT_EQ(lotes(id).count(viejo), 1u);
    EXPECT_EQ(lotes(id).count(nuevo), 0u);  // created again under a new id
    EXPECT_TRUE(ultimo(r).endsWith(QStringLiteral("El stock quedó como estaba.")));
}

TEST_F(AjusteStockTest, WhenUndoingFailsTooSheIsToldStockAndLotsDiffer) {
    const long long id = seedFila(5);
    auto in = entrada(id, 8);
    in.ordenes = {orden(seedOrden("Default"))};
    const std::string path = "/inventarios/" + std::to_string(id);
    // Set up when the lot is posted, by which time the raise to 8 has been stored. Only the write
    // that would put the stock back is refused; failing PUT earlier would stop the raise itself.
    dev().server().beforeNext("POST", "/costos", [this, path] { dev().failPath("PUT", path, 500, 0); });
    dev().failPath("POST", "/costos", 500, 1);
    const auto r = ajustar(in);
    EXPECT_FALSE(r.guardado);
    EXPECT_EQ(fila(id).cantidad, 8);  // raised, and could not be put back
    EXPECT_TRUE(ultimo(r).contains(QStringLiteral("no coinciden")));
}

}  // namespace
