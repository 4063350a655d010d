#include "services/recibo_pendientes.h"

#include <QUuid>
#include <algorithm>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "utils/log.h"

namespace {

const QString kPendientesKey = QStringLiteral("recibos_pendientes");

}  // namespace

RecibosPendientes& RecibosPendientes::instance() {
    static RecibosPendientes pendientes;
    return pendientes;
}

std::vector<RecibosPendientes::Paso> RecibosPendientes::leer() const {
    std::vector<Paso> pasos;
    const std::optional<QString> texto = AppContext::instance().preferences().getString(kPendientesKey);
    if (!texto || texto->isEmpty()) return pasos;
    const Json lista = Json::parse(texto->toStdString(), nullptr, false);
    if (!lista.is_array()) {
        qCWarning(lcServices) << "pasos pendientes ilegibles";
        return pasos;
    }
    for (const Json& j : lista) {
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
    prefs.setString(kPendientesKey, QString::fromStdString(lista.dump()));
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
