#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/factura.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/stock_queue.h"

// The receipt's side of a line change: the line is written (its stock
// change queued by the line service), the receipt read again, its lines and
// total put right and stored, and its month's summary rebuilt. The new-line
// and edit-line forms save through here, and the receipt detail deletes a
// line through here.
//
// A line's units leave the stock once and come back once: a save that
// failed after the line was written remembers it in its `Progreso`, and the
// retry changes that line (queuing only the difference from what it holds)
// instead of writing another one.
namespace ItemFacturaLineas {

// The sum of the lines' subtotals (a missing one counts 0).
qint64 totalDe(const std::vector<ItemFactura>& items);
// `factura` with `linea` last in its lines, in place of any line with the
// same id (the backend lists a new line under its receipt by itself), and
// the total worked out again.
Factura conLinea(Factura factura, const ItemFactura& linea);

// What a save already wrote, kept by the form between retries.
struct Progreso {
    std::optional<ItemFactura> guardada;  // the line as the backend answered it
};

// A new line of a receipt.
struct NuevaLinea {
    Factura factura;  // as the form was given it
    Producto producto;
    ItemFacturaPrecios::Valores valores;
    bool obsequio = false;
    std::optional<QString> notas;
};
// Throws "Error al adicionar item a la factura." or the receipt services'
// failures. Answers the receipt as stored.
QCoro::Task<Factura> agregar(NuevaLinea linea, std::shared_ptr<Progreso> progreso,
                             std::shared_ptr<StockQueue> cola = StockQueue::porDefecto());

// A changed line.
struct LineaCambiada {
    Factura factura;   // as the form was given it
    ItemFactura item;  // as it was stored when the form opened
    ItemFacturaPrecios::Valores valores;
    bool obsequio = false;
    std::optional<QString> notas;
};
QCoro::Task<Factura> actualizar(LineaCambiada cambio, std::shared_ptr<Progreso> progreso,
                                std::shared_ptr<StockQueue> cola = StockQueue::porDefecto());

// Deletes one line of the receipt `mostrada` and gives its units back.
// A delete the backend refuses throws "Error al eliminar el item." before
// anything else changes; the receipt keeps "Borrador", or becomes
// "Pendiente" or "Pagado" against its paid amount.
QCoro::Task<Factura> eliminar(Factura mostrada, ItemFactura item,
                              std::shared_ptr<StockQueue> cola = StockQueue::porDefecto());

}  // namespace ItemFacturaLineas
