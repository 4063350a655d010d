#include "platform/deep_links.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/app_context.h"
#include "platform/preferences.h"

namespace {

// A link is one short line; anything longer is not ours.
constexpr qint64 kMaxLinkBytes = 4096;
// How long a second start waits for the running copy. A live one's socket
// takes the connection at once (the system queues it); a crashed run's
// refuses it at once.
constexpr int kHandOverMs = 1000;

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
    const QString file = QFileInfo(AppContext::instance().preferences().fileName()).absoluteFilePath();
    return QStringLiteral("valdora-links-") +
           QString::fromLatin1(QCryptographicHash::hash(file.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

bool DesktopDeepLinks::handOver(const QString& name) const {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kHandOverMs)) return false;
    const std::optional<QString> link = linkInArguments(m_arguments);
    socket.write((link ? link->toUtf8() : QByteArray()) + '\n');
    socket.waitForBytesWritten(kHandOverMs);
    socket.disconnectFromServer();
    // A copy answered: it runs, whether or not it read the line.
    return true;
}

bool DesktopDeepLinks::claim() {
    if (m_server && m_server->isListening()) return true;
    const QString name = serverName();
    // Asked before listening: on Windows a second server of the same name
    // would listen beside the first.
    if (handOver(name)) return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only the same user may hand us links.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = m_server->nextPendingConnection()) serve(socket);
        });
    }
    if (m_server->listen(name)) return true;
    // A copy that started at the same moment may have taken it since.
    if (handOver(name)) return false;
    // Nothing answers: the socket of a run that crashed.
    QLocalServer::removeServer(name);
    if (m_server->listen(name)) return true;
    // This copy runs without links rather than not at all.
    Q_EMIT linkError(m_server->errorString());
    return true;
}

void DesktopDeepLinks::listen() {
    if (!claim()) Q_EMIT linkError(QStringLiteral("otra copia del programa atiende los enlaces"));
}

void DesktopDeepLinks::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto leer = [this, socket] {
        if (!socket->canReadLine() && socket->bytesAvailable() < kMaxLinkBytes) return;
        const QString link = QString::fromUtf8(socket->readLine(kMaxLinkBytes)).trimmed();
        socket->disconnectFromServer();
        Q_EMIT activationRequested();
        if (!link.isEmpty()) Q_EMIT linkReceived(link);
    };
    connect(socket, &QLocalSocket::readyRead, this, leer);
    if (socket->bytesAvailable() > 0) leer();
}
