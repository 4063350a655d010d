#include "platform/image_picker.h"

#include <QStandardPaths>

#include "platform/file_dialogs.h"

QCoro::Task<std::optional<QString>> ImagePicker::pickImage(QWidget* parent, int /*imageQuality*/) {
    // The desktop file is uploaded as it is; the quality hint is for pickers
    // that re-encode camera shots.
    const QString path = FileDialogs::openFile(parent, QStringLiteral("Seleccionar imagen"),
                                               QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                               QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return path;
}
