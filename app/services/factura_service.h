#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <QDate>
#include <optional>
#include <utility>
#include <vector>

#include "models/factura.h"
#include "models/ventas_mensuales.h"
#include "services/auth_service.h"
#include "services/http/service_exception.h"

// A receipt the backend no longer has (404), told apart from a failed read.
class FacturaNoExiste : public ServiceException {
public:
    FacturaNoExiste() : ServiceException(QStringLiteral("Este recibo ya no existe.")) {}
};

// The consultant's invoices ("Recibos") on the backend.
class FacturaService {
public:
    using Json = models::Json;

    FacturaService();  // the backend address from the settings
    explicit FacturaService(QString baseUrl);

    // A page of 20 of the consultant's invoices (soft-deleted ones left out),
    // newest first; `page` counts from 1. Empty texts add no filter. Throws
    // "No se encontró el ID de la consultora" before any request and "Error
    // al cargar recibos: " + status; transport and reading failures pass
    // through unchanged.
    QCoro::Task<std::vector<Factura>> getFacturas(QString token, std::optional<QString> estado = std::nullopt,
                                                  std::optional<QDateTime> fechaInicio = std::nullopt,
                                                  std::optional<QDateTime> fechaFin = std::nullopt,
                                                  std::optional<QString> numero = std::nullopt, int page = 1);
    // One client's invoices, newest first. Any failure throws "Error al
    // conectar con el servidor.".
    QCoro::Task<std::vector<Factura>> getFacturasByCliente(qint64 clienteId, QString token);
    // One invoice with its client, lines and instalments. Any failure throws
    // "Error de conexión.".
    // Throws FacturaNoExiste on 404; any other failure "Error de conexión.".
    QCoro::Task<Factura> getFactura(qint64 id, QString token);
    // Stores the whole invoice and answers it as stored. Any failure throws
    // "Error de conexión.".
    QCoro::Task<Factura> actualizarFactura(Factura factura, QString token);
    // The backend takes "items" and "abonos" as the full set of children: a
    // child left out of a list sent is detached. A write sends only the lists
    // it changes, from a receipt read just before.
    enum class Listas { Ambas, Items, Abonos, Ninguna };
    QCoro::Task<Factura> guardarFactura(Factura factura, QString token, Listas listas);
    // Stores only `campos` of the invoice (the backend keeps every field left
    // out as it stands) and answers it as stored; FacturaNoExiste on 404,
    // other failures as guardarFactura.
    QCoro::Task<Factura> guardarCampos(qint64 id, models::Json campos, QString token);
    // A new empty invoice in "Borrador", numbered by counting all of the
    // consultant's invoices plus one. Any failure throws "Error al conectar
    // con el servidor.".
    QCoro::Task<Factura> crearFactura(Cliente cliente, QDateTime fecha, QString token);

    // count + 1, at least five digits ("00042").
    static QString numeroFactura(qint64 cantidad);

    // The first day of each month the change touches, each once, in order:
    // the invoice's month before the change (when given), its month after,
    // and the month the change itself names (an instalment's date).
    static std::vector<QDate> mesesAfectados(std::optional<QDateTime> fechaAntes, QDateTime fechaDespues,
                                             std::optional<QDateTime> fechaNombrada = std::nullopt);
    // Rebuilds each month's cached summary. The invoice writes before it
    // stand whatever happens here, so a failure is logged and answered as
    // false, never thrown: reporting the action as failed would invite a
    // retry that repeats those writes.
    QCoro::Task<bool> refrescarMeses(QString token, std::vector<QDate> meses);

    // Number of issued invoices (not drafts, not annulled, not deleted) in
    // the range. Any failure throws "Error al conectar con el servidor.".
    QCoro::Task<qint64> getTotalFacturas(QString token, std::optional<QDateTime> fechaInicio = std::nullopt,
                                         std::optional<QDateTime> fechaFin = std::nullopt);

    // The issued invoices, newest first, read in pages of `kPaginaFacturas`.
    // With `omitidas`, a receipt that cannot be read is left out and counted
    // there; without it, it fails the whole read.
    static constexpr qint64 kPaginaFacturas = 1000;
    QCoro::Task<std::vector<Factura>> getAllFacturas(QString token, std::optional<QString> estado = std::nullopt,
                                                     std::optional<QDateTime> fechaInicio = std::nullopt,
                                                     std::optional<QDateTime> fechaFin = std::nullopt,
                                                     std::optional<QString> numero = std::nullopt,
                                                     std::shared_ptr<qint64> omitidas = nullptr);

    // The month list over all issued invoices, newest month first. A receipt
    // that cannot be read is left out of the figures and counted in
    // `omitidas` (when given), so one damaged record hides no other.
    QCoro::Task<VentasMensuales> getVentasMensuales(QString token, std::shared_ptr<qint64> omitidas = nullptr);
    // The month list made JSON for a screen (each month with its buyers
    // once), on a worker: for years of receipts it takes long. The list
    // itself comes back too, for the cache.
    static QCoro::Task<std::pair<std::shared_ptr<const Json>, VentasMensuales>> enJson(VentasMensuales ventas);
    // One month's totals record; zeros and no items for a month without
    // invoices. Unreadable receipts are left out and counted as above.
    QCoro::Task<Json> getResumenVentasMes(QString token, int anio, int mes, std::shared_ptr<qint64> omitidas = nullptr);

    // The month list built from invoices in the order given (pure; also
    // used by the benchmarks).
    static VentasMensuales resumirVentasMensuales(const std::vector<Factura>& facturas);
    // One month's record from invoices already limited to that month.
    static Json resumirVentasMes(const std::vector<Factura>& facturas, int anio, int mes);

    // The range of a month: its first day at 00:00 and its last day at
    // 23:59:59.999, local time.
    static std::pair<QDateTime, QDateTime> rangoMes(int anio, int mes);
    // A date or a date bound as the backend takes it: her wall-clock digits
    // as held, to the millisecond, without zone designator.
    static QString textoFecha(const QDateTime& dt);

private:
    struct FiltrosFacturas {
        std::optional<QString> estado;
        std::optional<QDateTime> fechaInicio;
        std::optional<QDateTime> fechaFin;
        std::optional<QString> numero;
        // Set: an unreadable receipt is counted here and left out; unset:
        // it fails the whole read.
        std::shared_ptr<qint64> omitidas = nullptr;
    };
    // getAllFacturas's pages handed to `pagina` one at a time, so a caller
    // that summarises them never holds every invoice at once. `enTrabajador`,
    // when given, takes each page first, on the worker that read it, one page
    // after another; what it leaves in the page goes on to `pagina`.
    using PaginaEnTrabajador = std::function<void(std::vector<Factura>&)>;
    static QCoro::Task<> leerFacturas(QString base, QString token, FiltrosFacturas filtros,
                                      std::function<void(std::vector<Factura>)> pagina,
                                      PaginaEnTrabajador enTrabajador = {});

    QString m_baseUrl;
    AuthService m_auth;
};
