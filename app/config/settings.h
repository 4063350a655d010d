#pragma once

#include <QString>
#include <stdexcept>

// Addresses and fixed values of the installation. Read once from a JSON file
// (VALDORA_CONFIG, else <user config dir>/valdora/settings.json) and then from
// environment variables, which win. Defaults point at the local stand-in
// server, so the program runs out of the box against `scripts/demo`.
struct Settings {
    QString backendUrl;         // REST backend, no trailing slash
    QString gatewayBaseUrl;     // folder holding the two gateway scripts
    QString webhookBaseUrl;     // automation webhooks; paths are appended
    QString middlewareUrl;      // import and stock-queue middleware
    QString cloudinaryApiBase;  // image host API base
    QString cloudinaryCloudName;
    QString cloudinaryUploadPreset;  // unsigned upload preset
    QString cloudinaryDeliveryBase;  // image delivery base (cloud name appended)
    QString makerSiteUrl;            // the maker's web site (terms, privacy)
    QString webAppUrl;               // web application, offered for updates
    QString supportChatLinkForm;     // click-to-chat link, "{phone}" is replaced
    QString supportPhone;
    QString supportEmail;
    QString messagingScheme;       // app scheme the link opener may open
    QString adminAlertPhone;       // national digits, no prefix
    QString adminAlertDialPrefix;  // its own prefix, independent of the consultant's country

    QString firebaseApiKey;
    QString firebaseAppId;
    QString firebaseMessagingSenderId;
    QString firebaseProjectId;
    QString firebaseAuthDomain;
    QString firebaseStorageBucket;

    // Time-outs in seconds: every backend call, photo uploads, file imports.
    int requestTimeoutSecs = 30;
    int uploadTimeoutSecs = 120;
    int importTimeoutSecs = 300;

    // Key material of the client-field encryption: never logged or shown.
    QString encryptionKeyPrefix;         // 22 ASCII characters
    QString encryptionDigitPermutation;  // the ten digits, permuted

    static Settings defaults();

    // Reads the file (when present) and the environment over the defaults.
    // Throws SettingsError naming the file and the key on malformed input.
    static Settings load();

    // Process-wide settings; loaded on first use. Tests may replace them.
    static const Settings& instance();
    static void setInstance(const Settings& settings);
};

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
