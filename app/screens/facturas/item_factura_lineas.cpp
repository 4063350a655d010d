/*
 * Turns what a line form or the receipt detail holds into a call on ReciboAcciones. Each function
 * is a coroutine that awaits the session token, then awaits the action, which does the writing.
 * The two saves pass the caller's progress object through, so a retry can carry on from it; a
 * delete takes none.
 */
#include "screens/facturas/item_factura_lineas.h"

#include "services/session.h"

namespace ItemFacturaLineas {

// The arguments are taken by value so they live in the coroutine across its suspensions; `v`
// refers into that copy.
QCoro::Task<ReciboAcciones::Resultado> agregar(NuevaLinea linea, std::shared_ptr<Progreso> progreso) {
    const QString token = co_await Session::requireToken(QStringLiteral("No se encontró el token"));
    const ItemFacturaPrecios::Valores& v = linea.valores;
    ReciboAcciones::NuevaLinea nueva;
    nueva.facturaId = linea.factura.id.value_or(0);
    nueva.consultoraId = linea.factura.consultora.id;
    nueva.fecha = linea.factura.fecha;
    nueva.producto = linea.producto;
    nueva.cantidad = v.cantidad;
    nueva.descuento = v.descuento;
    nueva.precio = v.precio;
    nueva.subtotal = v.subtotal;
    nueva.obsequio = linea.obsequio;
    nueva.notas = linea.notas;
    auto agregando = ReciboAcciones::agregarLinea(token, std::move(nueva), std::move(progreso));
    co_return co_await std::move(agregando);
}

QCoro::Task<ReciboAcciones::Resultado> actualizar(LineaCambiada cambio, std::shared_ptr<Progreso> progreso) {
    const QString token = co_await Session::requireToken(QStringLiteral("No se encontró el token"));
    const ItemFacturaPrecios::Valores& v = cambio.valores;
    ReciboAcciones::LineaCambiada c;
    c.facturaId = cambio.factura.id.value_or(0);
    c.consultoraId = cambio.factura.consultora.id;
    c.fecha = cambio.factura.fecha;
    c.item = cambio.item;
    c.cantidad = v.cantidad;
    // An edit sends a missing discount as 0, where agregar passes it on as none.
    c.descuento = v.descuento.value_or(0);
    c.precio = v.precio;
    c.subtotal = v.subtotal;
    c.obsequio = cambio.obsequio;
    c.notas = cambio.notas;
    auto cambiando = ReciboAcciones::actualizarLinea(token, std::move(c), std::move(progreso));
    co_return co_await std::move(cambiando);
}

// Just the receipt is kept from the action's result. An id that is not set goes out as 0.
QCoro::Task<Factura> eliminar(Factura mostrada, ItemFactura item) {
    const QString token = co_await Session::requireToken(QStringLiteral("No hay token de autenticación"));
    auto borrando = ReciboAcciones::eliminarLinea(token, mostrada.id.value_or(0), item.id.value_or(0));
    const ReciboAcciones::Resultado r = co_await std::move(borrando);
    co_return r.factura;
}

}  // namespace ItemFacturaLineas
