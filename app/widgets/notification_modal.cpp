/*
 * Shows one incoming push notification as a centred dialog with a type badge, title, body,
 * optional picture and two buttons. show() builds and opens it unless one is already open; the
 * constructor turns the message into text, filling gaps with defaults, and keeps the type string.
 * ver() later puts that string through typeInfo() again to find the screen to push. A flag shared
 * by all instances goes up on construction and down on finishing or destruction.
 */
#include "widgets/notification_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_registry.h"
#include "widgets/network_image.h"
#include "widgets/theme.h"
#include "utils/log.h"

namespace {
// Has no locking, so it relies on modals being made and closed on the GUI thread, as Qt requires
// of widgets.
bool g_open = false;
}

bool NotificationModal::isOpen() { return g_open; }

// Matches the Spanish or the English word exactly, case included: "payment" gives the Abono entry,
// while "Payment" falls through to the last return.
NotificationModal::TypeInfo NotificationModal::typeInfo(const QString& type) {
    if (type == QLatin1String("abono") || type == QLatin1String("payment"))
        return {QStringLiteral("Abono"), QStringLiteral("payment"), QStringLiteral("AbonosScreen")};
    if (type == QLatin1String("tarea") || type == QLatin1String("task"))
        return {QStringLiteral("Tarea"), QStringLiteral("assignment"), QStringLiteral("TareasScreen")};
    if (type == QLatin1String("factura") || type == QLatin1String("invoice"))
        return {QStringLiteral("Factura"), QStringLiteral("receipt"), QStringLiteral("FacturasScreen")};
    if (type == QLatin1String("inventario") || type == QLatin1String("inventory"))
        return {QStringLiteral("Inventario"), QStringLiteral("inventory"), QStringLiteral("InventariosScreen")};
    if (type == QLatin1String("producto") || type == QLatin1String("product"))
        return {QStringLiteral("Producto"), QStringLiteral("inventory_2"), QStringLiteral("ProductosScreen")};
    // The empty screen name is what tells ver() to close without navigating.
    return {QStringLiteral("Notificación"), QStringLiteral("notifications"), QString()};
}

void NotificationModal::show(QWidget* context, const NotificationMessage& message) {
    if (g_open) {
        qCDebug(lcUi).noquote() << "⚠️ Modal de notificación ya está abierto, ignorando nueva notificación";
        return;
    }
    if (!context) return;
    auto* modal = new NotificationModal(context, message);
    modal->open();
}

NotificationModal::NotificationModal(QWidget* context, const NotificationMessage& message)
    : ModalOverlay(context, Placement::Center) {
    // Raised here rather than in show(), so a modal constructed directly also blocks later ones.
    g_open = true;
    setObjectName(QStringLiteral("NotificationModal"));
    setBarrierDismissible(true);
    setPanelWidth(420);
    panel()->setStyleSheet(QStringLiteral("#modalPanel { background: white; border-radius: 20px; }"));

    // A missing or null type becomes "unknown", which no branch of typeInfo() matches, so the
    // dialog gets the generic label and icon.
    const QVariant typeValue = message.data.value(QStringLiteral("type"));
    m_type = typeValue.isValid() && !typeValue.isNull() ? typeValue.toString() : QStringLiteral("unknown");
    const auto& n = message.notification;
    // The defaults replace only an absent title or body; one that is present but empty is shown as
    // it came.
    const QString title = n && n->title ? *n->title : QStringLiteral("Nueva notificación");
    const QString body = n && n->body ? *n->body : QStringLiteral("Tienes una nueva notificación");
    std::optional<QString> image;
    // The data entry wins over the notification's own image. An empty string there still counts as
    // present, so the other is not consulted and no picture is added.
    if (const QVariant url = message.data.value(QStringLiteral("imageUrl")); url.isValid() && !url.isNull())
        image = url.toString();
    else if (n && n->imageUrl)
        image = n->imageUrl;

    const TypeInfo info = typeInfo(m_type);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* badge = Theme::iconLabel(info.icon, Theme::primary(), 28);
    header->addWidget(badge);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(0);
    auto* typeLabel = new QLabel(info.label);
    typeLabel->setObjectName(QStringLiteral("notificationType"));
    typeLabel->setFont(Theme::font(12, QFont::DemiBold));
    Theme::setRole(typeLabel, "heading");
    auto* word = new QLabel(QStringLiteral("Notificación"));
    word->setProperty("role", "muted");
    word->setFont(Theme::font(9));
    headerText->addWidget(typeLabel);
    headerText->addWidget(word);
    header->addLayout(headerText, 1);
    column->addLayout(header);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("notificationTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setWordWrap(true);
    titleLabel->setFont(Theme::font(12.5, QFont::Bold));
    column->addWidget(titleLabel);
    auto* bodyLabel = new QLabel(body);
    bodyLabel->setObjectName(QStringLiteral("notificationBody"));
    bodyLabel->setAlignment(Qt::AlignCenter);
    bodyLabel->setWordWrap(true);
    bodyLabel->setFont(Theme::font(11));
    column->addWidget(bodyLabel);
    if (image && !image->isEmpty()) {
        auto* picture = new NetworkImage;
        picture->setFixedHeight(200);
        picture->setMinimumWidth(200);
        picture->setCornerRadius(10);
        picture->setErrorIcon(QStringLiteral("error"), Theme::grey(), 40);
        picture->setUrl(*image);
        column->addWidget(picture);
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    // The content must be laid out before it is measured. A 300 px column gets a 300 px scroll
    // area; a 700 px one stops at 520 and scrolls, leaving 80 of the panel's 600 for the button
    // row.
    content->adjustSize();
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 600 - 80));
    panelLayout()->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 8, 24, 20);
    row->setSpacing(12);
    m_cerrar = new QPushButton(QStringLiteral("Cerrar"));
    m_cerrar->setObjectName(QStringLiteral("notificationCerrar"));
    Theme::setVariant(m_cerrar, QStringLiteral("outlined"));
    m_ver = new QPushButton(QStringLiteral("Ver"));
    m_ver->setObjectName(QStringLiteral("notificationVer"));
    Theme::setVariant(m_ver, QStringLiteral("filled"));
    row->addWidget(m_cerrar, 1);
    row->addWidget(m_ver, 1);
    panelLayout()->addLayout(row);
    // Measured last, once the scroll area and the buttons are both in the panel's layout; earlier
    // the hint would miss them.
    setPanelHeight(std::min(600, panel()->sizeHint().height()));
    connect(m_cerrar, &QPushButton::clicked, this, [this] { finish({}); });
    connect(m_ver, &QPushButton::clicked, this, &NotificationModal::ver);
    // Lowers the flag as soon as the dialog finishes, without waiting for the object to be
    // destroyed.
    connect(this, &ModalOverlay::finished, this, [] { g_open = false; });
}

// Covers a modal destroyed without finishing, for example along with its parent; a flag left up
// would make show() drop every later notification.
NotificationModal::~NotificationModal() { g_open = false; }

void NotificationModal::ver() {
    const TypeInfo info = typeInfo(m_type);
    // Looked up before closing, while the modal is still in place. The QPointer turns null if the
    // navigator is destroyed during finish(), and the push is then skipped.
    QPointer<Navigator> navigator = Navigator::of(context());
    finish({});
    if (info.screen.isEmpty()) {
        qCDebug(lcUi).noquote() << "📱 Tipo de notificación no reconocido: " + m_type;
        return;
    }
    if (navigator) navigator->push(ScreenRegistry::create(info.screen), info.screen);
}
