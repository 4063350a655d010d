/*
 * Locates the user's folders and creates them when missing, falling back to home for documents.
 */
#include "platform/known_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString KnownFolders::documents() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    QDir().mkpath(dir);
    return dir;
}

QString KnownFolders::temporary() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/tmp";
    makePrivateFolder(dir);
    // Repeated here because makePrivateFolder leaves the rights of an existing folder alone.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

bool KnownFolders::makePrivateFolder(const QString& path) {
    QStringList missing;
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);
         p = QFileInfo(p).absolutePath()) {
        // Prepending puts parents first: with /a existing, /a/b/c gives /a/b, then /a/b/c.
        missing.prepend(p);
        if (QFileInfo(p).absolutePath() == p) break;  // the root
    }
    for (const QString& p : missing) {
        // A failed mkdir is accepted if the folder exists by now, made by another process
        // meanwhile.
        if (!QDir().mkdir(p) && !QFileInfo(p).isDir()) return false;
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return QFileInfo(path).isDir();
}
