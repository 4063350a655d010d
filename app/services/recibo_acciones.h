#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "models/catalogo.h"
#include "models/factura.h"
#include "models/tarea.h"
#include "services/http/service_exception.h"

// The writes of a receipt that take more than one request: generate, date
// and state (annul), delete, a line added, changed or deleted, one
// instalment or a payment plan. Each reads the receipt first, finishes what
// an earlier try left owed (RecibosPendientes), refuses a receipt deleted or
// annulled meanwhile, notes what its next write makes due, and only then
// writes. A stock movement and a record are so made once across a failure
// at any step, a retry and a restart of the program.
//
// A receipt is written with only the lists a change needs: the backend takes
// "items" and "abonos" as the full set, so a copy read earlier would detach
// what was added since.
namespace ReciboAcciones {

// A write the stored receipt does not allow; its message is for her.
// `factura` is the receipt as stored, when it was read.
class Rechazo : public ServiceException {
public:
    explicit Rechazo(QString message, std::optional<Factura> factura = std::nullopt)
        : ServiceException(std::move(message)), m_factura(std::move(factura)) {}
    const std::optional<Factura>& factura() const { return m_factura; }

private:
    std::optional<Factura> m_factura;
};

// Owed steps that can never be done as kept (instalment rows holding an
// amount the rule refuses): dropped, never tried again. Thrown once the
// receipt's other steps are done; its message says what was not saved.
class PasosDescartados : public Rechazo {
public:
    using Rechazo::Rechazo;
};

extern const QString kEliminado;          // "Este recibo fue eliminado."
extern const QString kYaEliminado;        // "Este recibo ya fue eliminado."
extern const QString kAnulado;            // "Este recibo está anulado."
extern const QString kYaGenerado;         // "Este recibo ya fue generado."
extern const QString kItemEliminado;      // "Este item ya fue eliminado del recibo."
extern const QString kProductoExistente;  // the picker's "Producto Existente" message
// A new instalment or plan refused because rows another try left owed on
// the receipt were just finished: the balance it was made on changed.
extern const QString kAbonosAnterioresHechos;

// Whether the refusal is of a receipt annulled or deleted: nothing more can
// be written to it.
bool cerrado(const Rechazo& rechazo);

struct Resultado {
    Factura factura;      // as stored
    bool resumen = true;  // the month summary was rebuilt (a failure there fails the action)
};

// The three follow-up calls after a sale, built from the receipt.
std::vector<Tarea> tareasSeguimiento(const Factura& factura);

// The receipt is gone from the server (a 404): every owed step of it is
// dropped, since none can be done any more; answers what she is told.
Rechazo reciboEliminado(qint64 facturaId);

// Finishes what earlier tries left owed on the receipt; answers it as stored.
// Throws PasosDescartados (with the receipt) when it dropped a step.
QCoro::Task<Factura> completar(QString token, qint64 facturaId);
// The same for every receipt with owed steps; answers how many remain.
// Throws PasosDescartados, after every receipt was tried, when it dropped a step.
QCoro::Task<int> completarTodos(QString token);

// "Borrador" to "Pendiente" or "Pagado" by what the stored receipt shows as
// paid; `fecha` is the date shown (a draft's date changes on screen only).
// Posts the follow-ups when `seguimiento`.
QCoro::Task<Resultado> generar(QString token, qint64 facturaId, QDateTime fecha, bool seguimiento);
// Stores the date and, when given, the state; "Anulado" gives the lines'
// units back. Without a state the receipt keeps the one the server holds: a
// payment stored by another device since the screen read it may have settled it.
QCoro::Task<Resultado> cambiarFechaEstado(QString token, qint64 facturaId, QDateTime fecha,
                                          std::optional<QString> estado);
// Soft-deletes a draft or an annulled receipt; a draft's units come back.
// Another state is refused with the receipt as stored.
QCoro::Task<Resultado> eliminar(QString token, qint64 facturaId);

// What a line's write already made, kept by its form between tries.
struct ProgresoLinea {
    std::optional<ItemFactura> guardada;         // the line as the backend answered it
    std::optional<std::set<qint64>> anteriores;  // the receipt's line ids before a new one was posted
};
struct NuevaLinea {
    qint64 facturaId = 0;
    qint64 consultoraId = 0;
    QDateTime fecha;  // the receipt's, for its month
    Producto producto;
    qint64 cantidad = 0;
    std::optional<qint64> descuento;
    qint64 precio = 0;
    qint64 subtotal = 0;
    bool obsequio = false;
    std::optional<QString> notas;
};
QCoro::Task<Resultado> agregarLinea(QString token, NuevaLinea linea, std::shared_ptr<ProgresoLinea> progreso);

struct LineaCambiada {
    qint64 facturaId = 0;
    qint64 consultoraId = 0;
    QDateTime fecha;
    ItemFactura item;  // as the form was given it
    qint64 cantidad = 0;
    qint64 descuento = 0;
    qint64 precio = 0;
    qint64 subtotal = 0;
    bool obsequio = false;
    std::optional<QString> notas;
};
// A line that already holds the form's values is not written again (a retry
// after the total failed); `progreso`, when given, keeps the line once stored.
QCoro::Task<Resultado> actualizarLinea(QString token, LineaCambiada cambio,
                                       std::shared_ptr<ProgresoLinea> progreso = nullptr);

// A line the backend refuses to delete throws "Error al eliminar el item."
// and changes nothing. An issued receipt's state follows its new total.
QCoro::Task<Resultado> eliminarLinea(QString token, qint64 facturaId, qint64 itemId);

// Before an instalment's own write (an edit, a delete): the stored receipt
// refused when closed, and its balance owed until the rule stores it;
// `saldoHecho` takes the step out then.
QCoro::Task<QString> anotarSaldo(QString token, qint64 facturaId);
void saldoHecho(const QString& paso);

// Instalments: one, or a payment plan's rows in order. A retry finds the
// rows an earlier try created (kept in `progreso`) instead of creating them
// again; the receipt's balance is owed until it is stored.
struct ProgresoAbonos {
    std::optional<std::set<qint64>> anteriores;  // the receipt's instalment ids before the first row
    std::vector<std::optional<Abono>> creados;   // by row
    // The row the backend refused once earlier rows were stored: it and
    // the rows after it are never sent again by this form.
    std::optional<size_t> rechazada;
};
struct NuevoAbono {
    qint64 valor = 0;
    QDateTime fecha;
    std::optional<QString> notas;
    QString estado;
    bool recordatorio = false;
};
// A row the backend refuses (a 4xx but 401) stored nothing: it and the rows
// after it leave what is owed, and PasosDescartados says so (with the
// receipt; its balance stored when earlier rows were). A retry with the same
// `progreso` finishes only the rows stored before it, and says so again. A
// fresh save on a receipt that owes rows of another try finishes those and
// is refused with the receipt as it then stands, since its balance changed.
// Answers the receipt with its balance as stored. A failed month refresh is
// only logged: the receipt is stored by then. A row whose amount the rule
// refuses (AbonoService::errorValor) is refused before any request, with
// the row and the reason.
QCoro::Task<Factura> registrarAbonos(QString token, qint64 facturaId, std::vector<NuevoAbono> filas,
                                     std::shared_ptr<ProgresoAbonos> progreso, bool esPlan);

}  // namespace ReciboAcciones
