#pragma once

#include <array>

namespace engine {
class Engine;
}

// The host's platform plugins, in the order they are registered. Each
// stands for a facility of the application's platform layer.
inline constexpr std::array<const char*, 8> kHostPluginNames = {
    "DeepLinksPlugin",      // starting link and later links
    "FileSelectionPlugin",  // file and image choosing dialogs
    "FirebaseCorePlugin",   // Firebase initialisation
    "LocalizationPlugin",   // platform locale
    "SecureStoragePlugin",  // the sign-in secrets
    "LocalAuthPlugin",      // registered; the application does not use it
    "SharePlugin",          // sharing the business card image
    "UrlLauncherPlugin",    // web and messaging links
};

void RegisterHostPlugins(engine::Engine* engine);
