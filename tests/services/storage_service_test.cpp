/*
 * Checks the storage service from both ends: values go in through its awaited static calls and
 * come back either through its getters or straight from the preferences object held by the
 * application context, which pins the literal key names. Country changes are also followed into
 * the shared country provider. The last test leaves the service out and reopens the preferences
 * file itself.
 */
#include <gtest/gtest.h>

#include "support/await.h"
#include <QSignalSpy>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "services/storage_service.h"
#include "support/test_env.h"

namespace {

class StorageServiceTest : public ::testing::Test {
protected:
    // Preferences and providers are reached through process-wide instances, so without this reset
    // a value saved by one test would break the missing-key checks of another.
    void SetUp() override { testsupport::resetPlatformState(); }
    Preferences& prefs() { return AppContext::instance().preferences(); }
};

TEST_F(StorageServiceTest, DefaultsOfMissingKeys) {
    EXPECT_TRUE(testsupport::await(StorageService::getSeguimientoTriple2()));
    EXPECT_EQ(testsupport::await(StorageService::getBannerIdApp()), 0);
    EXPECT_FALSE(testsupport::await(StorageService::getPais()).has_value());
    EXPECT_FALSE(testsupport::await(StorageService::getHomeSelected()).has_value());
    EXPECT_FALSE(testsupport::await(StorageService::getUpdateSnoozeMinBuild(2)).has_value());

    testsupport::await(StorageService::setSeguimientoTriple2(false));
    EXPECT_FALSE(testsupport::await(StorageService::getSeguimientoTriple2()));
    testsupport::await(StorageService::setBannerIdApp(7));
    EXPECT_EQ(testsupport::await(StorageService::getBannerIdApp()), 7);
}

TEST_F(StorageServiceTest, SnoozeKeysPerPlatform) {
    // Platform 5 has no key of its own and lands on the macOS one. Each value is read back within
    // its own pass, because 105 for platform 5 overwrites the 103 just stored for platform 3.
    const std::pair<int, const char*> cases[] = {{0, "update_snooze_min_build_android"},
                                                 {1, "update_snooze_min_build_ios"},
                                                 {2, "update_snooze_min_build_windows"},
                                                 {3, "update_snooze_min_build_macos"},
                                                 {5, "update_snooze_min_build_macos"}};
    for (const auto& [platform, key] : cases) {
        testsupport::await(StorageService::setUpdateSnoozeMinBuild(100 + platform, platform));
        EXPECT_EQ(prefs().getInt(key), 100 + platform) << key;
        EXPECT_EQ(testsupport::await(StorageService::getUpdateSnoozeMinBuild(platform)), 100 + platform);
    }
    // Called before the clear so that the flag is checked after a write, not on a fresh store.
    testsupport::await(StorageService::setUpdatePostPuesto());
    testsupport::await(StorageService::clearUpdateSnooze());
    for (const auto& [platform, key] : cases) EXPECT_FALSE(prefs().contains(key)) << key;
    EXPECT_EQ(prefs().getBool("update_post_pospuesto"), false);
}

TEST_F(StorageServiceTest, LastExpandedIsTrimmedAndBlankDeletes) {
    testsupport::await(StorageService::setVentasMensualesLastExpanded("  2026-3 "));
    EXPECT_EQ(testsupport::await(StorageService::getVentasMensualesLastExpanded()), "2026-3");
    // Spaces alone trim to nothing, and the key is then removed rather than kept with an empty
    // text.
    testsupport::await(StorageService::setVentasMensualesLastExpanded("   "));
    EXPECT_FALSE(prefs().contains("ventas_mensuales_last_expanded"));
}

TEST_F(StorageServiceTest, SavePaisKeepsTheTextAndUpdatesTheStateOnce) {
    // The spy must exist before the save, since it counts only signals emitted after its
    // construction. The stored text stays "pe" while the provider reports "PE".
    QSignalSpy spy(&PaisProvider::instance(), &PaisProvider::changed);
    testsupport::await(StorageService::savePais("pe"));
    EXPECT_EQ(testsupport::await(StorageService::getPais()), "pe");
    EXPECT_EQ(PaisProvider::instance().pais(), "PE");
    EXPECT_EQ(spy.count(), 1);
    testsupport::await(StorageService::removePais());
    EXPECT_FALSE(testsupport::await(StorageService::getPais()).has_value());
}

TEST_F(StorageServiceTest, WrongKindUnderAKeyIsAnError) {
    // A text is not converted even when it looks like a number: "3" under an integer key throws,
    // and the exception comes out through the await.
    prefs().setString("banner_id_app", "3");
    EXPECT_THROW(testsupport::await(StorageService::getBannerIdApp()), PreferencesError);
}

TEST_F(StorageServiceTest, ValuesKeepTheirKindAcrossReopening) {
    const QString file = prefs().fileName();
    prefs().setBool("b", true);
    prefs().setInt("i", 42);
    prefs().setString("s", "42");
    // A second object on the same file, so the values must come from what was written there. The
    // integer 42 and the text "42" have to stay distinguishable.
    Preferences reopened(file);
    EXPECT_EQ(reopened.getBool("b"), true);
    EXPECT_EQ(reopened.getInt("i"), 42);
    EXPECT_EQ(reopened.getString("s"), "42");
    EXPECT_THROW(reopened.getInt("s"), PreferencesError);
}

}  // namespace
