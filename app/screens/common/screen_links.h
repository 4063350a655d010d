#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/catalogo.h"
#include "models/cliente.h"
#include "models/empresa.h"
#include "models/factura.h"
#include "models/json_read.h"
#include "models/tarea.h"
#include "models/user.h"

// Screens of one area open screens of another through these links, so no
// area includes another's headers and each area builds and tests alone. The
// opened screen's own file fills its link when the library loads:
//
//   static const bool linked =
//       (ScreenLinks::viewClient().set([](Cliente c, int tab) { return new ViewClientScreen(c, tab); }), true);
//
// Until it does, a placeholder with the screen's name stands in.
QWidget* createLinkPlaceholder(const QString& className);

template <typename... Args>
class ScreenLink {
public:
    using Factory = std::function<QWidget*(Args...)>;

    explicit ScreenLink(QString className) : m_className(std::move(className)) {}

    void set(Factory factory) { m_factory = std::move(factory); }
    bool isSet() const { return static_cast<bool>(m_factory); }

    QWidget* create(Args... args) const {
        QWidget* screen = m_factory ? m_factory(std::move(args)...) : createLinkPlaceholder(m_className);
        if (screen && screen->objectName().isEmpty()) screen->setObjectName(m_className);
        return screen;
    }

private:
    QString m_className;
    Factory m_factory;
};

namespace ScreenLinks {

// Clients. The picker closes with QVariant::fromValue(Cliente).
ScreenLink<Cliente, int>& viewClient();              // ViewClientScreen(cliente, tab)
ScreenLink<std::optional<Cliente>>& createClient();  // CreateClientScreen(clienteReferidor)
ScreenLink<Cliente>& editClient();                   // EditClientScreen(record)
ScreenLink<>& clienteSearch();                       // ClienteSearchScreen
ScreenLink<std::optional<Empresa>>& clientes();      // ClientesScreen(company filter)

// Prospects and tasks. The task forms close with true after a save.
ScreenLink<>& newProspecto();           // NewProspectoScreen
ScreenLink<Cliente>& viewProspecto();   // ViewProspectoScreen(prospecto)
ScreenLink<Cliente, bool>& newTarea();  // NewTareaScreen(cliente, esProspecto)
ScreenLink<Tarea, bool>& editTarea();   // EditTareaScreen(tarea, esProspecto)

// Receipts.
ScreenLink<std::optional<Cliente>>& newFactura();                 // NewFacturaScreen(cliente)
ScreenLink<Factura, std::optional<QString>, int>& viewFactura();  // ViewFacturaScreen(factura, origen, tab)
ScreenLink<>& facturas();                                         // FacturasScreen
// FacturasScreen(fechaInicio, fechaFin, estado, origen): one month's receipts.
ScreenLink<std::optional<QDateTime>, std::optional<QDateTime>, std::optional<QString>, std::optional<QString>>&
facturasFiltradas();
// A receipt's overview card: a dialog over `context`'s window (open() it).
ScreenLink<QWidget*, Factura>& viewFacturaWidget();  // ViewFacturaWidget(context, factura)

// A receipt's lines and instalments. The line screens and the stock picker
// push a new receipt detail and close with no result; the instalment screens
// close with QVariant::fromValue(Factura), or true from the overdue list.
ScreenLink<Factura>& selectInventario();              // SelectInventarioScreen(factura)
ScreenLink<Factura, Inventario>& newItemFactura();    // NewItemFacturaScreen(factura, inventario)
ScreenLink<Factura, ItemFactura>& editItemFactura();  // EditItemFacturaScreen(factura, item)
ScreenLink<Factura>& newAbono();                      // NewAbonoScreen(factura)
ScreenLink<Factura, Abono, QString>& editAbono();     // EditAbonoScreen(factura, abono, origen)
ScreenLink<Factura>& generarAbonos();                 // GenerarAbonosScreen(factura)

// Receivables.
ScreenLink<>& abonos();  // AbonosScreen

// Sign-up. The phone confirmation goes back to the completion of her record.
ScreenLink<User, QString>& completeRegistration();  // CompleteRegistrationScreen(user, jwt)

// Catalogue. The product's detail with no invoice or order (the home's launches).
ScreenLink<Producto>& productoDetail();  // ProductoDetailScreen(producto)
// The catalogue, picking for a receipt or an order when one is given.
ScreenLink<std::optional<Factura>, std::optional<Orden>>& productos();  // ProductosScreen(factura, orden)

// Sales analytics. A month's sold items as the month summary holds them: the
// list is shared, not copied, because the month detail writes each item's
// loaded cost links ("costos") into it and finds them there when the same
// month is opened again.
using VentasItems = std::shared_ptr<models::Json>;
ScreenLink<int, int, VentasItems, std::optional<int>>&
ventasDetalleMes();                           // VentasDetalleMesScreen(mes, anio, items, page)
ScreenLink<models::Json>& fullscreenChart();  // FullscreenChartScreen(ventas)
// The month list the product history reads, shared with whoever holds it.
using VentasCompartidas = std::shared_ptr<const models::Json>;
ScreenLink<VentasCompartidas>& ventasHistoricasProductos();     // VentasHistoricasProductosScreen(ventas)
ScreenLink<std::vector<Cliente>, QString>& clientesProducto();  // ClientesProductoScreen(clientes, producto)
// The order detail reached from a month detail; its back arrow opens a
// fresh month detail with the same month, items and page.
ScreenLink<Orden, int, int, VentasItems, std::optional<int>>& ordenDetalleMes();  // OrdenDetalleScreen(orden, mes...)

}  // namespace ScreenLinks

Q_DECLARE_METATYPE(Cliente)
Q_DECLARE_METATYPE(Tarea)
Q_DECLARE_METATYPE(Empresa)
Q_DECLARE_METATYPE(Factura)
Q_DECLARE_METATYPE(ItemFactura)
Q_DECLARE_METATYPE(Abono)
