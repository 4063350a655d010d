#include "widgets/card.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>

Card::Card(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Card"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#Card { background: white; border: 1px solid #F6DDE4; border-radius: 14px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(151, 104, 141, 40));
    setGraphicsEffect(shadow);
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(18, 16, 18, 16);
    m_body->setSpacing(10);
}
