// Adding a product to the stock: when its lot cannot be written, the units
// go back and an order made for them goes too, so a retry adds them once.
#include <QLineEdit>

#include "screens/products/producto_detail_screen.h"
#include "stock_screens_support.h"
#include "services/http/http_client.h"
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

// A lost stock add is found by its product, not by its units: after another
// add of that product or a sale, her retry adds nothing twice.
TEST_F(AgregarProductoTest, ALostStockAddIsFoundAfterTheRowChanged) {
    struct Caso {
        const char* nombre;
        bool otraEntrada;  // else a sale of one unit
        qint64 unidades;   // on her row after the retry
        qint64 enLotes;    // the lots of what she added
    };
    const Caso casos[] = {{"otra entrada", true, 4 + 3, 4 + 3}, {"una venta", false, 4 - 1, 4}};
    testsupport::DroppingProxy proxy(dev().port());
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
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
        dev().clearRequests();

        proxy.dropAnswerTo("POST", "/inventarios");
        dev().server().beforeNext("POST", "/inventarios", [this] { dev().failPath("GET", "/inventarios", 500, 1); });
        EXPECT_EQ(agregar("4"), kTextoSinRespuesta);
        ASSERT_TRUE(filaDe());
        const qint64 fila = filaDe()->id.value_or(0);
        if (caso.otraEntrada)
            EXPECT_EQ(agregar("3"), QStringLiteral("Producto agregado al Catálogo"));
        else
            ASSERT_TRUE(dev().server().patchRecord("inventarios", fila, {{"cantidad", 3}}));

        EXPECT_EQ(agregar("4"), QStringLiteral("Producto agregado al Catálogo"));
        ASSERT_TRUE(filaDe());
        EXPECT_EQ(filaDe()->id, fila);
        EXPECT_EQ(filaDe()->cantidad, caso.unidades);
        qint64 enLotes = 0;
        for (const auto& [lote, unidades] : lotes(fila)) enLotes += unidades;
        EXPECT_EQ(enLotes, caso.enLotes);
        size_t posts = 0;
        for (const json& r : dev().requestsTo("/inventarios")) posts += r["method"] == "POST";
        EXPECT_EQ(posts, 1u);
    }
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

}  // namespace
