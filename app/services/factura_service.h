#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "models/factura.h"
#include "services/auth_service.h"

// The consultant's invoices ("Recibos") on the backend.
class FacturaService {
public:
    using Json = models::Json;

    FacturaService();  // the backend address from the settings
    explicit FacturaService(QString baseUrl);

    // Number of issued invoices (not drafts, not annulled, not deleted) in
    // the range. Any failure throws "Error al conectar con el servidor.".
    QCoro::Task<qint64> getTotalFacturas(QString token, std::optional<QDateTime> fechaInicio = std::nullopt,
                                         std::optional<QDateTime> fechaFin = std::nullopt);

    // The issued invoices, newest first.
    QCoro::Task<std::vector<Factura>> getAllFacturas(QString token, std::optional<QString> estado = std::nullopt,
                                                     std::optional<QDateTime> fechaInicio = std::nullopt,
                                                     std::optional<QDateTime> fechaFin = std::nullopt,
                                                     std::optional<QString> numero = std::nullopt);

    // The month list over all issued invoices, newest month first.
    QCoro::Task<Json> getVentasMensuales(QString token);
    // One month's totals record; zeros and no items for a month without invoices.
    QCoro::Task<Json> getResumenVentasMes(QString token, int anio, int mes);

    // The month list built from invoices in the order given (pure; also
    // used by the benchmarks).
    static Json resumirVentasMensuales(const std::vector<Factura>& facturas);
    // One month's record from invoices already limited to that month.
    static Json resumirVentasMes(const std::vector<Factura>& facturas, int anio, int mes);

    // The range of a month: its first day at 00:00 and its last day at
    // 23:59:59.999, local time.
    static std::pair<QDateTime, QDateTime> rangoMes(int anio, int mes);
    // A date bound as the backend's filters take it: local time, to the
    // millisecond, without zone designator.
    static QString textoFecha(const QDateTime& dt);

private:
    QString m_baseUrl;
    AuthService m_auth;
};
