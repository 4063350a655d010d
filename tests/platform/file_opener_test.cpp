// Opening a written workbook: each of the outcomes the screens tell apart.
#include <gtest/gtest.h>

#include <QFile>
#include <unistd.h>

#include "platform/file_opener.h"
#include "support/await.h"
#include "support/temp_folder.h"

namespace {

// The desktop's answers, set by the test.
class FakeDesktop : public FileOpener {
public:
    // An empty name means the desktop has no application for the file.
    QString application;
    bool launches = true;
    int launched = 0;

protected:
    QCoro::Task<QString> defaultApplicationFor(QString) override { co_return application; }
    bool launch(const QString&) override {
        // Counted before the answer is given, so a refused launch counts too.
        ++launched;
        return launches;
    }
};

}  // namespace

// The expected launch counts show how far open gets: a bad path or a missing application stops it
// before launch, while a refusal comes from launch itself.
TEST(FileOpenerTest, OutcomesOfOpeningAFile) {
    testsupport::TempFolder folder;
    const QString workbook = folder.path() + QStringLiteral("/Inventario.xlsx");
    {
        // Leaving the inner block closes the file, so its bytes are written out before a case
        // opens it.
        QFile file(workbook);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK");
    }

    struct Case {
        const char* name;
        QString path;
        QString application;
        bool launches;
        FileOpenOutcome expected;
        int launched;
    };
    const QString calc = QStringLiteral("libreoffice-calc.desktop");
    const Case cases[] = {
        {"missing file", folder.path() + QStringLiteral("/nada.xlsx"), calc, true, FileOpenOutcome::NotFound, 0},
        {"a folder", folder.path(), calc, true, FileOpenOutcome::NotFound, 0},
        {"no application", workbook, QString(), true, FileOpenOutcome::NoApplication, 0},
        {"opened", workbook, calc, true, FileOpenOutcome::Opened, 1},
        {"desktop refuses", workbook, calc, false, FileOpenOutcome::Other, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desktop for each case starts the launch count at zero.
        FakeDesktop desktop;
        desktop.application = c.application;
        desktop.launches = c.launches;
        EXPECT_EQ(testsupport::await(desktop.open(c.path)), c.expected);
        EXPECT_EQ(desktop.launched, c.launched);
    }

    if (::geteuid() != 0) {  // root reads every file
        // Kept for last, as it takes read access away from the workbook the cases above share.
        // This desktop has an application and would launch, so the refusal comes from the file's
        // permissions.
        QFile::setPermissions(workbook, QFileDevice::WriteOwner);
        FakeDesktop desktop;
        desktop.application = calc;
        EXPECT_EQ(testsupport::await(desktop.open(workbook)), FileOpenOutcome::PermissionDenied);
        EXPECT_EQ(desktop.launched, 0);
    }
}
