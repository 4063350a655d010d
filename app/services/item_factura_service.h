#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "models/catalogo.h"
#include "models/factura.h"
#include "services/stock_queue.h"

// The lines ("items") of an invoice. Every change of a sold quantity is
// queued as a stock change, started and not awaited: its outcome is the
// queue's to handle and never reaches the line's caller.
class ItemFacturaService {
public:
    ItemFacturaService();  // the backend address from the settings, the default queue
    explicit ItemFacturaService(QString baseUrl,
                                std::shared_ptr<StockQueue> inventarioService = StockQueue::porDefecto());

    // Throws "Error al crear el item: " + the answer's body on a status other
    // than 200 and 201; a transport failure passes through. Queues
    // +cantidad for the new line when the product has an id.
    QCoro::Task<ItemFactura> crearItemFactura(qint64 cantidad, std::optional<qint64> descuento, qint64 facturaId,
                                              qint64 consultoraId, bool isObsequio, std::optional<QString> notas,
                                              qint64 precio, Producto producto, qint64 subtotal, QString token);
    // crearItemFactura; any failure throws "Error al adicionar item a la factura.".
    QCoro::Task<ItemFactura> adicionarItemFactura(qint64 cantidad, std::optional<qint64> descuento, qint64 facturaId,
                                                  qint64 consultoraId, bool isObsequio, std::optional<QString> notas,
                                                  qint64 precio, Producto producto, qint64 subtotal, QString token);

    // The values of a changed line.
    struct CambioItem {
        qint64 id = 0;        // the line
        qint64 cantidad = 0;  // new quantity
        qint64 cantidadAnterior = 0;
        qint64 descuento = 0;  // percent
        std::optional<QString> foto;
        qint64 consultoraId = 0;
        std::optional<qint64> idProducto;
        std::optional<bool> isObsequio;
        std::optional<QString> notas;
        std::optional<qint64> pedido;
        qint64 precio = 0;                // unit price
        std::optional<QString> producto;  // product name
        qint64 subtotal = 0;
    };
    // PUTs the line and, when the quantity changed, queues the difference
    // (new - previous) as an edit. Any failure throws "Error de conexión.".
    QCoro::Task<ItemFactura> updateItemFactura(CambioItem cambio, QString token);
    // True on 200; false on any other answer or failure. Never throws.
    // Changes no stock: the caller returns the units after a true answer.
    QCoro::Task<bool> eliminarItemFactura(qint64 id, QString token);

private:
    QString m_baseUrl;
    std::shared_ptr<StockQueue> m_inventarioService;
};
