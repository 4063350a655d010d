#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "models/factura.h"

// The payment plan of a receipt: an optional first payment, already paid,
// and equal instalments for the rest of the open balance, dated at a
// periodicity from the receipt's date. Pure, so the plan is tested and
// measured without the screen.
namespace AbonoPlan {

// "diario", "semanal", "quincenal", "mensual", in the order of the list.
const QStringList& periodos();
inline QString periodoInicial() { return QStringLiteral("mensual"); }

// The most instalments one plan takes: beyond it a typed number is a
// mistake, and the preview would grow without bound.
inline constexpr int kCuotasMaximas = 1000;

// Instalment `i` (from 1) of a receipt dated `fechaFactura`, as her
// wall-clock date: days for the daily, weekly (7) and fortnightly (15)
// plans, at the receipt's time of day; for the monthly plan the same day of
// month at midnight, kept on the month's last day when the month is shorter
// (31 January, 28 or 29 February, 31 March, 30 April). Another word gives
// the receipt's date.
QDateTime fechaCuota(const QDateTime& fechaFactura, const QString& periodo, int i);

// The sum of the receipt's instalments as the screen holds them, whatever
// their state, and what is left of its total.
qint64 sumaAbonos(const Factura& factura);
inline qint64 saldo(const Factura& factura) { return factura.total - sumaAbonos(factura); }

// The field checks of "Generar Abonos": an empty text when the field passes.
QString errorCuotas(const QString& text);
QString errorPrimerAbono(const QString& text, qint64 total, const QString& pais);
// Checked once the fields passed and the balance is known to be open: a
// first payment cannot exceed what is still owed.
QString errorPrimerAbonoSaldo(qint64 primerAbono, qint64 saldo, const QString& pais);

// The preview: the first payment (when above 0) as a paid row on the
// receipt's date, then `cuotas` rows "Pendiente" with `recordatorio`, the
// last one carrying what the division leaves. Empty when nothing is open.
// Expects `primerAbono` not above the balance and `cuotas` from 1.
std::vector<Abono> generar(const Factura& factura, qint64 primerAbono, int cuotas, const QString& periodo,
                           bool recordatorio);

// "Mensual" for "mensual": the first character upper-cased.
QString capitalize(const QString& text);

}  // namespace AbonoPlan
