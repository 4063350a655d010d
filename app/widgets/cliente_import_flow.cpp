/*
 * Runs two flows for a screen as coroutines: importing clients from a picked file, and downloading
 * the import template. The import picks and checks the file, uploads it with the session's data,
 * refreshes the screen, saves a text report if there were issues and ends with a summary dialog.
 * The download writes the template to the documents folder and then tries to open it. Both may
 * outlast the screen, so a ScreenGuard is tested before the screen is touched after a wait.
 */
#include "widgets/cliente_import_flow.h"

#include "widgets/export_outcome_dialog.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/known_folders.h"
#include "screens/common/screen_guard.h"
#include "services/session.h"
#include "services/http/service_exception.h"
#include "services/import_report_save.h"
#include "utils/log.h"
#include "widgets/confirm_dialog.h"
#include "widgets/modal_overlay.h"
#include "widgets/snack_bar.h"

QString importSummaryText(const ClienteImportResult& result) {
    QString out;
    // Ends each piece with a line break, so a text that itself starts with one leaves a blank line
    // before it.
    const auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    line(result.message);
    if (result.hasIssues())
        line(
            QStringLiteral("\nSe generó un archivo .txt con el detalle completo (fila, letra de columna, campo y "
                           "mensaje)."));
    line(QStringLiteral("Total filas: ") + QString::number(result.totalRows));
    line(QStringLiteral("Creados: ") + QString::number(result.created));
    line(QStringLiteral("Omitidos: ") + QString::number(result.skipped));
    line(QStringLiteral("Fallidos: ") + QString::number(result.failed));
    if (!result.errors.empty()) {
        line(QStringLiteral("\nPrimeros errores:"));
        // At most five errors are listed to keep the dialog short: with 8 errors, the last 3 are
        // left out here.
        for (size_t i = 0; i < result.errors.size() && i < 5; ++i)
            line(QStringLiteral("- ") + result.errors[i].lineSummary());
    }
    return out;
}

namespace {
// The overlay sizes the dialog by its size hint, which leaves out how tall
// the wrapped summary gets at the dialog's width: the last lines (the first
// errors) were cut off. Give the message its height for that width.
void fitSummaryDialog(QWidget* screen) {
    // The summary must be the topmost overlay at this point; if there is none, or it is of another
    // type, nothing is adjusted.
    auto* dialog = dynamic_cast<ConfirmDialog*>(ModalOverlay::topmost(screen->window()));
    if (!dialog) return;
    auto* message = dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"));
    if (!message) return;
    // Runs the pending layouts from the message's parent outwards, the dialog included, because
    // the label has its real width only after that, and the height below is computed from it.
    for (QWidget* w = message->parentWidget(); w && w != dialog->parentWidget(); w = w->parentWidget())
        if (w->layout()) w->layout()->activate();
    message->setMinimumHeight(message->heightForWidth(message->width()));
    dialog->setPanelWidth(400);  // the dialog's own width, laid out again
}
}  // namespace

// The service and the run settings are taken by value, so they live in the coroutine for as long
// as it runs. The screen is a bare pointer, and the guard decides whether it may still be used.
QCoro::Task<> runClienteImport(QWidget* screen, ClienteImportService service, ClienteImportRun run) {
    ScreenGuard guard(screen);
    auto pick = AppContext::instance().filePicker().pickFile(screen, QStringLiteral("Seleccionar archivo"),
                                                             {QStringLiteral("csv"), QStringLiteral("xlsx")});
    const std::optional<PickedFile> picked = co_await std::move(pick);
    // Picking no file ends the flow without a message.
    if (!guard || !picked) co_return;
    // The name is checked here as well, whatever the picker's filter let through.
    if (!ClienteImportService::isAllowedFileName(picked->name)) {
        SnackBar::error(screen, ClienteImportService::kFormatoInvalido, 4000);
        co_return;
    }
    // The check below relies on the picker's tooLarge flag but shows the service's message, so the
    // build stops if the two limits ever differ.
    static_assert(FilePicker::kMaxBytes == ClienteImportService::kMaxFileBytes);
    if (picked->tooLarge) {
        SnackBar::error(screen, ClienteImportService::archivoDemasiadoGrande(), 4000);
        co_return;
    }
    // Set only once the file is accepted, so the early exits above have nothing to undo. From here
    // on, each path with the screen still there reaches the reset at the end, errors included.
    run.setImporting(true);
    try {
        auto lookup = Session::lookup();
        const Session::Lookup session = co_await std::move(lookup);
        // Both values are dereferenced for the upload, so a missing one leaves through the catch
        // below, which shows this text.
        if (!session.token || !session.consultoraId)
            throw ServiceException(QStringLiteral("No se encontró sesión activa de consultora."));
        ImportFile file{picked->name, picked->bytes};
        auto upload = service.importFromFile(std::move(file), *session.consultoraId, run.tipoRegistro, *session.token);
        const ClienteImportResult result = co_await std::move(upload);
        if (!guard) co_return;
        // Refreshed before the report and the dialog, so the screen behind the summary is already
        // up to date.
        auto refresh = run.refresh();
        co_await std::move(refresh);
        if (!guard) co_return;

        if (result.hasIssues()) {
            // A report that can't be saved has its own handler: the import itself is done, so the
            // failure is told and the summary still follows.
            try {
                auto save = saveImportReportPlainText(run.fileTag, result, run.titleTag);
                co_await std::move(save);
                if (guard)
                    SnackBar::show(screen,
                                   QStringLiteral("Archivo de texto con el detalle generado (fila, columna, "
                                                  "campo y mensaje)."),
                                   SnackKind::Standard, 4000);
            } catch (const std::exception& e) {
                qCDebug(lcUi).noquote() << "no se pudo guardar el reporte:" << failureText(e);
                if (guard)
                    SnackBar::error(screen, QStringLiteral("No se pudo guardar el reporte: ") + userMessage(e), 4000);
            }
            if (!guard) co_return;
        }
        // The task is kept and not awaited yet: the dialog has to be open for its size to be
        // fitted, and awaiting it at once would resume only after it was closed.
        auto dialog = ConfirmDialog::show(
            screen, ConfirmDialog::Segura,
            result.success ? QStringLiteral("Importación completada") : QStringLiteral("Importación con errores"),
            importSummaryText(result), QStringLiteral("Aceptar"));
        fitSummaryDialog(screen);
        co_await std::move(dialog);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error en importación:" << failureText(e);
        if (guard) SnackBar::error(screen, QStringLiteral("Error en importación: ") + userMessage(e), 4000);
    }
    // If the screen is gone there is no busy state left to clear, and the callback is not run.
    if (guard) run.setImporting(false);
}

// Either way the file is already saved, so both messages say where. An outcome other than Opened
// is a warning, not an error, and stays longer, 8000 against 6000.
void anunciarPlantillaGuardada(QWidget* screen, const QString& path, FileOpenOutcome outcome) {
    if (outcome == FileOpenOutcome::Opened)
        SnackBar::success(screen, QStringLiteral("Plantilla descargada. ") + savedWhereText(path), 6000);
    else
        SnackBar::warning(screen, QStringLiteral("No se pudo abrir la plantilla. ") + savedWhereText(path), 8000);
}

QCoro::Task<> runTemplateDownload(QWidget* screen, ClienteImportService service) {
    ScreenGuard guard(screen);
    try {
        auto fetch = service.fetchTemplateCsvBytes();
        const QByteArray bytes = co_await std::move(fetch);
        // Her documents folder, where she will look for it.
        const QString folder = AppContext::instance().knownFolders().documents();
        const QString path = folder + QLatin1Char('/') + ClienteImportService::newTemplateDownloadFileName();
        // The file has to be written before its path is handed to the opener.
        writeFileFlushed(path, bytes);
        auto open = AppContext::instance().fileOpener().open(path);
        const FileOpenOutcome outcome = co_await std::move(open);
        // Leaving the screen only drops the message; the template stays in the folder.
        if (guard) anunciarPlantillaGuardada(screen, path, outcome);
    } catch (const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al descargar la plantilla:" << failureText(e);
        if (guard) SnackBar::error(screen, ClienteImportService::templateDownloadErrorMessage(userMessage(e)), 4000);
    }
}
