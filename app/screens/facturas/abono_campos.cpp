/*
 * Holds the text rules of the instalment forms as free functions without state: money while it is
 * typed, the value checks, the date and name as shown, and the choice of reminder control. Reading
 * an amount is left to ItemFacturaPrecios and Money. errorValorAbono builds on errorValor, so a
 * change there reaches both checks.
 */
#include "screens/facturas/abono_campos.h"

#include "models/json_read.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/abono_service.h"
#include "utils/money.h"
#include "utils/pais.h"

namespace AbonoCampos {

QString textoDinero(const QString& text, const QString& pais) {
    // The receipt keeps whole amounts in every country.
    const QString agrupado = Money::agruparAunPasado(text, Pais::de(pais), 0);
    // An empty result means the text did not read as money, so what she typed is handed back
    // instead of wiped.
    return agrupado.isEmpty() ? text : agrupado;
}

QString errorValor(const QString& text, const QString& pais) {
    if (ItemFacturaPrecios::leerMonto(text, pais).rechazo == Money::Lectura::Rechazo::Texto)
        return QStringLiteral("Por favor ingrese un valor válido");
    // Only the unreadable text is answered above; the other refusals, and the empty field, get
    // their wording here.
    return ItemFacturaPrecios::errorDinero(text, pais, QStringLiteral("Por favor ingrese el valor"));
}

QString errorValorAbono(const QString& text, const QString& pais) {
    const QString error = errorValor(text, pais);
    if (!error.isEmpty()) return error;
    // An instalment of nothing pays nothing and only clutters her plan.
    if (ItemFacturaPrecios::leerDinero(text, pais) == 0) return AbonoService::errorValor(0);
    return {};
}

QString fechaCorta(const QDateTime& fecha) {
    const QDate d = models::calendarDate(fecha);
    if (!d.isValid()) return QStringLiteral("Sin fecha");  // the stored date could not be read
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString nombreCliente(const std::optional<Cliente>& cliente) {
    if (!cliente) return QStringLiteral("Cliente");
    const QString nombre =
        (cliente->nombres.value_or(QString()) + u' ' + cliente->apellidos.value_or(QString())).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Cliente") : nombre;
}

bool esPagado(const QString& estado) { return estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0; }

Recordatorio controlRecordatorio(const QString& estado, const QDateTime& fecha, const QDateTime& ahora) {
    // Paid goes first, so the date no longer matters.
    if (esPagado(estado)) return Recordatorio::Ninguno;
    // Both as her wall clock: the stored digits against her local now.
    const QDateTime suya = models::wallClock(fecha);
    const QDateTime local = ahora.toLocalTime();
    // The test is strict: an instalment dated this very moment already counts as due.
    return suya > local ? Recordatorio::Interruptor : Recordatorio::Enviar;
}

QString medioUsado(const ServiceResult& result) {
    const auto& extras = result.extras;
    // A result without a readable method keeps this default, which is told as SMS.
    std::string metodo = "mensaje";
    if (extras.contains("metodoUsado") && extras["metodoUsado"].is_string())
        metodo = extras["metodoUsado"].get<std::string>();
    return metodo == "whatsapp" ? QStringLiteral("WhatsApp") : QStringLiteral("SMS");
}

}  // namespace AbonoCampos
