#include "services/abono_service.h"

#include <algorithm>

#include "config/settings.h"
#include "services/factura_service.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "utils/log.h"

namespace {

using models::Json;

const QString kBorrador = QStringLiteral("Borrador");

QUrl abonosUrl(const QString& base, std::optional<qint64> id = std::nullopt) {
    return buildUrl(base, id ? QStringLiteral("/abonos/") + QString::number(*id) : QStringLiteral("/abonos"));
}

// The fixed text followed by the raw body, as the instalment calls report.
const HttpResponse& aceptar(const HttpResponse& response, const QString& prefijo, std::initializer_list<int> estados) {
    response.throwIfTransportError();
    if (std::find(estados.begin(), estados.end(), response.status) == estados.end())
        throw ServiceException(prefijo + response.text());
    return response;
}

}  // namespace

AbonoService::AbonoService() : m_baseUrl(Settings::instance().backendUrl) {}
AbonoService::AbonoService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QCoro::Task<Abono> AbonoService::crearAbono(qint64 valor, QDateTime fecha, std::optional<QString> notas,
                                            QString estado, bool recordatorio, qint64 facturaId, QString token) {
    const QString base = m_baseUrl;
    Json body = Json::object();
    body["factura"] = facturaId;
    body["valor"] = valor;
    body["fecha"] = models::jsonOf(fecha);
    body["notas"] = models::jsonOf(notas);
    body["estado"] = estado.toStdString();
    body["recordatorio"] = recordatorio;
    const HttpResponse response = co_await Http::postJson(abonosUrl(base), Http::jsonAuthHeaders(token), body);
    aceptar(response, QStringLiteral("Error al crear el abono: "), {200, 201});
    co_return Abono::fromJson(response.json());
}

QCoro::Task<Abono> AbonoService::actualizarAbono(qint64 id, qint64 valor, QDateTime fecha,
                                                 std::optional<QString> notas, QString estado, bool recordatorio,
                                                 QString token) {
    const QString base = m_baseUrl;
    Json body = Json::object();
    body["valor"] = valor;
    body["fecha"] = models::jsonOf(fecha);
    body["notas"] = models::jsonOf(notas);
    body["estado"] = estado.toStdString();
    body["recordatorio"] = recordatorio;
    const HttpResponse response = co_await Http::putJson(abonosUrl(base, id), Http::jsonAuthHeaders(token), body);
    aceptar(response, QStringLiteral("Error al actualizar el abono: "), {200});
    co_return Abono::fromJson(response.json());
}

QCoro::Task<> AbonoService::eliminarAbono(qint64 id, QString token) {
    const QString base = m_baseUrl;
    const HttpResponse response = co_await Http::del(abonosUrl(base, id), Http::authHeaders(token));
    aceptar(response, QStringLiteral("Error al eliminar el abono: "), {200, 204});
}

Factura AbonoService::aplicarSaldo(Factura factura, const std::vector<Abono>& creados) {
    for (const Abono& nuevo : creados) {
        const bool listado = nuevo.id && std::any_of(factura.abonos.begin(), factura.abonos.end(),
                                                     [&nuevo](const Abono& a) { return a.id == nuevo.id; });
        if (!listado) factura.abonos.push_back(nuevo);
    }
    qint64 pagado = 0;
    for (const Abono& a : factura.abonos)
        if (a.estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0) pagado += a.valor;
    factura.totalAbonos = pagado;
    if (factura.estado != kBorrador)
        factura.estado = pagado < factura.total ? QStringLiteral("Pendiente") : QStringLiteral("Pagado");
    return factura;
}

QCoro::Task<Factura> AbonoService::aplicarReglaSaldo(QString token, Cambio cambio) {
    FacturaService facturas(m_baseUrl);
    std::optional<Factura> leida = std::move(cambio.releida);
    if (!leida) leida = co_await facturas.getFactura(cambio.facturaId, token);
    Factura releida = std::move(*leida);
    const bool emitida = releida.estado != kBorrador;
    Factura nueva = aplicarSaldo(std::move(releida), cambio.creados);
    // The answer of the write is not used: the record built here is the result.
    co_await facturas.actualizarFactura(nueva, token);
    if (emitida) {
        // The summary counts an invoice's payments in the invoice's month; the
        // instalment's own month is refreshed too when it differs.
        const std::vector<QDate> meses = FacturaService::mesesAfectados(std::nullopt, nueva.fecha, cambio.fechaAbono);
        co_await facturas.refrescarMeses(token, meses);
    }
    co_return nueva;
}

QCoro::Task<Factura> AbonoService::registrarAbono(QString token, qint64 facturaId, qint64 valor, QDateTime fecha,
                                                  std::optional<QString> notas, QString estado, bool recordatorio) {
    AbonoService self(m_baseUrl);
    const Abono creado = co_await self.crearAbono(valor, fecha, notas, estado, recordatorio, facturaId, token);
    Cambio cambio;
    cambio.facturaId = facturaId;
    cambio.creados.push_back(creado);
    cambio.fechaAbono = creado.fecha;
    co_return co_await self.aplicarReglaSaldo(token, std::move(cambio));
}

QCoro::Task<Factura> AbonoService::registrarPlan(QString token, qint64 facturaId, std::vector<AbonoPlan> plan) {
    AbonoService self(m_baseUrl);
    FacturaService facturas(m_baseUrl);
    Cambio cambio;
    cambio.facturaId = facturaId;
    cambio.releida = co_await facturas.getFactura(facturaId, token);
    for (const AbonoPlan& cuota : plan) {
        const Abono creado = co_await self.crearAbono(cuota.valor, cuota.fecha, cuota.notas, cuota.estado,
                                                      cuota.recordatorio, facturaId, token);
        cambio.creados.push_back(creado);
    }
    co_return co_await self.aplicarReglaSaldo(token, std::move(cambio));
}

QCoro::Task<Factura> AbonoService::editarAbono(QString token, qint64 facturaId, qint64 abonoId, qint64 valor,
                                               QDateTime fecha, std::optional<QString> notas, QString estado,
                                               bool recordatorio) {
    AbonoService self(m_baseUrl);
    const Abono guardado = co_await self.actualizarAbono(abonoId, valor, fecha, notas, estado, recordatorio, token);
    Cambio cambio;
    cambio.facturaId = facturaId;
    cambio.fechaAbono = guardado.fecha;
    co_return co_await self.aplicarReglaSaldo(token, std::move(cambio));
}

QCoro::Task<Factura> AbonoService::borrarAbono(QString token, qint64 facturaId, qint64 abonoId) {
    const QString base = m_baseUrl;
    AbonoService self(base);
    // A 404 is an instalment deleted already, by a try whose later steps
    // failed: the rule below must still run, or the receipt keeps counting it.
    const HttpResponse response = co_await Http::del(abonosUrl(base, abonoId), Http::authHeaders(token));
    aceptar(response, QStringLiteral("Error al eliminar el abono: "), {200, 204, 404});
    Cambio cambio;
    cambio.facturaId = facturaId;
    co_return co_await self.aplicarReglaSaldo(token, std::move(cambio));
}
