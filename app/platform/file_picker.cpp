#include "platform/file_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QCoro::Task<std::optional<PickedFile>> FilePicker::pickFile(QWidget* parent, QString title, QStringList extensions) {
    QStringList patterns;
    for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    const QString filter = QStringLiteral("Archivos (%1)").arg(patterns.join(QLatin1Char(' ')));
    const QString path = QFileDialog::getOpenFileName(
        parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
    if (path.isEmpty()) co_return std::nullopt;
    PickedFile picked{QFileInfo(path).fileName(), path, std::nullopt};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) picked.bytes = file.readAll();
    co_return picked;
}
