/*
 * Creates, changes and deletes invoice lines at the backend. Creating and updating first wait for
 * the backend to accept the line, then start a stock change on the shared queue without waiting
 * for it, so a refused line never moves stock. Deleting touches no stock. Adding wraps creating
 * and replaces its errors with one fixed text, except for a lost answer, which is passed on as it
 * came.
 */
#include "services/item_factura_service.h"

#include "config/settings.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "utils/log.h"

namespace {

using models::Json;

QUrl itemsUrl(const QString& base, std::optional<qint64> id = std::nullopt) {
    return buildUrl(base, QStringLiteral("/items/") + (id ? QString::number(*id) : QString()));
}

}  // namespace

ItemFacturaService::ItemFacturaService() : ItemFacturaService(Settings::instance().backendUrl) {}

ItemFacturaService::ItemFacturaService(QString baseUrl, std::shared_ptr<StockQueue> inventarioService)
    : m_baseUrl(std::move(baseUrl)), m_inventarioService(std::move(inventarioService)) {}

QCoro::Task<ItemFactura> ItemFacturaService::crearItemFactura(qint64 cantidad, std::optional<qint64> descuento,
                                                              qint64 facturaId, qint64 consultoraId, bool isObsequio,
                                                              std::optional<QString> notas, qint64 precio,
                                                              Producto producto, qint64 subtotal, QString token) {
    // The address and the queue are copied before the first suspension, so nothing after the
    // request reads this object and the service may be gone by the time the answer arrives.
    const QString base = m_baseUrl;
    const std::shared_ptr<StockQueue> cola = m_inventarioService;
    Json body = Json::object();
    body["factura"] = facturaId;
    body["producto"] = models::jsonOf(producto.nombre);
    body["idProducto"] = models::jsonOf(producto.id);
    body["cantidad"] = cantidad;
    body["precio"] = precio;
    body["subtotal"] = subtotal;
    body["isObsequio"] = isObsequio;
    // An absent discount or note is left out of the body altogether, unlike updateItemFactura,
    // which sends null for its absent values.
    if (descuento) body["descuento"] = *descuento;
    if (notas) body["notas"] = notas->toStdString();
    const HttpResponse response = co_await Http::postJson(itemsUrl(base), Http::jsonAuthHeaders(token), body);
    // Must stay ahead of the parsing and the queueing: it throws on any status but 200 and 201,
    // and that exception is what keeps a refused line from reaching the stock queue.
    Api::expect(response, QStringLiteral("Error al crear el item: "), Api::Failure::Body, {200, 201});
    ItemFactura item = ItemFactura::fromJson(response.json());
    // Gifts are queued like sold lines, since isObsequio is not looked at. The units go out as a
    // positive number, and the item id falls back to 0 when the answer carries none.
    if (producto.id) StockQueue::iniciar(cola, token, *producto.id, cantidad, item.id.value_or(0), consultoraId, false);
    co_return item;
}

QCoro::Task<ItemFactura> ItemFacturaService::adicionarItemFactura(qint64 cantidad, std::optional<qint64> descuento,
                                                                  qint64 facturaId, qint64 consultoraId,
                                                                  bool isObsequio, std::optional<QString> notas,
                                                                  qint64 precio, Producto producto, qint64 subtotal,
                                                                  QString token) {
    // A copy of the service held in this coroutine's frame, so the awaited creation runs on an
    // object that lives until it ends, whatever happens to the original.
    ItemFacturaService self(m_baseUrl, m_inventarioService);
    try {
        co_return co_await self.crearItemFactura(cantidad, descuento, facturaId, consultoraId, isObsequio, notas,
                                                 precio, producto, subtotal, token);
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "adicionarItemFactura:" << failureText(e);
        // It may be stored: the caller tells her so, and a retry looks first.
        if (esRespuestaPerdida(e)) throw;
    }
    // Reached only when the handler above did not rethrow. The detailed reason, including the
    // backend's answer, stays in the debug log.
    throw ServiceException(QStringLiteral("Error al adicionar item a la factura."));
}

QCoro::Task<ItemFactura> ItemFacturaService::updateItemFactura(CambioItem cambio, QString token) {
    const QString base = m_baseUrl;
    const std::shared_ptr<StockQueue> cola = m_inventarioService;
    try {
        Json body = Json::object();
        body["pedido"] = models::jsonOf(cambio.pedido);
        body["producto"] = models::jsonOf(cambio.producto);
        body["precio"] = cambio.precio;
        body["cantidad"] = cambio.cantidad;
        body["subtotal"] = cambio.subtotal;
        body["notas"] = models::jsonOf(cambio.notas);
        body["idProducto"] = models::jsonOf(cambio.idProducto);
        body["isObsequio"] = models::jsonOf(cambio.isObsequio);
        body["descuento"] = cambio.descuento;
        body["foto"] = models::jsonOf(cambio.foto);
        // Both cost fields are sent as null on every update; CambioItem has no values for them.
        body["idCosto"] = nullptr;
        body["costoUnitario"] = nullptr;
        const HttpResponse response =
            co_await Http::putJson(itemsUrl(base, cambio.id), Http::jsonAuthHeaders(token), body);
        Api::expect(response, QStringLiteral("Error al actualizar el item: "));
        ItemFactura item = ItemFactura::fromJson(response.json());
        // Only the change is queued, not the new total: going from 5 units to 3 queues -2, from 3
        // to 5 queues +2. An edit that leaves the quantity alone queues nothing, so
        // cantidadAnterior must be the quantity stored before this edit.
        const qint64 diferencia = cambio.cantidad - cambio.cantidadAnterior;
        if (diferencia != 0 && cambio.idProducto)
            StockQueue::iniciar(cola, token, *cambio.idProducto, diferencia, item.id.value_or(cambio.id),
                                cambio.consultoraId, true);
        co_return item;
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "updateItemFactura:" << failureText(e);
        // It may be stored: the caller tells her so, and a retry looks first.
        if (esRespuestaPerdida(e)) throw;
    }
    throw ServiceException(QStringLiteral("Error de conexión."));
}

QCoro::Task<bool> ItemFacturaService::eliminarItemFactura(qint64 id, QString token) {
    const QString base = m_baseUrl;
    try {
        const HttpResponse response = co_await Http::del(itemsUrl(base, id), Http::authHeaders(token));
        // A request that throws also ends in false, so false alone does not tell a refusal from a
        // deletion whose answer never arrived.
        co_return Api::answered(response);
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "eliminarItemFactura:" << failureText(e);
    }
    co_return false;
}
