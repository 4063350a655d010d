/*
 * Builds the side menu from the screens in ScreenRegistry, with a sign-out row after them and a
 * support button fixed below the scrolling list. openFor puts the drawer in a left-hand overlay
 * and remembers the page it covers; host gives that page to the actions. An entry closes the
 * drawer and then pushes its screen on the host's Navigator, while signing out waits for the
 * logout before it closes the drawer and replaces the stack.
 */
#include "widgets/drawer_widget.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_registry.h"
#include "services/auth_service.h"
#include "utils/utils.h"
#include "widgets/app_bar.h"
#include "widgets/modal_overlay.h"
#include "widgets/theme.h"
#include "screens/common/screen_action.h"

namespace {

// The pixmap has twice the pixels and a ratio of 2, so size 48 gives 96 by 96 pixels drawn in
// coordinates of 0 to 48. The ratio is set before the painter starts, which makes those
// coordinates hold. If the image does not load the result is transparent.
QPixmap roundLogo(int size) {
    QPixmap source(QStringLiteral(":/images/logo-3d.png"));
    QPixmap out(size * 2, size * 2);
    out.setDevicePixelRatio(2);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(clip);
    if (!source.isNull()) painter.drawPixmap(QRect(0, 0, size, size), source);
    return out;
}

QPushButton* entryRow(const QString& label, const QString& icon, bool highlighted) {
    auto* button = new QPushButton(label);
    button->setObjectName(QStringLiteral("drawerEntry"));
    button->setAccessibleName(label);
    const QColor color = highlighted ? Theme::accentStrong() : Theme::strongText();
    button->setIcon(Theme::icon(icon, color, 22));
    button->setIconSize(QSize(22, 22));
    button->setFont(Theme::font(12, highlighted ? QFont::DemiBold : QFont::Normal));
    button->setMinimumHeight(42);
    Theme::setVariant(button, highlighted ? QStringLiteral("drawerEntryActive") : QStringLiteral("drawerEntry"));
    return button;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    Theme::setRole(line, "drawerDivider");
    return line;
}

}  // namespace

DrawerWidget::DrawerWidget(bool mounted, QWidget* parent) : QWidget(parent), m_mounted(mounted) {
    setObjectName(QStringLiteral("DrawerWidget"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#DrawerWidget { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 18, 10, 14);
    auto* logo = new QLabel;
    logo->setPixmap(roundLogo(48));
    logo->setFixedSize(48, 48);
    header->addWidget(logo);
    header->addSpacing(12);
    auto* title = new QLabel(QStringLiteral("Valdora"));
    title->setFont(Theme::font(17, QFont::Bold));
    Theme::setRole(title, "heading");
    header->addWidget(title, 1);
    auto* close = AppBar::iconButton(QStringLiteral("close"), QStringLiteral("Cerrar"), Theme::strongText());
    close->setObjectName(QStringLiteral("drawerClose"));
    connect(close, &QToolButton::clicked, this, &DrawerWidget::close);
    header->addWidget(close);
    layout->addLayout(header);

    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 4, 12, 12);
    column->setSpacing(2);
    const QList<ScreenRegistry::Screen> all = ScreenRegistry::drawerEntries();
    for (int i = 0; i < all.size(); ++i) {
        const ScreenRegistry::Screen& entry = all.at(i);
        // A divider goes where the group differs from that of the entry just before, so the order
        // of the list matters: groups A, A, B, A give two dividers. The test on i comes first
        // because entry 0 has none before it.
        if (i > 0 && entry.drawer != all.at(i - 1).drawer) {
            column->addSpacing(8);
            column->addWidget(divider());
            column->addSpacing(4);
        }
        // The first entry is the home the drawer opens over.
        auto* row = entryRow(entry.title, entry.icon, i == 0);
        // The click comes long after the list and its references are gone, so the lambda keeps its
        // own copy of the name.
        const QString screen = entry.className;
        connect(row, &QPushButton::clicked, this, [this, screen] { _push(screen); });
        column->addWidget(row);
        if (i == 0) column->addSpacing(6);
    }
    auto* salir = entryRow(QStringLiteral("Cerrar Sesión"), QStringLiteral("logout"), false);
    connect(salir, &QPushButton::clicked, this,
            [this] { runAction(this, QStringLiteral("Error al cerrar sesión: "), cerrarSesion()); });
    column->addWidget(salir);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    layout->addWidget(scroll, 1);

    layout->addWidget(divider());
    auto* soporteButton = new QPushButton(QStringLiteral("Soporte"));
    soporteButton->setObjectName(QStringLiteral("drawerSoporte"));
    soporteButton->setIcon(Theme::imageIcon(QStringLiteral(":/images/icons/whatsapp.png")));
    soporteButton->setIconSize(QSize(22, 22));
    Theme::setVariant(soporteButton, QStringLiteral("drawerFooter"));
    connect(soporteButton, &QPushButton::clicked, this, &DrawerWidget::soporte);
    layout->addWidget(soporteButton);
}

DrawerWidget* DrawerWidget::openFor(QWidget* host, bool mounted) {
    auto* overlay = new ModalOverlay(host, ModalOverlay::Placement::Left);
    overlay->setObjectName(QStringLiteral("drawerOverlay"));
    auto* drawer = new DrawerWidget(mounted);
    // Both pointers are set before the overlay opens, because close, isOpen and host depend on
    // them. Once the drawer is in the panel its parent is part of the overlay, so the page has to
    // be remembered apart.
    drawer->m_overlay = overlay;
    drawer->m_host = host;
    overlay->panelLayout()->addWidget(drawer);
    connect(overlay, &ModalOverlay::finished, drawer, &DrawerWidget::closed);
    overlay->open();
    return drawer;
}

// Compares the whole text and returns the first match, or null, so two buttons with the same label
// cannot be told apart here. The sign-out and support buttons are found this way too.
QAbstractButton* DrawerWidget::entryButton(const QString& label) const {
    for (auto* button : findChildren<QAbstractButton*>())
        if (button->text() == label) return button;
    return nullptr;
}

// A drawer placed without openFor has no m_host and falls back to its parent.
QWidget* DrawerWidget::host() const { return m_host ? m_host.data() : parentWidget(); }

bool DrawerWidget::isOpen() const { return m_overlay && !m_overlay->isFinished(); }

void DrawerWidget::close() {
    if (m_overlay) m_overlay->finish({});
}

void DrawerWidget::_push(const QString& screen) {
    // Looked up before closing, so the search does not depend on what closing does to the drawer.
    // The QPointer turns null if the navigator is destroyed meanwhile.
    QPointer<Navigator> navigator = Navigator::of(host());
    close();
    if (!navigator) return;
    navigator->push(ScreenRegistry::create(screen), ScreenRegistry::routeOf(screen));
}

// The drawer may be destroyed while the logout is awaited, so what is needed later is copied into
// locals first, and afterwards the drawer is reached through self alone. When mounted is false the
// session still ends, but the drawer and the screens are left as they are. If logout throws, the
// steps after it do not run, so the drawer stays open on the same stack.
QCoro::Task<> DrawerWidget::cerrarSesion() {
    QPointer<DrawerWidget> self(this);
    QPointer<Navigator> navigator = Navigator::of(host());
    const bool mounted = m_mounted;
    // A local of the coroutine lives in its frame, so the service lasts through the wait.
    AuthService auth;
    co_await auth.logout();
    if (!mounted) co_return;
    // Closed first, as for any other entry: an open drawer keeps the focus
    // from the login screen, which then opens with no field focused.
    if (self) self->close();
    // Nothing of the signed-out consultant may stay reachable under the
    // login screen (a shared machine): the whole stack goes.
    if (navigator) navigator->pushNamedAndRemoveUntil(QStringLiteral("/login"), nullptr);
}

void DrawerWidget::soporte() {
    // The notices (link copied, no browser) belong to the page under the
    // drawer, which stays when the drawer closes.
    QPointer<QWidget> context(host());
    close();
    // From here the work uses the local pointer to the page and nothing of the drawer, which has
    // been told to close.
    runAction(context, QString(), Utils::abrirLink(context));
}
