#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <stdexcept>

// A push notification as the application reads it: the data map ("type",
// "imageUrl") and an optional visible part.
struct NotificationMessage {
    struct Notification {
        std::optional<QString> title;
        std::optional<QString> body;
        std::optional<QString> imageUrl;
    };
    QVariantMap data;
    std::optional<Notification> notification;
};
Q_DECLARE_METATYPE(NotificationMessage)

class PushMessagingUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's push-messaging facility: the device token and the
// notifications the user opened from outside the application.
class PushMessaging : public QObject {
    Q_OBJECT
public:
    virtual bool isAvailable() const = 0;
    // The device token, or none when the facility gave none this time.
    // Throws PushMessagingUnavailable where there is no facility at all.
    virtual QCoro::Task<std::optional<QString>> getToken() = 0;

Q_SIGNALS:
    void messageOpened(const NotificationMessage& message);
};

// The desktop has no push channel: no token, no notifications.
class DesktopPushMessaging : public PushMessaging {
    Q_OBJECT
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<std::optional<QString>> getToken() override;
};
