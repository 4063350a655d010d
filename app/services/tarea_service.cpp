/*
 * Lists, creates, edits and deletes a consultant's tasks over the backend's REST interface, and
 * supplies the word lists the task forms offer. The pending list takes the longest path: count,
 * fetch one page, put a client object into each task, decipher it, then read the rows. Create and
 * edit share one request body that reduces people to their ids. The member coroutines copy the
 * base address before their first wait, so they do not need the service object afterwards. Apart
 * from the pending list, which is handed its token, they get it from the session on each call.
 */
#include "services/tarea_service.h"

#include <map>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "services/alta_unica.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"
#include "services/session.h"
#include "utils/log.h"

using Json = nlohmann::ordered_json;

namespace {

// base + path + "?" + an already encoded query.
QUrl withQuery(const QString& base, const QString& path, const QString& encodedQuery) {
    // Strict parsing takes the percent escapes as they stand; the tolerant mode would try to
    // repair the text. The caller must therefore have encoded every value, as encodeIso does.
    return QUrl(base + path + u'?' + encodedQuery, QUrl::StrictMode);
}

QString tareaPath(qint64 id) { return QStringLiteral("/tareas/") + QString::number(id); }

// Stands in for a client that cannot be shown. A null id means the task has no client; a real id
// is kept when only the look-up failed, so the task still points to its client.
Json placeholder(Json id, const char* nombres, const char* apellidos) {
    Json c = Json::object();
    c["id"] = std::move(id);
    c["nombres"] = nombres;
    c["apellidos"] = apellidos;
    return c;
}

Json relationById(std::optional<qint64> id) {
    if (!id) return nullptr;
    // The nested braces build an object with one pair: 7 becomes {"id": 7}. Without an id the
    // relation is sent as JSON null.
    return Json{{"id", *id}};
}

}  // namespace

TareaService::TareaService() : TareaService(Settings::instance().backendUrl, AuthService()) {}

TareaService::TareaService(QString baseUrl, AuthService authService)
    : m_baseUrl(std::move(baseUrl)), m_authService(std::move(authService)) {}

QString TareaService::encodeIso(QDateTime fecha) {
    // The instant in UTC: the server reads a bound without a zone as UTC.
    return encodeQueryComponent(QString::fromStdString(models::formatIsoDate(fecha.toUTC())));
}

QString TareaService::tareasPendientesFilterQuery(QDateTime inicio, QDateTime fin, qint64 consultoraId) {
    // Both bounds are inclusive. The excluded states are the same three words that esEstadoCerrado
    // treats as closed, so a change to one list belongs in the other too. Only the dates need
    // encoding; the rest is plain words and digits.
    return QStringLiteral("fecha_gte=") + encodeIso(inicio) + QStringLiteral("&fecha_lte=") + encodeIso(fin) +
           QStringLiteral("&estado_nin=lista&estado_nin=anulada&estado_nin=cancelada&consultora.id=") +
           QString::number(consultoraId);
}

Json TareaService::requestBody(const Tarea& tarea) {
    Json body = tarea.toJson();
    // Both assignments must follow toJson(), since they overwrite whatever it wrote under these
    // keys. A task without a client, or whose client has no id, sends null.
    body["cliente"] = relationById(tarea.cliente ? tarea.cliente->id : std::nullopt);
    body["consultora"] = relationById(tarea.consultora.id);
    return body;
}

// Lets the client reader do the deciphering, then copies the plain values back into the JSON, so
// that the task readers called afterwards see an ordinary client. A task without a client object
// is left alone.
void TareaService::descifrarClienteDeTarea(Json& tarea) {
    if (!tarea.is_object()) return;
    const auto it = tarea.find("cliente");
    if (it == tarea.end() || !it->is_object()) return;
    Json& cliente = *it;
    // Either spelling of the flag may be present; the camel-case one wins when both are. With
    // neither the pointer stays null, which ends as false on the next line, and the client is not
    // touched.
    const Json* flag = cliente.contains("isEncrypted")    ? &cliente["isEncrypted"]
                       : cliente.contains("is_encrypted") ? &cliente["is_encrypted"]
                                                          : nullptr;
    if (!Cliente::parseOptionalBool(flag).value_or(false)) return;
    Cliente plain;
    try {
        plain = Cliente::fromJson(cliente);
    } catch (const std::exception&) {
        return;  // an object the reader refuses is shown as it came
    }
    // Pairs each JSON key with the member of the reader's result that replaces it. A personal
    // field missing from this table would stay as it came while the flag says the object is plain.
    const std::pair<const char*, const std::optional<QString>*> fields[] = {
        {"nombres", &plain.nombres},     {"apellidos", &plain.apellidos}, {"email", &plain.email},
        {"celular", &plain.celular},     {"fijo", &plain.fijo},           {"direccion", &plain.direccion},
        {"barrio", &plain.barrio},       {"documento", &plain.documento}, {"tipoDocumento", &plain.tipoDocumento},
        {"ciudad", &plain.ciudad},       {"genero", &plain.genero},       {"tipoPiel", &plain.tipoPiel},
        {"necesidad", &plain.necesidad},
    };
    for (const auto& [key, value] : fields) {
        const auto field = cliente.find(key);
        // Replaces text only: an absent or null key is not created or filled, and a value the
        // reader left empty keeps its original text.
        if (field != cliente.end() && field->is_string() && *value) *field = models::toStdString(**value);
    }
    // The values are plain now; a later read must not decipher them again.
    if (cliente.contains("isEncrypted")) cliente["isEncrypted"] = false;
    if (cliente.contains("is_encrypted")) cliente["is_encrypted"] = false;
}

// Never lets a standard exception out: a refused request, a body that is not an object and a
// thrown error all give an empty optional, so one bad client cannot spoil the whole page. The
// arguments are taken by value because several of these calls are in progress together, each
// needing its own copies.
QCoro::Task<std::optional<Json>> TareaService::fetchClienteMap(QString baseUrl, QString token, qint64 id) {
    try {
        const HttpResponse response = co_await Http::get(
            buildUrl(baseUrl, QStringLiteral("/clientes/") + QString::number(id)), Http::jsonAuthHeaders(token));
        if (!Api::answered(response)) co_return std::nullopt;
        Json body = response.json();
        if (!body.is_object()) co_return std::nullopt;
        co_return body;
    } catch (const std::exception& e) {
        qCDebug(lcServices).noquote() << "[TareaService] cliente" << id << failureText(e);
    }
    co_return std::nullopt;
}

// Works in two passes. The first fills in placeholders and groups task positions by client id; the
// second looks up each id and writes the result to its positions. With clients 5, null, 5, 8 and
// {}, ids is [5, 8], tareasDe is {5: [0, 2], 8: [3]}, positions 1 and 4 get the placeholder, and
// two requests are made instead of three. A client that is already a filled object stays as it is.
QCoro::Task<std::vector<Json>> TareaService::enrichTareasClientes(std::vector<Json> tareas, QString baseUrl,
                                                                  QString token) {
    std::vector<qint64> ids;                         // first appearance order
    std::map<qint64, std::vector<size_t>> tareasDe;  // id -> tasks filed under it
    for (size_t i = 0; i < tareas.size(); ++i) {
        // The index operator adds the key when it is missing, and throws on a value that is
        // neither an object nor null. getTareasPendientes checks its elements for this before
        // calling.
        Json& cliente = tareas[i]["cliente"];  // a missing key reads as null
        // {} is a client that was deleted: no client, as for null.
        if (cliente.is_null() || models::isDeletedRelation(cliente)) {
            cliente = placeholder(nullptr, "Cliente no disponible", "(Prospecto)");
        } else if (cliente.is_number_integer()) {
            const qint64 id = cliente.get<qint64>();
            auto& filed = tareasDe[id];
            // An empty group means the id is new; testing before the push is what keeps ids free
            // of duplicates.
            if (filed.empty()) ids.push_back(id);
            filed.push_back(i);
        }
    }
    if (ids.empty()) co_return tareas;

    // Tasks start at once: every request is on its way before the first wait.
    std::vector<QCoro::Task<std::optional<Json>>> lookups;
    lookups.reserve(ids.size());
    for (const qint64 id : ids) lookups.push_back(fetchClienteMap(baseUrl, token, id));
    // Awaited in the order of ids, whichever answers first. As the requests overlap, the wait is
    // close to that of the slowest one, not the sum.
    for (size_t k = 0; k < ids.size(); ++k) {
        std::optional<Json> found = co_await std::move(lookups[k]);
        // The fallback keeps the id that was looked up, unlike the null id given to a task without
        // a client.
        const Json cliente = found ? std::move(*found) : placeholder(ids[k], "Cliente", "no disponible");
        // Each task gets its own copy, so deciphering one later does not alter another that shares
        // the client.
        for (const size_t i : tareasDe[ids[k]]) tareas[i]["cliente"] = cliente;
    }
    co_return tareas;
}

// Only the count may fail quietly; without a consultant id or a usable list the call throws. The
// rows come in the order the backend sorted them.
QCoro::Task<TareasPendientesPageResult> TareaService::getTareasPendientes(QString token, QDateTime inicio,
                                                                          QDateTime fin, int offset) {
    const QString base = m_baseUrl;
    const std::optional<qint64> consultoraId = co_await Session::consultoraId();
    if (!consultoraId) throw ServiceException(Session::kNoConsultora);
    // Count and page use this same text, so total describes the very set being paged through.
    const QString filter = tareasPendientesFilterQuery(inicio, fin, *consultoraId);

    TareasPendientesPageResult result;
    const HttpResponse counted =
        co_await Http::get(withQuery(base, QStringLiteral("/tareas/count"), filter), Http::jsonAuthHeaders(token));
    // A count that is not accepted, cannot be parsed or is not an integer leaves total at 0, and
    // the page is still requested.
    if (Api::accepted(counted)) {
        try {
            const Json n = counted.json();
            if (n.is_number_integer()) result.total = n.get<qint64>();
        } catch (const std::exception&) {
            result.total = 0;
        }
    }

    // The id breaks ties between tasks of the same date; without it their order could differ
    // between requests, and a task could appear on two pages or on none. An offset of 40 gives
    // _start=40 and _limit=40, the second page.
    const QString page = filter + QStringLiteral("&_start=") + QString::number(offset) + QStringLiteral("&_limit=") +
                         QString::number(kPageSize) + QStringLiteral("&_sort=fecha:asc,id:asc");
    const HttpResponse listed =
        co_await Http::get(withQuery(base, QStringLiteral("/tareas"), page), Http::jsonAuthHeaders(token));
    Api::expectWithText(listed, QStringLiteral("Error al cargar las tareas pendientes"));
    const Json body = listed.json();
    if (!body.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de tareas"));
    std::vector<Json> items;
    items.reserve(body.size());
    for (const Json& element : body) {
        if (!element.is_object()) throw FormatException(QStringLiteral("Se esperaba una tarea"));
        items.push_back(element);
    }
    // Must come before deciphering: a client fetched by id can be flagged as encrypted too.
    items = co_await enrichTareasClientes(std::move(items), base, token);
    result.items.reserve(items.size());
    for (Json& item : items) {
        descifrarClienteDeTarea(item);
        // Starts as complete; the strict reader then tries the same record purely as a test. If it
        // throws, the row stays in the list with completa false, so one incomplete record does not
        // hide the others.
        TareaPendiente row{Tarea::fromListJson(item), true};
        try {
            (void)Tarea::fromJson(item);
        } catch (const std::exception&) {
            row.completa = false;
        }
        result.items.push_back(std::move(row));
    }
    co_return result;
}

// Asks for the count first and uses it as the limit, so a single request can bring all of the
// client's tasks. Each record goes through the strict reader, so one it rejects fails the call,
// where the pending list would only mark the row.
QCoro::Task<std::vector<Tarea>> TareaService::consultarTareasPorCliente(qint64 idCliente) {
    const QString base = m_baseUrl;
    const QString token = co_await Session::requireToken();
    const HttpResponse counted = co_await Http::get(
        withQuery(base, QStringLiteral("/tareas/count"), QStringLiteral("cliente.id=") + QString::number(idCliente)),
        Http::authHeaders(token));
    // Used when the count is not accepted. Otherwise a count of 250 gives _limit=250; an accepted
    // answer that is not an integer throws instead of falling back to 100.
    qint64 limit = 100;
    if (Api::accepted(counted)) {
        const Json n = counted.json();
        if (!n.is_number_integer()) throw FormatException(QStringLiteral("El conteo no es un número entero"));
        limit = n.get<qint64>();
    }
    const HttpResponse listed = co_await Http::get(
        withQuery(base, QStringLiteral("/tareas"),
                  QStringLiteral("cliente.id=") + QString::number(idCliente) + QStringLiteral("&_limit=") +
                      QString::number(limit) + QStringLiteral("&_sort=fecha:asc,id:asc")),
        Http::authHeaders(token));
    Api::expect(listed, QStringLiteral("Error al consultar tareas por cliente: "));
    const Json body = listed.json();
    if (!body.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de tareas"));
    std::vector<Tarea> out;
    out.reserve(body.size());
    for (const Json& element : body) out.push_back(Tarea::fromJson(element));
    co_return out;
}

// False means the backend counted zero matches. A refused or unreadable count throws, so a caller
// deciding whether to create again does not mistake a failure for an absent task.
QCoro::Task<bool> TareaService::existeTareaDePedido(qint64 idPedido, QString nombre) {
    const QString base = m_baseUrl;
    const QString token = co_await Session::requireToken();
    Query query;
    query.add(QStringLiteral("idPedido"), idPedido).add(QStringLiteral("nombre"), nombre);
    const HttpResponse counted =
        co_await Http::get(buildUrl(base, QStringLiteral("/tareas/count"), query), Http::authHeaders(token));
    Api::expect(counted, QStringLiteral("Error al consultar las tareas del recibo: "));
    const Json n = counted.json();
    if (!n.is_number_integer()) throw FormatException(QStringLiteral("El conteo no es un número entero"));
    co_return n.get<qint64>() > 0;
}

QCoro::Task<ServiceResultOf<Tarea>> TareaService::crearTarea(Tarea tarea) {
    const QString base = m_baseUrl;
    const QString token = co_await Session::requireToken();
    // Her form takes its date from the clock and shows the day: the same
    // task typed again, at another second, is the same task.
    const AltaUnica::Alta alta = AltaUnica::porCampos(base, QStringLiteral("/tareas"), Http::jsonAuthHeaders(token),
                                                      requestBody(tarea), "consultora", {"fecha"});
    auto creando = AltaUnica::crear(alta);
    const HttpResponse response = co_await std::move(creando);
    // The status goes into the message, so a 400 reads "Error al crear la tarea: 400". An accepted
    // answer whose body cannot be read still throws, although the backend has accepted the task by
    // then.
    if (!Api::accepted(response))
        co_return ServiceResultOf<Tarea>::fail(
            {}, QStringLiteral("Error al crear la tarea: ") + QString::number(response.status));
    co_return ServiceResultOf<Tarea>::ok(Tarea::fromJson(response.json()));
}

QCoro::Task<Tarea> TareaService::editarTarea(Tarea tarea) {
    const QString base = m_baseUrl;
    const QString token = co_await Session::requireToken();
    // Sends the whole task, not just the changed fields, to the path of its own id. The returned
    // task is read from the backend's answer, so it shows what the server reports and not what was
    // sent.
    const HttpResponse response =
        co_await Http::putJson(buildUrl(base, tareaPath(tarea.id)), Http::jsonAuthHeaders(token), requestBody(tarea));
    Api::expect(response, QStringLiteral("Error al editar la tarea: "));
    co_return Tarea::fromJson(response.json());
}

QCoro::Task<> TareaService::eliminarTarea(qint64 id) {
    const QString base = m_baseUrl;
    const QString token = co_await Session::requireToken();
    const HttpResponse response = co_await Http::del(buildUrl(base, tareaPath(id)), Http::authHeaders(token));
    // Gone already (a try whose answer was lost): deleted, as asked.
    Api::expect(response, QStringLiteral("Error al eliminar la tarea: "), {200, 204, 404});
}

// ---------------------------------------------------------------------------

namespace TareaVocabulario {

namespace {
// Keeps the order of the list, which is the order the forms show. The literals are decoded as
// UTF-8 because some labels have accents, such as "Sesión informativa".
std::vector<Opcion> opciones(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<Opcion> out;
    for (const auto& [valor, etiqueta] : items) out.push_back({QString::fromUtf8(valor), QString::fromUtf8(etiqueta)});
    return out;
}
}  // namespace

std::vector<Opcion> tipos() {
    return opciones({{"llamada", "Llamada"},
                     {"chat", "Chat"},
                     {"correo", "Correo"},
                     {"visita", "Visita"},
                     {"evento", "Evento"},
                     {"otro", "Otro"}});
}

// The same six words as tipos() in another order: visita moves up to second place and chat down to
// fourth. A word added to one list belongs in both, or a type chosen on creation could not be
// offered when editing.
std::vector<Opcion> tiposEdicion() {
    return opciones({{"llamada", "Llamada"},
                     {"visita", "Visita"},
                     {"correo", "Correo"},
                     {"chat", "Chat"},
                     {"evento", "Evento"},
                     {"otro", "Otro"}});
}

std::vector<Opcion> categoriasCliente() {
    return opciones({{"fidelizacion", "Fidelizacion"},
                     {"postventa", "Postventa"},
                     {"preventa", "Preventa"},
                     {"retencion", "Retencion"},
                     {"venta", "Venta"},
                     {"recuperacion", "Recuperacion"}});
}

// Holds the same six categories as categoriasCliente(); only their order differs, with venta
// second here and fifth there.
std::vector<Opcion> categoriasClienteEdicion() {
    return opciones({{"fidelizacion", "Fidelizacion"},
                     {"venta", "Venta"},
                     {"preventa", "Preventa"},
                     {"postventa", "Postventa"},
                     {"retencion", "Retencion"},
                     {"recuperacion", "Recuperacion"}});
}

std::vector<Opcion> categoriasProspecto() {
    return opciones({{"citafacial", "Cita Facial"},
                     {"citasesionbelleza", "Cita Sesión de Belleza"},
                     {"sesioninformativa", "Sesión informativa"}});
}

std::vector<Opcion> estadosCliente() {
    return opciones({{"pendiente", "Pendiente"},
                     {"tramite", "Tramite"},
                     {"lista", "Lista"},
                     {"cancelada", "Cancelada"},
                     {"completada", "Completada"},
                     {"anulada", "Anulada"}});
}

std::vector<Opcion> estadosClienteEdicion() {
    return opciones({{"pendiente", "Pendiente"},
                     {"tramite", "Tramite"},
                     {"reprogramada", "Reprogramada"},
                     {"cancelada", "Cancelada"},
                     {"anulada", "Anulada"},
                     {"lista", "Lista"}});
}

// Labels here differ from the stored words: "insistir" is shown as "Volver a Llamar" and "lista"
// as "Realizada". Code must compare the stored word; of these four, only "lista" counts as closed.
std::vector<Opcion> estadosProspecto() {
    return opciones({{"agendar", "Agendar"},
                     {"insistir", "Volver a Llamar"},
                     {"reagendar", "Reagendar Cita"},
                     {"lista", "Realizada"}});
}

// Must keep "neutro", the word kResultadoPorDefecto preselects by value.
std::vector<Opcion> resultados() {
    return opciones({{"positivo", "Positivo"},
                     {"neutro", "Neutro"},
                     {"negativo", "Negativo"},
                     {"desatendida", "Desatendida"},
                     {"postergada", "Postergada"}});
}

// Compares the stored word exactly, including case: "lista" is closed, while the label "Lista" is
// not.
bool esEstadoCerrado(const std::optional<QString>& estado) {
    if (!estado) return false;
    return *estado == u"lista" || *estado == u"anulada" || *estado == u"cancelada";
}

}  // namespace TareaVocabulario
