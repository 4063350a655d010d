/*
 * Exercises the country provider against the stored preference: how codes are normalised, when the
 * changed signal fires and when the value is written. Each test drives the one shared provider
 * through initialize() or setPais(), waits for the call to finish, then compares the signal count
 * and the preference. The spy is created before the calls it must count.
 */
#include <gtest/gtest.h>

#include "support/await.h"
#include <QSignalSpy>

#include "platform/app_context.h"
#include "platform/preferences.h"
#include "providers/pais_provider.h"
#include "support/test_env.h"

namespace {

class PaisProviderTest : public ::testing::Test {
protected:
    // The provider outlives a single test, and a country already set would turn a later
    // initialize() into a no-op.
    void SetUp() override { testsupport::resetPlatformState(); }
    PaisProvider& pais() { return PaisProvider::instance(); }
    Preferences& prefs() { return AppContext::instance().preferences(); }
};

TEST_F(PaisProviderTest, Normalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "CO"}, {"NULL", "CO"}, {"null", "CO"}, {" Null ", "CO"}, {" mx ", "MX"}, {"pe", "PE"}, {"ar", "AR"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(PaisProvider::_normalize(in), out) << in;
}

TEST_F(PaisProviderTest, InitializeReadsTheStoredCountryAndNotifies) {
    prefs().setString("pais_seleccionado", " mx ");
    QSignalSpy spy(&pais(), &PaisProvider::changed);
    testsupport::await(pais().initialize());
    EXPECT_EQ(pais().pais(), "MX");
    EXPECT_TRUE(pais().isLoaded());
    EXPECT_EQ(spy.count(), 1);
    testsupport::await(pais().initialize());  // once only
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PaisProviderTest, InitializeWithoutStoredValueIsColombiaAndStillNotifies) {
    QSignalSpy spy(&pais(), &PaisProvider::changed);
    testsupport::await(pais().initialize());
    EXPECT_EQ(pais().pais(), "CO");
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(PaisProviderTest, SetPaisNotifiesOnlyOnChangeButAlwaysPersists) {
    testsupport::await(pais().initialize());
    QSignalSpy spy(&pais(), &PaisProvider::changed);
    testsupport::await(pais().setPais("PE"));
    // With the key removed, finding PE again proves that the second call wrote it, though "pe"
    // normalises to the current PE and emits nothing.
    prefs().remove("pais_seleccionado");
    testsupport::await(pais().setPais("pe"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(prefs().getString("pais_seleccionado"), "PE");

    // Makes the fallback current, so the empty code below resolves to CO and is no change;
    // clearing the spy discards the signal from PE to CO.
    testsupport::await(pais().setPais("CO"));
    spy.clear();
    testsupport::await(pais().setPais(""));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(prefs().getString("pais_seleccionado"), "CO");

    testsupport::await(pais().setPais("MX", false));
    EXPECT_EQ(prefs().getString("pais_seleccionado"), "CO");
}

TEST_F(PaisProviderTest, SetBeforeInitializeNotifiesAndInitializeThenDoesNothing) {
    prefs().setString("pais_seleccionado", "PE");
    QSignalSpy spy(&pais(), &PaisProvider::changed);
    // CO is also the fallback, yet a first set still notifies; it counts as loading too, so the
    // stored PE is then ignored.
    testsupport::await(pais().setPais("CO", false));
    EXPECT_EQ(spy.count(), 1);
    testsupport::await(pais().initialize());
    EXPECT_EQ(pais().pais(), "CO");
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
