/*
 * Puts an image file on the clipboard and offers to save a copy of it, and provides a private
 * folder under the temporary one. A file that does not load as an image skips the clipboard but
 * still gets the save dialog. A folder that cannot be created, or a target that cannot be replaced
 * or written, throws runtime_error.
 */
#include "platform/share_service.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>

#include "platform/app_context.h"
#include "platform/file_dialogs.h"
#include "platform/known_folders.h"

QString ShareService::shareFolder() {
    QString path = AppContext::instance().knownFolders().temporary() + QStringLiteral("/compartir");
    QDir dir;
    if (!dir.mkpath(path)) throw std::runtime_error("no se pudo crear la carpeta para compartir");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QCoro::Task<> ShareService::shareFile(QWidget* parent, QString filePath, QString /*text*/) {
    const QImage image(filePath);
    if (!image.isNull()) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
    }
    const QString start =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/" + QFileInfo(filePath).fileName();
    const QString target =
        FileDialogs::saveFile(parent, QStringLiteral("Guardar como…"), start, QStringLiteral("Imagen PNG (*.png)"));
    // An empty target is a cancelled dialog. Choosing the source itself must stop here too, as the
    // next step would delete it before the copy.
    if (target.isEmpty() || QFileInfo(target).absoluteFilePath() == QFileInfo(filePath).absoluteFilePath()) co_return;
    // QFile::copy() does not overwrite, so an existing target has to go first.
    if (QFile::exists(target) && !QFile::remove(target))
        throw std::runtime_error("no se pudo reemplazar el archivo elegido");
    if (!QFile::copy(filePath, target)) throw std::runtime_error("no se pudo guardar la imagen");
    co_return;
}
