// A test program removes the temporary folders it makes: run one (this
// program, another test of it) with a temporary folder of its own and look
// at what it left there.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

TEST(TestProgramTest, LeavesNoTemporaryFolderBehind) {
    QTemporaryDir scratch;
    QTemporaryDir runtime;  // Qt's runtime folder would otherwise default under the temporary one
    ASSERT_TRUE(scratch.isValid() && runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), scratch.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (const QStringList& args : {QStringList{QStringLiteral("--gtest_filter=FilePickerTest.*")},
                                    QStringList{QStringLiteral("--gtest_list_tests")}}) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QCoreApplication::applicationFilePath(), args);
        ASSERT_TRUE(run.waitForFinished(60000)) << args.join(' ').toStdString();
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
            << args.join(' ').toStdString();
    }
}
