#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

// Lets the user choose one image file. Answers its path, or none when she
// cancels.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* parent, int imageQuality);
};
