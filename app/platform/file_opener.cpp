#include "platform/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

bool FileOpener::open(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
