/*
 * Creates, edits and deletes instalments over HTTP, keeps a receipt's paid amount and state in
 * step with them, and lists the overdue ones. An edit or delete first notes that a balance is
 * owed, changes the instalment, lets aplicarReglaSaldo recompute and store the receipt, and only
 * then marks the note done. New instalments and plans are handed to ReciboAcciones instead. The
 * arithmetic sits in static functions without I/O, and guardarSaldo repeats it on the server's
 * answer until both agree. The one member is the backend address, which the coroutines copy before
 * their first wait.
 */
#include "services/abono_service.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "config/settings.h"
#include "models/monto.h"
#include "platform/app_context.h"
#include "utils/clock.h"
#include "services/session.h"
#include "services/factura_service.h"
#include "services/http/api.h"
#include "services/http/all_pages.h"
#include "services/recibo_acciones.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "utils/log.h"
#include "utils/money.h"

namespace {

using models::Json;

const QString kBorrador = QStringLiteral("Borrador");
// Thrown by guardarSaldo when the last permitted write still disagrees with the instalments listed
// in its answer.
const QString kSaldoCambiante =
    QStringLiteral("Los abonos del recibo cambiaron mientras se guardaba su saldo. Reintenta para completarlo.");

// With an id of 7 the path is "/abonos/7"; without one it is the collection "/abonos", which the
// create posts to.
QUrl abonosUrl(const QString& base, std::optional<qint64> id = std::nullopt) {
    return buildUrl(base, id ? QStringLiteral("/abonos/") + QString::number(*id) : QStringLiteral("/abonos"));
}

}  // namespace

// The address is copied at construction, so a later change of the setting does not reach a service
// that already exists.
AbonoService::AbonoService() : m_baseUrl(Settings::instance().backendUrl) {}
AbonoService::AbonoService(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

// Zero has its own message, apart from negative amounts: -1 and 0 are both refused, 1 passes.
// Callers test the result with isEmpty() and put their own "Error al ..." prefix before it.
QString AbonoService::errorValor(qint64 valor) {
    if (valor < 0) return QStringLiteral("El valor no puede ser negativo");
    // An instalment of nothing pays nothing and only clutters her plan.
    if (valor == 0) return QStringLiteral("El valor del abono debe ser mayor a 0");
    // The comparison is strict, so kMontoMaximo itself is accepted and kMontoMaximo + 1 is the
    // first amount refused.
    if (valor > models::kMontoMaximo) return Money::errorMaximo();
    return {};
}

// The parameters are taken by value because a coroutine outlives the call expression: a reference
// could dangle while the request is pending. An exception thrown in the body reaches the caller
// when the task is awaited, not where it is called.
QCoro::Task<Abono> AbonoService::crearAbono(qint64 valor, QDateTime fecha, std::optional<QString> notas, QString estado,
                                            bool recordatorio, qint64 facturaId, QString token) {
    // The coroutine frame holds only a pointer to this object, so a local copy of the address
    // leaves nothing after the wait that needs the object.
    const QString base = m_baseUrl;
    if (const QString error = errorValor(valor); !error.isEmpty())
        throw ServiceException(QStringLiteral("Error al crear el abono: ") + error);
    Json body = Json::object();
    body["factura"] = facturaId;
    body["valor"] = valor;
    body["fecha"] = models::jsonOf(fecha);
    body["notas"] = models::jsonOf(notas);
    body["estado"] = estado.toStdString();
    body["recordatorio"] = recordatorio;
    const HttpResponse response = co_await Http::postJson(abonosUrl(base), Http::jsonAuthHeaders(token), body);
    // A refusal stored nothing; a lapsed session (401) is not the row's fault.
    if (response.status >= 400 && response.status < 500 && response.status != 401) {
        // A 400 ends here as AbonoRechazado, which callers can catch apart from other failures; a
        // 401 or a 500 goes on to the general check below.
        qCDebug(lcServices) << "crearAbono: rechazado" << response.status;
        throw AbonoRechazado(QStringLiteral("Error al crear el abono: ") + response.text());
    }
    Api::expect(response, QStringLiteral("Error al crear el abono: "), Api::Failure::Body, {200, 201});
    co_return Abono::fromJson(response.json());
}

QCoro::Task<Abono> AbonoService::actualizarAbono(qint64 id, qint64 valor, QDateTime fecha, std::optional<QString> notas,
                                                 QString estado, bool recordatorio, QString token) {
    const QString base = m_baseUrl;
    if (const QString error = errorValor(valor); !error.isEmpty())
        throw ServiceException(QStringLiteral("Error al actualizar el abono: ") + error);
    // Unlike the create, the body carries no "factura": the instalment is named by the URL and the
    // request says nothing about which receipt it belongs to.
    Json body = Json::object();
    body["valor"] = valor;
    body["fecha"] = models::jsonOf(fecha);
    body["notas"] = models::jsonOf(notas);
    body["estado"] = estado.toStdString();
    body["recordatorio"] = recordatorio;
    const HttpResponse response = co_await Http::putJson(abonosUrl(base, id), Http::jsonAuthHeaders(token), body);
    Api::expect(response, QStringLiteral("Error al actualizar el abono: "), Api::Failure::Body, {200});
    co_return Abono::fromJson(response.json());
}

// Deletes the instalment and nothing more: the receipt's paid amount and state are left as they
// were. borrarAbono is the call that also applies the balance rule.
QCoro::Task<> AbonoService::eliminarAbono(qint64 id, QString token) {
    const QString base = m_baseUrl;
    const HttpResponse response = co_await Http::del(abonosUrl(base, id), Http::authHeaders(token));
    // Gone already (a try whose answer was lost): deleted, as asked.
    Api::expect(response, QStringLiteral("Error al eliminar el abono: "), Api::Failure::Body, {200, 204, 404});
}

// Works on its own copy and sends nothing. With a total of 100, a listed paid instalment of 60 and
// a new paid one of 40, the result holds totalAbonos 100 and "Pagado"; were the new one still
// pending, it would hold 60 and "Pendiente".
Factura AbonoService::aplicarSaldo(Factura factura, const std::vector<Abono>& creados) {
    for (const Abono& nuevo : creados) {
        // An instalment without an id can't be matched, so it is appended. The search covers those
        // appended in earlier rounds too, so an id repeated in `creados` is counted once.
        const bool listado = nuevo.id && std::any_of(factura.abonos.begin(), factura.abonos.end(),
                                                     [&nuevo](const Abono& a) { return a.id == nuevo.id; });
        if (!listado) factura.abonos.push_back(nuevo);
    }
    // The sum starts from zero over the whole list instead of adding to the stored amount, so
    // applying the rule twice gives the same result.
    qint64 pagado = 0;
    for (const Abono& a : factura.abonos)
        if (a.estado.compare(QLatin1String("pagado"), Qt::CaseInsensitive) == 0) pagado += a.valor;
    // The paid amount is set whatever the receipt's state; only the state change below is guarded.
    factura.totalAbonos = pagado;
    // A draft, an annulled or a deleted receipt keeps its state: no payment reopens or settles it.
    if (factura.estado != kBorrador && !cerrada(factura)) factura.estado = estadoPorPagos(pagado, factura.total);
    return factura;
}

QString AbonoService::estadoPorPagos(qint64 pagado, qint64 total) {
    // Paying 99 of 100 gives "Pendiente" and 100 of 100 gives "Pagado". A receipt with a total of
    // 0 is "Pagado" with no payment at all.
    return pagado < total ? QStringLiteral("Pendiente") : QStringLiteral("Pagado");
}

bool AbonoService::cerrada(const Factura& factura) {
    // The `borrador` flag is not the state "Borrador": a receipt that is a draft by state alone is
    // not closed, which is why aplicarSaldo tests for that state separately.
    return factura.borrador || factura.estado == QLatin1String("Anulado");
}

QCoro::Task<Factura> AbonoService::guardarSaldo(QString token, Factura leida, std::vector<Abono> creados) {
    FacturaService facturas(m_baseUrl);
    // With no new instalments this is true, since all_of holds on an empty range, and so no list
    // is sent.
    const bool listados = std::all_of(creados.begin(), creados.end(), [&leida](const Abono& c) {
        return std::any_of(leida.abonos.begin(), leida.abonos.end(), [&c](const Abono& a) { return a.id == c.id; });
    });
    Factura nueva = aplicarSaldo(leida, creados);
    // Only what the rule changes goes out: a state sent as read would undo an
    // annulment made meanwhile, which the answer then shows. The list goes
    // only when the backend has not listed a new instalment: a list sent is
    // the full set, and an older one would detach others.
    // Nor does a balance the receipt already holds (a pending instalment's
    // value changed, a retry): its read is the server's.
    if (listados && nueva.totalAbonos == leida.totalAbonos && nueva.estado == leida.estado) co_return nueva;
    Json campos = Json::object();
    campos["totalAbonos"] = nueva.totalAbonos;
    if (nueva.estado != leida.estado) campos["estado"] = nueva.estado.toStdString();
    if (!listados) {
        Json ids = Json::array();
        // The list covers the instalments already read as well as the new ones, because what is
        // sent replaces the set. One without an id has nothing to be linked by and is skipped.
        for (const Abono& a : nueva.abonos)
            if (a.id) ids.push_back(*a.id);
        campos["abonos"] = std::move(ids);
    }
    // Say the total is 100, the write stores 40, and the answer also lists a payment of 60 made
    // meanwhile. The recount gives 100 and "Pagado" against the 40 and "Pendiente" held, so a
    // second write sends both; if its answer agrees, the loop ends.
    for (int vuelta = 1;; ++vuelta) {
        // `campos` is moved away here, so a further round must build a new object before it comes
        // back to this line.
        auto guardando = facturas.guardarCampos(leida.id.value_or(0), std::move(campos), token);
        Factura guardada = co_await std::move(guardando);
        // Closed meanwhile by another program: its state is not the balance's to change.
        if (cerrada(guardada)) co_return guardada;
        // Nothing is passed as newly created: from here on only the instalments the server lists
        // count.
        const Factura segun = aplicarSaldo(guardada);
        if (segun.totalAbonos == guardada.totalAbonos && segun.estado == guardada.estado) co_return guardada;
        qCDebug(lcServices) << "saldo: el recibo lista otros abonos que los contados; vuelta" << vuelta;
        // The count starts at 1 and is tested after the write, so with a limit of 3 the third
        // disagreeing answer throws and no fourth write is made.
        if (vuelta >= kVueltasSaldo) throw ServiceException(kSaldoCambiante);
        // What the answer lists is the server's set: no list is sent again.
        campos = Json::object();
        campos["totalAbonos"] = segun.totalAbonos;
        if (segun.estado != guardada.estado) campos["estado"] = segun.estado.toStdString();
    }
}

// Leaves the owed-balance note alone: callers that set one clear it themselves once this has
// returned.
QCoro::Task<Factura> AbonoService::aplicarReglaSaldo(QString token, Cambio cambio) {
    FacturaService facturas(m_baseUrl);
    AbonoService self(m_baseUrl);
    std::optional<Factura> leida = std::move(cambio.releida);
    if (!leida) leida = co_await facturas.getFactura(cambio.facturaId, token);
    Factura releida = std::move(*leida);
    // Taken before `releida` is moved into guardarSaldo, after which it can no longer be read.
    const bool emitida = releida.estado != kBorrador;
    auto guardando = self.guardarSaldo(token, std::move(releida), std::move(cambio.creados));
    const Factura nueva = co_await std::move(guardando);
    if (emitida) {
        // The summary counts an invoice's payments in the invoice's month; the
        // instalment's own month is refreshed too when it differs.
        const std::vector<QDate> meses = FacturaService::mesesAfectados(std::nullopt, nueva.fecha, cambio.fechaAbono);
        // The refresh has to follow the write, or the months would be worked out from the balance
        // before this change.
        co_await facturas.refrescarMeses(token, meses);
    }
    co_return nueva;
}

QCoro::Task<Factura> AbonoService::registrarAbono(QString token, qint64 facturaId, qint64 valor, QDateTime fecha,
                                                  std::optional<QString> notas, QString estado, bool recordatorio,
                                                  std::shared_ptr<ReciboAcciones::ProgresoAbonos> progreso) {
    ReciboAcciones::NuevoAbono fila{valor, std::move(fecha), std::move(notas), std::move(estado), recordatorio};
    std::vector<ReciboAcciones::NuevoAbono> filas{fila};
    // A call without `progreso` gets one of its own, which a later call cannot share. A caller
    // that may retry has to create it and pass the same one each time.
    if (!progreso) progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
    auto registrando =
        ReciboAcciones::registrarAbonos(std::move(token), facturaId, std::move(filas), std::move(progreso), false);
    co_return co_await std::move(registrando);
}

// The rows travel as one batch down the same path as a single instalment, with the last argument
// true instead of false. Amounts are not checked here; crearAbono checks each one it is given.
QCoro::Task<Factura> AbonoService::registrarPlan(QString token, qint64 facturaId, std::vector<AbonoPlan> plan,
                                                 std::shared_ptr<ReciboAcciones::ProgresoAbonos> progreso) {
    if (!progreso) progreso = std::make_shared<ReciboAcciones::ProgresoAbonos>();
    auto registrando =
        ReciboAcciones::registrarAbonos(std::move(token), facturaId, std::move(plan), std::move(progreso), true);
    co_return co_await std::move(registrando);
}

QCoro::Task<Factura> AbonoService::editarAbono(QString token, qint64 facturaId, qint64 abonoId, qint64 valor,
                                               QDateTime fecha, std::optional<QString> notas, QString estado,
                                               bool recordatorio) {
    // A local service lives in the coroutine frame, so the steps after each wait do not depend on
    // this object still existing.
    AbonoService self(m_baseUrl);
    // The note comes before the change. If the update or the rule then fails, saldoHecho is not
    // reached and the balance stays marked as owed.
    auto anotando = ReciboAcciones::anotarSaldo(token, facturaId);
    const QString paso = co_await std::move(anotando);
    const Abono guardado = co_await self.actualizarAbono(abonoId, valor, fecha, notas, estado, recordatorio, token);
    Cambio cambio;
    cambio.facturaId = facturaId;
    // The date comes from the stored instalment in the answer, not from the argument, so the month
    // refreshed is the one the server holds.
    cambio.fechaAbono = guardado.fecha;
    auto aplicando = self.aplicarReglaSaldo(token, std::move(cambio));
    std::optional<Factura> nueva;
    // Only a receipt that no longer exists is turned into another error; other failures pass to
    // the caller unchanged.
    try {
        nueva = co_await std::move(aplicando);
    } catch (const FacturaNoExiste&) {
        throw ReciboAcciones::reciboEliminado(facturaId);
    }
    ReciboAcciones::saldoHecho(paso);
    co_return std::move(*nueva);
}

QCoro::Task<Factura> AbonoService::borrarAbono(QString token, qint64 facturaId, qint64 abonoId) {
    const QString base = m_baseUrl;
    AbonoService self(base);
    auto anotando = ReciboAcciones::anotarSaldo(token, facturaId);
    const QString paso = co_await std::move(anotando);
    // A 404 is an instalment deleted already, by a try whose later steps
    // failed: the rule below must still run, or the receipt keeps counting it.
    const HttpResponse response = co_await Http::del(abonosUrl(base, abonoId), Http::authHeaders(token));
    Api::expect(response, QStringLiteral("Error al eliminar el abono: "), Api::Failure::Body, {200, 204, 404});
    // No `releida` is given, so the rule reads the receipt after the delete; one read earlier
    // would still list the instalment and count it. With no date named either, only the receipt's
    // own month is refreshed.
    Cambio cambio;
    cambio.facturaId = facturaId;
    auto aplicando = self.aplicarReglaSaldo(token, std::move(cambio));
    std::optional<Factura> nueva;
    try {
        nueva = co_await std::move(aplicando);
    } catch (const FacturaNoExiste&) {
        throw ReciboAcciones::reciboEliminado(facturaId);
    }
    ReciboAcciones::saldoHecho(paso);
    co_return std::move(*nueva);
}

// Works in stages: read the pending receipts, fetch the clients that came as ids, put a client
// object in each receipt, parse them, then pick the overdue instalments. Failing to read the
// receipts ends the call, while failing to read clients only costs their names.
QCoro::Task<std::vector<AbonoPendiente>> AbonoService::getAbonosPendientes(QString token,
                                                                           std::shared_ptr<qint64> omitidas) {
    // Needed after the session lookup has waited, when this object may no longer be there to ask.
    const QString base = m_baseUrl;
    const Session::Lookup session = co_await Session::lookup();
    if (!session.consultoraId) throw ServiceException(Session::kNoConsultora);
    Query query;
    query.add(QStringLiteral("estado"), QStringLiteral("Pendiente"))
        .add(QStringLiteral("consultora"), *session.consultoraId)
        .add(QStringLiteral("_sort"), QStringLiteral("fecha:desc"));
    // Every pending invoice, in bounded pages.
    auto leyendo = Http::getAllPages(base, QStringLiteral("/facturas"), query, Http::jsonAuthHeaders(token));
    const HttpResponse response = co_await std::move(leyendo);
    Api::expectWithText(response, QStringLiteral("Error al cargar abonos pendientes"));
    Json facturas = response.json();
    if (!facturas.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de facturas"));

    // Clients that came as a bare id, read together rather than one by one.
    std::vector<qint64> idsCliente;
    for (const Json& factura : facturas) {
        const Json* cliente = factura.is_object() ? models::memberOf(factura, "cliente") : nullptr;
        if (cliente && cliente->is_number_integer()) idsCliente.push_back(cliente->get<qint64>());
    }
    // unique removes only neighbouring repeats, so the sort must come first: 7, 3, 7 becomes 3, 7,
    // 7 and then 3, 7.
    std::sort(idsCliente.begin(), idsCliente.end());
    idsCliente.erase(std::unique(idsCliente.begin(), idsCliente.end()), idsCliente.end());
    std::unordered_map<qint64, Json> clientes;
    // Takes the ids in slices to keep each URL bounded. With a page size of 100, 250 ids would go
    // as 0 to 99, 100 to 199 and 200 to 249.
    for (size_t desde = 0; desde < idsCliente.size(); desde += size_t(Http::kAllPagesSize)) {
        Query porId;
        const size_t hasta = std::min(idsCliente.size(), desde + size_t(Http::kAllPagesSize));
        for (size_t i = desde; i < hasta; ++i) porId.add(QStringLiteral("id_in"), idsCliente[i]);
        // Asks for as many rows as there are ids in the slice, so a smaller default limit cannot
        // cut the answer short.
        porId.add(QStringLiteral("_limit"), qint64(hasta - desde));
        // The try sits inside the loop so that a failed slice leaves the others to be read; its
        // clients get stand-by names further down.
        try {
            const QUrl url = buildUrl(base, QStringLiteral("/clientes"), porId);
            auto pidiendo = Http::get(url, Http::jsonAuthHeaders(token));
            const HttpResponse answer = co_await std::move(pidiendo);
            if (Api::answered(answer)) {
                Json lista = answer.json();
                if (lista.is_array())
                    for (Json& c : lista) {
                        const Json* id = c.is_object() ? models::memberOf(c, "id") : nullptr;
                        if (id && id->is_number_integer() && !c.empty()) clientes[id->get<qint64>()] = std::move(c);
                    }
            }
        } catch (const std::exception& e) {
            qCDebug(lcServices).noquote() << "getAbonosPendientes clientes:" << failureText(e);
        }
    }

    // Keeps the id when there is one, so the receipt still points at its client even though the
    // names are placeholders.
    const auto standBy = [](const Json& id, const char* nombres, const char* apellidos) {
        Json cliente = Json::object();
        cliente["id"] = id;
        cliente["nombres"] = nombres;
        cliente["apellidos"] = apellidos;
        return cliente;
    };
    std::vector<Factura> leidas;
    leidas.reserve(facturas.size());
    for (Json& factura : facturas) {
        if (!factura.is_object()) throw FormatException(QStringLiteral("Se esperaba una factura"));
        // On an object, operator[] adds a null for a missing key, so a receipt without "cliente"
        // and one with a null client take the same branch.
        Json& cliente = factura["cliente"];
        if (cliente.is_null()) {
            cliente = standBy(nullptr, "Cliente no disponible", "(Prospecto)");
        } else if (cliente.is_number_integer()) {
            const qint64 id = cliente.get<qint64>();
            const auto leido = clientes.find(id);
            // The client is copied, not moved out of the map, because several receipts can share
            // it.
            cliente = leido != clientes.end() ? leido->second : standBy(id, "Cliente", "no disponible");
        }
        // One that cannot be read is left out and counted: it hides no other.
        try {
            leidas.push_back(Factura::fromJson(factura));
        } catch (const models::JsonReadError& e) {
            qCWarning(lcServices).noquote() << "Recibo ilegible en abonos pendientes:" << e.what();
            // Adds to the caller's counter without resetting it, so it should start at zero. The
            // shared pointer keeps it alive across the waits.
            if (omitidas) ++*omitidas;
        }
    }

    // Her wall-clock due date against her clock, both as the digits they
    // read: due at 13:00 is not overdue at 10:00.
    const auto reloj = [](const QDateTime& dt) { return QDateTime(dt.date(), dt.time(), Qt::UTC).toMSecsSinceEpoch(); };
    // Comparing instants would differ: a due date held as 13:00 UTC against a clock at 10:00 in
    // UTC-5, which is 15:00 UTC, would count as overdue. By digits, 13:00 is not before 10:00, so
    // it does not.
    const qint64 ahora = reloj(AppContext::instance().clock().now().toLocalTime());
    std::vector<AbonoPendiente> pendientes;
    for (const Factura& factura : leidas)
        for (const Abono& abono : factura.abonos)
            if (abono.estado == QLatin1String("Pendiente") && abono.fecha.isValid() && reloj(abono.fecha) < ahora)
                pendientes.push_back(AbonoPendiente{abono, factura});
    // Results follow the order of the receipts, then that of each receipt's own list; they are not
    // sorted by instalment date. A receipt with two overdue instalments appears twice, each entry
    // with its own copy.
    co_return pendientes;
}
