#include "platform/link_opener.h"

#include <QDesktopServices>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Whether the desktop names an application for links of `scheme`. The
// launcher itself reports success whether or not anything opens, so a
// phone or chat link on a desktop without a handler would do nothing and
// say nothing. Asked once per scheme (a short local query).
bool linkHandlerFor(const QString& scheme) {
    static QHash<QString, bool> known;
    if (const auto it = known.constFind(scheme); it != known.constEnd()) return *it;
    bool present = true;  // without the query tool, trust the launcher
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!program.isEmpty()) {
        QProcess process;
        process.start(program, {QStringLiteral("query"), QStringLiteral("default"),
                                QStringLiteral("x-scheme-handler/") + scheme});
        if (process.waitForFinished(2000) && process.exitStatus() == QProcess::NormalExit)
            present = !QString::fromUtf8(process.readAllStandardOutput()).trimmed().isEmpty();
    }
    known.insert(scheme, present);
    return present;
}

}  // namespace

bool LinkOpener::canOpen(const QUrl& url) const {
    return url.isValid() && !url.scheme().isEmpty() && linkHandlerFor(url.scheme().toLower());
}

bool LinkOpener::open(const QUrl& url) { return canOpen(url) && QDesktopServices::openUrl(url); }
