/*
 * Defines the accessors behind which each screen link lives, plus the placeholder a link falls
 * back on. A screen's file calls set on the link and other screens call create on it; both reach
 * the same object because each accessor returns a reference to its own static.
 */
#include "screens/common/screen_links.h"

#include "screens/common/placeholder_screen.h"
#include "screens/common/screen_registry.h"

// The title comes from the registry's table: "FacturasScreen" shows "Recibos", while
// "ViewClientScreen" is not listed there and shows its class name. The last argument gives the bar
// a back arrow, as linked screens are opened from another screen.
QWidget* createLinkPlaceholder(const QString& className) {
    return new PlaceholderScreen(ScreenRegistry::titleOf(className), className, true);
}

namespace ScreenLinks {

// The link is a local static, built on the first call. That lets a static initializer in another
// file fill it while the library loads, whatever order the files are initialized in; a
// namespace-level object might not exist yet. The argument types are variadic because their commas
// would otherwise split them into separate macro parameters, and an empty list gives ScreenLink<>.
#define VALDORA_LINK(function, className, ...)                          \
    ScreenLink<__VA_ARGS__>& function() {                               \
        static ScreenLink<__VA_ARGS__> link(QStringLiteral(className)); \
        return link;                                                    \
    }

// Expands to ScreenLink<Cliente, int>& viewClient(). These types must match the header's
// declaration, since functions cannot differ by return type alone. Two links may share a class
// name, as facturas and facturasFiltradas do, and still hold separate factories.
VALDORA_LINK(viewClient, "ViewClientScreen", Cliente, int)
VALDORA_LINK(createClient, "CreateClientScreen", std::optional<Cliente>)
VALDORA_LINK(editClient, "EditClientScreen", Cliente)
VALDORA_LINK(clienteSearch, "ClienteSearchScreen")
VALDORA_LINK(clientes, "ClientesScreen", std::optional<Empresa>)
VALDORA_LINK(newProspecto, "NewProspectoScreen")
VALDORA_LINK(viewProspecto, "ViewProspectoScreen", Cliente)
VALDORA_LINK(newTarea, "NewTareaScreen", Cliente, bool)
VALDORA_LINK(editTarea, "EditTareaScreen", Tarea, bool)
VALDORA_LINK(newFactura, "NewFacturaScreen", std::optional<Cliente>)
VALDORA_LINK(viewFactura, "ViewFacturaScreen", Factura, std::optional<QString>, int)
VALDORA_LINK(facturas, "FacturasScreen")
VALDORA_LINK(facturasFiltradas, "FacturasScreen", std::optional<QDateTime>, std::optional<QDateTime>,
             std::optional<QString>, std::optional<QString>)
VALDORA_LINK(viewFacturaWidget, "ViewFacturaWidget", QWidget*, Factura)
VALDORA_LINK(selectInventario, "SelectInventarioScreen", Factura)
VALDORA_LINK(newItemFactura, "NewItemFacturaScreen", Factura, Inventario)
VALDORA_LINK(editItemFactura, "EditItemFacturaScreen", Factura, ItemFactura)
VALDORA_LINK(newAbono, "NewAbonoScreen", Factura)
VALDORA_LINK(editAbono, "EditAbonoScreen", Factura, Abono, QString)
VALDORA_LINK(generarAbonos, "GenerarAbonosScreen", Factura)
VALDORA_LINK(abonos, "AbonosScreen")
VALDORA_LINK(completeRegistration, "CompleteRegistrationScreen", User, QString)
VALDORA_LINK(productoDetail, "ProductoDetailScreen", Producto)
VALDORA_LINK(productos, "ProductosScreen", std::optional<Factura>, std::optional<Orden>)
VALDORA_LINK(ventasDetalleMes, "VentasDetalleMesScreen", int, int, VentasItems, std::optional<int>)
VALDORA_LINK(fullscreenChart, "FullscreenChartScreen", models::Json)
VALDORA_LINK(ventasHistoricasProductos, "VentasHistoricasProductosScreen", VentasCompartidas)
VALDORA_LINK(clientesProducto, "ClientesProductoScreen", std::vector<Cliente>, QString)
VALDORA_LINK(ordenDetalleMes, "OrdenDetalleScreen", Orden, int, int, VentasItems, std::optional<int>)

#undef VALDORA_LINK

}  // namespace ScreenLinks
