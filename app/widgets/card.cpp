/*
 * Gives a frame its card surface, shadow and a padded vertical layout, which callers reach through
 * body() to add their content.
 */
#include "widgets/card.h"

#include <QVBoxLayout>

#include "widgets/theme.h"
#include "widgets/shadow_effect.h"

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Card"));
    Theme::setSurface(this, "card");
    setGraphicsEffect(new ShadowEffect(20, QPointF(0, 4), Theme::cardShadow(), this));
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(18, 16, 18, 16);
    m_body->setSpacing(10);
}
