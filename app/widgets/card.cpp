#include "widgets/card.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

#include "widgets/theme.h"

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Card"));
    Theme::setSurface(this, "card");
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(Theme::cardShadow());
    setGraphicsEffect(shadow);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(18, 16, 18, 16);
    m_body->setSpacing(10);
}
