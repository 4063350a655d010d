#include "services/recibo_pendientes.h"

#include <QUuid>
#include <algorithm>
#include <set>

#include "crypto/cache_cipher.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/clave_local.h"
#include "utils/log.h"

const QString RecibosPendientes::kIlegibles = QStringLiteral("recibos_pendientes_ilegibles");

namespace {

using PendientesJson = RecibosPendientes::Json;

const QString kPendientesKey = QStringLiteral("recibos_pendientes");

std::optional<QByteArray> clavePendientes() { return ClaveLocal::para("recibos_pendientes"); }

// The stored list, deciphered (or an older plain one as it was written);
// none when the text cannot be read, or is enciphered and no key is at hand.
std::optional<PendientesJson> listaPendientes(const QString& texto, const std::optional<QByteArray>& clave) {
    QByteArray plano;
    if (cache_cipher::esCifrado(texto)) {
        std::optional<QByteArray> descifrado = clave ? cache_cipher::descifrar(*clave, texto) : std::nullopt;
        if (!descifrado) return std::nullopt;
        plano = std::move(*descifrado);
    } else {
        plano = texto.toUtf8();
    }
    PendientesJson lista = PendientesJson::parse(plano.toStdString(), nullptr, false);
    if (!lista.is_array()) return std::nullopt;
    return lista;
}

// A stored list that cannot be read (written under a secret since lost, or
// damaged) is owed work all the same: it goes aside, with the ones set
// aside before, rather than under the next write.
void apartarIlegible(Preferences& prefs, const QByteArray& clave) {
    const std::optional<QString> texto = prefs.getString(kPendientesKey);
    if (!texto || texto->isEmpty() || listaPendientes(*texto, clave)) return;
    qCWarning(lcServices) << "Pasos pendientes ilegibles: se guardan aparte en" << RecibosPendientes::kIlegibles;
    const std::optional<QString> previos = prefs.getString(RecibosPendientes::kIlegibles);
    PendientesJson aparte = previos ? PendientesJson::parse(previos->toStdString(), nullptr, false) : PendientesJson();
    if (!aparte.is_array()) aparte = PendientesJson::array();
    const std::string valor = texto->toStdString();
    if (std::find(aparte.begin(), aparte.end(), PendientesJson(valor)) == aparte.end()) aparte.push_back(valor);
    prefs.setString(RecibosPendientes::kIlegibles, QString::fromStdString(aparte.dump()));
}

}  // namespace

RecibosPendientes& RecibosPendientes::instance() {
    static RecibosPendientes pendientes;
    return pendientes;
}

std::vector<RecibosPendientes::Paso> RecibosPendientes::leer() const {
    std::vector<Paso> pasos;
    const std::optional<QString> texto = AppContext::instance().preferences().getString(kPendientesKey);
    if (!texto || texto->isEmpty()) return pasos;
    const std::optional<Json> lista = listaPendientes(*texto, clavePendientes());
    if (!lista) {
        qCDebug(lcServices) << "pasos pendientes ilegibles o sin la clave local";
        return pasos;
    }
    for (const Json& j : *lista) {
        if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) continue;
        Paso p;
        p.id = QString::fromStdString(j["id"].get<std::string>());
        p.factura = j.value("factura", qint64(0));
        p.tipo = QString::fromStdString(j.value("tipo", std::string()));
        if (j.contains("datos") && j["datos"].is_object()) p.datos = j["datos"];
        if (j.contains("cuando") && j["cuando"].is_object()) p.cuando = j["cuando"];
        pasos.push_back(std::move(p));
    }
    return pasos;
}

void RecibosPendientes::escribir(const std::vector<Paso>& pasos) {
    Preferences& prefs = AppContext::instance().preferences();
    const std::optional<QByteArray> clave = clavePendientes();
    // Never in clear: without the key the action stops before its write.
    if (!clave) throw PreferencesError("sin la clave local para los pasos pendientes");
    apartarIlegible(prefs, *clave);
    if (pasos.empty()) {
        prefs.remove(kPendientesKey);
        return;
    }
    Json lista = Json::array();
    for (const Paso& p : pasos)
        lista.push_back(Json{{"id", p.id.toStdString()},
                             {"factura", p.factura},
                             {"tipo", p.tipo.toStdString()},
                             {"datos", p.datos},
                             {"cuando", p.cuando}});
    prefs.setString(kPendientesKey, cache_cipher::cifrar(*clave, QByteArray::fromStdString(lista.dump())));
}

QCoro::Task<> RecibosPendientes::abrir() {
    auto preparando = ClaveLocal::preparar();
    if (!co_await std::move(preparando)) co_return;
    const std::optional<QString> texto = AppContext::instance().preferences().getString(kPendientesKey);
    if (!texto || texto->isEmpty()) co_return;
    RecibosPendientes& pendientes = instance();
    if (!cache_cipher::esCifrado(*texto) || !listaPendientes(*texto, clavePendientes())) {
        // An older plain list is written enciphered; one that cannot be read goes aside.
        try {
            pendientes.escribir(pendientes.leer());
        } catch (const std::exception& e) {
            qCWarning(lcServices) << "pasos pendientes:" << e.what();
        }
    }
    // What was shown before the key came read the list as empty.
    std::set<qint64> facturas;
    for (const Paso& p : pendientes.leer()) facturas.insert(p.factura);
    for (const qint64 factura : facturas) Q_EMIT pendientes.cambiado(factura);
}

std::vector<RecibosPendientes::Paso> RecibosPendientes::de(qint64 factura) const {
    std::vector<Paso> pasos = leer();
    pasos.erase(std::remove_if(pasos.begin(), pasos.end(), [factura](const Paso& p) { return p.factura != factura; }),
                pasos.end());
    return pasos;
}

std::vector<RecibosPendientes::Paso> RecibosPendientes::todos() const { return leer(); }

bool RecibosPendientes::hayDe(qint64 factura) const { return !de(factura).empty(); }

QString RecibosPendientes::anotar(Paso paso) {
    if (paso.id.isEmpty()) paso.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::vector<Paso> pasos = leer();
    pasos.push_back(paso);
    // Written before the step's own write: a failure here stops the action.
    escribir(pasos);
    Q_EMIT cambiado(paso.factura);
    return paso.id;
}

void RecibosPendientes::actualizar(const Paso& paso) {
    std::vector<Paso> pasos = leer();
    for (Paso& p : pasos)
        if (p.id == paso.id) p = paso;
    escribir(pasos);
    Q_EMIT cambiado(paso.factura);
}

void RecibosPendientes::quitar(const QString& id) {
    std::vector<Paso> pasos = leer();
    const auto it = std::find_if(pasos.begin(), pasos.end(), [&id](const Paso& p) { return p.id == id; });
    if (it == pasos.end()) return;
    const qint64 factura = it->factura;
    pasos.erase(it);
    // Throws when it cannot be written: the caller then leaves the step undone.
    escribir(pasos);
    m_enCurso.remove(id);
    Q_EMIT cambiado(factura);
}

void RecibosPendientes::enCurso(const QString& id, bool activo) {
    if (activo)
        m_enCurso.insert(id);
    else
        m_enCurso.remove(id);
}
