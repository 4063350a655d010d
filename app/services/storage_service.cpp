/*
 * Reads and writes small settings in the app's shared preferences, each under a fixed key, through
 * static coroutines that hold no state of their own. Getters read the store directly and have
 * nothing to wait for; setters and removers start an asynchronous write and await it, so a caller
 * that awaits them goes on after the write has ended. A missing value comes back as an empty
 * optional or as the getter's own default. Saving the country is the one call that also updates
 * state outside the preferences.
 */
#include "services/storage_service.h"

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"

namespace {

Preferences& storePrefs() { return AppContext::instance().preferences(); }

// These names identify values already stored on users' devices: changing one makes the saved value
// unreachable, as if it had never been set.
const QString kPais = QStringLiteral("pais_seleccionado");
const QString kPhoneConfirmed = QStringLiteral("phone_confirmed");
const QString kHomeSelected = QStringLiteral("home_selected");
const QString kSeguimiento = QStringLiteral("seguimiento_triple_2");
const QString kFacturaOrigen = QStringLiteral("factura_origen");
const QString kBannerId = QStringLiteral("banner_id_app");
const QString kUpdatePospuesto = QStringLiteral("update_post_pospuesto");
const QString kLastExpanded = QStringLiteral("ventas_mensuales_last_expanded");

}  // namespace

// One key per platform, so a snooze on one never hides an update on another. Any index outside 0
// to 2 falls to macos: 3 does, and so would 7 or -1.
QString StorageService::snoozeKey(int platform) {
    switch (platform) {
        case 0:
            return QStringLiteral("update_snooze_min_build_android");
        case 1:
            return QStringLiteral("update_snooze_min_build_ios");
        case 2:
            return QStringLiteral("update_snooze_min_build_windows");
        default:
            return QStringLiteral("update_snooze_min_build_macos");
    }
}

QCoro::Task<std::optional<QString>> StorageService::getPais() { co_return storePrefs().getString(kPais); }

QCoro::Task<> StorageService::savePais(QString code) {
    // Written as given; the country state keeps its own normalised copy.
    QCoro::Task<> storing = storePrefs().setStringAsync(kPais, code);
    co_await std::move(storing);
    // Runs after the write has finished, so a write that throws leaves the provider with its
    // former country.
    co_await PaisProvider::instance().setPais(code, false);
}

QCoro::Task<> StorageService::removePais() {
    QCoro::Task<> storing = storePrefs().removeAsync(kPais);
    co_await std::move(storing);
}

QCoro::Task<> StorageService::savePhoneConfirmed(bool value) {
    QCoro::Task<> storing = storePrefs().setBoolAsync(kPhoneConfirmed, value);
    co_await std::move(storing);
}

QCoro::Task<> StorageService::removePhoneConfirmed() {
    QCoro::Task<> storing = storePrefs().removeAsync(kPhoneConfirmed);
    co_await std::move(storing);
}

QCoro::Task<std::optional<QString>> StorageService::getHomeSelected() {
    co_return storePrefs().getString(kHomeSelected);
}

QCoro::Task<> StorageService::setHomeSelected(QString value) {
    QCoro::Task<> storing = storePrefs().setStringAsync(kHomeSelected, value);
    co_await std::move(storing);
}

QCoro::Task<bool> StorageService::getSeguimientoTriple2() {
    // Never saved counts as true; only a stored false turns it off.
    co_return storePrefs().getBool(kSeguimiento).value_or(true);
}

QCoro::Task<> StorageService::setSeguimientoTriple2(bool value) {
    QCoro::Task<> storing = storePrefs().setBoolAsync(kSeguimiento, value);
    co_await std::move(storing);
}

QCoro::Task<std::optional<QString>> StorageService::getFacturaOrigen() {
    co_return storePrefs().getString(kFacturaOrigen);
}

QCoro::Task<> StorageService::setFacturaOrigen(QString value) {
    QCoro::Task<> storing = storePrefs().setStringAsync(kFacturaOrigen, value);
    co_await std::move(storing);
}

// 0 stands for no banner stored yet, so a stored 0 and a missing value look the same to the
// caller.
QCoro::Task<qint64> StorageService::getBannerIdApp() { co_return storePrefs().getInt(kBannerId).value_or(0); }

QCoro::Task<> StorageService::setBannerIdApp(qint64 id) {
    QCoro::Task<> storing = storePrefs().setIntAsync(kBannerId, id);
    co_await std::move(storing);
}

QCoro::Task<std::optional<qint64>> StorageService::getUpdateSnoozeMinBuild(int platform) {
    co_return storePrefs().getInt(snoozeKey(platform));
}

QCoro::Task<> StorageService::setUpdateSnoozeMinBuild(qint64 minBuild, int platform) {
    // For example, minBuild 120 with platform 1 stores 120 under the ios key and leaves the other
    // three as they are.
    QCoro::Task<> storing = storePrefs().setIntAsync(snoozeKey(platform), minBuild);
    co_await std::move(storing);
}

QCoro::Task<> StorageService::clearUpdateSnooze() {
    // Covers indexes 0 to 3, the four distinct keys snoozeKey can return; a new platform there
    // needs a higher bound here. The removals run one after another, so one that throws leaves the
    // later keys in place.
    for (int platform = 0; platform < 4; ++platform) {
        QCoro::Task<> removing = storePrefs().removeAsync(snoozeKey(platform));
        co_await std::move(removing);
    }
}

QCoro::Task<> StorageService::setUpdatePostPuesto() {
    QCoro::Task<> storing = storePrefs().setBoolAsync(kUpdatePospuesto, false);
    co_await std::move(storing);
}

QCoro::Task<std::optional<QString>> StorageService::getVentasMensualesLastExpanded() {
    co_return storePrefs().getString(kLastExpanded);
}

QCoro::Task<> StorageService::setVentasMensualesLastExpanded(QString value) {
    const QString trimmed = value.trimmed();
    // A blank value removes the key instead of storing an empty string: "  abc " is stored as
    // "abc", while "   " has the same effect as removeVentasMensualesLastExpanded().
    QCoro::Task<> storing = trimmed.isEmpty() ? storePrefs().removeAsync(kLastExpanded)
                                              : storePrefs().setStringAsync(kLastExpanded, trimmed);
    co_await std::move(storing);
}

QCoro::Task<> StorageService::removeVentasMensualesLastExpanded() {
    QCoro::Task<> storing = storePrefs().removeAsync(kLastExpanded);
    co_await std::move(storing);
}
