#pragma once

#include <QCoroTask>
#include <QString>

#include "services/cliente_import_service.h"

// Writes the import report to the temporary folder (replacing a file of the
// same name), asks the system to open it and answers its path. The opening's
// outcome is not looked at; a failed write throws ServiceException.
QCoro::Task<QString> saveImportReportPlainText(QString fileTag, ClienteImportResult result, QString titleTag);

// Writes `bytes` to `path` and flushes them to disk; throws ServiceException
// with the system's text when it cannot.
void writeFileFlushed(const QString& path, const QByteArray& bytes);
