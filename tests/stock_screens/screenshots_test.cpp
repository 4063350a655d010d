// Grabs the stock, product and order screens with demo-like data into
// the folder VALDORA_SCREENSHOT_DIR names, for a look; run with --gtest_also_run_disabled_tests.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>

#include "my_app.h"
#include "navigator.h"
#include "screens/orders/orden_detalle_screen.h"
#include "screens/orders/ordenes_screen.h"
#include "screens/products/producto_detail_screen.h"
#include "screens/products/productos_screen.h"
#include "screens/stock/inventarios_screen.h"
#include "screens/stock/view_inventario_screen.h"
#include "stock_screens_support.h"
#include "support/screenshots.h"
#include "widgets/orden_search_box.h"

using namespace stockscreens;

namespace {

// Pictures for the eye rather than checks: screens are filled from seeded rows, their load is
// awaited, and shot saves what they paint. Apart from one wait for a dialog, nothing here is
// asserted.
class Screenshots : public StockScreensTest {
protected:
    // Saves a PNG for each of three window sizes, with the size added to the name: "ordenes" gives
    // ordenes_1280x720.png and two more. Names must differ between calls, or a later picture
    // replaces an earlier one. The widget stays shown at 1600x1000 afterwards.
    void shot(QWidget* screen, const QString& name) {
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            screen->resize(size);
            screen->show();
            // The new size needs some event loop time to reach layout and painting before the
            // grab.
            spin(400);
            screen->grab().save(testsupport::screenshotPath(
                QStringLiteral("%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
        }
    }
};

TEST_F(Screenshots, DISABLED_AllScreens) {
    MyApp::applyLocaleAndTheme();
    const long long cat = seedId("categorias", {{"nombre", "Labios"}});
    for (const char* nombre : {"Cuidado de la piel", "Fragancias", "Maquillaje de ojos", "Accesorios", "Cabello",
                               "Protección solar", "Envíos"})
        seedId("categorias", {{"nombre", nombre}});
    // Keeps the stock row ids in seeding order, so lots can be hung on the first two rows and the
    // first one opened later.
    std::vector<long long> filas;
    for (int i = 0; i < 8; ++i) {
        const long long p = seedId("productos", {{"nombre", "Labial Mate Tono " + std::to_string(i + 1)},
                                                 {"precio", 45900 + i * 1000},
                                                 {"codigo", 3000 + i},
                                                 {"categoria", cat},
                                                 {"disponible", true},
                                                 {"puntos", 12},
                                                 {"descripcion", "Labial de larga duración."}});
        // Quantities come out as 2, 3, 4, 0, 6, 7, 8 and 9, so the fourth card shows a product
        // with no stock.
        filas.push_back(seedFila(i == 3 ? 0 : i + 2, p));
    }
    const long long o1 = seedOrden("880100", 30, "2026-02-01T10:00:00.000Z");
    seedOrden("880137", 25, "2026-03-01T10:00:00.000Z");
    seedLote(filas[0], o1, 2, 1);
    // The cost of 12000 lies above the price of 10000, so the pictures include a lot that costs
    // more than it sells for.
    seedLote(filas[1], o1, 3, 0, "2026-02-01T10:00:00.000Z", 12000, 10000);

    Navigator nav;
    auto* inv = new InventariosScreen;
    nav.push(inv);
    nav.resize(1280, 720);
    nav.show();
    await(inv->_cargarDatos());
    shot(&nav, QStringLiteral("inventarios_grid"));
    inv->_cambiarVista(true);
    shot(&nav, QStringLiteral("inventarios_lista"));
    // Scrolled to the end: the last cards clear the "+".
    for (const bool lista : {false, true}) {
        // The list view is still on from the picture above, so the first pass (false) goes back to
        // the grid.
        inv->_cambiarVista(lista);
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            nav.resize(size);
            spin(400);
            // The bar's maximum depends on the window size and the view, so it is read after the
            // resize has settled.
            QScrollBar* bar = inv->list()->verticalScrollBar();
            bar->setValue(bar->maximum());
            spin(50);
            nav.grab().save(testsupport::screenshotPath(QStringLiteral("inventarios_fin_%1_%2x%3.png")
                                                            .arg(lista ? "lista" : "grid")
                                                            .arg(size.width())
                                                            .arg(size.height())));
        }
    }
    // The loop ended on the list view, so that is what lies behind the totals.
    await(inv->_mostrarModalTotales());
    shot(&nav, QStringLiteral("inventarios_totales"));

    Navigator nav2;
    auto* view = new ViewInventarioScreen(fila(filas[0]));
    nav2.push(view);
    nav2.show();
    await(view->_cargarUltimasOrdenes());
    view->incrementar();
    // With the figure raised and costs on, the picture includes the cost block.
    view->setRegistrarCostos(true);
    shot(&nav2, QStringLiteral("view_inventario"));
    // Her orders open under "Orden" while she types there.
    if (auto* box = view->findChild<OrdenSearchBox*>()) {
        box->edit()->setFocus();
        // Both seeded numbers, 880100 and 880137, contain a 1.
        box->setText(QStringLiteral("1"));
        shot(&nav2, QStringLiteral("view_inventario_ordenes"));
        box->closeSuggestions();
    }

    Navigator nav3;
    auto* ordenes = new OrdenesScreen;
    nav3.push(ordenes);
    nav3.show();
    await(ordenes->_cargarOrdenes());
    shot(&nav3, QStringLiteral("ordenes"));
    // The create-order dialog with the keyboard on "Crear".
    ordenes->_mostrarDialogoCrearOrden();
    ASSERT_TRUE(waitUntil([&] { return nav3.findChild<QPushButton*>(QStringLiteral("crearButton")) != nullptr; }));
    // The focus reason is the keyboard's, as if she had come to the button by Tab.
    nav3.findChild<QPushButton*>(QStringLiteral("crearButton"))->setFocus(Qt::TabFocusReason);
    spin(100);
    nav3.grab().save(testsupport::screenshotPath(QStringLiteral("crear_orden_foco.png")));
    // The dialog has to be gone before the order detail is pushed on the same navigator.
    nav3.findChild<QPushButton*>(QStringLiteral("crearButton"))
        ->parentWidget()
        ->findChildren<QPushButton*>()
        .first()
        ->click();
    // Both seeded lots belong to this order, so its detail has two lots to show.
    auto* detalle = new OrdenDetalleScreen(orden(o1));
    nav3.push(detalle);
    await(detalle->_cargarCostos());
    shot(&nav3, QStringLiteral("orden_detalle"));

    Navigator nav4;
    auto* productos = new ProductosScreen(std::nullopt, std::nullopt);
    nav4.push(productos);
    nav4.show();
    await(productos->_cargarProductos());
    shot(&nav4, QStringLiteral("productos"));
    // With no product loaded, value(0) gives an empty Producto instead of reading past the end.
    Producto p = productos->productos().value(0);
    auto* detail = new ProductoDetailScreen(p);
    nav4.push(detail);
    detail->costosBox()->setChecked(true);
    shot(&nav4, QStringLiteral("producto_detail"));
}

}  // namespace
