#pragma once

#include <QString>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Pieces shared by the banner, update and notification dialogs.
namespace AppModalParts {

QLabel* title(const QString& text);
// A scrolling column with the picture (when given) and the message.
QWidget* scrollingBody(QWidget* window, const std::optional<QString>& imagen, const QString& mensaje);
QPushButton* strongButton(const QString& text);

}  // namespace AppModalParts
