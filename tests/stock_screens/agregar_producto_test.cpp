// Adding a product to the stock: when its lot cannot be written, the units
// go back and an order made for them goes too, so a retry adds them once.
#include <QLineEdit>

#include "screens/products/producto_detail_screen.h"
#include "stock_screens_support.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "support/dropping_proxy.h"
#include "support/screen_test.h"
#include "support/test_env.h"

using namespace stockscreens;

namespace {

class AgregarProductoTest : public StockScreensTest {
protected:
    Producto labial() {
        Producto p;
        p.id = producto;
        p.nombre = QStringLiteral("Labial Mate");
        p.precio = 10000;
        return p;
    }
    std::optional<Inventario> filaDelProducto() {
        return await(InventarioService().getProductoInventarioById(token, ana.consultoraId, producto));
    }
};

TEST_F(AgregarProductoTest, AFailedLotLeavesNeitherUnitsNorANewOrder) {
    QWidget window;
    auto* screen = new ProductoDetailScreen(labial(), std::nullopt, std::nullopt, std::nullopt, &window);
    window.resize(800, 900);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));

    dev().failPath("POST", "/costos", 500, 1);
    await(screen->_agregarInventario());
    const auto fila = filaDelProducto();
    EXPECT_EQ(fila ? fila->cantidad.value_or(0) : 0, 0);
    EXPECT_TRUE(ordenesLlamadas(QStringLiteral("Default")).empty());
    const QString aviso = testsupport::snackText(&window);
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("No se pudo registrar el costo: "))) << aviso.toStdString();
    EXPECT_NE(aviso, QStringLiteral("Producto agregado al Catálogo"));
    EXPECT_EQ(SnackBar::current(&window)->kind(), SnackKind::Error);

    await(screen->_agregarInventario());
    ASSERT_TRUE(filaDelProducto());
    EXPECT_EQ(filaDelProducto()->cantidad, screen->cantidad());
    const auto defaults = ordenesLlamadas(QStringLiteral("Default"));
    ASSERT_EQ(defaults.size(), 1u);
    const auto lotes = lotesDeOrden(defaults[0].id);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].cantidad, screen->cantidad());
    EXPECT_EQ(lotes[0].costo, 7000);
}

// A stock row whose answer was lost, and a retry that could not look for
// it, read as such, not as a bare failure; her next try finds the one row.
TEST_F(AgregarProductoTest, ALostStockAddSaysItMayBeStored) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    QWidget window;
    auto* screen = new ProductoDetailScreen(labial(), std::nullopt, std::nullopt, std::nullopt, &window);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));

    proxy.dropAnswerTo("POST", "/inventarios");
    // Her row is looked for before the add; the look after it fails.
    dev().server().beforeNext("POST", "/inventarios", [this] { dev().failPath("GET", "/inventarios", 500, 1); });
    await(screen->_agregarInventario());
    EXPECT_EQ(testsupport::snackText(&window), kTextoSinRespuesta);

    dev().failPath("GET", "/inventarios", 500, 1);
    await(screen->_agregarInventario());
    EXPECT_EQ(testsupport::snackText(&window), kTextoSinRevisar);

    await(screen->_agregarInventario());
    EXPECT_EQ(testsupport::snackText(&window), QStringLiteral("Producto agregado al Catálogo"));
    ASSERT_TRUE(filaDelProducto());
    EXPECT_EQ(filaDelProducto()->cantidad, screen->cantidad());
    size_t posts = 0;
    for (const json& r : dev().requestsTo("/inventarios")) posts += r["method"] == "POST";
    EXPECT_EQ(posts, 1u);
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

// A lot whose answer was lost leaves the units on her row and says so; her
// retry finds the lot rather than adding to it: the row and the lot hold the
// units once, and the order counts what she paid once.
TEST_F(AgregarProductoTest, ALostLotAnswerIsFinishedOnceByHerRetry) {
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    QWidget window;
    auto* screen = new ProductoDetailScreen(labial(), std::nullopt, std::nullopt, std::nullopt, &window);
    window.resize(1280, 720);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
    screen->cantidadField()->setText(QStringLiteral("4"));
    screen->onCantidadEditada(QStringLiteral("4"));

    proxy.dropAnswerTo("POST", "/costos");
    dev().server().beforeNext("POST", "/costos", [this] { dev().failPath("GET", "/costos", 500, 1); });
    await(screen->_agregarInventario());
    const QString aviso = testsupport::snackText(&window);
    EXPECT_TRUE(aviso.startsWith(QStringLiteral("Las 4 unidades quedaron en tu catálogo."))) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(kTextoSinRespuesta)) << aviso.toStdString();
    ASSERT_TRUE(filaDelProducto());
    EXPECT_EQ(filaDelProducto()->cantidad, 4);

    await(screen->_agregarInventario());
    EXPECT_EQ(testsupport::snackText(&window), QStringLiteral("Producto agregado al Catálogo"));
    ASSERT_TRUE(filaDelProducto());
    EXPECT_EQ(filaDelProducto()->cantidad, 4);
    const auto defaults = ordenesLlamadas(QStringLiteral("Default"));
    ASSERT_EQ(defaults.size(), 1u);
    const auto lotes = lotesDeOrden(defaults[0].id);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0].cantidad, 4);
    EXPECT_EQ(orden(defaults[0].id).valorTotalPagado.value_or(0), 4 * 7000.0);
    size_t posts = 0;
    for (const json& r : dev().requestsTo("/costos")) posts += r["method"] == "POST";
    EXPECT_EQ(posts, 1u);
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

// A lost stock add, stored or not, then another add of that product (hers or
// another device's) or a sale, then her retry: the units she typed are on
// her row once, and the lots hold each add once. Her add of other units
// settles the lost one first: stored, nothing of the new units goes out and
// her retry only finishes its lot; not stored, the new add goes out alone.
// The server stamps a new row's two times apart, as a real one does.
TEST_F(AgregarProductoTest, ALostStockAddCountsItsUnitsOnceWhateverCameBetween) {
    enum class Luego { SuEntrada, Venta, OtroDispositivo, SuEntradaYVenta };
    struct Caso {
        const char* nombre;
        bool guardada;  // the lost try stored its row
        Luego luego;
        qint64 unidades;  // on her row after the retry
        qint64 enLotes;   // in its lots
    };
    const Caso casos[] = {
        {"guardada, otra entrada suya", true, Luego::SuEntrada, 4, 4},
        {"guardada, una venta", true, Luego::Venta, 4 - 1, 4},
        {"guardada, otro dispositivo", true, Luego::OtroDispositivo, 4 + 2, 4 + 2},
        {"sin guardar, otro dispositivo", false, Luego::OtroDispositivo, 2 + 4, 2 + 4},
        {"sin guardar, otra entrada suya", false, Luego::SuEntrada, 5 + 4, 5 + 4},
        {"sin guardar, otra entrada suya y una venta", false, Luego::SuEntradaYVenta, 5 - 1 + 4, 5 + 4},
    };
    const long long otra = seedOrden("770001");
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    const QString directo = dev().settings().backendUrl;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Producto p = labial();
        p.nombre = QString::fromUtf8(caso.nombre);
        p.id = seedId("productos", {{"nombre", caso.nombre}, {"precio", 10000}, {"disponible", true}});
        QWidget window;
        auto* screen = new ProductoDetailScreen(p, std::nullopt, std::nullopt, std::nullopt, &window);
        window.resize(1280, 720);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        const auto agregar = [&](const char* cantidad) {
            screen->cantidadField()->setText(QString::fromLatin1(cantidad));
            screen->onCantidadEditada(QString::fromLatin1(cantidad));
            await(screen->_agregarInventario());
            return testsupport::snackText(&window);
        };
        const auto filaDe = [&] {
            return await(InventarioService().getProductoInventarioById(token, ana.consultoraId, *p.id));
        };
        const auto venta = [&] {
            ASSERT_TRUE(filaDe());
            ASSERT_TRUE(dev().server().patchRecord("inventarios", *filaDe()->id,
                                                   {{"cantidad", filaDe()->cantidad.value_or(0) - 1}}));
        };
        // Another device adds 2 with their lot, straight to the server.
        const auto otroDispositivo = [&] {
            const HttpHeaders headers = Http::jsonAuthHeaders(token);
            qint64 filaId = 0;
            if (const auto hay = filaDe()) {
                filaId = *hay->id;
                const HttpResponse puesta =
                    await(Http::putJson(QUrl(directo + QStringLiteral("/inventarios/%1").arg(filaId)), headers,
                                        json{{"cantidad", hay->cantidad.value_or(0) + 2}}));
                ASSERT_EQ(puesta.status, 200);
            } else {
                const HttpResponse hecha =
                    await(Http::postJson(QUrl(directo + QStringLiteral("/inventarios")), headers,
                                         json{{"consultora", ana.consultoraId}, {"producto", *p.id}, {"cantidad", 2}}));
                ASSERT_EQ(hecha.status, 200);
                filaId = hecha.json()["id"].get<qint64>();
            }
            const HttpResponse lote = await(Http::postJson(QUrl(directo + QStringLiteral("/costos")), headers,
                                                           json{{"fecha", "2026-03-05T10:00:00.000"},
                                                                {"cantidad", 2},
                                                                {"inventario", filaId},
                                                                {"orden", otra},
                                                                {"costo", 7000},
                                                                {"precio", 10000},
                                                                {"nombreProducto", caso.nombre},
                                                                {"estado", "agregado"}}));
            ASSERT_EQ(lote.status, 200);
        };

        if (caso.guardada)
            proxy.dropAnswerTo("POST", "/inventarios");
        else
            dev().failPath("POST", "/inventarios", 502, 1);
        dev().server().beforeNext("POST", "/inventarios", [this] { dev().failPath("GET", "/inventarios", 500, 1); });
        const auto enLotes = [&] {
            qint64 n = 0;
            if (const auto hay = filaDe())
                for (const auto& [lote, unidades] : lotes(*hay->id)) n += unidades;
            return n;
        };
        // Her add of 5 of the product: the lost 4 are settled first.
        const auto suEntrada = [&] {
            const QString aviso = agregar("5");
            ASSERT_TRUE(filaDe());
            if (caso.guardada) {
                EXPECT_EQ(aviso,
                          QStringLiteral("Tu entrada anterior de 4 unidades de este producto quedó guardada: tiene "
                                         "ahora 4 unidades en tu catálogo. Para terminar su costo, agrega de nuevo "
                                         "esas 4 unidades desde el producto («Agregar al Catálogo»); no se sumarán "
                                         "otra vez. No se agregó nada de las 5 unidades nuevas."));
                EXPECT_EQ(filaDe()->cantidad, 4);
                EXPECT_EQ(enLotes(), 0);
            } else {
                EXPECT_EQ(aviso, QStringLiteral("Producto agregado al Catálogo"));
                EXPECT_EQ(filaDe()->cantidad, 5);
                EXPECT_EQ(enLotes(), 5);
            }
        };

        EXPECT_EQ(agregar("4"), kTextoSinRespuesta);
        EXPECT_EQ(filaDe().has_value(), caso.guardada);
        switch (caso.luego) {
            case Luego::SuEntrada:
                suEntrada();
                break;
            case Luego::Venta:
                venta();
                break;
            case Luego::OtroDispositivo:
                otroDispositivo();
                break;
            case Luego::SuEntradaYVenta:
                suEntrada();
                venta();
                break;
        }

        EXPECT_EQ(agregar("4"), QStringLiteral("Producto agregado al Catálogo"));
        ASSERT_TRUE(filaDe());
        EXPECT_EQ(filaDe()->cantidad, caso.unidades);
        EXPECT_EQ(enLotes(), caso.enLotes);
        Query q;
        q.add(QStringLiteral("producto"), *p.id);
        const HttpResponse filas =
            await(Http::get(buildUrl(directo, QStringLiteral("/inventarios"), q), Http::authHeaders(token)));
        EXPECT_EQ(filas.json().size(), 1u);
    }
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

// A raise of her row whose answer was lost is settled against the count it
// wrote before it is sent again: her retry adds nothing twice. When a sale
// moved the row meanwhile nothing tells whether the raise is in it: nothing
// is added, she reads what the row holds, and her next add goes out. An add
// of other units in between is settled against the raise first: found in
// the row, or not to be told, nothing is sent.
TEST_F(AgregarProductoTest, ALostRaiseOfHerRowCountsItsUnitsOnce) {
    struct Caso {
        const char* nombre;
        bool venta;
        bool otras;          // she adds 5 before her retry
        qint64 despues = 3;  // the units of her next add
    } casos[] = {{"reintento", false, false},
                 {"una venta entre medio", true, false},
                 {"otra entrada de 5 entre medio", false, true},
                 {"una venta y luego otra entrada de 5", true, false, 5}};
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Producto p = labial();
        p.nombre = QString::fromUtf8(caso.nombre);
        p.id = seedId("productos", {{"nombre", caso.nombre}, {"precio", 10000}, {"disponible", true}});
        const long long filaId = seedFila(5, *p.id);
        QWidget window;
        auto* screen = new ProductoDetailScreen(p, std::nullopt, std::nullopt, std::nullopt, &window);
        window.resize(1280, 720);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy(); }));
        screen->cantidadField()->setText(QStringLiteral("3"));
        screen->onCantidadEditada(QStringLiteral("3"));
        const auto enLotes = [&] {
            qint64 n = 0;
            for (const auto& [lote, unidades] : lotes(filaId)) n += unidades;
            return n;
        };

        proxy.dropAnswerTo("PUT", "/inventarios/*");
        await(screen->_agregarInventario());
        EXPECT_EQ(testsupport::snackText(&window), kTextoSinRespuesta);
        EXPECT_EQ(fila(filaId).cantidad, 8);
        if (caso.venta) {
            ASSERT_TRUE(dev().server().patchRecord("inventarios", filaId, {{"cantidad", 7}}));
        }
        if (caso.otras) {
            screen->cantidadField()->setText(QStringLiteral("5"));
            screen->onCantidadEditada(QStringLiteral("5"));
            await(screen->_agregarInventario());
            EXPECT_TRUE(testsupport::snackText(&window).startsWith(
                QStringLiteral("Tu entrada anterior de 3 unidades de este producto quedó guardada: tiene ahora 8 "
                               "unidades")))
                << testsupport::snackText(&window).toStdString();
            EXPECT_EQ(fila(filaId).cantidad, 8);
            EXPECT_EQ(enLotes(), 0);
            screen->cantidadField()->setText(QStringLiteral("3"));
            screen->onCantidadEditada(QStringLiteral("3"));
        }
        screen->cantidadField()->setText(QString::number(caso.despues));
        screen->onCantidadEditada(QString::number(caso.despues));

        await(screen->_agregarInventario());
        if (!caso.venta) {
            EXPECT_EQ(testsupport::snackText(&window), QStringLiteral("Producto agregado al Catálogo"));
            EXPECT_EQ(fila(filaId).cantidad, 8);
            EXPECT_EQ(enLotes(), 3);
            continue;
        }
        EXPECT_EQ(testsupport::snackText(&window),
                  QStringLiteral("No se pudo saber si tu entrada anterior de 3 unidades quedó guardada: este "
                                 "producto tiene ahora 7 unidades en tu catálogo. No se agregó nada; revísalo y, "
                                 "si faltan, agrégalas de nuevo."));
        EXPECT_EQ(fila(filaId).cantidad, 7);
        EXPECT_EQ(enLotes(), 0);
        await(screen->_agregarInventario());
        EXPECT_EQ(testsupport::snackText(&window), QStringLiteral("Producto agregado al Catálogo"));
        EXPECT_EQ(fila(filaId).cantidad, 7 + caso.despues);
        EXPECT_EQ(enLotes(), caso.despues);
    }
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

}  // namespace
