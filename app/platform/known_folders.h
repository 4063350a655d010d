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
};
