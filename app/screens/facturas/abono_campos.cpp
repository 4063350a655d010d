#include "screens/facturas/abono_campos.h"

#include "models/json_read.h"
#include "screens/facturas/item_factura_precios.h"
#include "services/abono_service.h"
#include "utils/money.h"
#include "utils/pais.h"

namespace AbonoCampos {

QString textoDinero(const QString& text, const QString& pais) {
    const QString agrupado = ItemFacturaPrecios::agruparDinero(text, pais);
    if (!agrupado.isEmpty()) return agrupado;
    if (ItemFacturaPrecios::leerMonto(text, pais).rechazo != Money::Lectura::Rechazo::Maximo) return text;
    // Past the bound the amount is refused, yet it is shown grouped as any
    // other, so she reads the number she typed next to the refusal.
    const Pais& p = Pais::de(pais);
    QString resto = text.trimmed();
    const QString simbolo = p.simboloMoneda.trimmed();
    if (!simbolo.isEmpty() && resto.startsWith(simbolo)) resto = resto.mid(simbolo.size());
    const qsizetype coma = resto.indexOf(p.separadorDecimal);
    QString entero;
    for (const QChar c : resto.left(coma < 0 ? resto.size() : coma))
        if (c >= u'0' && c <= u'9') entero += c;
    while (entero.size() > 1 && entero.startsWith(u'0')) entero.remove(0, 1);
    QString grupos;
    for (qsizetype i = 0; i < entero.size(); ++i) {
        if (i > 0 && (entero.size() - i) % 3 == 0) grupos += p.separadorMiles;
        grupos += entero[i];
    }
    return p.simboloMoneda + grupos + (coma < 0 ? QString() : resto.mid(coma));
}

QString errorValor(const QString& text, const QString& pais) {
    if (ItemFacturaPrecios::leerMonto(text, pais).rechazo == Money::Lectura::Rechazo::Texto)
        return QStringLiteral("Por favor ingrese un valor válido");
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
    if (esPagado(estado)) return Recordatorio::Ninguno;
    // Both as her wall clock: the stored digits against her local now.
    const QDateTime suya = models::wallClock(fecha);
    const QDateTime local = ahora.toLocalTime();
    return suya > local ? Recordatorio::Interruptor : Recordatorio::Enviar;
}

QString medioUsado(const ServiceResult& result) {
    const auto& extras = result.extras;
    std::string metodo = "mensaje";
    if (extras.contains("metodoUsado") && extras["metodoUsado"].is_string())
        metodo = extras["metodoUsado"].get<std::string>();
    return metodo == "whatsapp" ? QStringLiteral("WhatsApp") : QStringLiteral("SMS");
}

}  // namespace AbonoCampos
