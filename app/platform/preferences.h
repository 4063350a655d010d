#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

// The per-user key-value store of text, whole-number and truth values.
// Values keep their kind on disk: reading a key with another kind than it
// holds is an error, as it would be on the platform's own store.
class Preferences {
public:
    // `path` empty: the user's own store in the platform's config folder.
    explicit Preferences(const QString& path = {});

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    QString fileName() const;

private:
    QVariant value(const QString& key, int metaType, const char* kind) const;
    void store(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> m_settings;
};

class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
