// The preferences file: a damaged file is set aside and the store keeps
// working; the file and the folders the program makes are the user's only.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>

#include "platform/known_folders.h"
#include "platform/preferences.h"
#include "support/await.h"
#include "utils/segundo_plano.h"

namespace {

constexpr QFile::Permissions kOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isPrivate(const QString& path) { return (QFileInfo(path).permissions() & kOthers) == 0; }

class PreferencesFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("preferences.json"); }
};

TEST_F(PreferencesFile, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
    const QByteArray damaged[] = {
        R"({"pais": "CO", "tutorial_visto": tr)",  // cut short mid-write
        R"(["not", "an", "object"])",
        QByteArray(200, '[') + QByteArray(200, ']'),
        QByteArray("\x00\xff\xfe{", 4),
    };
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        write(path(), bytes);

        Preferences prefs(path());
        EXPECT_FALSE(prefs.contains("pais"));
        ASSERT_FALSE(prefs.setAsideFileName().isEmpty());
        EXPECT_EQ(read(prefs.setAsideFileName()), bytes);  // kept as it was, for inspection

        // Later writes work, and what is written reads back after reopening.
        prefs.setBool("is_logged_in", true);
        prefs.setString("pais", "PE");
        Preferences reopened(path());
        EXPECT_TRUE(reopened.setAsideFileName().isEmpty());
        EXPECT_EQ(reopened.getBool("is_logged_in"), true);
        EXPECT_EQ(reopened.getString("pais"), "PE");
    }
}

TEST_F(PreferencesFile, WritesAreWholeAndPrivate) {
    const QString nested = dir.filePath("config/valdora/preferences.json");
    {
        Preferences prefs(nested);
        prefs.setString("pais", "CO");
        prefs.setInt("banner_id_app", 4);
    }
    EXPECT_TRUE(isPrivate(nested));
    EXPECT_TRUE(isPrivate(dir.filePath("config/valdora")));
    EXPECT_TRUE(isPrivate(dir.filePath("config")));
    EXPECT_EQ(QDir(dir.filePath("config/valdora")).entryList(QDir::Files), QStringList{"preferences.json"});

    // A file left readable by an older version is made private when opened.
    write(path(), R"({"pais": "MX"})");
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    Preferences old(path());
    EXPECT_EQ(old.getString("pais"), "MX");
    EXPECT_TRUE(isPrivate(path()));
}

TEST_F(PreferencesFile, AFailedWriteKeepsTheFileAndTheValues) {
    Preferences prefs(path());
    prefs.setString("pais", "CO");
    // The new file cannot be made: a folder stands where it would go.
    ASSERT_TRUE(QDir().mkdir(path() + ".new"));
    EXPECT_THROW(prefs.setString("pais", "PE"), PreferencesError);
    EXPECT_THROW(prefs.setBool("nuevo", true), PreferencesError);
    EXPECT_EQ(prefs.getString("pais"), "CO");
    EXPECT_FALSE(prefs.contains("nuevo"));
    EXPECT_EQ(Preferences(path()).getString("pais"), "CO");

    QDir().rmdir(path() + ".new");
    prefs.setString("pais", "PE");
    EXPECT_EQ(Preferences(path()).getString("pais"), "PE");
}

// A value the file already holds is not written again: a start confirms
// some at every sign-in, on the window's thread. A write would fail here.
TEST_F(PreferencesFile, AnUnchangedValueIsNotWrittenAgain) {
    {
        Preferences first(path());
        first.setBool("telefono_confirmado", true);
        first.setInt("banner_id_app", 4);
        first.setString("pais", "CO");
    }
    Preferences prefs(path());
    ASSERT_TRUE(QDir().mkdir(path() + ".new"));
    EXPECT_NO_THROW(prefs.setBool("telefono_confirmado", true));
    EXPECT_NO_THROW(prefs.setInt("banner_id_app", 4));
    EXPECT_NO_THROW(prefs.setString("pais", "CO"));
    EXPECT_THROW(prefs.setBool("telefono_confirmado", false), PreferencesError);
    EXPECT_THROW(prefs.setString("pais", "PE"), PreferencesError);
    EXPECT_EQ(prefs.getBool("telefono_confirmado"), true);
    EXPECT_EQ(prefs.getString("pais"), "CO");
}

// Several large values written on a worker are kept together with one
// write of the main file, or none of them is; keys removed with them go too.
TEST_F(PreferencesFile, LargeFilesAdoptedTogetherAreKeptAllOrNone) {
    const QByteArray grande(Preferences::kLargeText + 10, 'x');
    const QString carpeta = path() + ".valores";
    Preferences prefs(path());
    prefs.setString("viejo", "v");
    const auto escrito = [&prefs, &grande](const QString& key) {
        const Preferences::LargeFile file = prefs.newLargeFile(key);
        EXPECT_TRUE(Preferences::writeLargeFile(file, grande));
        return std::pair<Preferences::LargeFile, QByteArray>(file, grande);
    };

    ASSERT_TRUE(QDir().mkdir(path() + ".new"));
    EXPECT_THROW(prefs.adoptLargeFiles({escrito("a"), escrito("b")}, {"viejo"}), PreferencesError);
    QDir().rmdir(path() + ".new");
    EXPECT_FALSE(prefs.contains("a"));
    EXPECT_FALSE(prefs.contains("b"));
    EXPECT_EQ(prefs.getString("viejo"), "v");
    EXPECT_TRUE(QDir(carpeta).entryList(QDir::Files).isEmpty());

    prefs.adoptLargeFiles({escrito("a"), {prefs.newLargeFile("pequeno"), "p"}}, {"viejo"});
    const Preferences reabiertas(path());
    EXPECT_EQ(reabiertas.getText("a"), grande);
    EXPECT_EQ(reabiertas.getString("pequeno"), "p");  // small: kept in the main file
    EXPECT_FALSE(reabiertas.contains("viejo"));
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);
}

// A write on a worker: its value reads at once, the file holds it once
// awaited, a failure puts it back and throws as the others do, and writes
// made meanwhile, of either kind, end in the order they were made.
TEST_F(PreferencesFile, AWriteOnAWorkerKeepsOrderAndFailsAsTheOthers) {
    Preferences prefs(path());
    prefs.setString("pais", "CO");

    QCoro::Task<> storing = prefs.setStringAsync("pais", "PE");
    EXPECT_EQ(prefs.getString("pais"), "PE");
    // Waits for the first.
    QCoro::Task<> queued = prefs.setStringAsync("pais", "MX");
    // Waits for the write under way, on this thread.
    prefs.setBool("visto", true);
    testsupport::await(std::move(storing));
    testsupport::await(std::move(queued));
    EXPECT_EQ(Preferences(path()).getString("pais"), "MX");
    testsupport::await(prefs.removeAsync("pais"));
    {
        const Preferences reopened(path());
        EXPECT_FALSE(reopened.contains("pais"));
        EXPECT_EQ(reopened.getBool("visto"), true);
    }

    ASSERT_TRUE(QDir().mkdir(path() + ".new"));
    EXPECT_THROW(testsupport::await(prefs.setIntAsync("banner_id_app", 7)), PreferencesError);
    EXPECT_THROW(testsupport::await(prefs.setBoolAsync("visto", false)), PreferencesError);
    EXPECT_FALSE(prefs.contains("banner_id_app"));
    EXPECT_EQ(prefs.getBool("visto"), true);
    // Each write behind a failed one is tried, and put back, on its own.
    QCoro::Task<> failing = prefs.setStringAsync("pais", "PE");
    QCoro::Task<> next = prefs.setStringAsync("tema", "oscuro");
    EXPECT_THROW(testsupport::await(std::move(failing)), PreferencesError);
    EXPECT_THROW(testsupport::await(std::move(next)), PreferencesError);
    EXPECT_FALSE(prefs.contains("pais"));
    EXPECT_FALSE(prefs.contains("tema"));
    QDir().rmdir(path() + ".new");
    testsupport::await(prefs.setStringAsync("tema", "oscuro"));
    const Preferences reopened(path());
    EXPECT_FALSE(reopened.contains("pais"));
    EXPECT_EQ(reopened.getString("tema"), "oscuro");
}

// With every worker busy, a write on this thread does the one waiting for
// a worker itself instead of waiting for them.
TEST_F(PreferencesFile, AWriteHereDoesNotWaitForBusyWorkers) {
    QSemaphore started;
    QSemaphore release;
    const int workers = trabajadores().maxThreadCount();
    for (int i = 0; i < workers; ++i)
        alTrabajador([&started, &release] {
            started.release();
            release.acquire();
        });
    started.acquire(workers);
    Preferences prefs(path());
    QCoro::Task<> storing = prefs.setStringAsync("pais", "PE");
    prefs.setBool("visto", true);
    release.release(workers);
    testsupport::await(std::move(storing));
    const Preferences reopened(path());
    EXPECT_EQ(reopened.getString("pais"), "PE");
    EXPECT_EQ(reopened.getBool("visto"), true);
}

// Large files adopted on a worker: all kept or none, and a store closed
// with a write under way has written it.
TEST_F(PreferencesFile, LargeFilesAdoptedOnAWorkerAreKeptAllOrNone) {
    const QByteArray grande(Preferences::kLargeText + 10, 'x');
    const QString carpeta = path() + ".valores";
    const auto escrito = [&grande](Preferences& prefs, const QString& key) {
        const Preferences::LargeFile file = prefs.newLargeFile(key);
        EXPECT_TRUE(Preferences::writeLargeFile(file, grande));
        return std::pair<Preferences::LargeFile, QByteArray>(file, grande);
    };
    {
        Preferences prefs(path());
        prefs.setString("viejo", "v");
        ASSERT_TRUE(QDir().mkdir(path() + ".new"));
        EXPECT_THROW(
            testsupport::await(prefs.adoptLargeFilesAsync({escrito(prefs, "a"), escrito(prefs, "b")}, {"viejo"})),
            PreferencesError);
        QDir().rmdir(path() + ".new");
        EXPECT_FALSE(prefs.contains("a"));
        EXPECT_EQ(prefs.getString("viejo"), "v");
        EXPECT_TRUE(QDir(carpeta).entryList(QDir::Files).isEmpty());

        QCoro::Task<> adopting = prefs.adoptLargeFilesAsync({escrito(prefs, "a")}, {"viejo"});
        Q_UNUSED(adopting);  // the store goes first
    }
    const Preferences reabiertas(path());
    EXPECT_EQ(reabiertas.getText("a"), grande);
    EXPECT_FALSE(reabiertas.contains("viejo"));
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);
}

// The sales caches are large: each lives in a file of its own, so changing
// a small value never rewrites them, and what is read back is what was set.
TEST_F(PreferencesFile, LargeTextsLiveInTheirOwnFiles) {
    const QString grande(Preferences::kLargeText + 10, u'x');
    const QString otroGrande(Preferences::kLargeText + 20, u'y');
    const QString carpeta = path() + ".valores";
    {
        Preferences prefs(path());
        prefs.setString("ventas_mensuales", grande);
        prefs.setString("pais", "CO");
    }
    EXPECT_LT(QFileInfo(path()).size(), 1024);
    const QStringList files = QDir(carpeta).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(isPrivate(carpeta + "/" + files.front()));
    {
        Preferences prefs(path());
        EXPECT_EQ(prefs.getString("ventas_mensuales"), grande);
        prefs.setString("pais", "PE");  // the large file stands
        EXPECT_EQ(QDir(carpeta).entryList(QDir::Files), files);
        prefs.setString("ventas_mensuales", otroGrande);  // a new file; the old one goes
        EXPECT_NE(QDir(carpeta).entryList(QDir::Files), files);
        EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);
    }
    EXPECT_EQ(Preferences(path()).getString("ventas_mensuales"), otroGrande);

    // A failed write keeps the value and its file as they were.
    {
        Preferences prefs(path());
        ASSERT_TRUE(QDir().mkdir(path() + ".new"));
        EXPECT_THROW(prefs.setString("ventas_mensuales", grande), PreferencesError);
        EXPECT_EQ(prefs.getString("ventas_mensuales"), otroGrande);
        QDir().rmdir(path() + ".new");
    }
    EXPECT_EQ(Preferences(path()).getString("ventas_mensuales"), otroGrande);
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);

    // Small again, or removed: no file is left behind.
    {
        Preferences prefs(path());
        prefs.setString("ventas_mensuales", "[]");
        EXPECT_TRUE(QDir(carpeta).entryList(QDir::Files).isEmpty());
        prefs.setString("productos_historicos", grande);
        prefs.remove("productos_historicos");
        EXPECT_TRUE(QDir(carpeta).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(Preferences(path()).getString("ventas_mensuales"), "[]");
}

TEST_F(PreferencesFile, AnOlderFileWithALargeTextInsideIsKept) {
    const QString grande(Preferences::kLargeText + 10, u'z');
    write(path(), QByteArray(R"({"pais": "CO", "ventas_mensuales": ")") + grande.toUtf8() + QByteArray(R"("})"));
    {
        Preferences prefs(path());
        EXPECT_EQ(prefs.getString("ventas_mensuales"), grande);
        prefs.setBool("is_logged_in", true);  // the large text moves to its own file
    }
    EXPECT_LT(QFileInfo(path()).size(), 1024);
    EXPECT_EQ(Preferences(path()).getString("ventas_mensuales"), grande);

    // A main file naming anything but a file of this store's making drops that value.
    write(path(), R"({"pais": "CO", "ventas_mensuales": {"archivo": "../../etc/passwd"}})");
    Preferences tampered(path());
    EXPECT_FALSE(tampered.contains("ventas_mensuales"));
    EXPECT_EQ(tampered.getString("pais"), "CO");
}

// A large text is read when first asked for: one never read survives the
// writes of other values, and one whose file went meanwhile is lost alone.
TEST_F(PreferencesFile, LargeTextsAreReadWhenFirstAskedFor) {
    const QString ventas(Preferences::kLargeText + 10, u'v');
    const QString ranking(Preferences::kLargeText + 20, u'r');
    {
        Preferences prefs(path());
        prefs.setString("ventas_mensuales", ventas);
        prefs.setString("productos_historicos", ranking);
    }
    {
        Preferences prefs(path());
        prefs.setBool("is_logged_in", true);
        prefs.remove("pais");
        prefs.setString("pais", "PE");
    }
    Preferences prefs(path());
    EXPECT_EQ(prefs.getString("ventas_mensuales"), ventas);
    const QString carpeta = path() + ".valores";
    const QString delRanking = QString::fromLatin1(
        QCryptographicHash::hash("productos_historicos", QCryptographicHash::Sha256).toHex().left(32));
    for (const QString& name : QDir(carpeta).entryList(QDir::Files))
        if (name.startsWith(delRanking)) {
            ASSERT_TRUE(QFile::remove(carpeta + u'/' + name));
        }
    EXPECT_EQ(prefs.getString("productos_historicos"), std::nullopt);
    EXPECT_FALSE(prefs.contains("productos_historicos"));
    EXPECT_EQ(prefs.getText("ventas_mensuales"), ventas.toUtf8());
    EXPECT_EQ(prefs.getBool("is_logged_in"), true);
    EXPECT_EQ(prefs.getString("pais"), "PE");
}

TEST(PrivateFolder, MakesMissingLevelsPrivateAndLeavesExistingOnes) {
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString deep = dir.filePath("cache/images");
    ASSERT_TRUE(KnownFolders::makePrivateFolder(deep));
    EXPECT_TRUE(isPrivate(deep));
    EXPECT_TRUE(isPrivate(dir.filePath("cache")));
    EXPECT_FALSE(isPrivate(dir.path()));                 // not made here
    EXPECT_TRUE(KnownFolders::makePrivateFolder(deep));  // already there

    write(dir.filePath("archivo"), "x");
    EXPECT_FALSE(KnownFolders::makePrivateFolder(dir.filePath("archivo/dentro")));
}

}  // namespace

// A large value written away from the UI thread but never adopted (the
// program ended first) leaves no file behind once the store opens again.
TEST_F(PreferencesFile, AnUnadoptedLargeFileGoesAtTheNextStart) {
    const QString grande(Preferences::kLargeText + 10, u'x');
    const QString carpeta = path() + ".valores";
    {
        Preferences prefs(path());
        prefs.setString("ventas_mensuales", grande);
        const Preferences::LargeFile pendiente = prefs.newLargeFile("productos_historicos");
        ASSERT_TRUE(Preferences::writeLargeFile(pendiente, grande.toUtf8()));
        EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 2);
    }
    Preferences again(path());
    EXPECT_EQ(again.getString("ventas_mensuales"), grande);
    EXPECT_FALSE(again.contains("productos_historicos"));
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);
}
