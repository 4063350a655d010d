/*
 * Keeps the values in a map in memory and mirrors them to one JSON file, with large texts in files
 * beside it. Every change but a plain removal takes the same path: apply() sets the values and
 * notes what they held, prepare() copies what must go to disk into a Commit, write() puts it
 * there, and then settle() deletes files no longer named or putBack() restores the old values. The
 * awaited changes run only write() on a worker, through the single Flight in `m_flight`. land()
 * ends that flight, and has to come before another change touches the maps. Large texts are loaded
 * as null placeholders and read on first use.
 */
#include "platform/preferences.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <system_error>

#include "models/json_depth.h"
#include "platform/known_folders.h"
#include "utils/log.h"
#include "utils/segundo_plano.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
// If load() finds one of these bits on the main file, it resets the file to kPrivateFile.
constexpr QFile::Permissions kOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

QString defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/preferences.json";
}

// The main file names a large text's own file under this key.
constexpr const char* kPrefsSideKey = "archivo";

// A large text is kept as its UTF-8 bytes (QByteArray), as its file holds it.
bool isLargeText(const QVariant& value) {
    // Bytes count as large whatever their length: a text not read yet is a null array of size 0
    // and must still be written as a reference to its file. A QString of exactly 8192 characters
    // stays inline, one of 8193 does not.
    if (value.typeId() == QMetaType::QByteArray) return true;
    return value.typeId() == QMetaType::QString && value.toString().size() > Preferences::kLargeText;
}

QByteArray utf8Of(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

// The values of a JSON object; nullopt when the text is no such object. A
// value kept in its own file stands as {"archivo": name}: `side` reads it
// (none: that value is lost and dropped). Other lists and objects were never
// written by this store.
std::optional<QVariantMap> parse(const QByteArray& bytes,
                                 const std::function<std::optional<QByteArray>(const QString&, const QString&)>& side) {
    QVariantMap map;
    // An empty or blank file is an empty store, not a damaged one, so it is not set aside.
    if (bytes.trimmed().isEmpty()) return map;
    try {
        const auto doc =
            models::parseJsonLimited<nlohmann::json>(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!doc.is_object()) return std::nullopt;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            // The order matters: is_number() is also true for integers, so the integer test comes
            // first. 5 is held as qint64 and 5.0 as double; were 5 held as a double, getInt()
            // would throw on it.
            if (it->is_boolean())
                map.insert(key, it->get<bool>());
            else if (it->is_number_integer())
                map.insert(key, QVariant::fromValue<qint64>(it->get<qint64>()));
            else if (it->is_string())
                map.insert(key, QString::fromStdString(it->get<std::string>()));
            else if (it->is_number())
                map.insert(key, it->get<double>());
            else if (it->is_object() && it->contains(kPrefsSideKey) && (*it)[kPrefsSideKey].is_string()) {
                const QString name = QString::fromStdString((*it)[kPrefsSideKey].get<std::string>());
                // An empty array from `side` is still a value, the mark of a text not read yet;
                // only nullopt drops the key.
                if (std::optional<QByteArray> text = side(key, name)) map.insert(key, std::move(*text));
            }
        }
        return map;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Writes the keys in the map's sorted order. `sideName` is asked only for large texts and must
// already know the file of each one.
std::string serialize(const QVariantMap& map, const std::function<QString(const QString&)>& sideName) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string key = it.key().toStdString();
        if (isLargeText(it.value())) {
            // One pair in double braces becomes the object {"archivo": name}, the form parse()
            // looks for.
            doc[key] = {{kPrefsSideKey, sideName(it.key()).toStdString()}};
            continue;
        }
        switch (it.value().typeId()) {
            case QMetaType::Bool:
                doc[key] = it.value().toBool();
                break;
            // Both widths are written as one kind, and both come back as LongLong.
            case QMetaType::Int:
            case QMetaType::LongLong:
                doc[key] = it.value().toLongLong();
                break;
            case QMetaType::Double:
                doc[key] = it.value().toDouble();
                break;
            default:
                doc[key] = it.value().toString().toStdString();
                break;
        }
    }
    return doc.dump(2);
}

// `bytes` become `path` whole or not at all: a private new file, synced,
// renamed over the old one.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    // Beside the target, so that the rename stays within one file system and replaces the old file
    // in a single step.
    const QString temp = path + ".new";
    // A leftover would keep its own permissions: those given to open() apply only to a file it
    // creates.
    QFile::remove(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivateFile)) return false;
    // A short write, as on a full disk, counts as a failure. The flush hands Qt's buffer to the
    // system, without which fsync would miss those bytes.
    bool ok = file.write(bytes) == bytes.size() && file.flush();
#ifdef Q_OS_UNIX
    // Synced before the rename: otherwise a power cut could leave the final name on a file whose
    // content never reached the disk.
    ok = ok && ::fsync(file.handle()) == 0;
#endif
    file.close();
    std::error_code ec;
    // Unlike QFile::rename, this replaces an existing target. With `ec` a failure is reported here
    // rather than thrown.
    if (ok) std::filesystem::rename(temp.toStdString(), path.toStdString(), ec);
    if (!ok || ec) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

// "<file>.damaged-<UTC time>", with a counter when that name is taken.
QString asideName(const QString& path) {
    const QString base = path + ".damaged-" + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss");
    QString name = base;
    // The counter starts at 2: a second file set aside within the same second gets "-2", the next
    // "-3".
    for (int i = 2; QFileInfo::exists(name); ++i) name = base + "-" + QString::number(i);
    return name;
}

}  // namespace

// A write on a worker. Until it is landed on the store's thread nothing
// else changes the values it set, so a failure can put them back.
struct Preferences::Flight {
    Commit commit;
    // The keys it changed, as they were (invalid: absent).
    QVariantMap previous;
    QPromise<void> promise;
    // Taken from `promise` before the worker starts, so that each waiter can hold its own copy.
    QFuture<void> done;
    // Whoever takes it writes it: the worker, or the store's thread when it
    // needs it done before the worker got to it (the workers may all be busy).
    std::atomic<bool> taken = false;
    bool ok = false;  // set before `done` finishes

    // Called by the worker and by land(); the exchange lets exactly one of them write. The other
    // returns at once, perhaps before the write has ended, so it has to wait on `done` before
    // reading `ok`.
    void run() {
        if (taken.exchange(true)) return;
        ok = write(commit);
        promise.finish();
    }
};

Preferences::Preferences(const QString& path) : m_path(path.isEmpty() ? defaultPath() : path) {
    const QString folder = QFileInfo(m_path).absolutePath();
    KnownFolders::makePrivateFolder(folder);
    load();
}

Preferences::~Preferences() {
    // First the write under way is ended and settled, while the members still exist. Then the flag
    // is cleared: coroutines that resume later hold their own copy of it and look there before
    // touching the store.
    land();
    *m_alive = false;
}

// Ends the flight whatever its state: not begun, it is written here; running, it is waited for;
// finished, only its result is taken in. Does nothing when there is none.
void Preferences::land() {
    if (!m_flight) return;
    // The move empties `m_flight`, so a coroutine resuming later sees that its flight was landed
    // and does not land it again.
    const std::shared_ptr<Flight> flight = std::move(m_flight);
    flight->run();
    flight->done.waitForFinished();
    if (flight->ok) {
        settle(flight->commit);
        return;
    }
    putBack(flight->previous);
}

// Changes memory only. Setting 5 over a held qint64 5 changes nothing, while the text "5" over it
// does, since the type differs. An empty result tells the caller that there is nothing to write.
QHash<QString, QString> Preferences::apply(const QVariantMap& values, const QHash<QString, QString>& sides,
                                           QVariantMap& previous) {
    QHash<QString, QString> changed;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant held = m_values.value(it.key());
        const QString side = sides.value(it.key());
        if (!it.value().isValid()) {
            // Removing an absent key is no change.
            if (!held.isValid()) continue;
            m_values.remove(it.key());
        } else {
            // The file holds it already: a start that confirms a value costs
            // no synced write.
            if (side.isEmpty() && held.typeId() == it.value().typeId() && held == it.value()) continue;
            m_values.insert(it.key(), it.value());
        }
        // For a new key `held` is invalid, which putBack() reads as a key to remove.
        previous.insert(it.key(), held);
        changed.insert(it.key(), side);
    }
    return changed;
}

// The values alone need restoring: `m_sideNames` changes only in settle(), after a write that
// succeeded.
void Preferences::putBack(const QVariantMap& previous) {
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        if (it.value().isValid())
            m_values.insert(it.key(), it.value());
        else
            m_values.remove(it.key());
    }
}

void Preferences::adoption(const std::vector<std::pair<LargeFile, QByteArray>>& files, const QStringList& quitar,
                           QVariantMap& values, QHash<QString, QString>& sides) {
    for (const auto& [file, utf8] : files) {
        // Counted in UTF-8 bytes, where isLargeText() counts characters. Text never has more
        // characters than bytes, so what passes here also stays inline there. At 8193 bytes the
        // text keeps its file, even if accents make it fewer characters.
        if (utf8.size() <= kLargeText) {
            // Kept in the main file after all: the written one is not needed.
            discardLargeFile(file);
            values.insert(file.key, QString::fromUtf8(utf8));
        } else {
            values.insert(file.key, utf8);
            sides.insert(file.key, file.name);
        }
    }
    // Done last, so a key that is in both lists ends up removed.
    for (const QString& key : quitar) values.insert(key, QVariant());
}

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<> Preferences::storeAsync(QVariantMap values, QHash<QString, QString> sides, QString failure) {
    const std::shared_ptr<bool> alive = m_alive;
    // A loop, since another waiter may resume first and start its own flight; this one then waits
    // for that too.
    while (m_flight) {
        const std::shared_ptr<Flight> ahead = m_flight;
        QFuture<void> done = ahead->done;
        co_await done;
        // Checked before any member is read: after the await `this` may be gone.
        if (!*alive) throw PreferencesError(failure.toStdString());  // the store went meanwhile
        // Several coroutines can wait for the same flight. The first to resume lands it, and the
        // others find `m_flight` changed.
        if (m_flight == ahead) land();
    }
    auto flight = std::make_shared<Flight>();
    // From here until `m_flight` is set there is no await, so no other change can come between the
    // values noted in `previous` and the flight that guards them.
    const QHash<QString, QString> changed = apply(values, sides, flight->previous);
    if (changed.isEmpty()) co_return;
    flight->commit = prepare(changed);
    flight->done = flight->promise.future();
    flight->promise.start();
    m_flight = flight;
    // The lambda owns the flight and not the store, and write() uses only the Commit.
    alTrabajador([flight] { flight->run(); });
    QFuture<void> done = flight->done;
    co_await done;
    // A synchronous write or another waiter may have landed it already; then only the result is
    // left to report.
    if (*alive && m_flight == flight) land();
    if (!flight->ok) throw PreferencesError(failure.toStdString());
}

// A failed write is not reported here: its own awaiter gets the error. If the store goes
// meanwhile, this simply ends.
QCoro::Task<> Preferences::writesDone() {
    const std::shared_ptr<bool> alive = m_alive;
    // `alive` is tested first, since `m_flight` is a member and cannot be read once the store is
    // gone.
    while (*alive && m_flight) {
        const std::shared_ptr<Flight> ahead = m_flight;
        QFuture<void> done = ahead->done;
        co_await done;
        if (*alive && m_flight == ahead) land();
    }
}

namespace {
QString failureOf(const QString& key) { return QStringLiteral("No se pudo guardar la preferencia \"%1\"").arg(key); }
}  // namespace

QCoro::Task<> Preferences::setStringAsync(QString key, QString value) {
    QCoro::Task<> storing = storeAsync(QVariantMap{{key, value}}, {}, failureOf(key));
    co_await std::move(storing);
}

QCoro::Task<> Preferences::setIntAsync(QString key, qint64 value) {
    QCoro::Task<> storing = storeAsync(QVariantMap{{key, QVariant::fromValue(value)}}, {}, failureOf(key));
    co_await std::move(storing);
}

QCoro::Task<> Preferences::setBoolAsync(QString key, bool value) {
    QCoro::Task<> storing = storeAsync(QVariantMap{{key, value}}, {}, failureOf(key));
    co_await std::move(storing);
}

// An invalid value is the mark for removal. An absent key finishes without writing.
QCoro::Task<> Preferences::removeAsync(QString key) {
    try {
        QCoro::Task<> storing = storeAsync(QVariantMap{{key, QVariant()}}, {}, failureOf(key));
        co_await std::move(storing);
    } catch (const PreferencesError&) {
        qCWarning(lcStorage) << "No se pudo guardar el archivo de preferencias al borrar una clave";
    }
}

// All the values go into one flight, so they are kept or put back together. If the write fails,
// write() removes the adopted files, which prepare() lists in `made`.
QCoro::Task<> Preferences::adoptLargeFilesAsync(std::vector<std::pair<LargeFile, QByteArray>> files,
                                                QStringList quitar) {
    QVariantMap values;
    QHash<QString, QString> sides;
    adoption(files, quitar, values, sides);
    QCoro::Task<> storing =
        storeAsync(std::move(values), std::move(sides), QStringLiteral("No se pudieron guardar las preferencias"));
    co_await std::move(storing);
}

void Preferences::load() {
    QFile file(m_path);
    // A first start: the store stays empty, and the file appears with the first write.
    if (!file.exists()) return;
    // Files written before they were made private.
    if (file.permissions() & kOthers) file.setPermissions(kPrivateFile);
    std::optional<QVariantMap> values;
    // A large text is read when first asked for: a start needs few of them.
    auto side = [this](const QString& key, const QString& name) -> std::optional<QByteArray> {
        // Only a plain name of this store's own making: never a path.
        static const QRegularExpression own(QStringLiteral("^[0-9a-f]{32}-[0-9]+-[0-9]+$"));
        // The name comes from the file's text, so it is matched before it becomes part of a path.
        // Only existence is checked here; the content waits for readSide() or keepRead().
        if (!own.match(name).hasMatch() || !QFileInfo::exists(sideFolder() + u'/' + name)) {
            qCWarning(lcStorage) << "Falta el archivo de una preferencia; se descarta";
            return std::nullopt;
        }
        // Lets readSide() find the file and keeps removeStraySideFiles() from deleting it.
        m_sideNames.insert(key, name);
        return QByteArray();  // not read yet
    };
    // A file that cannot be opened leaves `values` empty and is set aside like one that does not
    // parse.
    if (file.open(QIODevice::ReadOnly)) values = parse(file.readAll(), side);
    file.close();
    if (values) {
        m_values = std::move(*values);
        // Only after a good parse, when `m_sideNames` holds every file in use. When the main file
        // is set aside the large texts stay, as that file still names them.
        removeStraySideFiles();
        return;
    }
    const QString aside = asideName(m_path);
    std::error_code ec;
    // Moved away so that the next write does not replace it.
    std::filesystem::rename(m_path.toStdString(), aside.toStdString(), ec);
    if (ec) {
        qCWarning(lcStorage) << "Preferencias ilegibles; no se pudieron apartar:"
                             << QString::fromStdString(ec.message());
        return;
    }
    m_setAside = aside;
    qCWarning(lcStorage) << "Preferencias ilegibles; se apartaron en" << aside << "y se empieza vacío";
}

// For "preferences.json" this is "preferences.json.valores", in the same folder.
QString Preferences::sideFolder() const { return m_path + QStringLiteral(".valores"); }

// Reads on the calling thread and keeps the text, so later reads do not go to the disk.
QVariant Preferences::readSide(const QString& key) const {
    const QString name = m_sideNames.value(key);
    std::optional<QByteArray> text = readLargeFile({key, name, sideFolder() + u'/' + name});
    if (!text) {
        // Gone since the start: that value is lost, as at a start without it.
        qCWarning(lcStorage) << "Falta el archivo de una preferencia; se descarta";
        // Removed in memory only; the main file goes on naming it until the next write.
        m_values.remove(key);
        return {};
    }
    m_values.insert(key, *text);
    return *text;
}

// Gives none for an absent key, a small text, or a large one already read: only the null
// placeholder passes.
std::optional<Preferences::LargeFile> Preferences::unreadLargeFile(const QString& key) const {
    if (!notReadYet(m_values.value(key))) return std::nullopt;
    const QString name = m_sideNames.value(key);
    return LargeFile{key, name, sideFolder() + u'/' + name};
}

// Uses no member, so it can run on another thread with the LargeFile alone.
std::optional<QByteArray> Preferences::readLargeFile(const LargeFile& file) {
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray text = in.readAll();
    // A null array means "not read yet". An empty file must give an empty array that is not null,
    // or it would be read again at each request.
    if (text.isNull()) text = QByteArray("", 0);  // read, even if empty
    return text;
}

void Preferences::keepRead(const LargeFile& file, const QByteArray& text) {
    // If the key was set again while the file was being read, its name differs; if readSide() got
    // there first, the value is no longer null. In both cases the late text is dropped.
    if (m_sideNames.value(file.key) != file.name || !notReadYet(m_values.value(file.key))) return;
    m_values.insert(file.key, text.isNull() ? QByteArray("", 0) : text);
}

// A large value written on another thread and never adopted (the program
// ended meanwhile) leaves a file that nothing names: it goes at the next start.
void Preferences::removeStraySideFiles() {
    // Also matches the ".new" files an interrupted writeWhole() leaves. load() accepts no name
    // with that ending, so they are never in use. Files with other names are left alone.
    static const QRegularExpression own(QStringLiteral("^[0-9a-f]{32}-[0-9]+-[0-9]+(\\.new)?$"));
    const QStringList files = QDir(sideFolder()).entryList(QDir::Files);
    for (const QString& name : files)
        if (own.match(name).hasMatch() && !m_sideNames.values().contains(name))
            QFile::remove(sideFolder() + u'/' + name);
}

// Named by a digest of the key, so no key can name a path, and by when it
// was written, so a new value never overwrites the file the main one names.
QString Preferences::newSideName(const QString& key) {
    // The first 32 of the digest's 64 hex digits, the length that load() checks for.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // The counter tells apart two names made for one key in the same millisecond, as "-1000-1" and
    // "-1000-2".
    return QString::fromLatin1(digest) + u'-' + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-' +
           QString::number(++m_sideGeneration);
}

// Writes on the calling thread. On failure `m_sideNames` is untouched, and the values are left to
// the caller.
bool Preferences::save(const QHash<QString, QString>& changed) {
    const Commit commit = prepare(changed);
    if (!write(commit)) return false;
    settle(commit);
    return true;
}

// Everything write() needs is copied into the Commit, so a worker never reads the store's maps.
Preferences::Commit Preferences::prepare(const QHash<QString, QString>& changed) {
    // Only the changed values (and a large one read inline from an older
    // file) are written to a file of their own; the others stand.
    Commit commit{m_path, sideFolder(), {}, {}, {}, m_sideNames};
    QHash<QString, QString>& names = commit.names;
    // Files already written by the caller are listed too, so a failed write removes them along
    // with its own.
    for (const QString& side : changed)
        if (!side.isEmpty()) commit.made.append(side);
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (!isLargeText(it.value())) {
            // A text that is now small loses its reference, and settle() then deletes its file.
            names.remove(it.key());
            continue;
        }
        const auto cambio = changed.constFind(it.key());
        // An unchanged large text keeps its file. This also protects one not read yet, whose null
        // placeholder would otherwise be written out as an empty text.
        if (cambio == changed.cend() && names.contains(it.key())) continue;
        if (cambio != changed.cend() && !cambio->isEmpty()) {
            names.insert(it.key(), *cambio);
            continue;
        }
        // What remains is a large text set through setString() or one found inline in the main
        // file: it gets a new file, written by write().
        const QString name = newSideName(it.key());
        commit.sides.emplace_back(name, utf8Of(it.value()));
        commit.made.append(name);
        names.insert(it.key(), name);
    }
    // Removed keys are no longer in `m_values`, so the loop above did not meet them.
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        if (!m_values.contains(it.key())) names.remove(it.key());
    // Last, because serialize() takes each file name from the finished `names`.
    commit.text =
        QByteArray::fromStdString(serialize(m_values, [&names](const QString& key) { return names.value(key); }));
    return commit;
}

// The large texts go first and the main file last, so the main file never names a file that is not
// written yet. Until its rename, the old state stands in full.
bool Preferences::write(const Commit& commit) {
    if (!commit.sides.empty()) KnownFolders::makePrivateFolder(commit.folder);
    bool ok = true;
    for (const auto& [name, bytes] : commit.sides)
        if (!(ok = writeWhole(commit.folder + u'/' + name, bytes))) break;
    if (ok && writeWhole(commit.path, commit.text)) return true;
    // Some of these may never have been created; removing a missing file does nothing.
    for (const QString& made : commit.made) QFile::remove(commit.folder + u'/' + made);
    return false;
}

// Called only after the main file was written, as until then the old one names these files. A
// removed key gives an empty name, which differs from its old one, so its file goes too.
void Preferences::settle(const Commit& commit) {
    // Files the main one no longer names go.
    for (auto it = m_sideNames.cbegin(); it != m_sideNames.cend(); ++it)
        if (commit.names.value(it.key()) != it.value()) QFile::remove(commit.folder + u'/' + it.value());
    m_sideNames = commit.names;
}

// A large text not read yet stands as a null byte array; a read one is never null.
bool Preferences::notReadYet(const QVariant& value) {
    return value.typeId() == QMetaType::QByteArray && value.toByteArray().isNull();
}

// Shared by the getters: reads a large text if needed, then checks the kind. An absent key, or a
// text whose file is gone, gives an invalid value and no error.
QVariant Preferences::value(const QString& key, int metaType, const char* kind) const {
    QVariant v = m_values.value(key);
    if (notReadYet(v)) v = readSide(key);
    if (!v.isValid()) return {};
    // Int and LongLong count as one kind, and so do the two forms of text. A double matches none
    // of the getters, so reading one throws.
    int type = v.typeId() == QMetaType::Int ? int(QMetaType::LongLong) : v.typeId();
    if (type == QMetaType::QByteArray) type = QMetaType::QString;  // a large text
    if (type != metaType)
        throw PreferencesError(
            QStringLiteral("La preferencia \"%1\" no es de tipo %2").arg(key, QLatin1String(kind)).toStdString());
    return v;
}

std::optional<QString> Preferences::getString(const QString& key) const {
    const QVariant v = value(key, QMetaType::QString, "texto");
    if (!v.isValid()) return std::nullopt;
    // A large text is decoded again at each call; getText() gives the held bytes instead.
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

std::optional<QByteArray> Preferences::getText(const QString& key) const {
    const QVariant v = value(key, QMetaType::QString, "texto");
    if (!v.isValid()) return std::nullopt;
    return utf8Of(v);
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

// Does not look at the disk: a large text whose file has vanished still counts until it is first
// read.
bool Preferences::contains(const QString& key) const { return m_values.contains(key); }

void Preferences::store(const QString& key, const QVariant& value, const QString& writtenSide) {
    // First, so that `previous` is taken from settled values and a failing flight cannot later put
    // old ones over this change.
    land();
    QVariantMap previous;
    const QHash<QString, QString> changed = apply({{key, value}}, {{key, writtenSide}}, previous);
    if (changed.isEmpty() || save(changed)) return;
    putBack(previous);
    throw PreferencesError(failureOf(key).toStdString());
}

void Preferences::setString(const QString& key, const QString& value) { store(key, value); }
// Held as LongLong, the type load() gives, so that setting the same number after a restart counts
// as no change.
void Preferences::setInt(const QString& key, qint64 value) { store(key, QVariant::fromValue(value)); }
void Preferences::setBool(const QString& key, bool value) { store(key, value); }

void Preferences::remove(const QString& key) {
    land();
    if (m_values.remove(key) == 0) return;
    // The key is listed as changed so that prepare() drops its file name; a successful save then
    // deletes the file.
    if (!save({{key, QString()}}))
        qCWarning(lcStorage) << "No se pudo guardar el archivo de preferencias al borrar una clave";
}

Preferences::LargeFile Preferences::newLargeFile(const QString& key) {
    // The folder is made here because writeLargeFile() only writes into it.
    KnownFolders::makePrivateFolder(sideFolder());
    const QString name = newSideName(key);
    return {key, name, sideFolder() + u'/' + name};
}

// A failed write leaves no file under the final name.
bool Preferences::writeLargeFile(const LargeFile& file, const QByteArray& utf8) { return writeWhole(file.path, utf8); }

void Preferences::adoptLargeFiles(const std::vector<std::pair<LargeFile, QByteArray>>& files,
                                  const QStringList& quitar) {
    // As in store(), the flight under way is settled before the old values are noted.
    land();
    QVariantMap values;
    QHash<QString, QString> sides;
    adoption(files, quitar, values, sides);
    QVariantMap previous;
    const QHash<QString, QString> changed = apply(values, sides, previous);
    if (changed.isEmpty() || save(changed)) return;
    putBack(previous);
    // Files that write() or adoption() already removed are simply not found.
    for (const auto& [file, utf8] : files) discardLargeFile(file);
    throw PreferencesError("No se pudieron guardar las preferencias");
}

// In sorted order, with large texts not read yet among them.
QStringList Preferences::keys() const { return m_values.keys(); }

void Preferences::discardLargeFile(const LargeFile& file) { QFile::remove(file.path); }

QString Preferences::fileName() const { return m_path; }
