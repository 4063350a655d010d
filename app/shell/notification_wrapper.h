#pragma once

#include <QString>
#include <QWidget>
#include <optional>

struct AvisoStockVenta;
struct NotificationMessage;

// Sits once above the navigator for the whole run: turns opened
// notifications into navigation words and starts the deep-link listener.
// Shows its child unchanged.
class NotificationWrapper : public QWidget {
    Q_OBJECT
public:
    explicit NotificationWrapper(QWidget* child, QWidget* parent = nullptr);
    ~NotificationWrapper() override;

    QWidget* child() const { return m_child; }

    // The navigation word of a notification's "type", if it names one.
    static std::optional<QString> navigationWordFor(const std::optional<QString>& type);
    // Logs the tap and adds the word to the notification service's stream.
    static void handleOpenedMessage(const NotificationMessage& message);

    // How long the notice of a sale whose stock did not move stays up.
    static constexpr int kAvisoStockMs = 10000;

private:
    void mostrarAvisoStock(const AvisoStockVenta& aviso);
    QWidget* m_child;
};
