#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/push_messaging.h"

// The one holder of the push-messaging state: the device token (reported to
// the backend after each sign-in) and the two broadcast channels through
// which notifications reach the home shell. A listener receives only what
// is emitted after it connected.
class NotificationService : public QObject {
    Q_OBJECT
public:
    static NotificationService& instance();

    // Once per process; called by the start sequence.
    static QCoro::Task<> initialize();

    // The last device token obtained after a sign-in, if any.
    std::optional<QString> pushToken() const { return m_pushToken; }

    // After a sign-in or registration: obtain the device token (one retry
    // after 3 s when the facility gave none; none at all where there is no
    // facility), store and report it. Never fails; everything is logged.
    QCoro::Task<> updateTokenAfterLogin();

    void emitNavigation(const QString& word);

    // Tests: back to a fresh process's state.
    void resetForTesting();

Q_SIGNALS:
    // Navigation words ("abonos", "tareas", "facturas", "inventarios", "productos").
    void navigationStream(const QString& word);
    // Notifications to show in a dialog.
    void modalStream(const NotificationMessage& message);
    // Notifications the user opened from outside the application.
    void onMessageOpenedApp(const NotificationMessage& message);

private:
    NotificationService();
    QCoro::Task<> _sendTokenToServer(QString pushToken);
    void connectPlatform();

    std::optional<QString> m_pushToken;
    bool m_initialized = false;
    QMetaObject::Connection m_openedConnection;
    PushMessaging* m_connectedTo = nullptr;
};
