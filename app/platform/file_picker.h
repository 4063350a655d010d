#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// A file the person chose: its name as the dialog gives it, its path, and
// its bytes (none when it could not be read).
struct PickedFile {
    QString name;
    QString path;
    std::optional<QByteArray> bytes;
    // Larger than the picker reads: no bytes then.
    bool tooLarge = false;
};

// The system's open-file dialog for one file, filtered by extension.
// Answers none when she cancels.
class FilePicker {
public:
    // The most it reads of a chosen file: far above any import file, and a
    // huge or endless file (a device) is never taken into memory.
    static constexpr qint64 kMaxBytes = 10LL << 20;

    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QWidget* parent, QString title, QStringList extensions);

    // The picked file at `path`, its bytes read up to `maxBytes`.
    static PickedFile readPicked(const QString& path, qint64 maxBytes = kMaxBytes);
};
