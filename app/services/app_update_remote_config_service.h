#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The update policy of a platform.
struct RemoteAppUpdatePolicy {
    enum class Platform { android, ios, windows, macos };
    qint64 minimumBuild = 0;
    bool required = false;
    Platform platform = Platform::windows;
    std::optional<QString> message;
    std::optional<QString> imageUrl;
    std::optional<QString> downloadUrl;
};

// The policy source exists only on the phones; on the desktop there is
// never a policy.
class AppUpdateRemoteConfigService {
public:
    static QCoro::Task<std::optional<RemoteAppUpdatePolicy>> fetchPolicyForCurrentPlatform();
    static QString currentPlatformName();
};
