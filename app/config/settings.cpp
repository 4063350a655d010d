/*
 * Builds the process-wide settings in layers: built-in defaults, then the JSON file, then
 * environment variables, each overwriting what came before. Two tables tie a file key and a
 * variable name to a member of Settings, and the same rows drive both the file pass and the
 * environment pass. Malformed input ends the load with a SettingsError instead of falling back to
 * a default. The first instance() call loads and keeps the result, unless setInstance() has put
 * one there already.
 */
#include "config/settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

// The member pointer lets one loop assign whichever field a row names, through `s.*(f.member)`.
struct SettingField {
    const char* key;  // key in the settings file
    const char* env;  // environment variable
    QString Settings::*member;
};

// A new text setting needs a row here: without one its file key is refused as unknown and its
// variable is not read.
const SettingField kFields[] = {
    {"backendUrl", "VALDORA_BACKEND_URL", &Settings::backendUrl},
    {"gatewayBaseUrl", "VALDORA_GATEWAY_URL", &Settings::gatewayBaseUrl},
    {"webhookBaseUrl", "VALDORA_WEBHOOK_URL", &Settings::webhookBaseUrl},
    {"middlewareUrl", "VALDORA_MIDDLEWARE_URL", &Settings::middlewareUrl},
    {"cloudinaryApiBase", "VALDORA_CLOUDINARY_API_BASE", &Settings::cloudinaryApiBase},
    {"cloudinaryCloudName", "VALDORA_CLOUDINARY_CLOUD_NAME", &Settings::cloudinaryCloudName},
    {"cloudinaryUploadPreset", "VALDORA_CLOUDINARY_UPLOAD_PRESET", &Settings::cloudinaryUploadPreset},
    {"cloudinaryDeliveryBase", "VALDORA_CLOUDINARY_DELIVERY_BASE", &Settings::cloudinaryDeliveryBase},
    {"makerSiteUrl", "VALDORA_MAKER_SITE_URL", &Settings::makerSiteUrl},
    {"webAppUrl", "VALDORA_WEB_APP_URL", &Settings::webAppUrl},
    {"supportChatLinkForm", "VALDORA_SUPPORT_CHAT_LINK", &Settings::supportChatLinkForm},
    {"supportPhone", "VALDORA_SUPPORT_PHONE", &Settings::supportPhone},
    {"supportEmail", "VALDORA_SUPPORT_EMAIL", &Settings::supportEmail},
    {"messagingScheme", "VALDORA_MESSAGING_SCHEME", &Settings::messagingScheme},
    {"adminAlertPhone", "VALDORA_ADMIN_ALERT_PHONE", &Settings::adminAlertPhone},
    {"adminAlertDialPrefix", "VALDORA_ADMIN_ALERT_DIAL_PREFIX", &Settings::adminAlertDialPrefix},
    {"firebaseApiKey", "VALDORA_FIREBASE_API_KEY", &Settings::firebaseApiKey},
    {"firebaseAppId", "VALDORA_FIREBASE_APP_ID", &Settings::firebaseAppId},
    {"firebaseMessagingSenderId", "VALDORA_FIREBASE_MESSAGING_SENDER_ID", &Settings::firebaseMessagingSenderId},
    {"firebaseProjectId", "VALDORA_FIREBASE_PROJECT_ID", &Settings::firebaseProjectId},
    {"firebaseAuthDomain", "VALDORA_FIREBASE_AUTH_DOMAIN", &Settings::firebaseAuthDomain},
    {"firebaseStorageBucket", "VALDORA_FIREBASE_STORAGE_BUCKET", &Settings::firebaseStorageBucket},
    {"encryptionKeyPrefix", "VALDORA_ENCRYPTION_KEY_PREFIX", &Settings::encryptionKeyPrefix},
    {"encryptionDigitPermutation", "VALDORA_ENCRYPTION_DIGIT_PERMUTATION", &Settings::encryptionDigitPermutation},
};

struct SecondsSettingField {
    const char* key;
    const char* env;
    int Settings::*member;
};

// Kept apart from kFields because these members are int. The file must give them as JSON integers,
// so 30 is accepted and "30" in quotes is not.
const SecondsSettingField kSecondsFields[] = {
    {"requestTimeoutSecs", "VALDORA_REQUEST_TIMEOUT_SECS", &Settings::requestTimeoutSecs},
    {"uploadTimeoutSecs", "VALDORA_UPLOAD_TIMEOUT_SECS", &Settings::uploadTimeoutSecs},
    {"importTimeoutSecs", "VALDORA_IMPORT_TIMEOUT_SECS", &Settings::importTimeoutSecs},
};

// A time-out is a whole number of seconds between 1 and one day.
int readSeconds(const QString& value, const QString& origin, const char* key) {
    bool ok = false;
    // toInt reports failure for an empty text, a fraction such as "1.5" and a number too large for
    // int, so `ok` has to be tested along with the range.
    const int seconds = value.trimmed().toInt(&ok);
    if (!ok || seconds < 1 || seconds > 86400)
        throw SettingsError(QStringLiteral("%1: \"%2\" debe ser un número de segundos entre 1 y 86400")
                                .arg(origin, QLatin1String(key))
                                .toStdString());
    return seconds;
}

QString trimSlash(QString s) {
    while (s.endsWith('/')) s.chop(1);
    return s;
}

QString settingsPath() {
    QString fromEnv = qEnvironmentVariable("VALDORA_CONFIG");
    // A variable that is set but empty counts as not set, and the path in the user's config
    // directory is used.
    if (!fromEnv.isEmpty()) return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/valdora/settings.json";
}

// Empty until the first instance() or setInstance(). References handed out by instance() point
// into it, so a later setInstance() changes what they read.
std::optional<Settings> g_instance;

// `origin` is the file path or "entorno", so the message tells which source to correct. The
// rejected value is left out of the message because it is key material.
void validate(const Settings& s, const QString& origin) {
    // The bounds exclude the space (0x20) and DEL (0x7f). Each accepted character is one byte in
    // UTF-8, so the prefix adds exactly 22 bytes to the text the session key is hashed from.
    if (s.encryptionKeyPrefix.size() != 22 ||
        !std::all_of(s.encryptionKeyPrefix.begin(), s.encryptionKeyPrefix.end(),
                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; }))
        throw SettingsError(
            QStringLiteral("%1: \"encryptionKeyPrefix\" debe tener 22 caracteres ASCII").arg(origin).toStdString());
    // Sorting a copy checks length, repeats and foreign characters in one comparison: "3912057468"
    // sorts to "0123456789", while "3312057468" sorts to "0123345678" and is refused.
    QString sorted = s.encryptionDigitPermutation;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != QLatin1String("0123456789"))
        throw SettingsError(QStringLiteral("%1: \"encryptionDigitPermutation\" debe ser una permutación de 0123456789")
                                .arg(origin)
                                .toStdString());
}

}  // namespace

// The time-outs are not set here; they keep the 30, 120 and 300 seconds of their initialisers in
// the struct.
Settings Settings::defaults() {
    Settings s;
    const QString local = QStringLiteral("http://127.0.0.1:1337");
    s.backendUrl = local;
    s.gatewayBaseUrl = local + "/gateway";
    s.webhookBaseUrl = local + "/webhook";
    s.middlewareUrl = local;
    s.cloudinaryApiBase = local;
    s.cloudinaryCloudName = QStringLiteral("valdora-demo");
    s.cloudinaryUploadPreset = QStringLiteral("consultoras");
    s.cloudinaryDeliveryBase = local + "/res";
    s.makerSiteUrl = local + "/site";
    s.webAppUrl = local + "/site/valdora";
    s.supportChatLinkForm = QStringLiteral("https://wa.me/{phone}");
    s.supportPhone = QStringLiteral("573000000000");
    s.supportEmail = QStringLiteral("soporte@valdora.test");
    s.messagingScheme = QStringLiteral("whatsapp");
    s.adminAlertPhone = QStringLiteral("3000000000");
    s.adminAlertDialPrefix = QStringLiteral("+57");
    s.firebaseApiKey = QStringLiteral("demo-api-key");
    s.firebaseAppId = QStringLiteral("1:000000000000:web:valdora");
    s.firebaseMessagingSenderId = QStringLiteral("000000000000");
    s.firebaseProjectId = QStringLiteral("valdora-demo");
    s.firebaseAuthDomain = QStringLiteral("valdora-demo.firebaseapp.com");
    s.firebaseStorageBucket = QStringLiteral("valdora-demo.appspot.com");
    // Demo key material: the stand-in server's demo data is written with it.
    // A real installation sets the values its backend data was written with.
    s.encryptionKeyPrefix = QStringLiteral("VldDemoKeyPrefix-2026!");
    // The character at position d is what digit d is written as: 0 becomes 3, 1 becomes 9, 2
    // becomes 1. Phone numbers stored under one permutation come back wrong under another.
    s.encryptionDigitPermutation = QStringLiteral("3912057468");
    return s;
}

Settings Settings::load() {
    Settings s = defaults();
    const QString path = settingsPath();
    QFile file(path);
    // A missing file is no error, even when VALDORA_CONFIG names it: the defaults and the
    // environment then decide.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw SettingsError(
                QStringLiteral("%1: no se pudo leer el archivo de configuración").arg(path).toStdString());
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(file.readAll().toStdString());
        } catch (const nlohmann::json::exception&) {
            // The parser's exception is turned into a SettingsError, so callers have one type to
            // catch. An empty file ends here too, as it is not valid JSON.
            throw SettingsError(
                QStringLiteral("%1: el archivo de configuración no es JSON válido").arg(path).toStdString());
        }
        if (!doc.is_object())
            throw SettingsError(QStringLiteral("%1: se esperaba un objeto JSON").arg(path).toStdString());
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            // Time-out keys are looked up first and leave through `continue`; they have no row in
            // kFields and would be refused as unknown further down.
            const auto seconds = std::find_if(std::begin(kSecondsFields), std::end(kSecondsFields),
                                              [&](const SecondsSettingField& f) { return it.key() == f.key; });
            if (seconds != std::end(kSecondsFields)) {
                if (!it->is_number_integer())
                    throw SettingsError(QStringLiteral("%1: la clave \"%2\" debe ser un número entero")
                                            .arg(path, QString::fromStdString(it.key()))
                                            .toStdString());
                // Read as long long and passed on as text so that the range check sees the whole
                // number: 4294967326 is refused here, whereas narrowing it to a 32-bit int would
                // give 30.
                s.*(seconds->member) = readSeconds(QString::number(it->get<long long>()), path, seconds->key);
                continue;
            }
            const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                            [&](const SettingField& f) { return it.key() == f.key; });
            if (field == std::end(kFields))
                throw SettingsError(QStringLiteral("%1: clave desconocida \"%2\"")
                                        .arg(path, QString::fromStdString(it.key()))
                                        .toStdString());
            if (!it->is_string())
                throw SettingsError(QStringLiteral("%1: la clave \"%2\" debe ser un texto")
                                        .arg(path, QString::fromStdString(it.key()))
                                        .toStdString());
            s.*(field->member) = QString::fromStdString(it->get<std::string>());
        }
        // Checked before the environment is applied, so that a bad value is blamed on the file. A
        // variable therefore cannot rescue a file with malformed key material.
        validate(s, path);
    }
    for (const SettingField& f : kFields) {
        // Set but empty still wins here: it blanks a text field the file or the defaults had
        // filled.
        if (qEnvironmentVariableIsSet(f.env)) s.*(f.member) = qEnvironmentVariable(f.env);
    }
    for (const SecondsSettingField& f : kSecondsFields) {
        // An empty time-out variable is an error, since readSeconds finds no number in it. The
        // message names the variable, not the file key.
        if (qEnvironmentVariableIsSet(f.env))
            s.*(f.member) = readSeconds(qEnvironmentVariable(f.env), QStringLiteral("entorno"), f.env);
    }
    // Needed although the file was checked: a variable may have replaced the key material since.
    validate(s, QStringLiteral("entorno"));
    // Done last so that a trailing slash goes whichever source it came from.
    for (QString* url : {&s.backendUrl, &s.gatewayBaseUrl, &s.webhookBaseUrl, &s.middlewareUrl, &s.cloudinaryApiBase,
                         &s.cloudinaryDeliveryBase, &s.makerSiteUrl})
        *url = trimSlash(*url);
    return s;
}

const Settings& Settings::instance() {
    // When load() throws, g_instance stays empty, so the next call reads the file and the
    // environment again.
    if (!g_instance) g_instance = load();
    return *g_instance;
}

// Stores the settings as given: neither validate() nor the slash trimming runs on them.
void Settings::setInstance(const Settings& settings) { g_instance = settings; }
