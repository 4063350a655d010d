// One copy of the program on her preferences: a second start hands its link,
// or only a knock, to the running copy and leaves its socket alone; the
// socket of a run that crashed is taken over.
#include <QDir>
#include <QLocalServer>
#include <QStringList>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/deep_links.h"
#include "support/wait.h"

namespace {

struct Oidos {
    int llamadas = 0;
    QStringList enlaces;
    explicit Oidos(DesktopDeepLinks& links) {
        QObject::connect(&links, &DeepLinks::activationRequested, &links, [this] { ++llamadas; });
        QObject::connect(&links, &DeepLinks::linkReceived, &links, [this](const QString& l) { enlaces.append(l); });
    }
};

TEST(DesktopDeepLinksTest, ASecondStartKnocksOnTheRunningCopyAndLeavesItsSocket) {
    DesktopDeepLinks primera(QStringList{"--sin-enlace"});
    ASSERT_TRUE(primera.claim());
    EXPECT_TRUE(primera.claim());  // its own, already
    Oidos oidos(primera);

    DesktopDeepLinks sinEnlace(QStringList{"--sin-enlace"});
    EXPECT_FALSE(sinEnlace.claim());
    DesktopDeepLinks conEnlace(QStringList{"valdora://facturas"});
    EXPECT_FALSE(conEnlace.claim());
    ASSERT_TRUE(testsupport::waitUntil([&] { return oidos.llamadas == 2 && !oidos.enlaces.isEmpty(); }, 3000));
    EXPECT_EQ(oidos.enlaces, QStringList{"valdora://facturas"});

    // The socket is still the first copy's: a later knock reaches it.
    DesktopDeepLinks otra(QStringList{"valdora://tareas"});
    EXPECT_FALSE(otra.claim());
    ASSERT_TRUE(testsupport::waitUntil([&] { return oidos.enlaces.size() == 2; }, 3000));
    EXPECT_EQ(oidos.enlaces.last(), "valdora://tareas");
    EXPECT_EQ(oidos.llamadas, 3);
}

TEST(DesktopDeepLinksTest, TheSocketOfACrashedRunIsTakenOver) {
    // What a crash leaves: the socket's file, with nothing listening on it.
    const QByteArray ruta = QDir(QDir::tempPath()).filePath(DesktopDeepLinks::serverName()).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(ruta.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, ruta.constData(), size_t(ruta.size()));
    ::unlink(ruta.constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);

    DesktopDeepLinks nueva(QStringList{"--sin-enlace"});
    EXPECT_TRUE(nueva.claim());
    Oidos oidos(nueva);
    DesktopDeepLinks segunda(QStringList{"valdora://inicio"});
    EXPECT_FALSE(segunda.claim());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !oidos.enlaces.isEmpty(); }, 3000));
    EXPECT_EQ(oidos.enlaces, QStringList{"valdora://inicio"});
}

}  // namespace
