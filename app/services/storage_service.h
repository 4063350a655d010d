/*
 * Declares static, coroutine-based access to individual saved preferences, with no instance to
 * create or keep. Text and build-number getters return an optional, empty when nothing is stored,
 * while the flag and the banner id fall back to a default. Each task must be awaited by callers
 * that depend on the write having ended.
 */
#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Typed front of the preferences for the user's choices and small flags.
class StorageService {
public:
    static QCoro::Task<std::optional<QString>> getPais();
    static QCoro::Task<> savePais(QString code);
    static QCoro::Task<> removePais();

    static QCoro::Task<> savePhoneConfirmed(bool value);
    static QCoro::Task<> removePhoneConfirmed();

    static QCoro::Task<std::optional<QString>> getHomeSelected();
    static QCoro::Task<> setHomeSelected(QString value);

    static QCoro::Task<bool> getSeguimientoTriple2();
    static QCoro::Task<> setSeguimientoTriple2(bool value);

    static QCoro::Task<std::optional<QString>> getFacturaOrigen();
    static QCoro::Task<> setFacturaOrigen(QString value);

    // Gives 0 when no id is stored.
    static QCoro::Task<qint64> getBannerIdApp();
    static QCoro::Task<> setBannerIdApp(qint64 id);

    // Platform index of the update policy: 0 android, 1 ios, 2 windows, 3+ macos.
    static QCoro::Task<std::optional<qint64>> getUpdateSnoozeMinBuild(int platform);
    static QCoro::Task<> setUpdateSnoozeMinBuild(qint64 minBuild, int platform);
    static QCoro::Task<> clearUpdateSnooze();
    static QCoro::Task<> setUpdatePostPuesto();

    static QCoro::Task<std::optional<QString>> getVentasMensualesLastExpanded();
    // Stores the trimmed text; a blank one clears the entry.
    static QCoro::Task<> setVentasMensualesLastExpanded(QString value);
    static QCoro::Task<> removeVentasMensualesLastExpanded();

    static QString snoozeKey(int platform);
};
