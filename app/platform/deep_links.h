#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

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
    // Another start of the program knocked (with a link or without one):
    // the running window should come forward.
    void activationRequested();
};

// Desktop: the starting link comes on the command line ("valdora:..."). One
// copy of the program runs on her preferences: it holds a local socket of
// hers, and a second start hands it its link (or an empty line, which only
// asks it to come forward) and ends.
class DesktopDeepLinks : public DeepLinks {
    Q_OBJECT
public:
    explicit DesktopDeepLinks(QStringList arguments = {});
    ~DesktopDeepLinks() override;

    QCoro::Task<std::optional<QString>> initialLink() override;
    // claim(); a copy found running meanwhile is reported as a link error.
    void listen() override;

    // For the program's start: takes the socket for this copy and answers
    // true, or, when a running copy answers on it, hands that copy the link
    // of the arguments (an empty line when there is none) and answers false:
    // this process should then end. A socket nothing answers on is left by a
    // run that crashed, and is taken over.
    bool claim();

    // The first argument with the application's scheme, if any.
    static std::optional<QString> linkInArguments(const QStringList& arguments);
    // Name of the local socket: one per preferences file (hers, in her
    // profile), so two copies never write the same preferences.
    static QString serverName();

private:
    bool handOver(const QString& name) const;
    void serve(QLocalSocket* socket);

    QStringList m_arguments;
    QLocalServer* m_server = nullptr;
};
