#include "widgets/export_outcome_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/modal_overlay.h"
#include "widgets/theme.h"

QString exportOutcomeText(FileOpenOutcome outcome) {
    switch (outcome) {
    case FileOpenOutcome::Opened: return QStringLiteral("Archivo generado correctamente.");
    case FileOpenOutcome::NotFound: return QStringLiteral("Archivo No encontrado.");
    case FileOpenOutcome::NoApplication: return QStringLiteral("Debes instalar una App para abrir archivos Excel.");
    case FileOpenOutcome::PermissionDenied: return QStringLiteral("Permiso denegado para leer el archivo.");
    case FileOpenOutcome::Other: break;
    }
    return QStringLiteral("Error al generar el archivo.");
}

ModalOverlay* openExportOutcome(QWidget* context, FileOpenOutcome outcome) {
    const bool ok = outcome == FileOpenOutcome::Opened;
    auto* dialog = new ModalOverlay(context);
    dialog->setObjectName(QStringLiteral("exportOutcomeDialog"));
    dialog->setPanelWidth(400);
    QVBoxLayout* body = dialog->panelLayout();
    auto* icon = Theme::iconLabel(ok ? QStringLiteral("check_circle") : QStringLiteral("error"),
                                  ok ? Theme::success() : Theme::error(), 60);
    icon->setAlignment(Qt::AlignCenter);
    body->addWidget(icon);
    auto* text = new QLabel(exportOutcomeText(outcome));
    text->setObjectName(QStringLiteral("exportOutcomeText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    body->addWidget(text);
    auto* accept = new QPushButton(QStringLiteral("Aceptar"));
    Theme::setVariant(accept, QStringLiteral("text"));
    QObject::connect(accept, &QPushButton::clicked, dialog, [dialog] { dialog->finish(true); });
    body->addWidget(accept, 0, Qt::AlignRight);
    dialog->open();
    accept->setFocus();
    return dialog;
}
