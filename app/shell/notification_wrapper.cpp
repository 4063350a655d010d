/*
 * Connects two app-wide events to the screen for as long as this widget lives. An opened
 * notification goes through static functions that need no widget state: its "type" is read from
 * the message data, mapped to a navigation word, and emitted on the notification service only when
 * the type is known. A stock notice instead becomes a warning snack bar on this widget. Deep-link
 * handling starts with construction and is disposed on destruction.
 */
#include "shell/notification_wrapper.h"

#include <QVBoxLayout>

#include "platform/push_messaging.h"
#include "services/avisos_stock.h"
#include "services/notification_service.h"
#include "shell/deep_link_handler.h"
#include "utils/log.h"
#include "widgets/snack_bar.h"

NotificationWrapper::NotificationWrapper(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A null child leaves the layout empty. Otherwise the layout makes the child a Qt child of
    // this widget, which then deletes it, so `m_child` is not an owner.
    if (child) layout->addWidget(child);

    // `this` is the context object, so Qt drops the connection when the wrapper is destroyed,
    // although the lambda captures nothing.
    connect(&NotificationService::instance(), &NotificationService::onMessageOpenedApp, this,
            [](const NotificationMessage& message) {
                const QString title = message.notification && message.notification->title ? *message.notification->title
                                                                                          : QStringLiteral("null");
                qCDebug(lcUi).noquote() << "👆 Notificación tocada desde segundo plano: " + title;
                handleOpenedMessage(message);
            });
    // A sale's stock change that went nowhere: the sale stands, so she hears
    // it here, over whatever screen is open, and not from the sale's screen.
    connect(&AvisosStock::instance(), &AvisosStock::ventaSinStock, this,
            [this](const AvisoStockVenta& aviso) { mostrarAvisoStock(aviso); });
    // Runs after the connection above, so a notice emitted from then on has a receiver and the
    // ones already waiting are shown the same way.
    for (const AvisoStockVenta& aviso : AvisosStock::instance().tomarPendientes()) mostrarAvisoStock(aviso);
    // A notification that started the program: none on this platform.
    DeepLinkHandler::init();  // not awaited; it logs its own failures
}

void NotificationWrapper::mostrarAvisoStock(const AvisoStockVenta& aviso) {
    qCWarning(lcUi).noquote() << "⚠️ Venta sin actualizar el inventario, producto" << aviso.idProducto;
    SnackBar::warning(this, aviso.texto(), kAvisoStockMs);
}

NotificationWrapper::~NotificationWrapper() { DeepLinkHandler::dispose(); }

std::optional<QString> NotificationWrapper::navigationWordFor(const std::optional<QString>& type) {
    if (!type) return std::nullopt;
    const QString& t = *type;
    // The match is exact and case-sensitive. The Spanish and the English type lead to one word:
    // "factura" and "invoice" both give "facturas", while "Invoice" gives none.
    if (t == QLatin1String("abono") || t == QLatin1String("payment")) return QStringLiteral("abonos");
    if (t == QLatin1String("tarea") || t == QLatin1String("task")) return QStringLiteral("tareas");
    if (t == QLatin1String("factura") || t == QLatin1String("invoice")) return QStringLiteral("facturas");
    if (t == QLatin1String("inventario") || t == QLatin1String("inventory")) return QStringLiteral("inventarios");
    if (t == QLatin1String("producto") || t == QLatin1String("product")) return QStringLiteral("productos");
    return std::nullopt;
}

void NotificationWrapper::handleOpenedMessage(const NotificationMessage& message) {
    std::optional<QString> type;
    // A missing key and a null value both leave `type` unset, which ends in the log line below
    // with no navigation.
    if (const auto it = message.data.find(QStringLiteral("type")); it != message.data.end() && !it->isNull())
        type = it->toString();
    qCDebug(lcUi).noquote() << "📱 Procesando navegación desde notificación tipo: " +
                                   type.value_or(QStringLiteral("null"));
    if (const std::optional<QString> word = navigationWordFor(type)) {
        NotificationService::instance().emitNavigation(*word);
        return;
    }
    qCDebug(lcUi).noquote() << "📱 Tipo de notificación no reconocido: " + type.value_or(QStringLiteral("null"));
}
