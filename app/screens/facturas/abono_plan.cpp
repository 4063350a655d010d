/*
 * Computes a receipt's payment plan from plain values, without widgets or stored state. The field
 * checks return a message or an empty text and come first; generar then turns the open balance
 * into rows, dating each through fechaCuota. Amounts are whole numbers, and the rows add up to
 * exactly what was open when the inputs keep the limits given in the header.
 */
#include "screens/facturas/abono_plan.h"

#include <cmath>

#include "screens/facturas/abono_campos.h"
#include "screens/facturas/item_factura_precios.h"

namespace AbonoPlan {

const QStringList& periodos() {
    static const QStringList list{QStringLiteral("diario"), QStringLiteral("semanal"), QStringLiteral("quincenal"),
                                  QStringLiteral("mensual")};
    return list;
}

QDateTime fechaCuota(const QDateTime& fechaFactura, const QString& periodo, int i) {
    // Her wall-clock date: the stored digits, never shifted by her zone.
    const QDateTime base = models::wallClock(fechaFactura);
    if (periodo == QLatin1String("diario")) return base.addDays(i);
    if (periodo == QLatin1String("semanal")) return base.addDays(qint64(i) * 7);
    if (periodo == QLatin1String("quincenal")) return base.addDays(qint64(i) * 15);
    // Months count from the receipt's date and not from the previous instalment, so a short month
    // does not pull the later ones: 31 January gives 28 February, then 31 March again.
    if (periodo == QLatin1String("mensual"))
        return QDateTime(models::calendarDate(fechaFactura).addMonths(i), QTime(0, 0), Qt::LocalTime);
    return base;
}

qint64 sumaAbonos(const Factura& factura) {
    qint64 suma = 0;
    for (const Abono& a : factura.abonos) suma += a.valor;
    return suma;
}

QString errorCuotas(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("Por favor ingrese el número de cuotas");
    const std::optional<qint64> n = ItemFacturaPrecios::entero(text);
    // entero gives nothing for text that is no whole number; 0 and 1001 are refused by the bounds,
    // 1 and 1000 pass.
    if (!n || *n < 1 || *n > kCuotasMaximas) return QStringLiteral("Por favor ingrese un número válido");
    return {};
}

QString errorPrimerAbono(const QString& text, qint64 total, const QString& pais) {
    const QString error = AbonoCampos::errorValor(text, pais);
    if (!error.isEmpty()) return error;
    // errorValor has passed, so the amount reads and the 0 is only a fallback. An amount equal to
    // the total is accepted.
    if (ItemFacturaPrecios::leerDinero(text, pais).value_or(0) > total)
        return QStringLiteral("El valor no puede ser mayor al total de la factura");
    return {};
}

QString errorPrimerAbonoSaldo(qint64 primerAbono, qint64 saldo, const QString& pais) {
    if (primerAbono <= saldo) return {};
    return QStringLiteral("El valor no puede ser mayor al saldo pendiente de abono: ") +
           ItemFacturaPrecios::dinero(double(saldo), pais);
}

std::vector<Abono> generar(const Factura& factura, qint64 primerAbono, int cuotas, const QString& periodo,
                           bool recordatorio) {
    const qint64 abonado = sumaAbonos(factura);
    qint64 pendiente = factura.total - abonado;
    std::vector<Abono> plan;
    if (pendiente <= 0) return plan;
    // A negative count cast to size_t would ask for a huge block, hence the floor at 0; the extra
    // place is for the first payment.
    plan.reserve(size_t(std::max(cuotas, 0)) + 1);
    if (primerAbono > 0) {
        Abono primero;
        primero.valor = primerAbono;
        primero.fecha = models::wallClock(factura.fecha);
        primero.estado = QStringLiteral("Pagado");
        primero.recordatorio = false;
        plan.push_back(primero);
        pendiente -= primerAbono;
    }
    // A first payment that covers the balance leaves a plan of one row, and this also keeps the
    // division below from a count of 0.
    if (pendiente <= 0 || cuotas < 1) return plan;
    // Rounded down, so the shortfall is never negative: 90000 in 7 gives 12857 each, 89999 in all.
    const qint64 cuota = qint64(std::floor(double(pendiente) / double(cuotas)));
    qint64 planeado = primerAbono > 0 ? primerAbono : 0;
    // Starts at 1, so the first instalment falls one period after the receipt.
    for (int i = 1; i <= cuotas; ++i) {
        Abono fila;
        fila.valor = cuota;
        fila.fecha = fechaCuota(factura.fecha, periodo, i);
        fila.estado = QStringLiteral("Pendiente");
        fila.recordatorio = recordatorio;
        plan.push_back(fila);
        planeado += cuota;
    }
    // The division's remainder goes on the last instalment.
    const qint64 diferencia = factura.total - abonado - planeado;
    // With a total of 100000, nothing paid before and a first payment of 10000, planeado reaches
    // 99999; the missing 1 makes the last row 12858.
    if (diferencia != 0) plan.back().valor += diferencia;
    return plan;
}

QString capitalize(const QString& text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

}  // namespace AbonoPlan
