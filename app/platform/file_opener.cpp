/*
 * Checks that a file can be opened before asking the desktop to do it, so the common failures get
 * their own outcome. open() tests the file, then defaultApplicationFor() asks xdg-mime for the
 * type and its application, and only a named application leads to launch().
 */
#include "platform/file_opener.h"

#include <QCoroProcess>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Runs xdg-mime with the given arguments and gives its first output line.
QCoro::Task<QString> xdgMime(QStringList arguments) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (program.isEmpty()) co_return QString();
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    // Waits without blocking the event loop. After ten seconds it gives up, and the QProcess
    // destructor kills the program on return.
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(10));
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) co_return QString();
    co_return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

}  // namespace

QCoro::Task<QString> FileOpener::defaultApplicationFor(QString path) {
    const QStringList typeQuery{QStringLiteral("query"), QStringLiteral("filetype"), path};
    auto typeTask = xdgMime(typeQuery);
    const QString type = co_await std::move(typeTask);
    if (type.isEmpty()) co_return QString();
    // The first answer feeds the second query: application/pdf, say, yields the name of a desktop
    // entry.
    const QStringList defaultQuery{QStringLiteral("query"), QStringLiteral("default"), type};
    auto defaultTask = xdgMime(defaultQuery);
    co_return co_await std::move(defaultTask);
}

bool FileOpener::launch(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QCoro::Task<FileOpenOutcome> FileOpener::open(QString path) {
    const QFileInfo info(path);
    // Checked before readability, since a missing file is not readable either; a folder also
    // counts as not found.
    if (!info.exists() || !info.isFile()) co_return FileOpenOutcome::NotFound;
    if (!info.isReadable()) co_return FileOpenOutcome::PermissionDenied;
    const QString application = co_await defaultApplicationFor(path);
    // Also the outcome when xdg-mime is absent, fails or times out.
    if (application.isEmpty()) co_return FileOpenOutcome::NoApplication;
    co_return launch(path) ? FileOpenOutcome::Opened : FileOpenOutcome::Other;
}
