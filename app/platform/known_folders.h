#pragma once

#include <QString>

// The user's documents folder and a private temporary folder.
class KnownFolders {
public:
    virtual ~KnownFolders() = default;
    virtual QString documents() const;
    // Private to the user (0700), unlike the shared system temp folder, so
    // receipts and cards written there are not readable by others.
    virtual QString temporary() const;

    // Makes `path` and whatever folders above it are missing, each readable
    // by the user only (0700); folders that already exist keep their rights.
    // False when the folder cannot be made.
    static bool makePrivateFolder(const QString& path);
};
