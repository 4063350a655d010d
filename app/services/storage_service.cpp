#include "services/storage_service.h"

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"

namespace {

Preferences& prefs() { return AppContext::instance().preferences(); }

const QString kPais = QStringLiteral("pais_seleccionado");
const QString kPhoneConfirmed = QStringLiteral("phone_confirmed");
const QString kHomeSelected = QStringLiteral("home_selected");
const QString kSeguimiento = QStringLiteral("seguimiento_triple_2");
const QString kFacturaOrigen = QStringLiteral("factura_origen");
const QString kBannerId = QStringLiteral("banner_id_app");
const QString kUpdatePospuesto = QStringLiteral("update_post_pospuesto");
const QString kLastExpanded = QStringLiteral("ventas_mensuales_last_expanded");

}  // namespace

QString StorageService::snoozeKey(int platform) {
    switch (platform) {
    case 0: return QStringLiteral("update_snooze_min_build_android");
    case 1: return QStringLiteral("update_snooze_min_build_ios");
    case 2: return QStringLiteral("update_snooze_min_build_windows");
    default: return QStringLiteral("update_snooze_min_build_macos");
    }
}

QCoro::Task<std::optional<QString>> StorageService::getPais() { co_return prefs().getString(kPais); }

QCoro::Task<> StorageService::savePais(QString code) {
    // Written as given; the country state keeps its own normalised copy.
    prefs().setString(kPais, code);
    co_await PaisProvider::instance().setPais(code, false);
}

QCoro::Task<> StorageService::removePais() {
    prefs().remove(kPais);
    co_return;
}

QCoro::Task<> StorageService::savePhoneConfirmed(bool value) {
    prefs().setBool(kPhoneConfirmed, value);
    co_return;
}

QCoro::Task<> StorageService::removePhoneConfirmed() {
    prefs().remove(kPhoneConfirmed);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getHomeSelected() { co_return prefs().getString(kHomeSelected); }

QCoro::Task<> StorageService::setHomeSelected(QString value) {
    prefs().setString(kHomeSelected, value);
    co_return;
}

QCoro::Task<bool> StorageService::getSeguimientoTriple2() { co_return prefs().getBool(kSeguimiento).value_or(true); }

QCoro::Task<> StorageService::setSeguimientoTriple2(bool value) {
    prefs().setBool(kSeguimiento, value);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getFacturaOrigen() { co_return prefs().getString(kFacturaOrigen); }

QCoro::Task<> StorageService::setFacturaOrigen(QString value) {
    prefs().setString(kFacturaOrigen, value);
    co_return;
}

QCoro::Task<qint64> StorageService::getBannerIdApp() { co_return prefs().getInt(kBannerId).value_or(0); }

QCoro::Task<> StorageService::setBannerIdApp(qint64 id) {
    prefs().setInt(kBannerId, id);
    co_return;
}

QCoro::Task<std::optional<qint64>> StorageService::getUpdateSnoozeMinBuild(int platform) {
    co_return prefs().getInt(snoozeKey(platform));
}

QCoro::Task<> StorageService::setUpdateSnoozeMinBuild(qint64 minBuild, int platform) {
    prefs().setInt(snoozeKey(platform), minBuild);
    co_return;
}

QCoro::Task<> StorageService::clearUpdateSnooze() {
    for (int platform = 0; platform < 4; ++platform) prefs().remove(snoozeKey(platform));
    co_return;
}

QCoro::Task<> StorageService::setUpdatePostPuesto() {
    prefs().setBool(kUpdatePospuesto, false);
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getVentasMensualesLastExpanded() {
    co_return prefs().getString(kLastExpanded);
}

QCoro::Task<> StorageService::setVentasMensualesLastExpanded(QString value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) prefs().remove(kLastExpanded);
    else prefs().setString(kLastExpanded, trimmed);
    co_return;
}

QCoro::Task<> StorageService::removeVentasMensualesLastExpanded() {
    prefs().remove(kLastExpanded);
    co_return;
}
