#include "screens/facturas/item_factura_lineas.h"

#include <algorithm>

#include "config/settings.h"
#include "services/factura_service.h"
#include "services/http/service_exception.h"
#include "services/item_factura_service.h"
#include "services/session.h"
#include "utils/log.h"

namespace ItemFacturaLineas {

namespace {

const QString kLineasBorrador = QStringLiteral("Borrador");

// The receipt read again with `linea` in it, stored, and its month rebuilt.
QCoro::Task<Factura> lineasGuardarFactura(QString token, qint64 facturaId, QDateTime fechaFactura, ItemFactura linea) {
    FacturaService facturas;
    auto leyendo = facturas.getFactura(facturaId, token);
    Factura releida = co_await std::move(leyendo);
    Factura nueva = conLinea(std::move(releida), linea);
    auto guardando = facturas.actualizarFactura(nueva, token);
    co_await std::move(guardando);
    auto refrescando = facturas.refrescarMeses(token, FacturaService::mesesAfectados(std::nullopt, fechaFactura));
    co_await std::move(refrescando);
    co_return nueva;
}

}  // namespace

qint64 totalDe(const std::vector<ItemFactura>& items) {
    qint64 total = 0;
    for (const ItemFactura& i : items) total += i.subtotal.value_or(0);
    return total;
}

Factura conLinea(Factura factura, const ItemFactura& linea) {
    if (linea.id) {
        auto& items = factura.items;
        items.erase(
            std::remove_if(items.begin(), items.end(), [&linea](const ItemFactura& i) { return i.id == linea.id; }),
            items.end());
    }
    factura.items.push_back(linea);
    factura.total = totalDe(factura.items);
    return factura;
}

QCoro::Task<Factura> agregar(NuevaLinea linea, std::shared_ptr<Progreso> progreso, std::shared_ptr<StockQueue> cola) {
    const QString token = co_await Session::requireToken(QStringLiteral("No se encontró el token"));
    const qint64 facturaId = linea.factura.id.value_or(0);
    const qint64 consultoraId = linea.factura.consultora.id;
    ItemFacturaService items(Settings::instance().backendUrl, cola);
    const ItemFacturaPrecios::Valores& v = linea.valores;
    if (!progreso->guardada) {
        auto creando = items.adicionarItemFactura(v.cantidad, v.descuento, facturaId, consultoraId, linea.obsequio,
                                                  linea.notas, v.precio, linea.producto, v.subtotal, token);
        progreso->guardada = co_await std::move(creando);
    } else {
        // The line exists since an earlier try: it takes the form's values,
        // and only a changed quantity moves stock.
        const ItemFactura& antes = *progreso->guardada;
        ItemFacturaService::CambioItem cambio;
        cambio.id = antes.id.value_or(0);
        cambio.cantidad = v.cantidad;
        cambio.cantidadAnterior = antes.cantidad.value_or(0);
        cambio.descuento = v.descuento.value_or(0);
        cambio.foto = antes.foto;
        cambio.consultoraId = consultoraId;
        cambio.idProducto = linea.producto.id;
        cambio.isObsequio = linea.obsequio;
        cambio.notas = linea.notas;
        cambio.pedido = antes.pedido;
        cambio.precio = v.precio;
        cambio.producto = linea.producto.nombre;
        cambio.subtotal = v.subtotal;
        auto cambiando = items.updateItemFactura(cambio, token);
        progreso->guardada = co_await std::move(cambiando);
    }
    auto guardando = lineasGuardarFactura(token, facturaId, linea.factura.fecha, *progreso->guardada);
    co_return co_await std::move(guardando);
}

QCoro::Task<Factura> actualizar(LineaCambiada cambio, std::shared_ptr<Progreso> progreso,
                                std::shared_ptr<StockQueue> cola) {
    const QString token = co_await Session::requireToken(QStringLiteral("No se encontró el token"));
    ItemFacturaService items(Settings::instance().backendUrl, cola);
    const ItemFacturaPrecios::Valores& v = cambio.valores;
    const ItemFactura& item = cambio.item;
    ItemFacturaService::CambioItem c;
    c.id = item.id.value_or(0);
    c.cantidad = v.cantidad;
    // After a write that went through, what the backend holds is the
    // baseline: a retry never queues the same difference twice.
    c.cantidadAnterior = progreso->guardada ? progreso->guardada->cantidad.value_or(0) : item.cantidad.value_or(0);
    c.descuento = v.descuento.value_or(0);
    c.foto = item.foto;
    c.consultoraId = cambio.factura.consultora.id;
    c.idProducto = item.idProducto.value_or(0);
    c.isObsequio = cambio.obsequio;
    c.notas = cambio.notas;
    c.pedido = item.pedido.value_or(0);
    c.precio = v.precio;
    c.producto = item.producto.value_or(QString());
    c.subtotal = v.subtotal;
    auto cambiando = items.updateItemFactura(c, token);
    progreso->guardada = co_await std::move(cambiando);
    auto guardando =
        lineasGuardarFactura(token, cambio.factura.id.value_or(0), cambio.factura.fecha, *progreso->guardada);
    co_return co_await std::move(guardando);
}

QCoro::Task<Factura> eliminar(Factura mostrada, ItemFactura item, std::shared_ptr<StockQueue> cola) {
    const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
    ItemFacturaService items(Settings::instance().backendUrl, cola);
    auto borrando = items.eliminarItemFactura(item.id.value_or(0), token);
    // A refused delete changes nothing: no stock back, no receipt written.
    if (!co_await std::move(borrando)) throw ServiceException(QStringLiteral("Error al eliminar el item."));
    if (item.idProducto) {
        const Session::Lookup sesion = co_await Session::lookup();
        if (sesion.consultoraId)
            StockQueue::iniciar(cola, token, *item.idProducto, -item.cantidad.value_or(0), item.id.value_or(0),
                                *sesion.consultoraId, false);
    }
    FacturaService facturas;
    auto leyendo = facturas.getFactura(mostrada.id.value_or(0), token);
    Factura nueva = co_await std::move(leyendo);
    const bool emitida = nueva.estado != kLineasBorrador;
    nueva.total = totalDe(nueva.items);
    if (emitida)
        nueva.estado = nueva.totalAbonos < nueva.total ? QStringLiteral("Pendiente") : QStringLiteral("Pagado");
    auto guardando = facturas.actualizarFactura(nueva, token);
    co_await std::move(guardando);
    if (emitida) {
        auto refrescando = facturas.refrescarMeses(token, FacturaService::mesesAfectados(std::nullopt, nueva.fecha));
        co_await std::move(refrescando);
    }
    co_return nueva;
}

}  // namespace ItemFacturaLineas
