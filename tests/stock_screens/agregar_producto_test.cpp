// Adding a product to the stock: when its lot cannot be written, the units
// go back and an order made for them goes too, so a retry adds them once.
#include "screens/products/producto_detail_screen.h"
#include "stock_screens_support.h"
#include "support/screen_test.h"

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

}  // namespace
