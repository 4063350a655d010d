#include "platform/known_folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString KnownFolders::documents() const {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) dir = QDir::homePath();
    QDir().mkpath(dir);
    return dir;
}

QString KnownFolders::temporary() const {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/tmp";
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}
