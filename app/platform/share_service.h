#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

class QWidget;

// Shares a file the program wrote. The desktop has no share sheet: the image
// goes to the clipboard and she may save a copy where she chooses.
class ShareService {
public:
    virtual ~ShareService() = default;
    virtual QCoro::Task<> shareFile(QWidget* parent, QString filePath, QString text);

    // The private per-user folder for files written to be shared (created
    // on demand).
    static QString shareFolder();
};
