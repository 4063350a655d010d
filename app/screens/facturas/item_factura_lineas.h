#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

#include "models/factura.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/recibo_acciones.h"

// The line forms' and the receipt detail's way to a line change: the form's
// values handed to the receipt actions (services/recibo_acciones.h), which
// write the line, move its stock once and store the receipt's total. A
// refusal of the stored receipt throws ReciboAcciones::Rechazo.
namespace ItemFacturaLineas {

// What a save already wrote, kept by the form between retries.
using Progreso = ReciboAcciones::ProgresoLinea;

// A new line of a receipt.
struct NuevaLinea {
    Factura factura;  // as the form was given it
    Producto producto;
    ItemFacturaPrecios::Valores valores;
    bool obsequio = false;
    std::optional<QString> notas;
};
// Answers the receipt as stored, the new line last.
QCoro::Task<ReciboAcciones::Resultado> agregar(NuevaLinea linea, std::shared_ptr<Progreso> progreso);

// A changed line.
struct LineaCambiada {
    Factura factura;   // as the form was given it
    ItemFactura item;  // as it was stored when the form opened
    ItemFacturaPrecios::Valores valores;
    bool obsequio = false;
    std::optional<QString> notas;
};
QCoro::Task<ReciboAcciones::Resultado> actualizar(LineaCambiada cambio, std::shared_ptr<Progreso> progreso);

// Deletes one line of the receipt `mostrada` and gives its units back.
// A delete the backend refuses throws "Error al eliminar el item." before
// anything else changes; the receipt keeps "Borrador", or becomes
// "Pendiente" or "Pagado" against its paid amount.
QCoro::Task<Factura> eliminar(Factura mostrada, ItemFactura item);

}  // namespace ItemFacturaLineas
