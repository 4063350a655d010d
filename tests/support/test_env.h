#pragma once

#include <QString>

class MemorySecureStore;
struct Settings;

namespace testsupport {

// Puts the process in a known state before any test runs: default settings,
// throw-away folders, in-memory secure store, preferences in a temp file.
void installTestEnvironment();
// Removes what installTestEnvironment made on disk (call once the tests ran).
void removeTestEnvironment();

// Fresh, empty preferences and secure store, and a country state that was
// never loaded (call from a test fixture's SetUp).
void resetPlatformState();

MemorySecureStore& memorySecureStore();

// Default settings with every remote address (backend, gateway, webhook,
// middleware, image host) pointing at `base`.
Settings settingsFor(const QString& base);

}  // namespace testsupport
