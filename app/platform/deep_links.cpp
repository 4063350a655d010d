#include "platform/deep_links.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {

// A link is one short line; anything longer is not ours.
constexpr qint64 kMaxLinkBytes = 4096;

}  // namespace

DesktopDeepLinks::DesktopDeepLinks(QStringList arguments) : m_arguments(std::move(arguments)) {
    if (m_arguments.isEmpty() && QCoreApplication::instance()) m_arguments = QCoreApplication::arguments().mid(1);
}

DesktopDeepLinks::~DesktopDeepLinks() = default;

std::optional<QString> DesktopDeepLinks::linkInArguments(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (argument.startsWith(QLatin1String("valdora:"), Qt::CaseInsensitive)) return argument;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> DesktopDeepLinks::initialLink() { co_return linkInArguments(m_arguments); }

QString DesktopDeepLinks::serverName() {
    const QByteArray user = QDir::homePath().toUtf8();
    return QStringLiteral("valdora-links-") +
           QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
}

void DesktopDeepLinks::listen() {
    if (m_server) return;
    m_server = new QLocalServer(this);
    // Only the same user may hand us links.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        // A stale socket of a crashed run; a live instance would have
        // taken the link before we got here.
        QLocalServer::removeServer(serverName());
        if (!m_server->listen(serverName())) {
            Q_EMIT linkError(m_server->errorString());
            return;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine() && socket->bytesAvailable() < kMaxLinkBytes) return;
                const QString link = QString::fromUtf8(socket->readLine(kMaxLinkBytes)).trimmed();
                socket->disconnectFromServer();
                if (!link.isEmpty()) Q_EMIT linkReceived(link);
            });
        }
    });
}

bool DesktopDeepLinks::forwardToRunningInstance(const QStringList& arguments) {
    const std::optional<QString> link = linkInArguments(arguments);
    if (!link) return false;
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(1000)) return false;
    socket.write(link->toUtf8() + '\n');
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}
