#pragma once

#include <QCoroTask>
#include <QString>

// How opening a file in its default application ended; each has its own
// text on the screens that open workbooks.
enum class FileOpenOutcome { Opened, NotFound, NoApplication, PermissionDenied, Other };

// Opens a file in its default application. On Linux: the file must exist
// and be readable, and the desktop's MIME database must name a default
// application for its type, before the desktop is asked to open it.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual QCoro::Task<FileOpenOutcome> open(QString path);

protected:
    // The default application's desktop entry for the file's type, or empty.
    virtual QCoro::Task<QString> defaultApplicationFor(QString path);
    virtual bool launch(const QString& path);
};
