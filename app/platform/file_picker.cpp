/*
 * Asks for a file and loads it into memory within a size bound.
 */
#include "platform/file_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

QCoro::Task<std::optional<PickedFile>> FilePicker::pickFile(QWidget* parent, QString title, QStringList extensions) {
    QStringList patterns;
    // Both cases are listed for filters that match case: csv gives *.csv and *.CSV, though not
    // *.Csv.
    for (const QString& ext : extensions)
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    const QString filter = QStringLiteral("Archivos (%1)").arg(patterns.join(QLatin1Char(' ')));
    const QString path = QFileDialog::getOpenFileName(
        parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
    if (path.isEmpty()) co_return std::nullopt;
    co_return readPicked(path);
}

PickedFile FilePicker::readPicked(const QString& path, qint64 maxBytes) {
    PickedFile picked{QFileInfo(path).fileName(), path, std::nullopt};
    QFile file(path);
    // Refuses on the reported size before anything is read.
    if (file.size() > maxBytes) {
        picked.tooLarge = true;
        return picked;
    }
    // Bytes stay unset and tooLarge false, which tells an unreadable file from an oversized one.
    if (!file.open(QIODevice::ReadOnly)) return picked;
    // The size on disk may lie (a device, a file still growing): one byte
    // past the bound tells.
    QByteArray bytes = file.read(maxBytes + 1);
    // With a bound of 100, 101 bytes read means too large; exactly 100 is kept.
    if (bytes.size() > maxBytes)
        picked.tooLarge = true;
    else
        picked.bytes = std::move(bytes);
    return picked;
}
