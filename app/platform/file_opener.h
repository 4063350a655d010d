#pragma once

#include <QString>

// Opens a file in its default application.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool open(const QString& path);
};
