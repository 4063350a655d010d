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
};

// The system's open-file dialog for one file, filtered by extension.
// Answers none when she cancels.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QWidget* parent, QString title, QStringList extensions);
};
