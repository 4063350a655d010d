// Pictures of the sales analytics screens with demo-like data, taken only
// when VALDORA_SCREENSHOT_DIR names a folder.
#include <QPushButton>

#include "screens/ventas/clientes_producto_screen.h"
#include "screens/ventas/ventas_detalle_mes.h"
#include "screens/ventas/ventas_historicas_productos_screen.h"
#include "services/cache_service.h"
#include "support/screenshots.h"
#include "ventas_support.h"

namespace ventastest {
namespace {

class VentasScreenshots : public VentasTest {};

// The position in this list sets each item's figures in the next test. There are fourteen names
// because the quantity is 14 less the index, so the last one still sells 1 unit and one more name
// would sell 0.
const char* const kDemoProductos[] = {
    "Labial Mate Rojo Pasión",
    "Base Líquida Tono Arena",
    "Crema Hidratante Facial de Noche con Ácido Hialurónico",
    "Máscara de Pestañas Volumen",
    "Delineador Negro Intenso",
    "Perfume Floral 50 ml",
    "Rubor Durazno",
    "Sombras Cuarteto Tierra",
    "Gel Limpiador",
    "Protector Solar FPS 50",
    "Esmalte Rosa Nude",
    "Polvo Compacto",
    "Serum Vitamina C",
    "Desmaquillante Bifásico",
};

TEST_F(VentasScreenshots, AnalyticsScreens) {
    // Checked before anything is seeded, so an ordinary run without the folder costs nothing.
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR no está definido";
    const long long o1 = seedOrden("880100");
    const long long o2 = seedOrden("880137");
    // Two lots from different orders at different unit costs let one sold line draw on both.
    const long long l1 = seedLote(o1, 18500);
    const long long l2 = seedLote(o2, 21000);
    auto items = std::make_shared<json>(json::array());
    int k = 0;
    for (const char* nombre : kDemoProductos) {
        // Quantities fall while prices rise: index 0 sells 14 units at 25,900 and index 13 sells 1
        // unit at 64,900.
        const long long cantidad = 14 - k;
        const long long precio = 25900 + 3000 * k;
        const long long linea = seedLinea(nombre, cantidad);
        // Indexes 4 and 9 get no links, so the pictures also show items without costs. The other
        // quantities are halved between the lots with the odd unit going to the first: 13 becomes
        // 7 and 6. A quantity of 1 becomes 1 and 0, and the empty link is not written.
        if (k % 5 != 4) {
            seedLink(linea, l1, (cantidad + 1) / 2, "880100");
            if (cantidad / 2 > 0) seedLink(linea, l2, cantidad / 2, "880137");
        }
        // "ids" names the line seeded above, which is what the cost links were written against.
        // Client ids repeat from 1 to 4.
        items->push_back(
            {{"idProducto", 200 + k},
             {"producto", nombre},
             {"precio", precio},
             {"cantidad", cantidad},
             {"subtotal", cantidad * precio},
             {"ids", {linea}},
             {"clientes", json::array({{{"id", 1 + k % 4}, {"nombres", "Clienta"}, {"apellidos", "Demo"}}})}});
        ++k;
    }
    auto* mes = open(new VentasDetalleMesScreen(11, 2025, items));
    // Waits for both conditions, so the first picture cannot catch a page of costs still loading.
    ASSERT_TRUE(waitFor([&] { return mes->costosCompletos() && !mes->cargandoCostos(); }));
    shot(QStringLiteral("ventas_detalle_mes"));
    window->resize(640, 800);
    spin(60);
    // Open the first card's costs.
    if (auto* b = mes->findChild<QPushButton*>(QStringLiteral("expandir_0"))) b->click();
    // If no button has that name at this width, the click is skipped and the pictures are still
    // taken.
    spin(60);
    screenshot(window.get(), QStringLiteral("ventas_detalle_mes_640"));
    window->resize(800, 600);
    spin(60);
    screenshot(window.get(), QStringLiteral("ventas_detalle_mes_800_expandido"));
    nav->pop();

    // The month takes a copy of the items, and the same month goes in twice so that the history
    // has more than one entry.
    json month = {{"mes", 11}, {"anio", 2025}, {"items", *items}};
    json meses = json::array({month, month});
    open(new VentasHistoricasProductosScreen(meses));
    spin(200);
    shot(QStringLiteral("ventas_historicas_productos"));
    nav->pop();
    // A history that cannot be read, and an order look-up that failed.
    await(CacheService::saveProductosHistoricos(json::array()));
    // This month has neither a year nor items, unlike the ones above, and the stored history was
    // emptied just before.
    open(new VentasHistoricasProductosScreen(json::array({json{{"mes", 1}}})));
    spin(200);
    shot(QStringLiteral("ventas_historicas_productos_fallo"));
    nav->pop();
    auto* otroMes = open(new VentasDetalleMesScreen(11, 2025, items));
    ASSERT_TRUE(waitFor([&] { return !otroMes->cargandoCostos(); }));
    // Only orders 880100 and 880137 were seeded, so this number matches none of them.
    await(otroMes->buscarOrden(QStringLiteral("000000")));
    shot(QStringLiteral("ventas_detalle_mes_orden_fallida"));
    nav->pop();

    std::vector<Cliente> clientes;
    // Columns are first names, surnames, city and mobile, in the order the loop reads them. The
    // empty strings show how the screen copes with missing data.
    const char* nombres[][4] = {{"María José", "Pérez Gómez", "Cali", "3001234567"},
                                {"Luz Ángela", "Ríos", "Bogotá", "3109876543"},
                                {"Carolina", "Martínez Ospina", "Medellín", ""},
                                {"ana", "", "", "+52 55 1234 5678"}};
    qint64 id = 1;
    for (const auto& n : nombres) {
        Cliente c;
        c.id = id++;
        c.nombres = QString::fromUtf8(n[0]);
        c.apellidos = QString::fromUtf8(n[1]);
        c.ciudad = QString::fromUtf8(n[2]);
        c.celular = QString::fromUtf8(n[3]);
        c.direccion =
            QStringLiteral("Calle 45 # 12-30, apartamento 502, conjunto residencial Los Almendros, barrio El Prado");
        clientes.push_back(c);
    }
    open(
        new ClientesProductoScreen(clientes, QStringLiteral("Crema Hidratante Facial de Noche con Ácido Hialurónico")));
    shot(QStringLiteral("clientes_producto"));
}

// The wide table's other states: waiting for the costs, an item without
// them, a long name, and the last page closing with the totals, also at the
// band's narrowest width.
TEST_F(VentasScreenshots, MonthTableStates) {
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR no está definido";
    // Fourteen products need a second page. The edits below change only the JSON, at "Producto 04"
    // and "Producto 13"; the seeded lines keep their names and links.
    auto items = seedMes(14);
    (*items)[3]["producto"] = "Crema Hidratante Facial de Noche con Ácido Hialurónico y Extracto de Rosa Mosqueta";
    (*items)[12].erase("ids");  // nothing to link: "Sin costos registrados"
    auto* mes = new VentasDetalleMesScreen(11, 2025, items);
    // The rows as they stand once the page's costs are in, the second page still loading.
    bool parcheada = false;
    // Connected before the push, so a change of state during the first load is not missed.
    QObject::connect(mes, &VentasDetalleMesScreen::stateChanged, mes, [&] {
        // Lets through just the moment when no load is running but costs are still missing. The
        // flag keeps a later signal from overwriting the picture.
        if (parcheada || mes->cargandoCostos() || mes->costosCompletos()) return;
        parcheada = true;
        window->grab().save(testsupport::screenshotPath(QStringLiteral("ventas_detalle_tabla_parcheada.png")));
    });
    // Pushed directly, with the picture taken at once, to catch the table before its costs arrive.
    nav->push(mes);
    window->grab().save(testsupport::screenshotPath(QStringLiteral("ventas_detalle_tabla_validando.png")));
    ASSERT_TRUE(waitFor([&] { return mes->costosCompletos() && !mes->cargandoCostos(); }));
    // Pages count from zero, so 1 is the second and last page, the one with the totals.
    mes->cambiarPagina(1);
    shot(QStringLiteral("ventas_detalle_tabla_totales"));
    window->resize(860, 700);
    spin(60);
    screenshot(window.get(), QStringLiteral("ventas_detalle_tabla_totales_860"));
    mes->cambiarPagina(0);
    screenshot(window.get(), QStringLiteral("ventas_detalle_tabla_860"));
}

}  // namespace
}  // namespace ventastest
