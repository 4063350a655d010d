#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// The per-user key-value store of text, whole-number and truth values.
// Values keep their kind on disk: reading a key with another kind than it
// holds is an error, as it would be on the platform's own store.
//
// The file holds deciphered client data (the sales cache), so it and its
// folder are private to the user. Each change rewrites the whole file
// atomically (a new file renamed over the old one). A large text (the sales
// caches can reach tens of megabytes) is kept in a file of its own beside
// it, written only when that value changes, so a small change never
// rewrites the large ones. A file that cannot be read is set aside next to
// it, kept for inspection, and the store starts empty instead of failing
// every later write.
class Preferences {
public:
    // `path` empty: the user's own store in the platform's config folder.
    explicit Preferences(const QString& path = {});
    // A write still under way is finished first.
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    std::optional<QString> getString(const QString& key) const;
    // A text value as UTF-8 bytes. A large text is kept as such, so this
    // shares it rather than copying tens of megabytes.
    std::optional<QByteArray> getText(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;

    // Throw PreferencesError when the file cannot be written; the value is
    // then not kept either.
    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    // The same writes with the file written and synced on a worker: beside
    // another program writing to the disk a sync can take a second, and the
    // window's thread goes on meanwhile. Each takes its turn after a write of
    // this kind already under way; from then on its values read as set, and
    // when the file cannot be written they are put back and the await throws
    // PreferencesError (a removal, as remove(), only logs it). A write of the
    // kinds above waits for the one under way first. Awaited before the
    // store goes.
    QCoro::Task<> setStringAsync(QString key, QString value);
    QCoro::Task<> setIntAsync(QString key, qint64 value);
    QCoro::Task<> setBoolAsync(QString key, bool value);
    QCoro::Task<> removeAsync(QString key);

    // A large text stored in two steps, so that writing its file (tens of
    // megabytes, synced) can run on another thread: newLargeFile names a new
    // file for `key` on this store's thread, writeLargeFile writes it on any
    // thread, and adoptLargeFiles makes it the key's value, from the UTF-8
    // bytes it was written from, as setString would (throwing the same way,
    // and removing the file when the value is not kept). A file that is not
    // adopted goes with discardLargeFile.
    struct LargeFile {
        QString key;
        QString name;
        QString path;
    };
    LargeFile newLargeFile(const QString& key);
    static bool writeLargeFile(const LargeFile& file, const QByteArray& utf8);
    static void discardLargeFile(const LargeFile& file);
    // Several written files adopted, and the keys of `quitar` removed, with
    // one write of the main file: all of them are kept, or none.
    void adoptLargeFiles(const std::vector<std::pair<LargeFile, QByteArray>>& files, const QStringList& quitar = {});
    QCoro::Task<> adoptLargeFilesAsync(std::vector<std::pair<LargeFile, QByteArray>> files, QStringList quitar = {});
    // Once no write of the kind above is under way, so that a check made
    // right after it still holds when the next such write takes its turn.
    QCoro::Task<> writesDone();
    QStringList keys() const;

    // A large text not read yet can be read on another thread: its file
    // (none when the value is not such a text), read with readLargeFile
    // (none when it cannot be), and the text kept with keepRead as the value
    // read, if the key still names that file and has not been read meanwhile.
    std::optional<LargeFile> unreadLargeFile(const QString& key) const;
    static std::optional<QByteArray> readLargeFile(const LargeFile& file);
    void keepRead(const LargeFile& file, const QByteArray& text);

    QString fileName() const;
    // Where an unreadable file was moved at start; empty when none was.
    QString setAsideFileName() const { return m_setAside; }

    // Texts longer than this (in characters) get a file of their own: the
    // main file is written whole at every change, and her compressed months
    // (tens of kilobytes each) must not ride along.
    static constexpr qsizetype kLargeText = 8 * 1024;

private:
    // A write of the main file made ready on the store's thread, written on any.
    struct Commit {
        QString path;
        QString folder;
        QByteArray text;
        // Large texts without a file of their own yet: file name, bytes.
        std::vector<std::pair<QString, QByteArray>> sides;
        // Files the write makes or adopts, removed when it fails.
        QStringList made;
        // Key -> its file, once the write is done.
        QHash<QString, QString> names;
    };
    struct Flight;

    QVariant value(const QString& key, int metaType, const char* kind) const;
    static bool notReadYet(const QVariant& value);
    // Reads a large text's own file into its value; invalid when it is gone.
    QVariant readSide(const QString& key) const;
    void store(const QString& key, const QVariant& value, const QString& writtenSide = {});
    // Sets `values` (invalid: removes the key), each with its file already
    // written in `sides`, leaving out what the store holds already. Gives
    // the changed keys with their files; `previous` gets what they held.
    QHash<QString, QString> apply(const QVariantMap& values, const QHash<QString, QString>& sides,
                                  QVariantMap& previous);
    void putBack(const QVariantMap& previous);
    // The values and files `adoptLargeFiles` sets; a small text's file goes.
    static void adoption(const std::vector<std::pair<LargeFile, QByteArray>>& files, const QStringList& quitar,
                         QVariantMap& values, QHash<QString, QString>& sides);
    void load();
    // Changed key -> its own file already written (empty: none).
    bool save(const QHash<QString, QString>& changed);
    Commit prepare(const QHash<QString, QString>& changed);
    static bool write(const Commit& commit);
    void settle(const Commit& commit);
    // The values set (invalid: removed), each key with its file already
    // written (empty: none), stored by a write on a worker.
    QCoro::Task<> storeAsync(QVariantMap values, QHash<QString, QString> sides, QString failure);
    // Ends the write under way, waiting for it if it is not done.
    void land();
    QString sideFolder() const;
    void removeStraySideFiles();
    QString newSideName(const QString& key);

    QString m_path;
    QString m_setAside;
    // Mutable: a large text is read into it when first asked for.
    mutable QVariantMap m_values;
    // Key -> the file (in sideFolder()) holding its large text. A changed
    // value gets a new file, and the old one goes only once the main file
    // names the new one: a failed write leaves both files as they were.
    QHash<QString, QString> m_sideNames;
    quint64 m_sideGeneration = 0;
    // The write on a worker, if one is under way; its awaiters learn through
    // `m_alive` whether the store is still there when they resume.
    std::shared_ptr<Flight> m_flight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
