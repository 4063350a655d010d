#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;

// The platform's deep-link facility: the link that started the program and
// the links that arrive while it runs.
class DeepLinks : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<std::optional<QString>> initialLink() = 0;
    // Starts delivering later links through linkReceived.
    virtual void listen() = 0;

Q_SIGNALS:
    void linkReceived(const QString& link);
    void linkError(const QString& error);
};

// Desktop: the starting link comes on the command line ("valdora:..."); a
// second start of the program hands its link to the running instance over a
// per-user local socket and ends.
class DesktopDeepLinks : public DeepLinks {
    Q_OBJECT
public:
    explicit DesktopDeepLinks(QStringList arguments = {});
    ~DesktopDeepLinks() override;

    QCoro::Task<std::optional<QString>> initialLink() override;
    void listen() override;

    // The first argument with the application's scheme, if any.
    static std::optional<QString> linkInArguments(const QStringList& arguments);
    // For the program's start: when another instance runs, gives it the link
    // in `arguments` and answers true (this process should then end).
    static bool forwardToRunningInstance(const QStringList& arguments);
    // Per-user name of the local socket.
    static QString serverName();

private:
    QStringList m_arguments;
    QLocalServer* m_server = nullptr;
};
