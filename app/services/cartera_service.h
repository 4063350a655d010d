#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "models/cliente.h"
#include "models/json_read.h"

// An invoice as the receivables read it: only what the figures and the two
// invoice lists need. Amounts are whole currency units read by the receipt's
// own rule (present, whole, neither negative nor beyond the bound); a
// missing or unreadable date is kept as such.
struct CarteraAbono {
    qint64 valor = 0;
    QString estado = QStringLiteral("Pendiente");  // a missing state counts as "Pendiente"
    bool tieneFecha = false;                       // "fecha" present
    // The due date as stored: her calendar day, and her wall-clock time as
    // milliseconds of those digits read as UTC (compared with relojDe(now)).
    std::optional<QDate> venceDia;
    std::optional<qint64> venceReloj;
    // When it was collected (the last change, else the creation): a true
    // instant, and its day in her zone.
    std::optional<qint64> cobroMs;
    std::optional<QDate> cobroDia;

    static CarteraAbono fromJson(const models::Json& json);
};

struct CarteraFactura {
    std::optional<qint64> id;
    std::optional<QString> numero;
    QString estado;
    qint64 total = 0;
    std::optional<QDateTime> fecha;
    std::optional<Cliente> cliente;
    bool tieneAbonos = false;  // "abonos" was a list
    std::vector<CarteraAbono> abonos;

    static CarteraFactura fromJson(const models::Json& json);
    // The same rules, the client's fields kept as stored (enciphered when
    // flagged): for a reader off the window's thread, where the session's
    // cipher may not be used.
    static CarteraFactura fromJsonSinDescifrar(const models::Json& json);
};

// The receivables of a period, in whole currency units. The sums are exact
// and checked: one that would leave the range refuses the answer.
struct EstadisticasCartera {
    qint64 totalVentas = 0;
    qint64 totalPagado = 0;
    qint64 totalRecaudo = 0;
    qint64 totalCartera = 0;
    qint64 carteraVencida = 0;
    qint64 carteraProximaVencer = 0;
    qint64 carteraAlDia = 0;
    int facturasPendientes = 0;
    int facturasPagadas = 0;
    qint64 omitidas = 0;  // receipts that could not be read, left out of every figure
};

// The consultant's receivables ("cartera"), computed from her invoices.
class CarteraService {
public:
    // Instalments due from today up to this many days later are "due soon".
    static constexpr int kDiasProximos = 5;
    // Rows per request when a whole list of invoices is read.
    static constexpr int kPaginaFacturas = 1000;

    CarteraService();  // the backend address from the settings
    explicit CarteraService(QString baseUrl);

    // The period's figures and its "Pendiente" invoices (in the answer's
    // order) from one read of its invoices.
    struct Periodo {
        EstadisticasCartera estadisticas;
        std::vector<CarteraFactura> pendientes;
    };
    // `sigue`, asked before each page, ends the read when the screen that
    // asked is gone or wants another period (it then throws). Each page is
    // read on a worker into its figures and its "Pendiente" invoices and
    // dropped; the clients of those are deciphered on the caller's thread.
    QCoro::Task<Periodo> getPeriodo(QString token, std::optional<QDateTime> desde, std::optional<QDateTime> hasta,
                                    std::function<bool()> sigue = {});
    // One page of a period's invoices as the server answered it (a JSON
    // list): its figures (`omitidas` counts the invoices that could not be
    // read; `totalCartera` is left to the end) and its "Pendiente" invoices,
    // their clients as stored. Runs on any thread. `elementos` counts the
    // list's elements, read or not.
    struct PaginaPeriodo {
        EstadisticasCartera estadisticas;
        std::vector<CarteraFactura> pendientes;
        qint64 elementos = 0;
    };
    static PaginaPeriodo leerPaginaPeriodo(const QByteArray& texto, QDate hoy, std::optional<QDate> desde,
                                           std::optional<QDate> hasta);
    // `pagina` added to `periodo` (the sums checked).
    static void juntarPagina(Periodo& periodo, PaginaPeriodo pagina);
    // The last figure, and the clients of the "Pendiente" invoices
    // deciphered: on the thread that holds the session.
    static void terminarPeriodo(Periodo& periodo);

    // Her first sale and the years with invoices, without reading them all:
    // the first and the last invoice, and a count for each year between.
    struct PrimeraVentaYAnos {
        std::optional<QDateTime> primera;
        QList<int> anos;
    };
    QCoro::Task<PrimeraVentaYAnos> getPrimeraVentaYAnos(QString token);

    // The figures of the invoices dated from `desde`'s day to `hasta`'s
    // whole day. Every failure reads "Error al obtener estadísticas de
    // cartera: " + the failure's text.
    QCoro::Task<EstadisticasCartera> getEstadisticasCartera(QString token, std::optional<QDateTime> desde,
                                                            std::optional<QDateTime> hasta);
    // Years with invoices, newest first.
    QCoro::Task<QList<int>> getAnosDisponibles(QString token);
    // The date of her oldest invoice, if any.
    QCoro::Task<std::optional<QDateTime>> getPrimeraFechaVenta(QString token);

    // The figures of `facturas` with `hoy` as her today; `desde` and `hasta`
    // bound the collected payments (whole days).
    static EstadisticasCartera calcularEstadisticas(const std::vector<CarteraFactura>& facturas, QDate hoy,
                                                    std::optional<QDate> desde, std::optional<QDate> hasta);
    // The total less the paid instalments.
    static qint64 calcularSaldoPendiente(const CarteraFactura& factura);
    // A wall-clock time as the digits it reads, in milliseconds (UTC basis).
    static qint64 relojDe(const QDateTime& local);
    // Something of it is past due at her clock `ahora` (relojDe), or not
    // scheduled at all.
    static bool esVencida(const CarteraFactura& factura, qint64 ahora);
    // A pending instalment falls due after `ahora` and within five days.
    static bool esProximaAVencer(const CarteraFactura& factura, qint64 ahora);

private:
    QString m_baseUrl;
};
