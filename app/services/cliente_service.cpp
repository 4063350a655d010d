/*
 * Reads and writes the clients and prospects of the signed-in consultant, and filters, sorts and
 * pages them in memory, because the backend holds names enciphered. Client reads share one
 * process-wide list, kept with its consultant's id and an index of search texts, while prospects
 * are requested again at each call. Creating or updating a client builds a plain body and
 * enciphers it before sending. Writes that change a client's data or its place in the list drop
 * the cached list, so the next read loads it anew.
 */
#include "services/cliente_service.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "config/settings.h"
#include "crypto/cliente_decryption_session.h"
#include "services/alta_unica.h"
#include "services/session.h"
#include "services/http/all_pages.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "utils/busqueda.h"
#include "utils/log.h"

// Shared by all instances in the process. The list is valid only together with the consultant's id
// below: a reader with another id ignores it and loads its own.
std::optional<std::vector<Cliente>> ClienteService::s_cachedClientes;
std::optional<qint64> ClienteService::s_cachedClientesConsultoraId;

using Json = nlohmann::ordered_json;

namespace {

const QString kServidor = QStringLiteral("Error al conectar con el servidor.");
const QString kServidorClientes = QStringLiteral("Error al conectar con el servidor Clientes.");
const QString kServidorProspectos = QStringLiteral("Error al conectar con el servidor Prospectos.");

// The text form of a caught failure, as the thrown messages embed it.
QString innerText(const std::exception& e) {
    // The pointer form of dynamic_cast gives null for another type, where the reference form would
    // throw. A failure of the encryption state gets its own prefix, so it can be told from a
    // network failure.
    if (dynamic_cast<const ClienteEncryptionStateError*>(&e))
        return QStringLiteral("Bad state: ") + QString::fromUtf8(e.what());
    return failureText(e);
}

void logFailure(const char* operation, const std::exception& e) {
    qCDebug(lcServices).noquote() << "[ClienteService]" << operation << innerText(e);
}

// A list read's fixed failure text; an answer that could not be read keeps
// its form after it, so the screen can say so instead of "no connection".
QString textoDeLectura(const QString& fijo, const std::exception& e) {
    if (!esRespuestaIlegible(e)) return fijo;
    // Drops the final period to continue the sentence: "Error al conectar con el servidor."
    // becomes "Error al conectar con el servidor: " and the detail. A fixed text passed here must
    // therefore end in one character that can go.
    return fijo.chopped(1) + QStringLiteral(": ") + innerText(e);
}

// Stops a request before it is built without a consultant to filter by. The methods that call this
// catch the exception and either put their own text in its place or add it to theirs.
QCoro::Task<qint64> requireConsultoraId() {
    const std::optional<qint64> id = co_await Session::consultoraId();
    if (!id) throw ServiceException(Session::kNoConsultora);
    co_return *id;
}

// The count collections answer a bare whole number.
qint64 readCount(const HttpResponse& response) {
    const Json body = response.json();
    // Throws rather than answer 0 for a text or an object, because a count of 0 makes callers
    // answer an empty list without asking for the rows.
    if (!body.is_number_integer()) throw FormatException(QStringLiteral("El conteo no es un número entero"));
    return body.get<qint64>();
}

// Not deleted ("fijo" other than "500"). A bare "fijo_ne=500" would also
// drop every client without a landline: the backend's "<>" is never true for
// null, so those rows are asked for by name.
void addNoEliminado(Query& q) {
    q.add(QStringLiteral("_where[_or][0][fijo_ne]"), QStringLiteral("500"));
    q.add(QStringLiteral("_where[_or][1][fijo_null]"), QStringLiteral("true"));
}

// The filter shared by counts and lists. Both requests of a read must use the same one, or the
// count would not be the right limit for the list.
Query consultoraQuery(qint64 consultoraId) {
    Query q;
    q.add(QStringLiteral("idConsultora"), consultoraId);
    addNoEliminado(q);
    return q;
}

QString clientePath(qint64 id) { return QStringLiteral("/clientes/") + QString::number(id); }

// The consultant's whole list (clients and prospects, not deleted): count,
// then the list with "_limit" set to it. Count 0 makes no second request.
QCoro::Task<std::vector<Cliente>> fetchTodos(QString base, QString token, qint64 consultoraId, QString errorPrefix) {
    const HttpResponse counted = co_await Http::get(
        buildUrl(base, QStringLiteral("/clientes/count"), consultoraQuery(consultoraId)), Http::jsonAuthHeaders(token));
    Api::expect(counted, QStringLiteral("Error al obtener conteo de clientes: "));
    const qint64 count = readCount(counted);
    if (count == 0) co_return std::vector<Cliente>{};
    Query q = consultoraQuery(consultoraId);
    q.add(QStringLiteral("_limit"), count);
    const HttpResponse listed =
        co_await Http::get(buildUrl(base, QStringLiteral("/clientes"), q), Http::jsonAuthHeaders(token));
    Api::expect(listed, errorPrefix);
    // The view borrows the bytes of the body without copying them, so `listed` must stay alive
    // until the parsing is over.
    co_return Cliente::listFromJsonText(std::string_view(listed.body.constData(), size_t(listed.body.size())));
}

// The cached list, loading it when it is missing or belongs to another
// consultant. `uncached` holds a list that was read but not kept (see below).
struct CachedList {
    std::optional<std::vector<Cliente>> uncached;
    // Gives the list of this read if it was not kept, else the process-wide one, or an empty list
    // if that was dropped. The reference can point into the cache, which another call may replace,
    // so use it up before the next co_await.
    const std::vector<Cliente>& list() const {
        static const std::vector<Cliente> none;
        if (uncached) return *uncached;
        return ClienteService::s_cachedClientes ? *ClienteService::s_cachedClientes : none;
    }
};

QCoro::Task<CachedList> listaClientesNoProspectoSorted(QString base, QString token) {
    const qint64 consultoraId = co_await requireConsultoraId();
    // A hit needs both a kept list and the same consultant. The empty answer means "read the
    // process-wide list", not that there are no clients.
    if (ClienteService::s_cachedClientes && ClienteService::s_cachedClientesConsultoraId == consultoraId)
        co_return CachedList{};

    const HttpResponse counted = co_await Http::get(
        buildUrl(base, QStringLiteral("/clientes/count"), consultoraQuery(consultoraId)), Http::jsonAuthHeaders(token));
    Api::expect(counted, QStringLiteral("Error al obtener conteo de clientes: "));
    const qint64 count = readCount(counted);
    std::vector<Cliente> clientes;
    if (count != 0) {
        Query q = consultoraQuery(consultoraId);
        q.add(QStringLiteral("_limit"), count);
        const HttpResponse listed =
            co_await Http::get(buildUrl(base, QStringLiteral("/clientes"), q), Http::jsonAuthHeaders(token));
        Api::expect(listed, QStringLiteral("Error al obtener clientes: "));
        clientes = Cliente::listFromJsonText(std::string_view(listed.body.constData(), size_t(listed.body.size())));
        // The count and the limit include prospects, so they are taken out only here, after the
        // read. What is kept holds clients alone, already sorted, and paging needs no further
        // work.
        std::erase_if(clientes, [](const Cliente& c) { return !ClienteService::esClienteDeLista(c); });
        ClienteService::sortByNombre(clientes);
    }
    // Rows are deciphered under the session's key. If the session changed
    // while the list was on its way (sign-out, another consultant), the rows
    // may still be ciphertext: answer them, but never keep them for later.
    if (ClienteDecryptionSession::sessionConsultoraId() != consultoraId && count != 0) {
        CachedList out;
        out.uncached = std::move(clientes);
        co_return out;
    }
    // Also reached with a count of 0 after the session changed: an empty list holds no ciphertext
    // and may be kept.
    ClienteService::s_cachedClientes = std::move(clientes);
    ClienteService::s_cachedClientesConsultoraId = consultoraId;
    co_return CachedList{};
}

// Pages count from 1. With 45 rows and a limit of 20, page 3 skips 40 and gives the last 5, page 4
// gives none, and page 0 gives none because its skip is negative. The product is made in 64 bits
// so that a large page cannot overflow an int.
std::vector<Cliente> slice(const std::vector<Cliente>& list, int limit, int page) {
    const qint64 skip = qint64(page - 1) * limit;
    if (limit <= 0 || skip < 0 || skip >= qint64(list.size())) return {};
    const auto from = list.begin() + skip;
    const auto to = list.begin() + std::min<qint64>(qint64(list.size()), skip + limit);
    return std::vector<Cliente>(from, to);
}

// Containment as every search compares (utils/busqueda.h): `q` is folded.
bool lowerContains(const std::optional<QString>& field, const QString& q) {
    // An absent field matches only an empty query.
    if (!field) return q.isEmpty();
    return Busqueda::contiene(*field, q);
}

// What a search compares, precomputed once per cached list: for each
// client, the texts clienteCoincideBusqueda looks into, folded and
// joined by a character that no typed query holds. The names are there once,
// as the joined full name: a trimmed query found in the first names or the
// surnames is found in it too, and one found in it outside the joining blank
// is in one of the two. A query that holds the separator is matched field by
// field.
constexpr char16_t kClienteSearchSeparator = u'\u0001';

// The fields must stay the same as in clienteCoincideBusqueda, or kept and unkept lists would give
// different results. The separator stops matches across two fields: a document ending in "12" next
// to a phone starting with "30" is not found by "1230".
QString clienteSearchText(const Cliente& c) {
    const QString sep(kClienteSearchSeparator);
    const QString full = (c.nombres.value_or(QString()) + u' ' + c.apellidos.value_or(QString())).trimmed();
    return Busqueda::plegar(full + sep + c.documento.value_or(QString()) + sep + c.celular.value_or(QString()) + sep +
                            c.email.value_or(QString()) + sep + c.ciudad.value_or(QString()));
}

// The texts of the process-wide list, rebuilt whenever that list is another
// one (loaded again, replaced, dropped and loaded).
struct ClienteSearchIndex {
    // Only compared, never dereferenced, so it does no harm once the list it pointed to is gone.
    const Cliente* data = nullptr;
    size_t size = 0;
    std::optional<qint64> firstId, lastId;
    std::vector<QString> texts;

    const std::vector<QString>& of(const std::vector<Cliente>& list) {
        // A cheap comparison of address, size and the ids at both ends, without a look at the rows
        // between. A row changed in place would keep its old text, so the cached list is to be
        // replaced whole.
        const bool same = data == list.data() && size == list.size() &&
                          (list.empty() || (firstId == list.front().id && lastId == list.back().id));
        if (!same) {
            texts.clear();
            texts.reserve(list.size());
            for (const Cliente& c : list) texts.push_back(clienteSearchText(c));
            // The marks are taken after the texts are built, so they describe the list the texts
            // belong to.
            data = list.data();
            size = list.size();
            firstId = list.empty() ? std::nullopt : list.front().id;
            lastId = list.empty() ? std::nullopt : list.back().id;
        }
        return texts;
    }
};

// One index for the one process-wide list. Using it for other lists would rebuild the texts at
// every change between them.
ClienteSearchIndex g_clienteSearchIndex;

}  // namespace

ClienteService::ClienteService() : ClienteService(Settings::instance().backendUrl, AuthService()) {}

ClienteService::ClienteService(QString baseUrl, AuthService authService)
    : m_baseUrl(std::move(baseUrl)), m_authService(std::move(authService)) {}

// ---------------------------------------------------------------------------
// Local rules

QString ClienteService::nombreKey(const Cliente& c) {
    // Missing parts count as empty, and the trim removes the joining blank when one of them is
    // absent, so a client with only a surname sorts by that surname and not by a leading blank.
    return (c.nombres.value_or(QString()) + u' ' + c.apellidos.value_or(QString())).trimmed().toLower();
}

// Makes each key once instead of at every comparison, sorts positions by key, and then moves the
// clients into that order.
void ClienteService::sortByNombre(std::vector<Cliente>& clientes) {
    std::vector<QString> keys;
    keys.reserve(clientes.size());
    for (const Cliente& c : clientes) keys.push_back(nombreKey(c));
    std::vector<size_t> order(clientes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Keys compare by code unit, with accents kept: "álvaro" comes after "zoe". Clients with equal
    // keys come out in no fixed order.
    std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<Cliente> sorted;
    sorted.reserve(clientes.size());
    // Each position occurs once in `order`, so no client is moved from twice.
    for (size_t i : order) sorted.push_back(std::move(clientes[i]));
    clientes = std::move(sorted);
}

// Expects `q` folded already, as the texts it is compared with are. With two characters or fewer
// everyone matches, which makes a short query the unfiltered list.
bool ClienteService::clienteCoincideBusqueda(const Cliente& c, const QString& q) {
    if (q.size() <= 2) return true;
    if (lowerContains(c.nombres, q) || lowerContains(c.apellidos, q)) return true;
    // The joined name only adds matches that span the blank between them.
    if (q.contains(u' ')) {
        // For "Ana" and "Gómez", the query "ana gom" is in neither field but is in "Ana Gómez".
        const QString full = (c.nombres.value_or(QString()) + u' ' + c.apellidos.value_or(QString())).trimmed();
        if (lowerContains(full, q)) return true;
    }
    return lowerContains(c.documento, q) || lowerContains(c.celular, q) || lowerContains(c.email, q) ||
           lowerContains(c.ciudad, q);
}

bool ClienteService::esClienteDeLista(const Cliente& c) {
    // An absent landline differs from "500" and an absent flag counts as false, so a row with
    // neither is a client.
    return c.fijo != QStringLiteral("500") && !c.esProspecto.value_or(false);
}

// The flag or any referral state makes a prospect. This is not the opposite of esClienteDeLista: a
// row with the flag false and the state "concretado", as convertirProspectoEnCliente leaves it,
// passes both.
bool ClienteService::cuentaComoProspecto(const Cliente& c) {
    if (c.fijo == QStringLiteral("500")) return false;
    return c.esProspecto.value_or(false) || !c.estadoReferido.value_or(QString()).isEmpty();
}

// ---------------------------------------------------------------------------
// Cached reads

QCoro::Task<ClientesPage> ClienteService::getClientes(QString token, int limit, int page) {
    // Copied before the first suspension. No member is read after it, so the rest does not depend
    // on this object; the other methods begin the same way.
    const QString base = m_baseUrl;
    QString fallo;
    try {
        const CachedList cached = co_await listaClientesNoProspectoSorted(base, token);
        ClientesPage result;
        result.clientes = slice(cached.list(), limit, page);
        // The number of rows in this page, not in the whole list: a last page with 5 clients gives
        // 5.
        result.totalRecibidosAPI = int(result.clientes.size());
        co_return result;
    } catch (const std::exception& e) {
        logFailure("getClientes", e);
        fallo = textoDeLectura(kServidorClientes, e);
    }
    throw ServiceException(fallo);
}

QCoro::Task<std::vector<Cliente>> ClienteService::buscarClientes(QString query, QString token, int limit, int page) {
    const QString base = m_baseUrl;
    QString fallo;
    if (query.size() <= 2) {
        // A local service makes the call, so `this` is not used. It lives in this coroutine until
        // the awaited page has come.
        ClienteService self(base, AuthService());
        ClientesPage p = co_await self.getClientes(token, limit, page);
        co_return std::move(p.clientes);
    }
    try {
        // Trimming can leave a query shorter than the test above allowed: "a" followed by two
        // blanks has three characters and becomes "a". The index is then not used, and
        // clienteCoincideBusqueda lets every client through.
        const QString q = Busqueda::plegar(query.trimmed());
        const CachedList cached = co_await listaClientesNoProspectoSorted(base, token);
        const qint64 skip = qint64(page - 1) * limit;
        std::vector<Cliente> out;
        if (limit <= 0 || skip < 0) co_return out;
        const std::vector<Cliente>& list = cached.list();
        // The kept list has its texts precomputed; a list read but not kept
        // is searched field by field.
        const std::vector<QString>* texts = cached.uncached || q.size() <= 2 || q.contains(kClienteSearchSeparator)
                                                ? nullptr
                                                : &g_clienteSearchIndex.of(list);
        // Counts matches, not rows: page 2 with a limit of 20 passes over the first 20 matches,
        // however far apart they are in the list.
        qint64 seen = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const Cliente& c = list[i];
            if (texts ? !QStringView((*texts)[i]).contains(q) : !clienteCoincideBusqueda(c, q)) continue;
            if (seen++ < skip) continue;
            out.push_back(c);
            // Ends at a full page, so early pages do not walk the whole list.
            if (qint64(out.size()) == limit) break;
        }
        co_return out;
    } catch (const std::exception& e) {
        logFailure("buscarClientes", e);
        fallo = textoDeLectura(kServidor, e);
    }
    throw ServiceException(fallo);
}

QCoro::Task<std::vector<Cliente>> ClienteService::getAllClientes(QString token) {
    const QString base = m_baseUrl;
    QString fallo;
    try {
        const CachedList cached = co_await listaClientesNoProspectoSorted(base, token);
        // A copy, so that the caller's list stays whole when the cache is replaced or dropped.
        co_return std::vector<Cliente>(cached.list());
    } catch (const std::exception& e) {
        logFailure("getAllClientes", e);
        fallo = textoDeLectura(kServidorClientes, e);
    }
    throw ServiceException(fallo);
}

// ---------------------------------------------------------------------------
// Reads that go to the backend

QCoro::Task<qint64> ClienteService::getTotalClientes(QString token) {
    const QString base = m_baseUrl;
    try {
        // Two counts, not her whole list: every row not deleted, less the
        // prospects. A prospect is stored with "esProspecto" true; a missing
        // flag is a client, so the prospects are the ones asked for by value.
        const qint64 consultoraId = co_await requireConsultoraId();
        const HttpResponse counted =
            co_await Http::get(buildUrl(base, QStringLiteral("/clientes/count"), consultoraQuery(consultoraId)),
                               Http::jsonAuthHeaders(token));
        Api::expect(counted, QStringLiteral("Error al obtener conteo de clientes: "));
        const qint64 todos = readCount(counted);
        if (todos == 0) co_return 0;
        // Starts from the same filter as the first count, so that deleted prospects, absent from
        // the total, are not subtracted from it.
        Query prospectos = consultoraQuery(consultoraId);
        prospectos.add(QStringLiteral("esProspecto"), QStringLiteral("true"));
        const HttpResponse contados = co_await Http::get(buildUrl(base, QStringLiteral("/clientes/count"), prospectos),
                                                         Http::jsonAuthHeaders(token));
        Api::expect(contados, QStringLiteral("Error al obtener clientes para conteo: "));
        // With 120 rows and 30 prospects the answer is 90. The two counts are taken at different
        // moments, and the floor keeps a change between them from giving a negative number.
        co_return std::max<qint64>(0, todos - readCount(contados));
    } catch (const std::exception& e) {
        logFailure("getTotalClientes", e);
    }
    // Every failure ends in this one text. Unlike the list reads, an unreadable answer is not told
    // apart here.
    throw ServiceException(kServidor);
}

QCoro::Task<std::vector<Cliente>> ClienteService::getProspectos(QString token, int page) {
    const QString base = m_baseUrl;
    QString fallo;
    try {
        // The server orders enciphered names at random (each value has its
        // own IV): read every prospect and order them by deciphered name.
        const qint64 consultoraId = co_await requireConsultoraId();
        Query q;
        q.add(QStringLiteral("idConsultora"), consultoraId);
        // The flag alone decides here, whereas buscarProspectos and getTodosLosProspectos also
        // take rows that have a referral state.
        q.add(QStringLiteral("esProspecto"), QStringLiteral("true"));
        addNoEliminado(q);
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/clientes"), q, Http::jsonAuthHeaders(token));
        Api::expect(response, QStringLiteral("Error al obtener prospectos: "));
        std::vector<Cliente> todos =
            Cliente::listFromJsonText(std::string_view(response.body.constData(), size_t(response.body.size())));
        sortByNombre(todos);
        // The page is cut after sorting the full set, so each page requested reads all the
        // prospects again.
        co_return slice(todos, kPageSize, page);
    } catch (const std::exception& e) {
        logFailure("getProspectos", e);
        fallo = textoDeLectura(kServidorProspectos, e);
    }
    throw ServiceException(fallo);
}

QCoro::Task<std::vector<Cliente>> ClienteService::buscarProspectos(QString query, QString token, int page) {
    const QString base = m_baseUrl;
    QString fallo;
    // Two characters or fewer list the prospects without a filter, by the rule of getProspectos.
    // The length is measured on the query as typed, blanks included.
    if (query.size() <= 2) {
        ClienteService self(base, AuthService());
        co_return co_await self.getProspectos(token, page);
    }
    try {
        // The server can neither match nor sort enciphered names (each value
        // has its own IV): search the deciphered list here. The query is
        // matched as the backend's "contains" did, untrimmed, and as every
        // search here: any case, any accents.
        const QString q = Busqueda::plegar(query);
        const qint64 consultoraId = co_await requireConsultoraId();
        std::vector<Cliente> todos =
            co_await fetchTodos(base, token, consultoraId, QStringLiteral("Error al buscar prospectos: "));
        // Each name field is searched on its own: with "Ana" and "Gómez" stored apart, "ana" finds
        // the row and "ana gomez" does not. A trailing blank counts too, so "ana " needs a blank
        // after it within the field.
        std::erase_if(todos, [&q](const Cliente& c) {
            return !cuentaComoProspecto(c) || !(lowerContains(c.nombres, q) || lowerContains(c.apellidos, q));
        });
        sortByNombre(todos);
        co_return slice(todos, kPageSize, page);
    } catch (const std::exception& e) {
        logFailure("buscarProspectos", e);
        fallo = textoDeLectura(kServidor, e);
    }
    throw ServiceException(fallo);
}

QCoro::Task<std::vector<Cliente>> ClienteService::getClientesConProspectosLimitados(QString token) {
    const QString base = m_baseUrl;
    try {
        // Sorted here, after deciphering: the server's order of enciphered
        // names is arbitrary.
        const qint64 consultoraId = co_await requireConsultoraId();
        std::vector<Cliente> todos =
            co_await fetchTodos(base, token, consultoraId, QStringLiteral("Error al obtener clientes: "));
        sortByNombre(todos);
        // Cut only after sorting, so these are the first 100 by name. Cutting before would keep
        // whichever 100 the server sent first.
        if (todos.size() > 100) todos.resize(100);
        co_return todos;
    } catch (const std::exception& e) {
        logFailure("getClientesConProspectosLimitados", e);
    }
    throw ServiceException(kServidorClientes);
}

QCoro::Task<std::vector<Cliente>> ClienteService::getTodosLosProspectos(QString token) {
    const QString base = m_baseUrl;
    QString fallo;
    try {
        const qint64 consultoraId = co_await requireConsultoraId();
        const HttpResponse counted =
            co_await Http::get(buildUrl(base, QStringLiteral("/clientes/count"), consultoraQuery(consultoraId)),
                               Http::jsonAuthHeaders(token));
        // A refused count does not end this read: the list is then asked for with a limit of 1000.
        // An accepted count that cannot be read still throws.
        const qint64 limit = Api::accepted(counted) ? readCount(counted) : 1000;
        Query q = consultoraQuery(consultoraId);
        q.add(QStringLiteral("_limit"), limit);
        q.add(QStringLiteral("_sort"), QStringLiteral("nombres:ASC"));
        const HttpResponse listed =
            co_await Http::get(buildUrl(base, QStringLiteral("/clientes"), q), Http::jsonAuthHeaders(token));
        Api::expect(listed, QStringLiteral("Error al obtener prospectos: "));
        std::vector<Cliente> rows =
            Cliente::listFromJsonText(std::string_view(listed.body.constData(), size_t(listed.body.size())));
        // Chosen here and not in the query, because a prospect may be marked by its referral state
        // alone.
        std::erase_if(rows, [](const Cliente& c) { return !cuentaComoProspecto(c); });
        co_return rows;
    } catch (const std::exception& e) {
        logFailure("getTodosLosProspectos", e);
        fallo = textoDeLectura(kServidorProspectos, e);
    }
    throw ServiceException(fallo);
}

QCoro::Task<std::vector<Cliente>> ClienteService::getReferidosPorCliente(qint64 idCliente, QString token) {
    const QString base = m_baseUrl;
    try {
        Query q;
        q.add(QStringLiteral("refiere"), idCliente);
        // Newest referral first, and by id within one date. The final sort keeps this order among
        // equal names.
        q.add(QStringLiteral("_sort"), QStringLiteral("fecha:DESC,id:DESC"));
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/referidos"), q, Http::jsonAuthHeaders(token));
        Api::expect(response, QStringLiteral("Error al obtener referidos: "));
        const Json referidos = response.json();
        if (!referidos.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de referidos"));

        std::vector<qint64> ids;
        // Remembers the ids already taken, so that a prospect referred twice is fetched and listed
        // once, while `ids` keeps the order of first appearance.
        std::unordered_set<qint64> seen;
        for (const Json& r : referidos) {
            if (!r.is_object()) continue;
            const auto it = r.find("prospecto");
            if (it == r.end()) continue;
            std::optional<qint64> id;
            // The relation comes either as an object with its id or as the bare id. An object
            // without a whole id, such as the {} of a deleted prospect, leaves `id` unset and is
            // passed over.
            if (it->is_object()) {
                const auto idIt = it->find("id");
                if (idIt != it->end() && idIt->is_number_integer()) id = idIt->get<qint64>();
            } else if (it->is_number_integer()) {
                id = it->get<qint64>();
            }
            if (id && seen.insert(*id).second) ids.push_back(*id);
        }

        std::vector<Cliente> out;
        for (const qint64 id : ids) {
            // Each prospect has its own try: one that fails or is refused is left out and the
            // others are still listed, so the result can be shorter than `ids`.
            try {
                const HttpResponse one =
                    co_await Http::get(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token));
                if (!Api::answered(one)) continue;
                out.push_back(Cliente::fromJson(one.json()));
            } catch (const std::exception& e) {
                logFailure("getReferidosPorCliente (uno)", e);
            }
        }
        // Orders by first names only, comparing by code unit with case. The sort must be stable,
        // so that prospects with the same first names stay with the newest referral first.
        std::stable_sort(out.begin(), out.end(), [](const Cliente& a, const Cliente& b) {
            return QString::compare(a.nombres.value_or(QString()), b.nombres.value_or(QString()), Qt::CaseSensitive) <
                   0;
        });
        co_return out;
    } catch (const std::exception& e) {
        logFailure("getReferidosPorCliente", e);
    }
    throw ServiceException(kServidor);
}

QCoro::Task<std::vector<Cliente>> ClienteService::getReferidoresDeProspecto(qint64 idProspecto, QString token) {
    const QString base = m_baseUrl;
    try {
        Query q;
        q.add(QStringLiteral("prospecto"), idProspecto);
        const HttpResponse response =
            co_await Http::getAllPages(base, QStringLiteral("/referidos"), q, Http::jsonAuthHeaders(token));
        // A refusal answers an empty list, as does any failure below. The caller cannot tell it
        // from a prospect without referrers.
        if (!Api::answered(response)) co_return std::vector<Cliente>{};
        const Json referidos = response.json();
        if (!referidos.is_array()) throw FormatException(QStringLiteral("Se esperaba una lista de referidos"));
        std::vector<Cliente> out;
        for (const Json& r : referidos) {
            const auto it = r.find("refiere");
            // Unset, or a referrer that was deleted ({}).
            if (it == r.end() || it->is_null() || models::isDeletedRelation(*it)) continue;
            // A referrer embedded in the answer is used as it is, and a bare id costs one more
            // request.
            if (it->is_object()) {
                out.push_back(Cliente::fromJson(*it));
            } else {
                // Anything else makes the whole answer unreadable: the catch below answers an
                // empty list, without the referrers found so far.
                if (!it->is_number_integer()) throw FormatException(QStringLiteral("Referidor ilegible"));
                ClienteService self(base, AuthService());
                std::optional<Cliente> found = co_await self.getClienteById(it->get<qint64>(), token);
                // A referrer that could not be fetched is left out and does not end the loop.
                if (found) out.push_back(std::move(*found));
            }
        }
        co_return out;
    } catch (const std::exception& e) {
        logFailure("getReferidoresDeProspecto", e);
    }
    co_return std::vector<Cliente>{};
}

QCoro::Task<std::optional<Cliente>> ClienteService::getClienteReferidor(qint64 idProspecto, QString token) {
    const QString base = m_baseUrl;
    try {
        Query q;
        q.add(QStringLiteral("prospecto"), idProspecto);
        // One row is enough, since a single referrer is answered. No order is asked for, so with
        // several referrals the backend decides which one it is.
        q.add(QStringLiteral("_limit"), qint64(1));
        const HttpResponse response =
            co_await Http::get(buildUrl(base, QStringLiteral("/referidos"), q), Http::jsonAuthHeaders(token));
        if (!Api::answered(response)) co_return std::nullopt;
        const Json body = response.json();
        if (!body.is_array() || body.empty() || !body.front().is_object()) co_return std::nullopt;
        const Json* refiere = models::memberOf(body.front(), "refiere");
        const Json* id = refiere ? models::memberOf(*refiere, "id") : nullptr;
        // From the referral only the id is taken; the record itself is read by getClienteById. A
        // referral without a whole id answers none.
        if (!id || !id->is_number_integer()) co_return std::nullopt;
        ClienteService self(base, AuthService());
        co_return co_await self.getClienteById(id->get<qint64>(), token);
    } catch (const std::exception& e) {
        logFailure("getClienteReferidor", e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Cliente>> ClienteService::getClienteById(qint64 id, QString token) {
    const QString base = m_baseUrl;
    try {
        const HttpResponse response = co_await Http::get(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token));
        // None stands for a refusal, an unreadable record and a failed request alike. Only the
        // last two are logged here.
        if (!Api::answered(response)) co_return std::nullopt;
        co_return Cliente::fromJson(response.json());
    } catch (const std::exception& e) {
        logFailure("getClienteById", e);
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------------------
// Writes

namespace {

// The fields that creating and updating have in common. Every one is sent, even when empty, so an
// update overwrites a stored text with the empty one.
void putTexts(Json& body, const ClienteDatos& d) {
    using models::toStdString;
    body["nombres"] = toStdString(d.nombres);
    body["apellidos"] = toStdString(d.apellidos);
    body["celular"] = toStdString(d.celular);
    body["email"] = toStdString(d.email);
    body["tipoDocumento"] = toStdString(d.tipoDocumento);
    body["documento"] = toStdString(d.documento);
    body["direccion"] = toStdString(d.direccion);
    body["barrio"] = toStdString(d.barrio);
    body["ciudad"] = toStdString(d.ciudad);
    body["genero"] = toStdString(d.genero);
    // "500" in this field marks a deleted row, so a client written through here counts as not
    // deleted.
    body["fijo"] = "";
}

// Enciphers and obfuscates a body in place, in the order the backend's
// readers expect; the session first, so the key is the signed-in one.
QCoro::Task<Json> cifrar(Json body) {
    AuthService auth;
    co_await auth.syncClienteDecryptionSession();
    // Works on this coroutine's own copy. The caller's body stays plain, and createCliente needs
    // it so to recognise the record later.
    encryptClienteSensitiveRequestFields(body);
    applyContactObfuscationToRequestMap(body);
    applyClienteIsEncryptedFlagIfConfigured(body);
    co_return body;
}

// A create of her client, found among her clients by the fields she
// typed (the ciphertext differs at each try, so they compare deciphered).
AltaUnica::Alta altaDeCliente(QString base, QString token, qint64 consultoraId, Json plano, Json body) {
    AltaUnica::Alta alta;
    alta.base = std::move(base);
    alta.ruta = QStringLiteral("/clientes");
    alta.headers = Http::jsonAuthHeaders(token);
    alta.cuerpo = std::move(body);
    // Taken from the plain body. The JSON type keeps keys in the order they were added and
    // createBody adds them in a fixed order, so the same data typed again gives the same text.
    alta.huella = QString::fromStdString(plano.dump());
    alta.candidatos.add(QStringLiteral("idConsultora"), consultoraId);
    // Captures the plain body by copy, because the function object is used after this function has
    // returned.
    alta.esEste = [plano](const Json& row) {
        try {
            const Cliente c = Cliente::fromJson(row);
            // A row is the same client when these five agree exactly. The other fields, such as
            // address or city, are not compared. The pointers lead into `c` and hold only during
            // this call.
            const std::pair<const char*, const std::optional<QString>*> campos[] = {{"nombres", &c.nombres},
                                                                                    {"apellidos", &c.apellidos},
                                                                                    {"celular", &c.celular},
                                                                                    {"email", &c.email},
                                                                                    {"documento", &c.documento}};
            for (const auto& [key, valor] : campos) {
                const auto sent = plano.find(key);
                // A field missing from the body counts as empty, as a null one in the row does, so
                // the two agree.
                const std::string enviado = sent != plano.end() && sent->is_string() ? sent->get<std::string>() : "";
                if (enviado != valor->value_or(QString()).toStdString()) return false;
            }
            return true;
        } catch (const std::exception&) {
            // A row that cannot be read is no match; it must not end the search through the
            // others.
            return false;
        }
    };
    return alta;
}

}  // namespace

// The plain body of a new client. An optional value that was not given is left out, apart from
// those passed through jsonOf, whose key is always present.
Json ClienteService::createBody(const ClienteDatos& d, qint64 consultoraId) {
    Json body = Json::object();
    putTexts(body, d);
    body["idConsultora"] = consultoraId;
    body["cumple"] = models::jsonOf(d.cumple);
    body["activo"] = true;
    body["empresa"] = models::jsonOf(d.idEmpresa);
    if (d.esProspecto) body["esProspecto"] = *d.esProspecto;
    if (d.tipoPiel) body["tipoPiel"] = models::toStdString(d.tipoPiel->toLower());
    // An empty need is left out of a new record, while updateBody sends it, since there it
    // replaces a stored one.
    if (d.necesidad && !d.necesidad->isEmpty()) body["necesidad"] = models::toStdString(*d.necesidad);
    if (d.skinAnalizer) body["skinAnalizer"] = *d.skinAnalizer;
    if (d.hizoFacial) body["hizoFacial"] = *d.hizoFacial;
    return body;
}

// The plain body of an update. It has neither "activo" nor "esProspecto", so saving the form does
// not change them, even when `datos` carries a prospect flag.
Json ClienteService::updateBody(const ClienteDatos& d, qint64 consultoraId) {
    Json body = Json::object();
    putTexts(body, d);
    body["idConsultora"] = consultoraId;
    body["cumple"] = models::jsonOf(d.cumple);
    body["empresa"] = models::jsonOf(d.idEmpresa);
    // An empty skin type is the form clearing a stored one: sent as null.
    if (d.tipoPiel)
        body["tipoPiel"] = d.tipoPiel->isEmpty() ? Json(nullptr) : Json(models::toStdString(d.tipoPiel->toLower()));
    if (d.necesidad) body["necesidad"] = models::toStdString(*d.necesidad);
    body["skinAnalizer"] = models::jsonOf(d.skinAnalizer);
    body["hizoFacial"] = models::jsonOf(d.hizoFacial);
    return body;
}

// Builds the plain body, enciphers a copy, and gives both to AltaUnica: the enciphered one to send
// and the plain one to recognise the record. If the answer cannot be read, the stored row is
// looked up and returned in its place.
QCoro::Task<Cliente> ClienteService::createCliente(ClienteDatos datos, QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        const qint64 consultoraId = co_await requireConsultoraId();
        const Json plano = createBody(datos, consultoraId);
        const Json body = co_await cifrar(plano);
        const AltaUnica::Alta alta = altaDeCliente(base, token, consultoraId, plano, body);
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        Api::expect(response, QStringLiteral("Error al crear cliente: "), Api::Failure::StatusAndBody, {200, 201});
        // Dropped as soon as the backend has accepted the record and before the answer is read, so
        // an unreadable answer cannot leave a list without the new client.
        clearClientesCache();
        std::optional<Cliente> created;
        // Holds the reason outside the catch, because a co_await is not allowed inside a handler
        // and the lookup has to run after it.
        QString unreadable;
        try {
            created = Cliente::fromJson(response.json());
        } catch (const std::exception& e) {
            logFailure("createCliente (respuesta)", e);
            unreadable = innerText(e);
        }
        if (!created) {
            // Written, but the answer cannot be read: the record is looked
            // up, so that a retry does not create her client twice.
            auto buscando = AltaUnica::encontrar(alta);
            const std::optional<Json> row = co_await std::move(buscando);
            if (row) created = Cliente::fromJson(*row);
            // Not found either: the first reading failure is reported, with the prefix that the
            // end of this method puts before it.
            if (!created) throw ServiceException(unreadable);
        }
        co_return *created;
    } catch (const std::exception& e) {
        logFailure("createCliente", e);
        // It may be stored: she reads so, as for any create, and a retry looks first.
        if (esRespuestaPerdida(e)) throw;
        failure = innerText(e);
    }
    throw ServiceException(QStringLiteral("Error al conectar con el servidor Clientes: ") + failure);
}

// Sends the whole form and answers the client as the backend returns it. No lookup is needed as in
// createCliente: sending the same update twice writes the same values to the same row.
QCoro::Task<Cliente> ClienteService::updateCliente(qint64 id, ClienteDatos datos, QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        const qint64 consultoraId = co_await requireConsultoraId();
        const Json body = co_await cifrar(updateBody(datos, consultoraId));
        const HttpResponse response =
            co_await Http::putJson(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token), body);
        Api::expect(response, QStringLiteral("Error al actualizar el cliente: "), Api::Failure::StatusAndBody);
        Cliente updated = Cliente::fromJson(response.json());
        clearClientesCache();
        co_return updated;
    } catch (const std::exception& e) {
        failure = innerText(e);
    }
    throw ServiceException(QStringLiteral("Error al actualizar el cliente: ") + failure);
}

QCoro::Task<> ClienteService::eliminarCliente(qint64 id, QString token) {
    const QString base = m_baseUrl;
    try {
        // Deletes by mark: the row stays in the backend and this value makes the lists and counts
        // leave it out. The nested braces build an object with one member.
        Json body = {{"fijo", "500"}};
        const HttpResponse response =
            co_await Http::putJson(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token), body);
        Api::expect(response, QStringLiteral("Error al eliminar cliente: "));
        clearClientesCache();
        co_return;
    } catch (const std::exception& e) {
        logFailure("eliminarCliente", e);
    }
    throw ServiceException(kServidor);
}

// Removes the row itself, unlike eliminarCliente, which only marks it.
QCoro::Task<> ClienteService::deleteCliente(qint64 id, QString token) {
    const QString base = m_baseUrl;
    try {
        const HttpResponse response = co_await Http::del(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token));
        // Gone already (a try whose answer was lost): deleted, as asked.
        Api::expect(response, QStringLiteral("Error al eliminar cliente: "), {200, 204, 404});
        clearClientesCache();
        co_return;
    } catch (const std::exception& e) {
        logFailure("deleteCliente", e);
    }
    throw ServiceException(kServidor);
}

// Links two stored records by their ids and leaves the cached client list alone, since neither
// record is changed. A failure is logged in detail and reaches the caller as one fixed text.
QCoro::Task<> ClienteService::crearReferido(QDateTime fecha, Cliente prospecto, Cliente referidor, QString token) {
    const QString base = m_baseUrl;
    try {
        Json body = Json::object();
        body["refiere"] = models::jsonOf(referidor.id);
        body["prospecto"] = models::jsonOf(prospecto.id);
        body["fecha"] = models::jsonOf(fecha);
        // The date is the clock's at each try: her retry is the same referral by its day.
        const AltaUnica::Alta alta = AltaUnica::porCampos(base, QStringLiteral("/referidos"),
                                                          Http::jsonAuthHeaders(token), body, "prospecto", {"fecha"});
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        Api::expect(response, QStringLiteral("Error al crear referido: "), Api::Failure::StatusAndBody, {200, 201});
        co_return;
    } catch (const std::exception& e) {
        logFailure("crearReferido", e);
    }
    throw ServiceException(QStringLiteral("Error al conectar con el servidor para crear referido."));
}

QCoro::Task<bool> ClienteService::actualizarEstadoReferido(QString estado, qint64 id, QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        Json body = {{"estadoReferido", models::toStdString(estado)}};
        const HttpResponse response =
            co_await Http::putJson(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token), body);
        // A refused update answers false. Only a request that failed throws, so the caller has
        // both cases to handle.
        co_return Api::accepted(response);
    } catch (const std::exception& e) {
        failure = innerText(e);
    }
    throw ServiceException(QStringLiteral("Error al conectar con el servidor: ") + failure);
}

// Has no try of its own: a refusal or a failed request reaches the caller with its own type and
// text, not wrapped as in convertirProspectoEnCliente.
QCoro::Task<> ClienteService::devolverAProspecto(qint64 id, QString token) {
    const QString base = m_baseUrl;
    Json body = Json::object();
    body["esProspecto"] = true;
    body["estadoReferido"] = "pendiente";
    const HttpResponse response =
        co_await Http::putJson(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token), body);
    Api::expect(response, QStringLiteral("Error al devolver a prospecto: "));
    // The row has just left the client list, so the kept copy would still show it.
    clearClientesCache();
}

// The reverse of devolverAProspecto. The answer is the full client, read from the backend's reply
// and not put together from what was sent.
QCoro::Task<Cliente> ClienteService::convertirProspectoEnCliente(qint64 id, QString token) {
    const QString base = m_baseUrl;
    QString failure;
    try {
        Json body = Json::object();
        body["esProspecto"] = false;
        // This state is not empty, so cuentaComoProspecto still holds for the row after the
        // change, although the flag is now false.
        body["estadoReferido"] = "concretado";
        const HttpResponse response =
            co_await Http::putJson(buildUrl(base, clientePath(id)), Http::jsonAuthHeaders(token), body);
        Api::expect(response, QStringLiteral("Error al convertir prospecto en cliente: "));
        Cliente converted = Cliente::fromJson(response.json());
        // The row now belongs to the client list, and the kept copy does not have it yet.
        clearClientesCache();
        co_return converted;
    } catch (const std::exception& e) {
        failure = innerText(e);
    }
    throw ServiceException(QStringLiteral("Error al conectar con el servidor: ") + failure);
}
