#include "shell/home_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "shell/drawer_widget.h"
#include "widgets/theme.h"

HomePlaceholder::HomePlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QStringLiteral("Inicio"), AppBar::Leading::Menu);
    connect(m_bar, &AppBar::menuRequested, this, [this] { abrirMenu(); });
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
    body->addStretch(1);
    layout->addLayout(body, 1);
}

DrawerWidget* HomePlaceholder::abrirMenu() { return DrawerWidget::openFor(this, true); }
