#pragma once

#include <QCoroTask>
#include <QString>

#include "platform/file_opener.h"

class ModalOverlay;
class QWidget;

// What a person reads once an export was written and its opening tried.
QString exportOutcomeText(FileOpenOutcome outcome);

// Opens the export's outcome over `context`: a green or red icon as the
// title, the text, and "Aceptar" (focused, so Enter or Esc closes it).
// With the written file's `path`, it also says where the file was saved and
// offers "Abrir carpeta". `result()` of the answer waits for it to close.
ModalOverlay* openExportOutcome(QWidget* context, FileOpenOutcome outcome, const QString& path = {});

// The end of every export: opens the written file at `path` with the
// desktop's viewer, then shows the outcome with where the file was saved.
// Answers the outcome's dialog, or null when `context` went away meanwhile.
QCoro::Task<ModalOverlay*> abrirExportacion(QWidget* context, QString path);

// "Guardado en: <path>", the line that tells where a written file is.
QString savedWhereText(const QString& path);
