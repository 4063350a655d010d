#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

#include "platform/file_opener.h"
#include "services/cliente_import_service.h"

class QWidget;

// The two file flows that the client and prospect lists share: importing a
// CSV or XLSX file through the middleware, and downloading the template.
// Each list passes its own values.
struct ClienteImportRun {
    QString tipoRegistro;  // "cliente" or "prospecto"
    QString fileTag;       // report file: "clientes" / "prospectos"
    QString titleTag;      // report title: "Clientes" / "Prospectos"
    // Raises and lowers the list's importing flag (its overlay and menu entry).
    std::function<void(bool)> setImporting;
    // The list's refresh after the upload; awaited before any message.
    std::function<QCoro::Task<>()> refresh;
};

// Chooses the file, uploads it, refreshes the list, writes the report when
// the result has issues and shows the summary dialog. Catches everything
// itself; nothing of `screen` is touched once it has closed.
QCoro::Task<> runClienteImport(QWidget* screen, ClienteImportService service, ClienteImportRun run);

// Fetches the template (middleware or built-in), writes it under a new name
// in her documents folder and opens it.
QCoro::Task<> runTemplateDownload(QWidget* screen, ClienteImportService service);

// Says where a downloaded template was saved, and whether it opened.
void anunciarPlantillaGuardada(QWidget* screen, const QString& path, FileOpenOutcome outcome);

// The summary dialog's text.
QString importSummaryText(const ClienteImportResult& result);
