#include "services/alta_unica.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <set>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/clave_local.h"
#include "utils/clock.h"
#include "utils/log.h"

namespace AltaUnica {

namespace {

const QString kNotasKey = QStringLiteral("altas_sin_respuesta");
// A note older than this is of a create she gave up on.
constexpr qint64 kVigenciaSegs = 7 * 24 * 3600;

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

// The notes, huella → when it was sent (seconds since the epoch); expired ones left out.
Json leerNotas() {
    const std::optional<QString> texto = AppContext::instance().preferences().getString(kNotasKey);
    Json notas = texto ? Json::parse(texto->toStdString(), nullptr, false) : Json::object();
    if (!notas.is_object()) return Json::object();
    const qint64 ahora = ahoraSegs();
    for (auto it = notas.begin(); it != notas.end();) {
        if (!it->is_number_integer() || ahora - it->get<qint64>() > kVigenciaSegs)
            it = notas.erase(it);
        else
            ++it;
    }
    return notas;
}

void escribirNotas(const Json& notas) {
    Preferences& prefs = AppContext::instance().preferences();
    if (notas.empty())
        prefs.remove(kNotasKey);
    else
        prefs.setString(kNotasKey, QString::fromStdString(notas.dump()));
}

void anotar(const QString& huella) {
    Json notas = leerNotas();
    notas[huella.toStdString()] = ahoraSegs();
    // Before the request: a failure here stops the create.
    escribirNotas(notas);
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

struct Busqueda {
    bool respondio = false;  // the list came
    HttpResponse respuesta;  // the failure, when it did not
    std::optional<Json> encontrado;
};

QCoro::Task<Busqueda> buscar(Alta alta) {
    Busqueda b;
    const QUrl url = buildUrl(alta.base, alta.ruta, alta.candidatos);
    HttpHeaders headers;
    for (const auto& h : alta.headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0) headers.append(h);
    auto listando = Http::get(url, headers);
    HttpResponse listed = co_await std::move(listando);
    if (listed.transportError) {
        b.respuesta = std::move(listed);
        co_return b;
    }
    b.respondio = true;
    if (listed.status != 200) co_return b;
    try {
        const Json list = listed.json();
        if (list.is_array())
            for (const Json& row : list)
                if (row.is_object() && alta.esEste(row)) {
                    b.encontrado = row;
                    break;
                }
    } catch (const std::exception&) {
        qCDebug(lcServices) << "alta sin respuesta: la búsqueda no se pudo leer";
    }
    co_return b;
}

HttpResponse comoRespuesta(const Json& row) {
    HttpResponse r;
    r.status = 200;
    r.body = QByteArray::fromStdString(row.dump());
    return r;
}

}  // namespace

QCoro::Task<bool> preparar() { return ClaveLocal::preparar(); }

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

bool sinRespuesta(const Alta& alta) { return leerNotas().contains(huellaDe(alta).toStdString()); }

QCoro::Task<HttpResponse> crear(Alta alta) {
    auto preparando = ClaveLocal::preparar();
    co_await std::move(preparando);
    const QString huella = huellaDe(alta);
    if (leerNotas().contains(huella.toStdString())) {
        auto buscando = buscar(alta);
        Busqueda previa = co_await std::move(buscando);
        if (!previa.respondio) co_return previa.respuesta;
        if (previa.encontrado) {
            quitar(huella);
            co_return comoRespuesta(*previa.encontrado);
        }
    }
    anotar(huella);
    const QUrl url = buildUrl(alta.base, alta.ruta);
    auto enviando = Http::post(url, alta.headers, Http::toBody(alta.cuerpo));
    HttpResponse response = co_await std::move(enviando);
    if (!response.sinRespuesta) {
        // An answer, or a request that never left: the server decided.
        quitar(huella);
        co_return response;
    }
    auto buscando = buscar(alta);
    const Busqueda despues = co_await std::move(buscando);
    if (despues.encontrado) {
        quitar(huella);
        co_return comoRespuesta(*despues.encontrado);
    }
    co_return response;
}

QCoro::Task<std::optional<Json>> encontrar(Alta alta) {
    auto buscando = buscar(std::move(alta));
    const Busqueda b = co_await std::move(buscando);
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

Alta porCampos(QString base, QString ruta, HttpHeaders headers, Json cuerpo, const char* relacion) {
    Alta alta;
    alta.base = std::move(base);
    alta.ruta = std::move(ruta);
    alta.headers = std::move(headers);
    alta.cuerpo = cuerpo;
    const auto rel = cuerpo.find(relacion);
    if (rel != cuerpo.end())
        if (const std::optional<qint64> id = idDe(*rel)) alta.candidatos.add(QString::fromLatin1(relacion), *id);
    alta.candidatos.add(QStringLiteral("_sort"), QStringLiteral("id:DESC"));
    alta.candidatos.add(QStringLiteral("_limit"), qint64(20));
    alta.esEste = [cuerpo = std::move(cuerpo)](const Json& row) {
        static const Json none;
        for (const auto& [key, value] : cuerpo.items()) {
            // What the server sets itself.
            static const std::set<std::string> delServidor = {"id",        "created_at", "updated_at", "published_at",
                                                              "createdAt", "updatedAt",  "publishedAt"};
            if (delServidor.count(key)) continue;
            const auto stored = row.find(key);
            if (!mismoValor(value, stored == row.end() ? none : *stored)) return false;
        }
        return true;
    };
    return alta;
}

}  // namespace AltaUnica
