/*
 * Gathers the loads and decisions the homes share: the month list read through the cache, the
 * first-visit flag, the maintenance redirect, page opening and the title with its flag. The
 * functions keep no state here; what must last goes to CacheService, StorageService or
 * Preferences. Service exceptions pass through the coroutines to the caller, while primeraVisita
 * logs a storage failure and carries on.
 */
#include "screens/home/home_data.h"

#include <QWidget>

#include "navigator.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/common/screen_guard.h"
#include "services/cache_service.h"
#include "services/storage_service.h"
#include "utils/log.h"
#include "utils/pais.h"

namespace home {

QCoro::Task<std::shared_ptr<const models::Json>> mesesGuardadosOFrescos(FacturaService facturas, QString token,
                                                                        bool soloFiguras) {
    auto leyendo = soloFiguras ? CacheService::resumenVentas() : CacheService::ventas();
    std::shared_ptr<const models::Json> meses = co_await std::move(leyendo);
    // An empty list counts as nothing cached, so a list saved empty is fetched again on the next
    // call.
    if (meses->is_array() && !meses->empty()) co_return meses;
    QCoro::Task<VentasMensuales> fetching = facturas.getVentasMensuales(token);
    VentasMensuales resumen = co_await std::move(fetching);
    auto making = FacturaService::enJson(std::move(resumen));
    auto [json, lista] = co_await std::move(making);
    // json is not moved here because it is still returned below; a failed save throws, and the
    // caller then gets no months.
    QCoro::Task<> saving = CacheService::saveVentas(std::move(lista), json);
    co_await std::move(saving);
    co_return json;
}

bool primeraVisita() {
    Preferences& prefs = AppContext::instance().preferences();
    std::optional<bool> completed;
    // Stays empty when the read throws, which counts as a first visit.
    try {
        completed = prefs.getBool(QStringLiteral("tutorial_completed"));
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudo leer el tutorial:" << e.what();
    }
    if (completed.value_or(false)) return false;
    try {
        prefs.setBool(QStringLiteral("tutorial_completed"), true);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "no se pudo guardar el tutorial:" << e.what();
    }
    return true;
}

bool esMantenimiento(const QString& failure) {
    const QString lower = failure.toLower();
    return lower.contains(QLatin1String("503")) || lower.contains(QLatin1String("service unavailable"));
}

void verificarErrorMantenimiento(QWidget* screen, const QString& failure) {
    if (!esMantenimiento(failure) || !ScreenGuard::isShown(screen)) return;
    if (Navigator* navigator = Navigator::of(screen)) navigator->pushReplacementNamed(QStringLiteral("/mantenimiento"));
}

void abrir(QWidget* home, QWidget* screen, const QString& routeName) {
    if (!screen) return;
    if (Navigator* navigator = Navigator::of(home))
        navigator->push(screen, routeName);
    else
        screen->deleteLater();
}

QCoro::Task<> abrirConOrigen(QWidget* home, QString origen, std::function<void()> abrirPantalla) {
    ScreenGuard guard(home);
    QCoro::Task<> storing = StorageService::setFacturaOrigen(origen);
    co_await std::move(storing);
    // The wait may outlast the home, so the callback, which may hold a pointer to it, runs only if
    // the guard still stands.
    if (guard) abrirPantalla();
}

std::optional<qint64> idDe(const models::Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_unsigned()) return qint64(value.get<quint64>());
    if (value.is_string()) {
        bool ok = false;
        // " 42 " gives 42; "4.5" and an empty text leave ok false and give no id.
        const qint64 id = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

QString flagPath(const QString& pais) {
    const Pais& de = Pais::de(pais.isEmpty() ? QStringLiteral("CO") : pais);
    if (&de == &Pais::colombia() || !de.bandera.startsWith(QLatin1String(":/"))) return {};
    // Swaps the resource prefix for the asset one: ":/x/y.png" becomes "assets/x/y.png".
    // tituloConBandera cuts those seven characters off again.
    return QStringLiteral("assets/") + de.bandera.mid(2);
}

QString tituloConBandera(const QString& flag) {
    if (flag.isEmpty()) return QStringLiteral("Valdora");
    return QStringLiteral("Valdora <img src=\":/%1\" width=\"24\" height=\"16\">").arg(flag.mid(7));
}

}  // namespace home
