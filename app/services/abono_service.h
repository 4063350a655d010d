#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "models/factura.h"
#include "services/recibo_acciones.h"

// The instalments ("abonos") of an invoice, and the balance rule every
// instalment change ends with.
// An instalment past its date and still "Pendiente", with its invoice
// (the client settled, all its instalments).
struct AbonoPendiente {
    Abono abono;
    Factura factura;
};

// A create the backend refused with a clear answer (a 4xx other than 401):
// nothing was stored, and the same request would be refused again.
class AbonoRechazado : public ServiceException {
public:
    using ServiceException::ServiceException;
};

class AbonoService {
public:
    AbonoService();  // the backend address from the settings
    explicit AbonoService(QString baseUrl);

    // The rule of an instalment's amount, which the forms check at their
    // field and every write checks again before it is sent: from 1 up to
    // models::kMontoMaximo. Answers what she is told, empty when it passes.
    static QString errorValor(qint64 valor);

    // Throws "Error al crear el abono: " + the answer's body on a status other
    // than 200 and 201 (AbonoRechazado on a 4xx other than 401); a transport
    // failure passes through unchanged. An
    // amount errorValor refuses is never sent: "Error al crear el abono: " and
    // its reason.
    QCoro::Task<Abono> crearAbono(qint64 valor, QDateTime fecha, std::optional<QString> notas, QString estado,
                                  bool recordatorio, qint64 facturaId, QString token);
    // Only 200 is accepted; else "Error al actualizar el abono: " + body. An
    // amount errorValor refuses is never sent, as above.
    QCoro::Task<Abono> actualizarAbono(qint64 id, qint64 valor, QDateTime fecha, std::optional<QString> notas,
                                       QString estado, bool recordatorio, QString token);
    // 200 and 204 are accepted; else "Error al eliminar el abono: " + body.
    QCoro::Task<> eliminarAbono(qint64 id, QString token);

    // Her overdue instalments: those still exactly "Pendiente" whose date
    // has passed by her clock, on her invoices in "Pendiente", newest invoice
    // first. An invoice's client given as a bare id is fetched; one that
    // cannot be read gets stand-by names. Throws "Error al cargar abonos
    // pendientes" on a status other than 200. An invoice that cannot be read
    // is left out and counted in `omitidas` (when given).
    QCoro::Task<std::vector<AbonoPendiente>> getAbonosPendientes(QString token,
                                                                 std::shared_ptr<qint64> omitidas = nullptr);

    // --- Balance rule ------------------------------------------------------

    // The paid amount and state of an invoice whose instalment list is
    // `factura.abonos` plus `creados` (appended in order, skipping any the
    // list already holds: a backend may link a new instalment by itself).
    // Paid counts instalments whose state is "pagado" in any case; a
    // "Borrador" invoice stays "Borrador"; otherwise "Pendiente" below the
    // total and "Pagado" from it on.
    static Factura aplicarSaldo(Factura factura, const std::vector<Abono>& creados = {});
    // The state an issued receipt's paid total gives it: "Pendiente" below
    // the total, "Pagado" from it on.
    static QString estadoPorPagos(qint64 pagado, qint64 total);

    // Annulled, or deleted: no balance changes its state.
    static bool cerrada(const Factura& factura);

    // Writes the balance aplicarSaldo gives for `leida` (the receipt as just
    // read) and `creados`, with only the fields it changes, and reads the
    // answer. A payment posted between that read and this write (another
    // program of hers) is listed there: while the answer's own list gives
    // another paid amount or state than it holds, the balance is worked
    // again from that list and written again, at most kVueltasSaldo writes
    // in all. Answers the receipt as the server holds it (closed, when it
    // was closed meanwhile); throws when it still disagrees after the last
    // write, so the balance stays owed. A balance `leida` already holds is
    // not written: `leida` is answered.
    static constexpr int kVueltasSaldo = 3;
    QCoro::Task<Factura> guardarSaldo(QString token, Factura leida, std::vector<Abono> creados = {});

    // What changed, for the rule. `releida` is the invoice read before the
    // change (a payment plan reads it before creating); without it the rule
    // reads the invoice itself. `fechaAbono` is the instalment's date when the
    // change names one (a new or edited instalment).
    struct Cambio {
        qint64 facturaId = 0;
        std::vector<Abono> creados;
        std::optional<Factura> releida;
        std::optional<QDateTime> fechaAbono;
    };

    // Reads the invoice (unless given), applies aplicarSaldo, stores the
    // result and, for an invoice not in "Borrador", refreshes the cached
    // months of the invoice's date and of `fechaAbono`. Read and write
    // failures throw ("Error de conexión."); a failed month refresh is only
    // logged, since the invoice is already stored. Returns the record as the
    // write's answer gives it (guardarSaldo).
    QCoro::Task<Factura> aplicarReglaSaldo(QString token, Cambio cambio);

    // The four uses, each the change followed by the rule. A new instalment
    // or a plan goes through ReciboAcciones::registrarAbonos: a try that
    // failed after creating leaves them listed under the receipt, and the
    // retry with the same `progreso` finds them instead of creating more.
    QCoro::Task<Factura> registrarAbono(QString token, qint64 facturaId, qint64 valor, QDateTime fecha,
                                        std::optional<QString> notas, QString estado, bool recordatorio,
                                        std::shared_ptr<ReciboAcciones::ProgresoAbonos> progreso = nullptr);
    using AbonoPlan = ReciboAcciones::NuevoAbono;
    QCoro::Task<Factura> registrarPlan(QString token, qint64 facturaId, std::vector<AbonoPlan> plan,
                                       std::shared_ptr<ReciboAcciones::ProgresoAbonos> progreso = nullptr);
    QCoro::Task<Factura> editarAbono(QString token, qint64 facturaId, qint64 abonoId, qint64 valor, QDateTime fecha,
                                     std::optional<QString> notas, QString estado, bool recordatorio);
    // A 404 on the delete counts as deleted already (a retry), and the rule runs.
    QCoro::Task<Factura> borrarAbono(QString token, qint64 facturaId, qint64 abonoId);

private:
    QString m_baseUrl;
};
