/*
 * Gives the desktop builds an update check that finds no policy: the fetch logs why, according to
 * whether Firebase has a default app, and finishes with an empty optional.
 */
#include "services/app_update_remote_config_service.h"

#include "platform/app_context.h"
#include "platform/firebase.h"
#include "utils/log.h"

QString AppUpdateRemoteConfigService::currentPlatformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    // Reached on each target that is neither Windows nor macOS, not on Linux alone.
    return QStringLiteral("linux");
#endif
}

QCoro::Task<std::optional<RemoteAppUpdatePolicy>> AppUpdateRemoteConfigService::fetchPolicyForCurrentPlatform() {
    if (AppContext::instance().firebase().hasDefaultApp())
        qCDebug(lcServices).noquote() << "Sin política: Remote Config solo en Android/iOS (plataforma actual: " +
                                             currentPlatformName() + "). En escritorio no hay comparación de builds.";
    else
        qCDebug(lcServices).noquote() << "Sin política: Firebase no inicializado.";
    co_return std::nullopt;
}
