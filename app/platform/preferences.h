#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

// The per-user key-value store of text, whole-number and truth values.
// Values keep their kind on disk: reading a key with another kind than it
// holds is an error, as it would be on the platform's own store.
//
// The file holds deciphered client data (the sales cache), so it and its
// folder are private to the user. Each change rewrites the whole file
// atomically (a new file renamed over the old one). A file that cannot be
// read is set aside next to it, kept for inspection, and the store starts
// empty instead of failing every later write.
class Preferences {
public:
    // `path` empty: the user's own store in the platform's config folder.
    explicit Preferences(const QString& path = {});

    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;

    // Throw PreferencesError when the file cannot be written; the value is
    // then not kept either.
    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    QString fileName() const;
    // Where an unreadable file was moved at start; empty when none was.
    QString setAsideFileName() const { return m_setAside; }

private:
    QVariant value(const QString& key, int metaType, const char* kind) const;
    void store(const QString& key, const QVariant& value);
    void load();
    bool save() const;

    QString m_path;
    QString m_setAside;
    QVariantMap m_values;
};

class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
