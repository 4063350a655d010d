/*
 * Reports how opening a written export ended. abrirExportacion() awaits the opener and, if the
 * context is still alive, hands outcome and path to openExportOutcome(), which builds the dialog,
 * opens it and returns without waiting for it to close. Only Opened gets the green icon, but the
 * path and the folder button depend on the file alone, so they can stand beside an error.
 */
#include "widgets/export_outcome_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/app_context.h"
#include "platform/file_opener.h"
#include "screens/common/screen_action.h"
#include "widgets/modal_overlay.h"
#include "widgets/theme.h"

QString exportOutcomeText(FileOpenOutcome outcome) {
    switch (outcome) {
        case FileOpenOutcome::Opened:
            return QStringLiteral("Archivo generado correctamente.");
        case FileOpenOutcome::NotFound:
            return QStringLiteral("Archivo No encontrado.");
        case FileOpenOutcome::NoApplication:
            return QStringLiteral("Debes instalar una App para abrir archivos Excel.");
        case FileOpenOutcome::PermissionDenied:
            return QStringLiteral("Permiso denegado para leer el archivo.");
        // There is no default label, so a compiler can warn when an outcome is added; Other shares
        // the general text below.
        case FileOpenOutcome::Other:
            break;
    }
    return QStringLiteral("Error al generar el archivo.");
}

// The context can be destroyed while the coroutine is suspended, hence the guarded pointer taken
// before the wait; path comes by value because a reference could outlive its string.
QCoro::Task<ModalOverlay*> abrirExportacion(QWidget* context, QString path) {
    const QPointer<QWidget> vivo(context);
    auto abriendo = AppContext::instance().fileOpener().open(path);
    const FileOpenOutcome outcome = co_await std::move(abriendo);
    if (!vivo) co_return nullptr;
    co_return openExportOutcome(vivo, outcome, path);
}

QString savedWhereText(const QString& path) { return QStringLiteral("Guardado en: ") + path; }

ModalOverlay* openExportOutcome(QWidget* context, FileOpenOutcome outcome, const QString& path) {
    const bool ok = outcome == FileOpenOutcome::Opened;
    auto* dialog = new ModalOverlay(context);
    dialog->setObjectName(QStringLiteral("exportOutcomeDialog"));
    dialog->setPanelWidth(400);
    QVBoxLayout* body = dialog->panelLayout();
    auto* icon = Theme::iconLabel(ok ? QStringLiteral("check_circle") : QStringLiteral("error"),
                                  ok ? Theme::success() : Theme::error(), 60);
    icon->setObjectName(QStringLiteral("exportOutcomeIcon"));
    icon->setAlignment(Qt::AlignCenter);
    body->addWidget(icon, 0, Qt::AlignHCenter);  // a fixed-size label sits at the left otherwise
    auto* text = new QLabel(exportOutcomeText(outcome));
    text->setObjectName(QStringLiteral("exportOutcomeText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    body->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // An empty path, or a file that is no longer there, leaves only "Aceptar".
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        // She finds the file where it was saved even when nothing opened it.
        auto* where = new QLabel(savedWhereText(path));
        where->setObjectName(QStringLiteral("exportOutcomePath"));
        where->setWordWrap(true);
        where->setAlignment(Qt::AlignCenter);
        where->setTextInteractionFlags(Qt::TextSelectableByMouse);
        where->setProperty("role", "muted");
        body->addWidget(where);
        auto* folder = new QPushButton(QStringLiteral("Abrir carpeta"));
        folder->setObjectName(QStringLiteral("exportOutcomeFolder"));
        Theme::setVariant(folder, QStringLiteral("text"));
        // "/tmp/a/b.xlsx" gives "/tmp/a"; a relative path is resolved against the current
        // directory.
        const QString dir = QFileInfo(path).absolutePath();
        // With the dialog as the connection's context, the handler is disconnected when the dialog
        // is destroyed.
        QObject::connect(folder, &QPushButton::clicked, dialog, [dialog, dir] {
            runAction(dialog, QString(), AppContext::instance().fileOpener().open(dir));
        });
        buttons->addWidget(folder);
    }
    auto* accept = new QPushButton(QStringLiteral("Aceptar"));
    Theme::setVariant(accept, QStringLiteral("text"));
    QObject::connect(accept, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    buttons->addWidget(accept);
    body->addLayout(buttons);
    // Opened once it is filled; the focus is set afterwards, so "Aceptar" has the last word over
    // whatever open() focuses.
    dialog->open();
    accept->setFocus();
    return dialog;
}
