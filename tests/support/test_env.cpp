/*
 * Builds the process-wide state the tests share and swaps it for fresh state on demand.
 * installTestEnvironment makes the temporary folder before it calls resetPlatformState, which
 * places its preferences file inside that folder and so needs g_dir to be set. Fixtures can call
 * resetPlatformState again between install and remove.
 */
#include "support/test_env.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "config/settings.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "providers/pais_provider.h"
#include "services/clave_local.h"

namespace testsupport {
namespace {
QTemporaryDir* g_dir = nullptr;
int g_generation = 0;
}  // namespace

void installTestEnvironment() {
    QStandardPaths::setTestModeEnabled(true);
    Settings::setInstance(Settings::defaults());
    g_dir = new QTemporaryDir();
    resetPlatformState();
}

void removeTestEnvironment() {
    if (!g_dir) return;
    delete g_dir;  // the folder and the preferences the tests wrote in it
    g_dir = nullptr;
}

void resetPlatformState() {
    // The counter goes up on each reset, so prefs-1.json is followed by prefs-2.json and values
    // saved before a reset do not reach the next test.
    const QString path = g_dir->filePath(QStringLiteral("prefs-%1.json").arg(++g_generation));
    AppContext::instance().setPreferences(std::make_unique<Preferences>(path));
    AppContext::instance().setSecureStore(std::make_unique<MemorySecureStore>());
    ClaveLocal::olvidar();  // it was the old store's
    PaisProvider::instance().resetForTesting();
}

Settings settingsFor(const QString& base) {
    Settings s = Settings::defaults();
    s.backendUrl = base;
    s.gatewayBaseUrl = base + "/gateway";
    s.webhookBaseUrl = base + "/webhook";
    s.middlewareUrl = base;
    s.cloudinaryApiBase = base;
    s.cloudinaryDeliveryBase = base + "/res";
    return s;
}

MemorySecureStore& memorySecureStore() {
    return dynamic_cast<MemorySecureStore&>(AppContext::instance().secureStore());
}

}  // namespace testsupport
