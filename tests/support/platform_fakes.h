#pragma once

// Stand-ins for the platform's link opener, file opener and file picker:
// they record what the program asked for and answer what the test set.
// Give one to AppContext (setLinkOpener, setFileOpener, setFilePicker) and
// keep its `opened` list, or hand it a list of the test's own.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_opener.h"
#include "platform/file_picker.h"
#include "platform/link_opener.h"

namespace testsupport {

class FakeLinkOpener : public LinkOpener {
public:
    FakeLinkOpener() = default;
    explicit FakeLinkOpener(std::vector<QUrl>* sink) : m_sink(sink) {}

    std::shared_ptr<std::vector<QUrl>> opened = std::make_shared<std::vector<QUrl>>();
    bool can = true;     // what canOpen answers
    bool result = true;  // what open answers

    bool canOpen(const QUrl&) const override { return can; }
    bool open(const QUrl& url) override {
        opened->push_back(url);
        if (m_sink) m_sink->push_back(url);
        return result;
    }

private:
    std::vector<QUrl>* m_sink = nullptr;
};

class FakeFileOpener : public FileOpener {
public:
    FakeFileOpener() = default;
    explicit FakeFileOpener(std::vector<QString>* sink, FileOpenOutcome answer = FileOpenOutcome::Opened)
        : outcome(answer), m_sink(sink) {}

    FileOpenOutcome outcome = FileOpenOutcome::Opened;
    std::shared_ptr<std::vector<QString>> opened = std::make_shared<std::vector<QString>>();

    QCoro::Task<FileOpenOutcome> open(QString path) override {
        opened->push_back(path);
        if (m_sink) m_sink->push_back(path);
        co_return outcome;
    }

private:
    std::vector<QString>* m_sink = nullptr;
};

class FakeFilePicker : public FilePicker {
public:
    std::optional<PickedFile> answer;  // none: she closed the picker
    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget*, QString, QStringList) override {
        // A copy: QCoro moves from a non-const lvalue given to co_return.
        std::optional<PickedFile> copy = answer;
        co_return copy;
    }
};

}  // namespace testsupport
