#include "platform/link_opener.h"

#include <QDesktopServices>

bool LinkOpener::canOpen(const QUrl& url) const { return url.isValid() && !url.scheme().isEmpty(); }

bool LinkOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }
