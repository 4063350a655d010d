// Runs the real host program, under Xvfb when it is installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/dev_server_fixture.h"

namespace {

// Outcome of one run. Look at finished first: exitCode means nothing for a run that did not end by
// itself.
struct HostRun {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

// A program that never opens its window needs no X server, and xvfb-run's
// own clean-up can then replace the program's exit code with its own (5).
enum class Display { Virtual, None };

HostRun runHost(const QString& program, const QStringList& arguments, const QStringList& extraEnvironment = {},
                Display display = Display::Virtual) {
    // Each run gets an empty home, so no settings carry over from the user or an earlier run. It
    // is declared before process and therefore outlives it.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("VALDORA_HOST_REPORT", "1");
    environment.insert("VALDORA_HOST_CLOSE_AFTER_SHOWN", "1");
    // Keeps the program from inheriting the variable from the test's own environment.
    environment.remove("VALDORA_TEST");
    // Only the first "=" separates name from value, so "A=b=c" sets A to "b=c". Entries replace
    // the values set above, but QT_QPA_PLATFORM is set later and wins over them.
    for (const QString& entry : extraEnvironment) environment.insert(entry.section('=', 0, 0), entry.section('=', 1));

    QProcess process;
    // Empty both when no display is wanted and when xvfb-run is not installed; either way the run
    // falls back to the offscreen platform.
    const QString xvfbRun = display == Display::Virtual ? QStandardPaths::findExecutable("xvfb-run") : QString();
    if (!xvfbRun.isEmpty()) {
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // Tests run in parallel: start each server search somewhere else.
        const QString serverNumber = QString::number(100 + QCoreApplication::applicationPid() % 800);
        process.setProgram(xvfbRun);
        // The start number lies between 100 and 899: process 12345 gives 100 + 345 = 445. With -a,
        // xvfb-run moves on if that one is taken. The screen must hold the largest window tested,
        // 1920x1080 at 15,15.
        process.setArguments(QStringList{"-a", "-n", serverNumber, "-s", "-screen 0 2560x1600x24", program} +
                             arguments);
    } else {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProgram(program);
        process.setArguments(arguments);
    }
    // The environment is taken at start(), so it has to be complete by now.
    process.setProcessEnvironment(environment);
    process.start();
    HostRun run;
    run.finished = process.waitForFinished(60000);
    // A run over 60 seconds is killed, and the output gathered so far is still returned to explain
    // the failure.
    if (!run.finished) process.kill();
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(HostProgramTest, WindowAppearsAfterFirstFrameAndClosingEndsWithZero) {
    struct Case {
        const char* scale;
        const char* window;
    };
    // The reported numbers are physical pixels: at scale 1.5 the position 10 becomes 15, 1280
    // becomes 1920 and 720 becomes 1080.
    const Case cases[] = {
        {"1", "ventana: titulo=[Valdora 2.0] x=10 y=10 ancho=1280 alto=720 primer_cuadro=1"},
        {"1.5", "ventana: titulo=[Valdora 2.0] x=15 y=15 ancho=1920 alto=1080 primer_cuadro=1"},
    };
    // Must live through both runs, since the program gets its address as the backend.
    testsupport::DevServerFixture dev;
    for (const Case& c : cases) {
        const HostRun run = runHost(VALDORA_HOST_PROGRAM, {},
                                    {QString("QT_SCALE_FACTOR=") + c.scale, "VALDORA_BACKEND_URL=" + dev.baseQUrl()});
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(c.window)) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("argumentos: 0\n")) << run.out.toStdString();
        // The names must appear in this order, and the newline marks the end of the list, so an
        // extra plugin after the last one fails the test.
        EXPECT_TRUE(
            run.out.contains("complementos: DeepLinksPlugin,FileSelectionPlugin,FirebaseCorePlugin,"
                             "LocalizationPlugin,SecureStoragePlugin,LocalAuthPlugin,SharePlugin,"
                             "UrlLauncherPlugin\n"))
            << run.out.toStdString();
    }
}

TEST(HostProgramTest, ArgumentsReachTheEntryWholeAndAsUtf8) {
    // Each argument breaks a different shortcut: splitting at spaces, a non-UTF-8 conversion, and
    // dropping empty arguments.
    const HostRun run = runHost(VALDORA_HOST_PROGRAM, {"con espacio", QString::fromUtf8("ñandú"), ""});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The lines are searched as one block, which also proves their order and that nothing comes
    // between them.
    EXPECT_TRUE(
        run.out.contains(QString::fromUtf8("argumentos: 3\nargumento: [con espacio]\n"
                                           "argumento: [ñandú]\nargumento: []\n")))
        << run.out.toStdString();
}

// A copy of the program in a folder of its own, with the data folder the
// case arranges.
TEST(HostProgramTest, UnusableApplicationLibraryEndsWithOneAndSaysWhy) {
    struct Case {
        const char* name;
        QString library;  // file copied to data/app.so; empty: none
        const char* message;
    };
    QTemporaryDir scratch;
    QFile garbage(scratch.filePath("garbage.so"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("no es una biblioteca");
    // Closing flushes the text to disk, so the copy made later is not empty.
    garbage.close();
    // Any real shared library without our entry.
    QString withoutEntry;
    // If neither path exists, withoutEntry stays empty and that case is skipped below.
    for (const QString& candidate :
         {QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1"), QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")})
        if (QFileInfo::exists(candidate)) withoutEntry = candidate;

    // A missing file and an unloadable one give the same message. Only a library that loads gets
    // as far as the search for the entry point.
    const Case cases[] = {
        {"missing", {}, "Valdora 2.0: no se pudo cargar la biblioteca de la aplicación (data/app.so)"},
        {"garbage", garbage.fileName(), "Valdora 2.0: no se pudo cargar la biblioteca de la aplicación (data/app.so)"},
        {"no entry", withoutEntry,
         "Valdora 2.0: la biblioteca de la aplicación (data/app.so) no tiene el punto de entrada valdora_app_main"},
    };
    for (const Case& c : cases) {
        if (QString(c.name) == "no entry" && withoutEntry.isEmpty()) continue;
        // A new folder for each case, so no data/app.so is left over from the one before.
        QTemporaryDir folder;
        const QString program = folder.filePath("valdora");
        ASSERT_TRUE(QFile::copy(VALDORA_HOST_PROGRAM, program));
        // The copy has to stay executable, or it could not be started.
        QFile::setPermissions(program, QFile::permissions(VALDORA_HOST_PROGRAM));
        if (!c.library.isEmpty()) {
            ASSERT_TRUE(QDir(folder.path()).mkpath("data"));
            ASSERT_TRUE(QFile::copy(c.library, folder.filePath("data/app.so")));
        }
        const HostRun run = runHost(program, {}, {}, Display::None);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << c.name << ": " << run.err.toStdString();
        // The window report must be absent: the program ended before showing anything.
        EXPECT_FALSE(run.out.contains("ventana:")) << c.name;
    }
}

}  // namespace
