#pragma once
// A throw-away folder of the test's own, removed with the object. It can
// stand in for the program's documents and temporary folders (parallel test
// processes would otherwise share the user's).
#include <QString>
#include <QTemporaryDir>

#include "platform/known_folders.h"

namespace testsupport {

// Documents and temporary folders both at one place.
class KnownFoldersAt : public KnownFolders {
public:
    explicit KnownFoldersAt(QString root) : m_root(std::move(root)) {}
    QString documents() const override { return m_root; }
    QString temporary() const override { return m_root; }

private:
    QString m_root;
};

// Documents and temporary folders apart, for a test of which one a file goes to.
class DocumentsAndTemporary : public KnownFolders {
public:
    DocumentsAndTemporary(QString documents, QString temporary)
        : m_documents(std::move(documents)), m_temporary(std::move(temporary)) {}
    QString documents() const override { return m_documents; }
    QString temporary() const override { return m_temporary; }

private:
    QString m_documents, m_temporary;
};

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // The program's known folders point here until this object goes.
    TempFolder& useAsKnownFolders();

private:
    QTemporaryDir m_dir;
    bool m_known = false;
};

}  // namespace testsupport
