#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/parametro.h"
#include "services/app_update_remote_config_service.h"

struct NotificationMessage;
class QStackedLayout;

// The shell behind "/home": a progress page, then the dashboard. It turns
// notification words and messages into screens and dialogs, and runs the
// banner and update checks after its first frame.
class CustomHome : public QWidget {
    Q_OBJECT
public:
    explicit CustomHome(QWidget* parent = nullptr);
    ~CustomHome() override;

    QWidget* dashboard() const { return m_dashboard; }

    // The screen (class name) of a navigation word; empty for none.
    static QString screenForWord(const QString& word);
    void abrirPantalla(const QString& word);
    void mostrarNotificacion(const NotificationMessage& message);

    // Tests turn off the checks that would reach the network.
    static void setStartupChecksEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> cargar();
    QCoro::Task<> suscribir();

    bool m_loading = true;
    bool m_firstFrame = false;
    QWidget* m_dashboard = nullptr;
    QWidget* m_pendientes = nullptr;
    QStackedLayout* m_stack = nullptr;
    QMetaObject::Connection m_modalSubscription;
    QMetaObject::Connection m_navigationSubscription;
};

using BannerSource = std::function<QCoro::Task<std::optional<Parametro>>()>;
using UpdatePolicySource = std::function<QCoro::Task<std::optional<RemoteAppUpdatePolicy>>()>;

// The announcement banner check. `source` defaults to the backend's "BANNER"
// parameter. Never fails; errors are logged.
QCoro::Task<> chequearBannerApp(QPointer<QWidget> context, BannerSource source = {});

// The update check. `source` defaults to the platform's policy (none on the
// desktop) and `localBuild` to the running build number. Never fails.
QCoro::Task<> chequearUpdateApp(QPointer<QWidget> context, UpdatePolicySource source = {},
                                std::optional<QString> localBuild = std::nullopt);
