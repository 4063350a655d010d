/*
 * Writes the import report to the temporary folder, has the system open it and answers the path
 * after the opener is done. A failed write throws before the opening starts.
 */
#include "services/import_report_save.h"

#include <QDir>
#include <QSaveFile>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/known_folders.h"
#include "services/http/service_exception.h"
#include "utils/log.h"

void writeFileFlushed(const QString& path, const QByteArray& bytes) {
    // QSaveFile puts the bytes in place only on commit, so a failed or short write leaves an
    // earlier file at `path` as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ServiceException(file.errorString());
}

QCoro::Task<QString> saveImportReportPlainText(QString fileTag, ClienteImportResult result, QString titleTag) {
    const QString folder = AppContext::instance().knownFolders().temporary();
    KnownFolders::makePrivateFolder(folder);
    const QString path = folder + QLatin1Char('/') + importReportFileName(fileTag);
    writeFileFlushed(path, result.toPlainTextReport(titleTag).toUtf8());
    qCDebug(lcServices) << "📄 reporte de importación escrito";
    auto open = AppContext::instance().fileOpener().open(path);
    co_await std::move(open);
    co_return path;
}
