#pragma once

// The stock-side rules the stock, product and order screens share: country
// prices, the unit cost of a new cost lot, the "Default" order, and the
// adjustment of a stock row together with its cost lots. Kept apart from the
// widgets so the sequences of requests are tested without a screen.

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "services/http/service_result.h"
#include "utils/snack_kind.h"

namespace stock {

// A product's price for a country. "MX" takes `mxn`, "PE" `pen`, other codes
// `precio`; with `respaldo` a missing country price falls back to `precio`.
// Missing gives 0.
double precioPais(const Producto* producto, const QString& pais, bool respaldo);

// Rounded to the nearest whole number, halves away from zero.
double redondear(double value);

// A money text read back by the country's separators (up to cents); none
// when it is empty or refused (a minus sign, a letter).
std::optional<double> leerDinero(const QString& text, const QString& pais);

// What a person reads about a failed result of the stock, cost and order
// services. Their own Spanish texts stay; a failure caught on the way (no
// answer, an unreadable one, "Exception: ...") reads as userMessage words
// it; the backend's own words (often English, or a list) give a fixed
// Spanish text instead.
QString textoFalla(const QString& errorCode, const QString& errorMessage);
template <typename T>
QString textoFalla(const ServiceResultOf<T>& result) {
    return textoFalla(result.errorCode, result.errorMessage);
}

// A new cost lot: id 0, dated now, "agregado", the unit cost rounded to the
// decimals of her country's money (Money::decimales).
Costo nuevoLote(models::Related<Inventario> inventario, std::optional<Orden> orden, qint64 cantidad,
                double costoUnitario, QString nombreProducto, double precio, double descuento, int decimales = 0);

// The first order whose number is exactly "Default".
std::optional<Orden> buscarDefault(const std::vector<Orden>& ordenes);

// The consultant's "Default" order: a loaded one, else the one the backend
// holds under that number, else a new one (margin 30) created now. Looking
// the number up first keeps a second "Default" from being created when the
// screen's list is stale or failed to load.
// `creada`, when given, tells whether the order was created by this call.
QCoro::Task<ServiceResultOf<Orden>> obtenerOrdenDefault(std::vector<Orden> cargadas,
                                                        models::Related<Consultora> consultora, bool* creada = nullptr);

// Deletes an order this action created when nothing was booked to it; true
// when it is gone or was never there to remove.
QCoro::Task<bool> quitarOrdenVacia(qint64 ordenId);

// Stock and lots of one product could not be kept together: the text she reads.
QString textoDescuadre(const QString& nombreProducto);
// Two sentences of one message: "a. b", never "a.. b".
QString junto(QString primera, const QString& segunda);

// The newest lots first (by their creation text; lots without one last).
std::vector<Costo> lotesMasRecientesPrimero(std::vector<Costo> lotes);

struct Mensaje {
    SnackKind kind = SnackKind::Standard;
    QString text;
};

// A stock row changed by a difference. The backend has no increment, and a
// sale or another screen may write the row at any time: the row is read
// right before the write, the difference is applied to what was read, and
// the row is read back. When the figure read back is not the one written,
// another write came in between: the difference is applied to the new figure
// once more, and `discrepa` tells when even that does not hold. A raise, and
// a lowering she asked for, go through InventarioService::sumarInventario: one
// whose answer was lost is found in the row (or not) before it is sent again.
struct CambioStock {
    bool ok = false;                 // the difference was written
    qint64 antes = 0;                // the figure read right before the write
    qint64 cantidad = 0;             // the figure afterwards, as last read
    bool movido = false;             // another write reached the row meanwhile
    bool discrepa = false;           // still not the expected figure afterwards
    bool negativo = false;           // refused: the row would go below 0
    bool perdida = false;            // the noted change's answer was lost: it may be stored
    bool sinCerteza = false;         // an earlier lost change cannot be told in or out: nothing sent
    std::optional<Inventario> fila;  // the row as last read
    QString error;                   // Spanish, when not ok
};
// A change that would take the row below 0 is refused before any write.
// `vista`: the figure she saw when she typed the change (see sumarInventario);
// a lowering with it is hers, noted and settled as a raise is.
QCoro::Task<CambioStock> cambiarStock(QString token, qint64 inventarioId, qint64 diferencia,
                                      std::optional<qint64> vista = std::nullopt);
// Takes back a change this program just wrote, when a later step failed: a
// plain write from the figure read, never settled against a change of hers.
QCoro::Task<CambioStock> deshacerCambio(QString token, qint64 inventarioId, qint64 diferencia);
// What she reads when the row moved while it was saved; empty when it did not.
QString avisoCambioStock(const CambioStock& cambio);

// Takes `unidades` out of the lots, newest first. Each lot gives at most its
// unsold units; a lot cut to its sold units keeps them, one with none sold is
// deleted. The first refused write stops the cut; the lots written so far
// are listed as they were, so the caller can put them back.
struct DescuentoLotes {
    qint64 resto = 0;             // units no lot had free
    bool fallo = false;           // a lot write was refused
    QString error;                // Spanish
    std::vector<Costo> escritos;  // lots cut or deleted, as they were before
    std::vector<bool> borrados;   // per lot in `escritos`: deleted
};
QCoro::Task<DescuentoLotes> descontarDeLotes(std::vector<Costo> lotes, qint64 unidades);
// Puts back the lots a cut wrote (a deleted lot is created again, without
// sales, so nothing linked to it is lost); true when every one went back.
QCoro::Task<bool> restaurarLotes(DescuentoLotes descuento);

// The save of the stock entry screen.
struct AjusteStockInput {
    Inventario inventario;  // as shown: saved quantity and lots
    qint64 nuevoStock = 0;
    bool registrarCostos = false;
    QString costoTexto;
    QString margenTexto;
    QString numeroOrdenTexto;
    std::optional<Orden> ordenSeleccionada;
    std::vector<Orden> ordenes;  // every loaded order
    QString pais;
};

struct AjusteStockResult {
    bool guardado = false;  // close the screen with true
    bool enviado = false;   // something reached the backend
    bool ordenError = false, costoError = false, margenError = false;
    QString ordenErrorTexto;               // why the order was refused; empty: it is missing
    std::optional<Inventario> inventario;  // the row to show afterwards
    std::optional<Orden> orden;            // the order the lot went to
    std::vector<Mensaje> mensajes;         // in the order they are shown
};

QCoro::Task<AjusteStockResult> ajustarStock(AjusteStockInput input);

}  // namespace stock

namespace stock {

// The whole stock summed up, and by category name (in the order each name
// is first met). Rows without a product or without a category id count in
// the totals only.
struct TotalCategoria {
    QString nombre;
    qint64 cantidad = 0;
    double valor = 0;
    qint64 productos = 0;
};
struct TotalesInventario {
    qint64 totalCantidad = 0;
    double totalValor = 0;
    qint64 totalProductos = 0;
    std::vector<TotalCategoria> totalesPorCategoria;
};
TotalesInventario calcularTotales(const std::vector<Inventario>& filas, const std::vector<Categoria>& categorias,
                                  const QString& pais);

// The rows as the stock workbook writes them: each product's `precio`
// replaced by its price for the country.
std::vector<Inventario> filasConPrecioPais(std::vector<Inventario> filas, const QString& pais);

}  // namespace stock

namespace stock {

// Units of a row in a source for the association dialog: without an order,
// the stock not covered by lots (0 below 1); with one, its lot's units.
qint64 getCantidadDisponible(const Inventario& fila, std::optional<qint64> ordenId);

// Moves units of a row from one order's lot (or from the units in no
// order) to another order's lot. Units already sold stay in the source. The
// source lot is put back as it was when the destination cannot be written,
// and nothing is written when the source's sales cannot be read.
struct AsociacionInput {
    Inventario inventario;
    std::optional<Orden> origen;  // none: the units in no order
    Orden destino;
    qint64 aAsociar = 0;
    QString pais;
};
struct AsociacionResult {
    bool ok = false;
    bool mismaOrden = false;  // nothing written
    bool ventas = false;      // sold units cover the move; nothing written
    qint64 vendidos = 0;
    qint64 asociadas = 0;  // units the destination gained
    QString error;         // Spanish message
};
QCoro::Task<AsociacionResult> asociarOrden(AsociacionInput input);

// Cost-lot edit from the order detail.
struct EdicionLote {
    Costo lote;  // as loaded
    QString precioTexto, costoTexto, cantidadTexto;
    QString pais;  // whose separators the texts are written with
};
struct EdicionResult {
    bool enviado = false;   // the lot was written
    bool recargar = false;  // reload the order's lots
    std::vector<Mensaje> mensajes;
};
// Refuses a quantity below the lot's sold units or one that would take the
// row's stock below 0, before anything is written; a failed stock read or
// update after the lot was saved is reported as an error.
QCoro::Task<EdicionResult> editarLote(EdicionLote edicion);

// Totals of an order's lots.
struct TotalesOrden {
    double valor = 0, invertido = 0, ganancia = 0;
    qint64 vendidos = 0;
};
TotalesOrden totalesOrden(const std::vector<Costo>& lotes);

// The orders' totals worked out again from their lots and written onto the
// orders whose stored figures differ, so the order list is right without
// opening an order. Run after every change of lots; a failure is only logged,
// since the order detail works them out again at each opening.
QCoro::Task<> recalcularTotalesOrdenes(std::vector<qint64> ordenIds);
// The order a lot belongs to, when it names one.
std::optional<qint64> ordenDeLote(const Costo& lote);

}  // namespace stock
