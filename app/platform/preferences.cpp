#include "platform/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

namespace {

// A JSON file keeps each value's kind, unlike an INI file.
bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty()) return true;
    try {
        const auto doc = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!doc.is_object()) return false;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (it->is_boolean()) map.insert(key, it->get<bool>());
            else if (it->is_number_integer()) map.insert(key, QVariant::fromValue<qint64>(it->get<qint64>()));
            else if (it->is_string()) map.insert(key, QString::fromStdString(it->get<std::string>()));
            else if (it->is_number()) map.insert(key, it->get<double>());
        }
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string key = it.key().toStdString();
        switch (it.value().typeId()) {
        case QMetaType::Bool: doc[key] = it.value().toBool(); break;
        case QMetaType::Int:
        case QMetaType::LongLong: doc[key] = it.value().toLongLong(); break;
        case QMetaType::Double: doc[key] = it.value().toDouble(); break;
        default: doc[key] = it.value().toString().toStdString(); break;
        }
    }
    const std::string text = doc.dump(2);
    return device.write(text.data(), qint64(text.size())) == qint64(text.size());
}

QSettings::Format jsonFormat() {
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

QString defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.json";
}

}  // namespace

Preferences::Preferences(const QString& path) {
    const QString file = path.isEmpty() ? defaultPath() : path;
    QDir().mkpath(QFileInfo(file).absolutePath());
    m_settings = std::make_unique<QSettings>(file, jsonFormat());
}

QVariant Preferences::value(const QString& key, int metaType, const char* kind) const {
    const QVariant v = m_settings->value(key);
    if (!v.isValid()) return {};
    const int type = v.typeId() == QMetaType::Int ? int(QMetaType::LongLong) : v.typeId();
    if (type != metaType)
        throw PreferencesError(QStringLiteral("La preferencia \"%1\" no es de tipo %2")
                                   .arg(key, QLatin1String(kind)).toStdString());
    return v;
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant v = value(key, QMetaType::QString, "texto");
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
    const QVariant v = value(key, QMetaType::LongLong, "entero");
    if (!v.isValid()) return std::nullopt;
    return v.toLongLong();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
    const QVariant v = value(key, QMetaType::Bool, "booleano");
    if (!v.isValid()) return std::nullopt;
    return v.toBool();
}

bool Preferences::contains(const QString& key) const { return m_settings->contains(key); }

void Preferences::store(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw PreferencesError(QStringLiteral("No se pudo guardar la preferencia \"%1\"").arg(key).toStdString());
}

void Preferences::setString(const QString& key, const QString& value) { store(key, value); }
void Preferences::setInt(const QString& key, qint64 value) { store(key, QVariant::fromValue(value)); }
void Preferences::setBool(const QString& key, bool value) { store(key, value); }

void Preferences::remove(const QString& key) {
    m_settings->remove(key);
    m_settings->sync();
}

QString Preferences::fileName() const { return m_settings->fileName(); }
