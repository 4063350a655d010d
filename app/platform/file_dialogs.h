#pragma once

#include <QString>

class QWidget;

// The system's file dialogs (Qt's own, in Spanish, where the platform has
// none). Both give the keyboard focus back to where it was when they close,
// so the screen's keys (Esc, Alt+Left, Enter) keep working.
namespace FileDialogs {

// Empty when she cancels.
QString openFile(QWidget* parent, const QString& title, const QString& folder, const QString& filter);
QString saveFile(QWidget* parent, const QString& title, const QString& suggestedPath, const QString& filter);

}  // namespace FileDialogs
