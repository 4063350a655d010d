/*
 * Shows a simple home page with fixed text, a menu button and two shortcuts. The bar's buttons are
 * wired to abrirMenu(), which opens the drawer, and to abrir(), which pushes a screen by its
 * registered name. The page loads no data and keeps no state besides pointers to its bar and
 * buttons.
 */
#include "shell/home_placeholder.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "navigator.h"
#include "screens/common/screen_registry.h"

#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "shell/drawer_widget.h"
#include "widgets/theme.h"

HomePlaceholder::HomePlaceholder(QWidget* parent) : QWidget(parent) {
    // The name is that of the dashboard CustomHome asks the registry for, not of this class.
    setObjectName(QStringLiteral("HomeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QStringLiteral("Inicio"), AppBar::Leading::Menu);
    connect(m_bar, &AppBar::menuRequested, this, [this] { abrirMenu(); });
    // The dashboard's two shortcuts, so the overdue instalments and the
    // agenda are reachable before the dashboard lands.
    m_carteraVencida = m_bar->addAction(QStringLiteral("account_balance_wallet"), QStringLiteral("Cartera vencida"));
    m_carteraVencida->setObjectName(QStringLiteral("carteraVencidaButton"));
    connect(m_carteraVencida, &QToolButton::clicked, this, [this] { abrir(QStringLiteral("AbonosScreen")); });
    m_tareas = m_bar->addAction(QStringLiteral("checklist"), QStringLiteral("Tareas por gestionar"));
    m_tareas->setObjectName(QStringLiteral("tareasButton"));
    connect(m_tareas, &QToolButton::clicked, this, [this] { abrir(QStringLiteral("TareasScreen")); });
    layout->addWidget(m_bar);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(32, 28, 32, 28);
    auto* card = new Card;
    auto* hello = new QLabel(QStringLiteral("¡Hola!"));
    hello->setFont(Theme::font(20, QFont::Bold));
    Theme::setRole(hello, "heading");
    auto* text = new QLabel(QStringLiteral("Tu resumen de ventas aparecerá aquí. Usa el menú para ir a tus recibos, "
                                           "tu catálogo, tus clientes y más."));
    text->setWordWrap(true);
    text->setProperty("role", "muted");
    card->body()->addWidget(hello);
    card->body()->addWidget(text);
    body->addWidget(card);
    // Takes the spare height, so the card keeps its own size at the top.
    body->addStretch(1);
    // The outer layout takes ownership of the inner one, and the stretch gives it the height the
    // bar leaves.
    layout->addLayout(body, 1);
}

DrawerWidget* HomePlaceholder::abrirMenu() { return DrawerWidget::openFor(this, true); }

// The name serves both as registry key and as the name handed to the navigator. Outside a
// navigator the click does nothing and no screen is created.
void HomePlaceholder::abrir(const QString& screen) {
    // A screen not built yet shows its placeholder, titled.
    if (Navigator* navigator = Navigator::of(this)) navigator->push(ScreenRegistry::create(screen), screen);
}
