#include "services/cache_service.h"

#include <algorithm>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "services/http/service_exception.h"
#include "utils/clock.h"
#include "utils/log.h"

const QString CacheService::kVentasMensuales = QStringLiteral("ventas_mensuales");
const QString CacheService::kProductosHistoricos = QStringLiteral("productos_historicos");
const QString CacheService::kVentasLastUpdate = QStringLiteral("ventas_last_update");

namespace {

using Json = models::Json;

Json readList(const QString& key) {
    const std::optional<QString> text = AppContext::instance().preferences().getString(key);
    if (!text) return Json::array();
    Json list = Json::parse(text->toStdString());
    if (!list.is_array()) throw FormatException(QStringLiteral("la caché no es una lista"));
    for (const Json& element : list)
        if (!element.is_object()) throw FormatException(QStringLiteral("la caché no es una lista de objetos"));
    return list;
}

int intOf(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : 0;
}

}  // namespace

QCoro::Task<Json> CacheService::getVentas() { co_return readList(kVentasMensuales); }

void CacheService::storeVentas(const Json& list) {
    Preferences& prefs = AppContext::instance().preferences();
    prefs.setString(kVentasMensuales, QString::fromStdString(list.dump()));
    prefs.remove(kProductosHistoricos);
}

QCoro::Task<> CacheService::saveVentas(Json list) {
    storeVentas(list);
    // Only a save of the whole list makes it fresh; a one-month refresh goes
    // through storeVentas and leaves the time of the last full build.
    const QDateTime now = AppContext::instance().clock().now();
    AppContext::instance().preferences().setString(kVentasLastUpdate, QString::fromStdString(models::formatIsoDate(now)));
    co_return;
}

QCoro::Task<> CacheService::updateVentasMes(Json record) {
    Json list = co_await getVentas();
    const int mes = intOf(record, "mes");
    const int anio = intOf(record, "anio");
    Json kept = Json::array();
    for (Json& element : list)
        if (!(intOf(element, "mes") == mes && intOf(element, "anio") == anio)) kept.push_back(std::move(element));
    kept.push_back(std::move(record));
    auto& items = kept.get_ref<Json::array_t&>();
    std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
        const int ya = intOf(a, "anio"), yb = intOf(b, "anio");
        return ya != yb ? ya > yb : intOf(a, "mes") > intOf(b, "mes");
    });
    storeVentas(kept);
    AppContext::instance().preferences().remove(kProductosHistoricos);
}

QCoro::Task<bool> CacheService::shouldUpdateVentas() {
    try {
        Preferences& prefs = AppContext::instance().preferences();
        const std::optional<QString> stamp = prefs.getString(kVentasLastUpdate);
        if (!stamp) co_return true;
        const std::optional<QDateTime> last = models::parseIsoDate(*stamp);
        if (!last) throw std::runtime_error("fecha de actualización ilegible");
        const qint64 hours = last->secsTo(AppContext::instance().clock().now()) / 3600;
        if (hours > 24) co_return true;
        co_return !prefs.contains(kVentasMensuales);
    } catch (...) {
        qCDebug(lcStorage) << "Error checking ventas update.";
    }
    co_return true;
}

QCoro::Task<Json> CacheService::getProductosHistoricos() { co_return readList(kProductosHistoricos); }

QCoro::Task<> CacheService::saveProductosHistoricos(Json list) {
    AppContext::instance().preferences().setString(kProductosHistoricos, QString::fromStdString(list.dump()));
    co_return;
}

std::vector<Cliente> CacheService::clientesDeItem(const Json& item) {
    std::vector<Cliente> out;
    const auto it = item.find("clientes");
    if (it == item.end() || !it->is_array()) return out;
    out.reserve(it->size());
    for (const Json& c : *it) out.push_back(Cliente::fromPlainJson(c));
    return out;
}
