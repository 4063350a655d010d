#include "services/alta_unica.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <optional>
#include <set>
#include <string>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/clave_local.h"
#include "services/http/all_pages.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace AltaUnica {

namespace {

const QString kNotasKey = QStringLiteral("altas_sin_respuesta");
// A note left untried this long is of a create she gave up on.
constexpr qint64 kVigenciaSegs = 7 * 24 * 3600;
// Only a note written before notes kept the newest id is told by the clocks:
// a record stored up to this long before her clock says it was first sent
// may still be its.
constexpr qint64 kDesfaseRelojSegs = 15 * 60;

// Only a digest is kept, keyed by a secret: the fields may be her client's,
// and a plain digest of a name and a phone number could be guessed back.
std::string digesto(const QString& ruta, const QByteArray& huella, const QByteArray& clave) {
    const QByteArray texto = ruta.toUtf8() + '\n' + huella;
    return QMessageAuthenticationCode::hash(texto, clave, QCryptographicHash::Sha256).toHex().toStdString();
}

// The installation's secret outlives the session, so a note written before
// a restart or a new sign-in is found again; the session's token stands in
// only while the secure store gives no secret.
QByteArray claveDe(const HttpHeaders& headers) {
    if (std::optional<QByteArray> clave = ClaveLocal::para("altas_sin_respuesta")) return *clave;
    for (const auto& h : headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

QString huellaDe(const Alta& alta) {
    return QString::fromStdString(
        digesto(alta.ruta, alta.huella.isEmpty() ? QByteArray::fromStdString(alta.cuerpo.dump()) : alta.huella.toUtf8(),
                claveDe(alta.headers)));
}

qint64 ahoraSegs() { return AppContext::instance().clock().now().toSecsSinceEpoch(); }

std::optional<Nota> notaDe(const Json& v) {
    if (v.is_number_integer()) return Nota{v.get<qint64>(), v.get<qint64>(), std::nullopt};
    if (!v.is_object()) return std::nullopt;
    const auto desde = v.find("desde"), intento = v.find("intento"), hasta = v.find("hasta");
    if (desde == v.end() || intento == v.end() || !desde->is_number_integer() || !intento->is_number_integer())
        return std::nullopt;
    Nota nota{desde->get<qint64>(), intento->get<qint64>(), std::nullopt};
    if (hasta != v.end() && hasta->is_number_integer()) nota.hasta = hasta->get<qint64>();
    if (const auto datos = v.find("datos"); datos != v.end() && datos->is_object()) nota.datos = *datos;
    return nota;
}

// The notes, huella → Nota; the ones untried for too long left out.
Json leerNotas() {
    const std::optional<QString> texto = AppContext::instance().preferences().getString(kNotasKey);
    Json notas = texto ? Json::parse(texto->toStdString(), nullptr, false) : Json::object();
    if (!notas.is_object()) return Json::object();
    const qint64 ahora = ahoraSegs();
    for (auto it = notas.begin(); it != notas.end();) {
        const std::optional<Nota> nota = notaDe(*it);
        if (!nota || ahora - nota->intento > kVigenciaSegs)
            it = notas.erase(it);
        else
            ++it;
    }
    return notas;
}

std::optional<Nota> notaDe(const QString& huella) {
    const Json notas = leerNotas();
    const auto it = notas.find(huella.toStdString());
    return it == notas.end() ? std::nullopt : notaDe(*it);
}

void escribirNotas(const Json& notas) {
    Preferences& prefs = AppContext::instance().preferences();
    if (notas.empty())
        prefs.remove(kNotasKey);
    else
        prefs.setString(kNotasKey, QString::fromStdString(notas.dump()));
}

// Notes a try; one already noted keeps when it was first sent and what was
// there before, as does one written again from `base` once taken out.
// Answers the note as written.
Nota anotar(const QString& huella, std::optional<Nota> base = std::nullopt, std::optional<qint64> hasta = {},
            const Json* datos = nullptr) {
    Json notas = leerNotas();
    const qint64 ahora = ahoraSegs();
    const auto previa = notas.find(huella.toStdString());
    if (previa != notas.end())
        if (const std::optional<Nota> nota = notaDe(*previa)) base = nota;
    Nota nota = base ? *base : Nota{ahora, ahora, hasta};
    nota.intento = ahora;
    if (datos) nota.datos = *datos;
    Json escrita = Json{{"desde", nota.desde}, {"intento", nota.intento}};
    if (nota.hasta) escrita["hasta"] = *nota.hasta;
    if (!nota.datos.empty()) escrita["datos"] = nota.datos;
    notas[huella.toStdString()] = std::move(escrita);
    // Before the request: a failure here stops the create.
    escribirNotas(notas);
    return nota;
}

// A try that sends nothing still counts as tried: a note she keeps trying
// does not age out while the server cannot be asked.
void renovar(const QString& huella, std::optional<Nota> base = std::nullopt) {
    try {
        anotar(huella, base);
    } catch (const std::exception& e) {
        qCWarning(lcServices) << "nota de alta sin respuesta:" << e.what();
    }
}

void quitar(const QString& huella) {
    Json notas = leerNotas();
    if (notas.erase(huella.toStdString()) == 0) return;
    try {
        escribirNotas(notas);
    } catch (const std::exception& e) {
        // The record is answered: a stale note only costs a look next time.
        qCWarning(lcServices) << "nota de alta sin respuesta:" << e.what();
    }
}

// When the server stored a record, if it says so.
std::optional<qint64> creadoSegs(const Json& row) {
    for (const char* key : {"created_at", "createdAt"}) {
        const auto it = row.find(key);
        if (it == row.end() || !it->is_string()) continue;
        QDateTime t = QDateTime::fromString(QString::fromStdString(it->get<std::string>()), Qt::ISODateWithMs);
        if (t.isValid()) return t.toSecsSinceEpoch();
    }
    return std::nullopt;
}

// A record there before the note's create was first sent is an earlier
// record with the same fields (a task typed twice on purpose), not this one.
bool puedeSerDe(const Json& row, const std::optional<Nota>& nota) {
    if (!nota) return true;
    if (nota->hasta) {
        const auto id = row.find("id");
        return id != row.end() && id->is_number_integer() && id->get<qint64>() > *nota->hasta;
    }
    const std::optional<qint64> creado = creadoSegs(row);
    return !creado || *creado >= nota->desde - kDesfaseRelojSegs;
}

HttpHeaders soloSesion(const HttpHeaders& todos) {
    HttpHeaders headers;
    for (const auto& h : todos)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) headers.append(h);
    return headers;
}

struct Busqueda {
    bool miro = false;       // a list came and was read
    HttpResponse respuesta;  // what came instead
    std::optional<Json> encontrado;
};

// Only a readable list counts as looked: a 401, a server error or a body
// that cannot be read says nothing of whether the record is there. The list
// is every record made after the note's create was first sent, read to its
// end however many she made meanwhile; one there before is not counted.
QCoro::Task<Busqueda> buscar(Alta alta, std::optional<Nota> nota) {
    Busqueda b;
    Query query = alta.candidatos;
    if (nota && nota->hasta) {
        query.add(QStringLiteral("id_gt"), *nota->hasta);
    } else if (nota) {
        const QDateTime desde = QDateTime::fromSecsSinceEpoch(nota->desde - kDesfaseRelojSegs, Qt::UTC);
        query.add(QStringLiteral("created_at_gte"), desde.toString(Qt::ISODateWithMs));
    }
    query.add(QStringLiteral("_sort"), QStringLiteral("id:ASC"));
    HttpResponse listed;
    try {
        auto listando = Http::getAllPages(alta.base, alta.ruta, query, soloSesion(alta.headers));
        listed = co_await std::move(listando);
    } catch (const std::exception& e) {
        // A page that cannot be read.
        listed.status = 200;
        listed.body = QByteArray(e.what());
    }
    if (!listed.transportError && listed.status == 200) {
        try {
            const Json list = listed.json();
            if (list.is_array()) {
                for (const Json& row : list)
                    if (row.is_object() && alta.esEste(row) && puedeSerDe(row, nota)) {
                        b.encontrado = row;
                        break;
                    }
                b.miro = true;
            }
        } catch (const std::exception&) {
            b.encontrado.reset();
        }
    }
    if (!b.miro) {
        qCDebug(lcServices) << "alta sin respuesta: no se pudo buscar, HTTP" << listed.status;
        b.respuesta = std::move(listed);
    }
    co_return b;
}

HttpResponse comoRespuesta(const Json& row) {
    HttpResponse r;
    r.status = 200;
    r.body = QByteArray::fromStdString(row.dump());
    return r;
}

// Nothing sent: the earlier try may be stored, and the next one looks again.
HttpResponse sinRevisar(const HttpResponse& busqueda) {
    HttpResponse r;
    r.transportError = true;
    r.sinRespuesta = true;
    r.sinRevisar = true;
    r.errorDescription = busqueda.transportError ? busqueda.errorDescription
                                                 : QStringLiteral("la búsqueda respondió %1").arg(busqueda.status);
    return r;
}

// A server error to the create: it may have come after the server stored
// it (a gateway's 502, 503 or 504), so it is told as a lost answer.
HttpResponse comoPerdida(const HttpResponse& response) {
    HttpResponse r;
    r.transportError = true;
    r.sinRespuesta = true;
    r.errorDescription = QStringLiteral("el servidor respondió %1").arg(response.status);
    return r;
}

bool esObjeto(const HttpResponse& response) {
    try {
        return response.json().is_object();
    } catch (const std::exception&) {
        return false;
    }
}

enum class Desenlace {
    Decidido,   // stored as answered, or refused: the note goes
    Pendiente,  // her session was refused (401): the note stays
    Incierto,   // it may be stored: looked for, and the note stays
};

Desenlace desenlace(const HttpResponse& r) {
    if (r.sinRespuesta || r.status >= 500) return Desenlace::Incierto;
    // A request that never left stored nothing.
    if (r.transportError) return Desenlace::Decidido;
    if (r.status >= 200 && r.status < 300) return esObjeto(r) ? Desenlace::Decidido : Desenlace::Incierto;
    // A 401 asks her to sign in again and repeat; any other refusal stored
    // nothing, and a note kept for it would stand in the way of a new record.
    if (r.status >= 400 && r.status < 500 && r.status != 401) return Desenlace::Decidido;
    return Desenlace::Pendiente;
}

}  // namespace

// These notes have no session to key them by: without the secret none is kept.
bool pendiente(const QString& ruta, const QString& huella) {
    const std::optional<QByteArray> clave = ClaveLocal::para("altas_sin_respuesta");
    return clave && leerNotas().contains(digesto(ruta, huella.toUtf8(), *clave));
}
void anotar(const QString& ruta, const QString& huella) {
    if (const std::optional<QByteArray> clave = ClaveLocal::para("altas_sin_respuesta"))
        anotar(QString::fromStdString(digesto(ruta, huella.toUtf8(), *clave)));
}
void quitar(const QString& ruta, const QString& huella) {
    if (const std::optional<QByteArray> clave = ClaveLocal::para("altas_sin_respuesta"))
        quitar(QString::fromStdString(digesto(ruta, huella.toUtf8(), *clave)));
}
std::optional<Nota> nota(const QString& ruta, const QString& huella) {
    const std::optional<QByteArray> clave = ClaveLocal::para("altas_sin_respuesta");
    if (!clave) return std::nullopt;
    return notaDe(QString::fromStdString(digesto(ruta, huella.toUtf8(), *clave)));
}
void anotar(const QString& ruta, const QString& huella, const Json& datos) {
    if (const std::optional<QByteArray> clave = ClaveLocal::para("altas_sin_respuesta"))
        anotar(QString::fromStdString(digesto(ruta, huella.toUtf8(), *clave)), std::nullopt, std::nullopt, &datos);
}

namespace {

// The newest id among the records the create may be found in, before it is
// sent; or what to answer instead: nothing is sent while it is not known.
struct Previo {
    std::optional<qint64> hasta;
    HttpResponse respuesta;
};

QCoro::Task<Previo> ultimoId(Alta alta) {
    Previo p;
    Query query = alta.candidatos;
    query.add(QStringLiteral("_sort"), QStringLiteral("id:DESC"));
    query.add(QStringLiteral("_limit"), qint64(1));
    auto leyendo = Http::get(buildUrl(alta.base, alta.ruta, query), soloSesion(alta.headers));
    HttpResponse listed = co_await std::move(leyendo);
    if (!listed.transportError && listed.status == 200) {
        try {
            const Json list = listed.json();
            if (list.is_array() && list.empty()) p.hasta = 0;
            if (list.is_array() && !list.empty() && list.front().is_object()) {
                const auto id = list.front().find("id");
                if (id != list.front().end() && id->is_number_integer()) p.hasta = id->get<qint64>();
            }
        } catch (const std::exception&) {
            p.hasta.reset();
        }
    }
    if (p.hasta) co_return p;
    qCDebug(lcServices) << "alta: no se pudo leer el último registro, HTTP" << listed.status;
    // A refusal (a 401 among them) or a server error is hers to read as the
    // create's own would be; no answer is a connection that failed.
    if (listed.transportError || listed.status >= 400) {
        p.respuesta = std::move(listed);
    } else {
        p.respuesta.transportError = true;
        p.respuesta.errorDescription = QStringLiteral("el servidor respondió %1").arg(listed.status);
    }
    co_return p;
}

}  // namespace

QCoro::Task<std::optional<HttpResponse>> revisar(Alta alta) {
    auto preparando = ClaveLocal::preparar();
    co_await std::move(preparando);
    const QString huella = huellaDe(alta);
    const std::optional<Nota> nota = notaDe(huella);
    if (!nota) co_return std::nullopt;
    renovar(huella);
    auto buscando = buscar(alta, nota);
    const Busqueda previa = co_await std::move(buscando);
    if (!previa.miro) co_return sinRevisar(previa.respuesta);
    // Looked at: stored or not, the earlier try is answered.
    quitar(huella);
    if (previa.encontrado) co_return comoRespuesta(*previa.encontrado);
    co_return std::nullopt;
}

QCoro::Task<HttpResponse> crear(Alta alta) {
    auto revisando = revisar(alta);
    if (std::optional<HttpResponse> previa = co_await std::move(revisando)) co_return *previa;
    const QString huella = huellaDe(alta);
    auto leyendo = ultimoId(alta);
    const Previo ultimo = co_await std::move(leyendo);
    if (!ultimo.hasta) co_return ultimo.respuesta;
    const Nota nota = anotar(huella, std::nullopt, ultimo.hasta);
    if (alta.enviada) *alta.enviada = nota;
    const QUrl url = buildUrl(alta.base, alta.ruta);
    auto enviando = Http::post(url, alta.headers, Http::toBody(alta.cuerpo));
    HttpResponse response = co_await std::move(enviando);
    switch (desenlace(response)) {
        case Desenlace::Decidido:
            quitar(huella);
            co_return response;
        case Desenlace::Pendiente:
            // A 401 asks her to sign in again; her next try looks first.
            co_return response;
        case Desenlace::Incierto:
            break;
    }
    // The note stays even when the list is read without it: the server may
    // still be storing it.
    auto buscando = buscar(alta, nota);
    const Busqueda despues = co_await std::move(buscando);
    if (despues.encontrado) {
        quitar(huella);
        co_return comoRespuesta(*despues.encontrado);
    }
    if (response.sinRespuesta) co_return response;
    // An answer that could not be looked behind may be stored, as a lost
    // answer may. A server error the look found nothing behind is told as
    // the failure it is; the note stays, so a retry still looks first.
    if (!despues.miro) co_return comoPerdida(response);
    co_return response;
}

namespace {

QString huellaDeAumento(qint64 unidades) {
    return unidades < 0 ? QString::number(unidades) : QStringLiteral("+%1").arg(unidades);
}

}  // namespace

std::optional<Anotado> aumentoAnotado(const QString& ruta, qint64 unidades) {
    const std::optional<Nota> previa = nota(ruta, huellaDeAumento(unidades));
    if (!previa) return std::nullopt;
    const auto leida = previa->datos.find("leida"), escrito = previa->datos.find("escrito");
    if (leida == previa->datos.end() || escrito == previa->datos.end() || !leida->is_number_integer() ||
        !escrito->is_number_integer())
        return std::nullopt;
    return Anotado{leida->get<qint64>(), escrito->get<qint64>()};
}

void quitarAumento(const QString& ruta, qint64 unidades) { quitar(ruta, huellaDeAumento(unidades)); }

QCoro::Task<Subido> aumentar(Aumento a) {
    auto preparando = ClaveLocal::preparar();
    co_await std::move(preparando);
    Subido s;
    const QString huella = huellaDeAumento(a.unidades);
    if (const std::optional<Anotado> previa = aumentoAnotado(a.ruta, a.unidades);
        previa && a.leida != previa->leida && (!a.vista || *a.vista == previa->leida)) {
        // The count is not the one the earlier raise started from: it is
        // in it, or another write came since and nothing tells which.
        quitar(a.ruta, huella);
        s.escrito = previa->escrito;
        s.estado = a.leida == s.escrito ? Subida::YaGuardada : Subida::Incierta;
        co_return s;
    }
    // Before the request: a failure here stops the raise.
    anotar(a.ruta, huella, Json{{"leida", a.leida}, {"escrito", a.leida + a.unidades}});
    auto enviando = Http::putJson(buildUrl(a.base, a.ruta), a.headers, a.cuerpo);
    s.respuesta = co_await std::move(enviando);
    // Only a lost answer or a server error may have been stored.
    if (!s.respuesta.sinRespuesta && s.respuesta.status < 500) quitar(a.ruta, huella);
    co_return s;
}

QCoro::Task<std::optional<Json>> encontrar(Alta alta) {
    auto preparando = ClaveLocal::preparar();
    co_await std::move(preparando);
    const QString huella = huellaDe(alta);
    // The note of the try, kept or taken out when its answer came: an
    // identical record made before it is not this one.
    std::optional<Nota> nota = notaDe(huella);
    if (!nota && alta.enviada) nota = *alta.enviada;
    auto buscando = buscar(alta, nota);
    const Busqueda b = co_await std::move(buscando);
    if (!b.miro) {
        // Stored, and not found: her retry looks for it first.
        renovar(huella, nota);
        throw RespuestaPerdida(sinRevisar(b.respuesta).errorDescription);
    }
    co_return b.encontrado;
}

namespace {

std::optional<qint64> idDe(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_object()) {
        const auto id = v.find("id");
        if (id != v.end() && id->is_number_integer()) return id->get<qint64>();
    }
    return std::nullopt;
}

std::optional<double> numeroDe(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// "2026-03-05T10:00:00", "…:00.000Z" and "…:00Z" alike.
std::string digitosDeFecha(std::string s) {
    if (!s.empty() && s.back() == 'Z') s.pop_back();
    const size_t punto = s.find('.', 19);
    if (s.size() >= 19 && s[10] == 'T' && punto == 19 && s.find_first_not_of('0', 20) == std::string::npos)
        s.resize(19);
    return s;
}

// The day of a wall-clock date as sent or stored ("2026-03-05…"), if it is one.
std::optional<std::string> diaDe(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    return s.substr(0, 10);
}

}  // namespace

bool mismoValor(const Json& enviado, const Json& guardado) {
    if (enviado.is_array() || (enviado.is_object() && !idDe(enviado))) return true;
    if (enviado.is_null() || guardado.is_null()) return enviado.is_null() && guardado.is_null();
    if (enviado == guardado) return true;
    if (const auto id = idDe(enviado)) return idDe(guardado) == id;
    if (idDe(guardado) && enviado.is_number_integer()) return idDe(guardado) == enviado.get<qint64>();
    if (enviado.is_number() || guardado.is_number()) {
        const auto a = numeroDe(enviado), b = numeroDe(guardado);
        return a && b && *a == *b;
    }
    if (enviado.is_string() && guardado.is_string())
        return digitosDeFecha(enviado.get<std::string>()) == digitosDeFecha(guardado.get<std::string>());
    return false;
}

Alta porCampos(QString base, QString ruta, HttpHeaders headers, Json cuerpo, const char* relacion,
               std::initializer_list<const char*> porDia) {
    Alta alta;
    alta.base = std::move(base);
    alta.ruta = std::move(ruta);
    alta.headers = std::move(headers);
    alta.cuerpo = cuerpo;
    const auto rel = cuerpo.find(relacion);
    if (rel != cuerpo.end())
        if (const std::optional<qint64> id = idDe(*rel)) alta.candidatos.add(QString::fromLatin1(relacion), *id);
    std::set<std::string> dias(porDia.begin(), porDia.end());
    if (!dias.empty()) {
        Json identidad = cuerpo;
        for (const std::string& key : dias) {
            const auto fecha = identidad.find(key);
            if (fecha == identidad.end()) continue;
            if (const std::optional<std::string> dia = diaDe(*fecha)) *fecha = *dia;
        }
        alta.huella = QString::fromStdString(identidad.dump());
    }
    alta.esEste = [cuerpo = std::move(cuerpo), dias = std::move(dias)](const Json& row) {
        static const Json none;
        for (const auto& [key, value] : cuerpo.items()) {
            // What the server sets itself.
            static const std::set<std::string> delServidor = {"id",        "created_at", "updated_at", "published_at",
                                                              "createdAt", "updatedAt",  "publishedAt"};
            if (delServidor.count(key)) continue;
            const auto stored = row.find(key);
            const Json& guardado = stored == row.end() ? none : *stored;
            if (dias.count(key))
                if (const std::optional<std::string> dia = diaDe(value)) {
                    if (diaDe(guardado) != dia) return false;
                    continue;
                }
            if (!mismoValor(value, guardado)) return false;
        }
        return true;
    };
    return alta;
}

}  // namespace AltaUnica
