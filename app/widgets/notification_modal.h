#pragma once

#include <QString>
#include <optional>

#include "platform/push_messaging.h"
#include "widgets/modal_overlay.h"

class QPushButton;

// The dialog of a notification that arrived while the app is open. At most
// one in the process: a second one is dropped while the first is open.
class NotificationModal : public ModalOverlay {
    Q_OBJECT
public:
    struct TypeInfo {
        QString label;
        QString icon;
        QString screen;  // class name of the screen "Ver" opens; empty: none
    };

    static void show(QWidget* context, const NotificationMessage& message);
    static bool isOpen();
    static TypeInfo typeInfo(const QString& type);

    NotificationModal(QWidget* context, const NotificationMessage& message);
    ~NotificationModal() override;

    QString type() const { return m_type; }
    QPushButton* verButton() const { return m_ver; }

    void ver();

private:
    QString m_type;
    QPushButton* m_ver;
    QPushButton* m_cerrar;
};
