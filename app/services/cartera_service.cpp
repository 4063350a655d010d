/*
 * Turns a consultant's invoices, read from the backend page by page, into receivables figures:
 * sold, paid, collected, overdue, due soon and not yet due. getPeriodo drives the main path: it
 * asks for a page, has a worker run leerPaginaPeriodo on the text, adds the result with
 * juntarPagina, and calls terminarPeriodo once after the last page. The sums come from
 * calcularEstadisticas, which judges due dates by calendar day, while esVencida and
 * esProximaAVencer judge one invoice by the clock. Amounts are whole numbers, added with an
 * overflow check. The other queries find the first sale and the years with sales, and the
 * requesting methods rethrow a failure as a ServiceException with a Spanish prefix.
 */
#include "services/cartera_service.h"

#include <QTime>
#include <algorithm>

#include "config/settings.h"
#include "models/json_fast.h"
#include "models/monto.h"
#include "platform/app_context.h"
#include "utils/segundo_plano.h"
#include "utils/clock.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"

namespace {

using models::Json;

// Both texts are compared exactly, for invoices and instalments alike. An invoice in another state
// adds nothing to the figures; an instalment in another state joins no group, so its amount
// surfaces as the invoice's unscheduled remainder.
const QString kCarteraPagado = QStringLiteral("Pagado");
const QString kCarteraPendiente = QStringLiteral("Pendiente");

// An amount as every receipt reader takes it: present, whole, neither
// negative nor beyond the bound. Anything else refuses the answer instead of
// counting a damaged value as money (or a missing one as 0).
qint64 carteraMonto(const Json& json, const char* key) {
    const Json* value = models::memberOf(json, key);
    if (value && value->is_number_integer()) {
        // An unsigned value may not fit in qint64, so it is first capped at kMontoMaximo + 1, the
        // smallest amount beyond the bound. A value of 2^64 - 1 thus reaches the check below as
        // too large, instead of turning into -1 in the cast.
        const qint64 monto =
            value->is_number_unsigned()
                ? qint64(std::min<std::uint64_t>(value->get<std::uint64_t>(), models::kMontoMaximo + 1))
                : value->get<std::int64_t>();
        if (models::montoLegible(monto)) return monto;
    }
    throw FormatException(QStringLiteral("Valor inesperado en ") + QLatin1String(key));
}

// `suma` += `monto`. Bounded amounts cannot reach the limit in any real
// history; a sum that would is refused rather than wrapped.
void carteraSumar(qint64& suma, qint64 monto) {
    // The builtin stores the wrapped result even when it reports overflow, so after the throw
    // `suma` is no longer usable and the whole calculation has to be abandoned.
    if (__builtin_add_overflow(suma, monto, &suma))
        throw FormatException(QStringLiteral("Suma fuera de rango en la cartera"));
}

// A missing member and one of another type both refuse the record; an empty text is accepted.
QString carteraTextoRequerido(const Json& json, const char* key) {
    const Json* value = models::memberOf(json, key);
    if (!value || !value->is_string())
        throw FormatException(QStringLiteral("Valor inesperado en ") + QLatin1String(key));
    return QString::fromStdString(value->get<std::string>());
}

// The first of `keys` that holds a non-empty text.
std::optional<QString> carteraPrimerTexto(const Json& json, std::initializer_list<const char*> keys) {
    // The order of `keys` is the order of preference. A member of another type or an empty text is
    // passed over, and the next key is tried.
    for (const char* key : keys) {
        const Json* value = models::memberOf(json, key);
        if (value && value->is_string() && !value->get_ref<const std::string&>().empty())
            return QString::fromStdString(value->get<std::string>());
    }
    return std::nullopt;
}

// "fecha_lte" as the backend reads it: a bare day would be that day's 00:00,
// so the bound is the day's last millisecond, in her digits.
QString carteraFinDelDia(const QDateTime& hasta) {
    // The time in `hasta` is ignored: 5 March at 10:00 gives 5 March at 23:59:59.999, so sales
    // later that day are still inside.
    return QString::fromStdString(models::formatWallClock(QDateTime(hasta.date(), QTime(23, 59, 59, 999))));
}

// Her invoices that are not soft-deleted.
Query carteraConsulta(qint64 consultoraId) {
    // No state is filtered here. The queries for the first sale and the years use this as it is,
    // while carteraConsultaPeriodo also excludes drafts and annulled invoices.
    Query query;
    query.add(QStringLiteral("consultora.id"), consultoraId).add(QStringLiteral("borrador_ne"), QStringLiteral("true"));
    return query;
}

void carteraPeriodo(Query& query, const std::optional<QDateTime>& desde, const std::optional<QDateTime>& hasta) {
    // Either end may be absent, which leaves that side open. The start can be sent as a bare day
    // because its 00:00 already takes in the whole day.
    if (desde) query.add(QStringLiteral("fecha_gte"), desde->date().toString(Qt::ISODate));
    if (hasta) query.add(QStringLiteral("fecha_lte"), carteraFinDelDia(*hasta));
}

// The consultant's id, checked before any request goes out.
QCoro::Task<Session::Ids> carteraSesion(QString token) {
    const Session::Lookup session = co_await Session::lookup();
    if (!session.consultoraId) throw ServiceException(Session::kNoConsultora);
    co_return Session::Ids{token, *session.consultoraId};
}

// Every invoice of `query`, read in bounded pages with a total order. One
// that cannot be read is left out and counted in `omitidas`, so that it
// hides no other.
QCoro::Task<std::vector<CarteraFactura>> carteraTodas(QString base, QString token, Query query, QString noOk,
                                                      std::shared_ptr<qint64> omitidas = nullptr,
                                                      std::function<bool()> sigue = {}) {
    // Reading ends at the first page that is not full, so a history that fills exactly two pages
    // costs a third request, answered with an empty list.
    std::vector<CarteraFactura> out;
    for (qint64 start = 0;; start += CarteraService::kPaginaFacturas) {
        // Nobody waits for it any more: no further page is asked for.
        if (sigue && !sigue()) throw ServiceException(QStringLiteral("lectura de la cartera interrumpida"));
        const QUrl url =
            buildUrl(base, QStringLiteral("/facturas"), Http::pageQuery(query, start, CarteraService::kPaginaFacturas));
        const HttpResponse response = co_await Http::get(url, Http::jsonAuthHeaders(token));
        Api::expectWithText(response, noOk);
        const Json list = response.json();
        // An answer that is not a list fails the whole reading, unlike one unreadable invoice,
        // which is only skipped.
        if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de facturas"));
        out.reserve(out.size() + list.size());
        for (const Json& element : list) {
            try {
                out.push_back(CarteraFactura::fromJson(element));
            } catch (const std::exception& e) {
                qCWarning(lcServices).noquote() << "Recibo ilegible en la cartera:" << failureText(e);
                if (omitidas) ++*omitidas;
            }
        }
        // The size of the page as received decides, not the number of invoices kept: with omitted
        // ones left out of the count, a full page would look short and the later pages would be
        // lost.
        if (qint64(list.size()) < CarteraService::kPaginaFacturas) break;
    }
    co_return out;
}

// Makes a single request without paging, so the caller bounds the answer with `_limit` in `query`.
QCoro::Task<Json> carteraFacturas(QString base, QString token, Query query, QString noOk) {
    const HttpResponse response =
        co_await Http::get(buildUrl(base, QStringLiteral("/facturas"), query), Http::jsonAuthHeaders(token));
    Api::expectWithText(response, noOk);
    Json list = response.json();
    if (!list.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de facturas"));
    co_return list;
}

// Her invoices of a period as the figures count them.
Query carteraConsultaPeriodo(qint64 consultoraId, const std::optional<QDateTime>& desde,
                             const std::optional<QDateTime>& hasta) {
    // The key `estado_nin` is added twice, one value each, to exclude both states. Newest first is
    // also the order in which the pending invoices end up in Periodo, since pages are joined as
    // they arrive.
    Query query = carteraConsulta(consultoraId);
    query.add(QStringLiteral("estado_nin"), QStringLiteral("Borrador"))
        .add(QStringLiteral("estado_nin"), QStringLiteral("Anulado"))
        .add(QStringLiteral("_sort"), QStringLiteral("fecha:desc"));
    carteraPeriodo(query, desde, hasta);
    return query;
}

// The date of the first row of a one-row answer; none when it is empty or
// has no date.
std::optional<QDateTime> carteraFechaDe(const Json& list) {
    if (list.empty()) return std::nullopt;
    const Json* fecha = models::memberOf(list.front(), "fecha");
    if (!fecha) return std::nullopt;
    // A date that is present but is not a text, or cannot be parsed, is an error rather than "no
    // date": returning none would tell the caller that there are no sales.
    const auto parsed = fecha->is_string() ? models::parseIsoDate(fecha->get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw FormatException(QStringLiteral("Fecha inválida"));
    return models::wallClock(*parsed);
}

// What the receivables read of a receipt: its lines and its consultant,
// most of the answer, are never built.
const std::initializer_list<std::string_view> kCarteraClaves = {"id",    "numero",  "estado", "total",
                                                                "fecha", "cliente", "abonos"};

// One damaged invoice is logged and counted, and the rest of the page goes on. The client is left
// as received, because only pending invoices are deciphered, later, in terminarPeriodo.
void carteraTomar(const Json& elemento, std::vector<CarteraFactura>& facturas, qint64& omitidas) {
    try {
        facturas.push_back(CarteraFactura::fromJsonSinDescifrar(elemento));
    } catch (const std::exception& e) {
        qCWarning(lcServices).noquote() << "Recibo ilegible en la cartera:" << failureText(e);
        ++omitidas;
    }
}

}  // namespace

// An exception here passes through CarteraFactura's reader, so one instalment with a damaged
// amount or state leaves out the whole invoice instead of understating it.
CarteraAbono CarteraAbono::fromJson(const Json& json) {
    CarteraAbono abono;
    abono.valor = carteraMonto(json, "valor");
    // A missing state (or null) counts as "Pendiente"; a state of another kind is damage.
    if (const Json* estado = models::memberOf(json, "estado")) {
        if (!estado->is_string()) throw FormatException(QStringLiteral("Valor inesperado en estado"));
        abono.estado = QString::fromStdString(estado->get<std::string>());
    }
    if (const Json* fecha = models::memberOf(json, "fecha")) {
        // Set before parsing, to tell a date that cannot be read from no date at all:
        // calcularEstadisticas counts a pending instalment with an unreadable date as not yet due,
        // and one without a date as overdue.
        abono.tieneFecha = true;
        const auto parsed =
            fecha->is_string() ? models::parseIsoDate(fecha->get_ref<const std::string&>()) : std::nullopt;
        if (parsed) {
            abono.venceDia = models::calendarDate(*parsed);
            // The date and time digits are relabelled as UTC, so this number stands for a clock
            // reading and not an instant. relojDe does the same to the present time; a due time of
            // 18:00 is therefore not past while her clock shows 17:59, whatever the zone.
            abono.venceReloj = QDateTime(parsed->date(), parsed->time(), Qt::UTC).toMSecsSinceEpoch();
        }
    }
    // A true instant: its day is the one in her zone.
    std::optional<QString> cobro = carteraPrimerTexto(json, {"updatedAt", "updated_at"});
    // The creation time stands in only when no update time was sent as a non-empty text.
    if (!cobro) cobro = carteraPrimerTexto(json, {"createdAt", "created_at"});
    if (cobro) {
        // Both collection fields are set together or not at all, which lets the window check in
        // calcularEstadisticas test `cobroMs` alone before reading `cobroDia`.
        if (const auto parsed = models::parseIsoDate(*cobro)) {
            abono.cobroMs = parsed->toMSecsSinceEpoch();
            abono.cobroDia = parsed->toLocalTime().date();
        }
    }
    return abono;
}

// For a single invoice whose client is needed readable at once. Bulk reading of a period uses
// fromJsonSinDescifrar and puts off the deciphering.
CarteraFactura CarteraFactura::fromJson(const Json& json) {
    CarteraFactura factura = fromJsonSinDescifrar(json);
    if (factura.cliente && factura.cliente->isFlagged())
        factura.cliente = factura.cliente->withDecryptedSensitiveFields();
    return factura;
}

// Only `estado` and `total` are required at this level, since no figure can be made without them.
// A missing or mistyped id, date, client or instalment list leaves its field at the default.
CarteraFactura CarteraFactura::fromJsonSinDescifrar(const Json& json) {
    if (!json.is_object()) throw FormatException(QStringLiteral("Se esperaba una factura"));
    CarteraFactura factura;
    if (const Json* id = models::memberOf(json, "id"); id && id->is_number_integer()) factura.id = id->get<qint64>();
    // The number may arrive as a text or as another JSON value; the latter is kept in its text
    // form.
    if (const Json* numero = models::memberOf(json, "numero"))
        factura.numero =
            numero->is_string() ? QString::fromStdString(numero->get<std::string>()) : models::jsonTextForm(*numero);
    factura.estado = carteraTextoRequerido(json, "estado");
    factura.total = carteraMonto(json, "total");
    if (const Json* fecha = models::memberOf(json, "fecha"); fecha && fecha->is_string())
        factura.fecha = models::parseIsoDate(fecha->get_ref<const std::string&>());
    if (const Json* cliente = models::memberOf(json, "cliente"); cliente && cliente->is_object())
        factura.cliente = Cliente::fromPlainJson(*cliente);
    // `tieneAbonos` keeps an empty list distinct from a missing one. Entries that are not objects
    // are skipped, whereas an object with a bad amount refuses the invoice.
    if (const Json* abonos = models::memberOf(json, "abonos"); abonos && abonos->is_array()) {
        factura.tieneAbonos = true;
        factura.abonos.reserve(abonos->size());
        for (const Json& abono : *abonos)
            if (abono.is_object()) factura.abonos.push_back(CarteraAbono::fromJson(abono));
    }
    return factura;
}

// The address is taken from the settings once, at construction; a later change there does not
// reach an existing service.
CarteraService::CarteraService() : m_baseUrl(Settings::instance().backendUrl) {}
CarteraService::CarteraService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

// `desde` and `hasta` limit only `totalRecaudo`, by the time each instalment was collected. Every
// other figure covers all the invoices passed in, so the caller must already have chosen them by
// sale date.
EstadisticasCartera CarteraService::calcularEstadisticas(const std::vector<CarteraFactura>& facturas, QDate hoy,
                                                         std::optional<QDate> desde, std::optional<QDate> hasta) {
    // This is the first day that no longer counts as soon, hence the + 1. Were kDiasProximos 7 and
    // today the 1st, due days from the 1st to the 8th would be soon and the 9th not yet due.
    const QDate pronto = hoy.addDays(kDiasProximos + 1);
    const bool conFin = hasta.has_value();
    const qint64 finVentana = conFin ? QDateTime(*hasta, QTime(23, 59, 59)).toMSecsSinceEpoch() : 0;
    const auto enVentana = [&](const CarteraAbono& abono) {
        // Without a known collection time an instalment is left out of the collected sum, even
        // when neither end of the window is given.
        if (!abono.cobroMs) return false;
        if (desde && *abono.cobroDia < *desde) return false;
        return !conFin || *abono.cobroMs <= finVentana;
    };

    EstadisticasCartera e;
    for (const CarteraFactura& factura : facturas) {
        const bool pagada = factura.estado == kCarteraPagado;
        const bool pendiente = factura.estado == kCarteraPendiente;
        if (pagada) ++e.facturasPagadas;
        if (pendiente) ++e.facturasPendientes;
        if (!pagada && !pendiente) continue;
        carteraSumar(e.totalVentas, factura.total);
        if (pagada) {
            // A paid invoice counts as paid for its full total, whatever its instalments add up
            // to. They serve only to tell how much was collected within the window.
            carteraSumar(e.totalPagado, factura.total);
            for (const CarteraAbono& abono : factura.abonos)
                if (abono.estado == kCarteraPagado && enVentana(abono)) carteraSumar(e.totalRecaudo, abono.valor);
            continue;
        }
        // These four sums are kept per invoice, because the unscheduled remainder below can only
        // be worked out against that invoice's own total.
        qint64 pagado = 0, vencido = 0, proximo = 0, alDia = 0;
        for (const CarteraAbono& abono : factura.abonos) {
            const QString& estado = abono.estado;
            if (estado == kCarteraPagado) {
                carteraSumar(pagado, abono.valor);
                if (enVentana(abono)) carteraSumar(e.totalRecaudo, abono.valor);
            } else if (estado == kCarteraPendiente) {
                // A pending instalment without a due date is taken as owed already.
                if (!abono.tieneFecha)
                    carteraSumar(vencido, abono.valor);
                else if (!abono.venceDia)
                    carteraSumar(alDia, abono.valor);
                else {
                    // Her calendar day as stored, against her today.
                    const QDate vence = *abono.venceDia;
                    if (vence < hoy)
                        carteraSumar(vencido, abono.valor);
                    else if (vence < pronto)
                        carteraSumar(proximo, abono.valor);
                    else
                        carteraSumar(alDia, abono.valor);
                }
            }
        }
        // Whole amounts: a remainder above a cent is at least one unit. The
        // scheduled sum is below the range's limit, each part being so.
        qint64 programado = vencido;
        // `programado` started as a copy of `vencido`, so it holds the overdue part as it was
        // before the remainder is added to it.
        carteraSumar(programado, proximo);
        carteraSumar(programado, alDia);
        carteraSumar(programado, pagado);
        // What no paid or pending instalment covers counts as overdue. With a total of 100, 30
        // paid, 20 due soon and 10 later, `programado` is 60 and the other 40 go to `vencido`; the
        // groups 40 + 20 + 10 then match the 70 unpaid. Instalments adding up to more than the
        // total leave no remainder.
        if (factura.total > programado) carteraSumar(vencido, factura.total - programado);
        carteraSumar(e.totalPagado, pagado);
        carteraSumar(e.carteraVencida, vencido);
        carteraSumar(e.carteraProximaVencer, proximo);
        carteraSumar(e.carteraAlDia, alDia);
    }
    // Paid invoices cancel out here, having entered both sums with the same total. Neither sum is
    // negative, so the subtraction cannot overflow.
    e.totalCartera = e.totalVentas - e.totalPagado;
    return e;
}

// The result is not held at zero: paid instalments of 120 on a total of 100 give -20.
qint64 CarteraService::calcularSaldoPendiente(const CarteraFactura& factura) {
    qint64 pagado = 0;
    for (const CarteraAbono& abono : factura.abonos)
        if (abono.estado == kCarteraPagado) carteraSumar(pagado, abono.valor);
    return factura.total - pagado;
}

// Gives the present in the same scale as `venceReloj`: local date and time digits read as if they
// were UTC. Both esVencida and esProximaAVencer need their `ahora` in this form, not as a true
// epoch time.
qint64 CarteraService::relojDe(const QDateTime& local) {
    const QDateTime l = local.toLocalTime();
    return QDateTime(l.date(), l.time(), Qt::UTC).toMSecsSinceEpoch();
}

// Works to the millisecond, where calcularEstadisticas works by day: an instalment due at 09:00
// today is overdue here at 10:00, but still due soon in the figures.
bool CarteraService::esVencida(const CarteraFactura& factura, qint64 ahora) {
    qint64 pagado = 0, vencido = 0, porVencer = 0;
    for (const CarteraAbono& abono : factura.abonos) {
        const QString& estado = abono.estado;
        if (estado == kCarteraPagado)
            carteraSumar(pagado, abono.valor);
        else if (estado == kCarteraPendiente && abono.venceReloj) {
            // A due date is her wall-clock time: compared with her now as it reads.
            if (*abono.venceReloj < ahora)
                carteraSumar(vencido, abono.valor);
            else
                carteraSumar(porVencer, abono.valor);
        }
    }
    if (vencido > 0) return true;
    // Pending instalments without a readable due date were added to no sum, so they remain in this
    // difference. With a total of 100 and 40 paid, a 60 due tomorrow leaves 0 and the invoice is
    // not overdue; the same 60 without a date leaves 60, and it is.
    return factura.total - pagado - vencido - porVencer > 0;
}

bool CarteraService::esProximaAVencer(const CarteraFactura& factura, qint64 ahora) {
    // The conversion to qint64 comes first so that the whole product is computed in 64 bits; in a
    // 32-bit int it would overflow from 25 days on.
    const qint64 limite = ahora + qint64(kDiasProximos) * 24 * 3600 * 1000;
    return std::any_of(factura.abonos.begin(), factura.abonos.end(), [&](const CarteraAbono& abono) {
        if (abono.estado != kCarteraPendiente || !abono.venceReloj) return false;
        // Both ends are excluded: an instalment due exactly now, or exactly at the limit, does not
        // count.
        return *abono.venceReloj > ahora && *abono.venceReloj < limite;
    });
}

QCoro::Task<EstadisticasCartera> CarteraService::getEstadisticasCartera(QString token, std::optional<QDateTime> desde,
                                                                        std::optional<QDateTime> hasta) {
    // Runs the full period reading and keeps only its figures; the pending invoices gathered and
    // deciphered along the way are discarded.
    auto leyendo = getPeriodo(std::move(token), desde, hasta);
    const Periodo periodo = co_await std::move(leyendo);
    co_return periodo.estadisticas;
}

QCoro::Task<QList<int>> CarteraService::getAnosDisponibles(QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        const Session::Ids session = co_await carteraSesion(token);
        // No state or period is filtered, so this walks her whole history. getPrimeraVentaYAnos
        // obtains a list of years with far smaller answers.
        Query query = carteraConsulta(session.consultoraId);
        query.add(QStringLiteral("_sort"), QStringLiteral("fecha:desc"));
        auto leyendo = carteraTodas(base, token, query, QStringLiteral("Error al obtener años disponibles"));
        const std::vector<CarteraFactura> facturas = co_await std::move(leyendo);
        QList<int> anos;
        for (const CarteraFactura& factura : facturas) {
            // An invoice without a readable date belongs to no year and is passed over.
            if (!factura.fecha) continue;
            const int ano = models::calendarDate(*factura.fecha).year();
            if (!anos.contains(ano)) anos.append(ano);
        }
        // The years are put in descending order here, so the result does not depend on the order
        // of the answer.
        std::sort(anos.begin(), anos.end(), std::greater<>());
        co_return anos;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qCDebug(lcServices).noquote() << "getAnosDisponibles:" << failure;
    throw ServiceException(QStringLiteral("Error al obtener años disponibles: ") + failure);
}

QCoro::Task<std::optional<QDateTime>> CarteraService::getPrimeraFechaVenta(QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        const Session::Ids session = co_await carteraSesion(token);
        Query query = carteraConsulta(session.consultoraId);
        // Sorted by ascending date and limited to one row, the answer holds just the earliest
        // invoice, or is empty when she has none.
        query.add(QStringLiteral("_limit"), 1).add(QStringLiteral("_sort"), QStringLiteral("fecha:asc"));
        const Json list =
            co_await carteraFacturas(base, token, query, QStringLiteral("Error al obtener primera fecha de venta"));
        co_return carteraFechaDe(list);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qCDebug(lcServices).noquote() << "getPrimeraFechaVenta:" << failure;
    throw ServiceException(QStringLiteral("Error al obtener primera fecha de venta: ") + failure);
}

// Runs on a worker thread, so it works only on its arguments and returns its own result. The
// figures cover every readable invoice of the page, but only the pending ones are handed back.
CarteraService::PaginaPeriodo CarteraService::leerPaginaPeriodo(const QByteArray& texto, QDate hoy,
                                                                std::optional<QDate> desde,
                                                                std::optional<QDate> hasta) {
    // The view points into `texto` without copying it, so the bytes must stay in place until
    // parsing is done.
    const std::string_view vista(texto.constData(), size_t(texto.size()));
    std::vector<CarteraFactura> facturas;
    qint64 omitidas = 0;
    qint64 elementos = 0;
    const auto tomar = [&](const Json& elemento) {
        // Counted before the attempt to read it, so unreadable invoices are included: getPeriodo
        // compares this number with the page size to recognise the last page.
        ++elementos;
        carteraTomar(elemento, facturas, omitidas);
    };
    switch (models::detail::forEachElementFast(vista, kCarteraClaves, tomar)) {
        case models::detail::FastOutcome::Read:
            break;
        case models::detail::FastOutcome::NotAList:
            throw FormatException(QStringLiteral("Se esperaba una lista de facturas"));
        case models::detail::FastOutcome::TakeGeneral: {
            // What the fast reader gave up on is read as the general parser reads it.
            facturas.clear();
            // The fast reader may already have delivered some elements before giving up. The
            // general parser starts again from the first, so keeping them would count those
            // invoices twice.
            omitidas = elementos = 0;
            std::optional<Json> lista;
            try {
                lista = models::detail::parseListGeneral(vista);
            } catch (const nlohmann::json::parse_error&) {
                throw FormatException(QStringLiteral("La respuesta no es JSON válido"));
            }
            if (!lista) throw FormatException(QStringLiteral("Se esperaba una lista de facturas"));
            for (const Json& elemento : *lista) tomar(elemento);
            break;
        }
    }
    PaginaPeriodo pagina;
    pagina.elementos = elementos;
    pagina.estadisticas = calcularEstadisticas(facturas, hoy, desde, hasta);
    // Set after the assignment above, which replaces the whole structure and would erase the
    // count.
    pagina.estadisticas.omitidas = omitidas;
    // The invoices are moved out only now because calcularEstadisticas needed them intact.
    for (CarteraFactura& factura : facturas)
        if (factura.estado == kCarteraPendiente) pagina.pendientes.push_back(std::move(factura));
    return pagina;
}

// Does not touch `totalCartera`, which stays out of date until terminarPeriodo derives it from the
// joined sums.
void CarteraService::juntarPagina(Periodo& periodo, PaginaPeriodo pagina) {
    EstadisticasCartera& e = periodo.estadisticas;
    const EstadisticasCartera& p = pagina.estadisticas;
    // Every part is a sum of amounts that are not negative: the pages' sums
    // leave the range exactly when the whole one would.
    carteraSumar(e.totalVentas, p.totalVentas);
    carteraSumar(e.totalPagado, p.totalPagado);
    carteraSumar(e.totalRecaudo, p.totalRecaudo);
    carteraSumar(e.carteraVencida, p.carteraVencida);
    carteraSumar(e.carteraProximaVencer, p.carteraProximaVencer);
    carteraSumar(e.carteraAlDia, p.carteraAlDia);
    e.facturasPendientes += p.facturasPendientes;
    e.facturasPagadas += p.facturasPagadas;
    e.omitidas += p.omitidas;
    // The first page with pending invoices hands over its vector whole; later ones are appended,
    // which keeps the order of the answer.
    if (periodo.pendientes.empty())
        periodo.pendientes = std::move(pagina.pendientes);
    else
        periodo.pendientes.insert(periodo.pendientes.end(), std::make_move_iterator(pagina.pendientes.begin()),
                                  std::make_move_iterator(pagina.pendientes.end()));
}

// To be called once, after the last page. Only pending invoices reach this point, so the clients
// of paid ones are not deciphered at all.
void CarteraService::terminarPeriodo(Periodo& periodo) {
    periodo.estadisticas.totalCartera = periodo.estadisticas.totalVentas - periodo.estadisticas.totalPagado;
    for (CarteraFactura& factura : periodo.pendientes)
        if (factura.cliente && factura.cliente->isFlagged())
            factura.cliente = factura.cliente->withDecryptedSensitiveFields();
}

QCoro::Task<CarteraService::Periodo> CarteraService::getPeriodo(QString token, std::optional<QDateTime> desde,
                                                                std::optional<QDateTime> hasta,
                                                                std::function<bool()> sigue) {
    const QString base = m_baseUrl;
    // Today is fixed before the first request, so every page is judged against the same day even
    // if midnight passes during the reading.
    const QDate hoy = AppContext::instance().clock().now().toLocalTime().date();
    const std::optional<QDate> desdeDia = desde ? std::optional<QDate>(desde->date()) : std::nullopt;
    const std::optional<QDate> hastaDia = hasta ? std::optional<QDate>(hasta->date()) : std::nullopt;
    const QString noOk = QStringLiteral("Error al obtener facturas");
    QString failure;
    try {
        const Session::Ids session = co_await carteraSesion(token);
        const Query query = carteraConsultaPeriodo(session.consultoraId, desde, hasta);
        Periodo periodo;
        for (qint64 start = 0;; start += kPaginaFacturas) {
            // Nobody waits for it any more: no further page is asked for.
            if (sigue && !sigue()) throw ServiceException(QStringLiteral("lectura de la cartera interrumpida"));
            const QUrl url =
                buildUrl(base, QStringLiteral("/facturas"), Http::pageQuery(query, start, kPaginaFacturas));
            HttpResponse response = co_await Http::get(url, Http::jsonAuthHeaders(token));
            // The status is checked while the response is still whole, before its body is moved to
            // the worker.
            Api::expectWithText(response, noOk);
            // Read on a worker; the text is let go there, once read.
            auto leyendo = enSegundoPlano<PaginaPeriodo>([texto = std::move(response.body), hoy, desdeDia, hastaDia] {
                return leerPaginaPeriodo(texto, hoy, desdeDia, hastaDia);
            });
            // The next page is requested only after this one has been read, so at most one page's
            // text is held at a time and the pages are joined in order.
            PaginaPeriodo pagina = co_await std::move(leyendo);
            const bool ultima = pagina.elementos < kPaginaFacturas;
            juntarPagina(periodo, std::move(pagina));
            if (ultima) break;
        }
        terminarPeriodo(periodo);
        co_return periodo;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qCDebug(lcServices).noquote() << "getPeriodo:" << failure;
    throw ServiceException(QStringLiteral("Error al obtener estadísticas de cartera: ") + failure);
}

// Finds the years from the two ends of her history and a count for each year between them. With a
// first sale in 2021 and a last one in 2024, it makes two one-row requests, counts 2023 and 2022,
// and gives 2024, 2023, 2022, 2021, leaving out a middle year with no invoices.
QCoro::Task<CarteraService::PrimeraVentaYAnos> CarteraService::getPrimeraVentaYAnos(QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        const Session::Ids session = co_await carteraSesion(token);
        const auto extremo = [&](const char* orden) {
            Query query = carteraConsulta(session.consultoraId);
            query.add(QStringLiteral("_limit"), 1).add(QStringLiteral("_sort"), QLatin1String(orden));
            return query;
        };
        const QString noOk = QStringLiteral("Error al obtener años disponibles");
        PrimeraVentaYAnos out;
        auto leyendoPrimera = carteraFacturas(base, token, extremo("fecha:asc"), noOk);
        const Json primera = co_await std::move(leyendoPrimera);
        out.primera = carteraFechaDe(primera);
        // Without a first sale the list of years stays empty and nothing more is requested.
        if (!out.primera) co_return out;
        auto leyendoUltima = carteraFacturas(base, token, extremo("fecha:desc"), noOk);
        const Json ultima = co_await std::move(leyendoUltima);
        const std::optional<QDateTime> ultimaFecha = carteraFechaDe(ultima);
        const int desdeAno = out.primera->date().year();
        // If the second answer brings no date, the range shrinks to the year of the first sale.
        const int hastaAno = ultimaFecha ? ultimaFecha->date().year() : desdeAno;
        out.anos.append(hastaAno);
        // The years between have invoices only if the backend counts some.
        for (int ano = hastaAno - 1; ano > desdeAno; --ano) {
            Query query = carteraConsulta(session.consultoraId);
            query.add(QStringLiteral("fecha_gte"), QDate(ano, 1, 1).toString(Qt::ISODate));
            query.add(QStringLiteral("fecha_lte"), carteraFinDelDia(QDateTime(QDate(ano, 12, 31), QTime(0, 0))));
            const QUrl url = buildUrl(base, QStringLiteral("/facturas/count"), query);
            auto contando = Http::get(url, Http::jsonAuthHeaders(token));
            const HttpResponse response = co_await std::move(contando);
            Api::expectWithText(response, noOk);
            // toLongLong gives 0 for a text that is not a number, so such an answer leaves the
            // year out instead of failing.
            if (response.text().trimmed().toLongLong() > 0) out.anos.append(ano);
        }
        // The first year goes last to keep the descending order, and is skipped when it is also
        // the latest year, already added above.
        if (desdeAno != hastaAno) out.anos.append(desdeAno);
        co_return out;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    qCDebug(lcServices).noquote() << "getPrimeraVentaYAnos:" << failure;
    throw ServiceException(QStringLiteral("Error al obtener años disponibles: ") + failure);
}
