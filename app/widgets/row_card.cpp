/*
 * Painting helpers for list delegates: paint draws a row's card from the option's state and
 * answers the area left for content, and paintPill draws a label sized to its text. Both save and
 * restore the painter, so the caller's pen, brush and font survive.
 */
#include "widgets/row_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include "widgets/theme.h"

namespace RowCard {

QRect paint(QPainter* p, const QStyleOptionViewItem& option, const QRect& card, int padding) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel outline is centred on whole pixels and is not cut at the
    // card's edge.
    const QRectF r = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    p->fillPath(path.translated(0, 3), Theme::rowCardShadow());
    const bool focused = option.state & QStyle::State_HasFocus;
    p->setPen(focused ? QPen(Theme::focusRing(), 2) : QPen(QColor(0xF6, 0xDD, 0xE4), 1));
    const bool selected = option.state & QStyle::State_Selected;
    // Selection wins over the pointer's tint.
    p->setBrush(selected                                   ? Theme::selectedRow()
                : (option.state & QStyle::State_MouseOver) ? Theme::lightPink()
                                                           : QColor(Qt::white));
    p->drawPath(path);
    p->restore();
    return card.adjusted(padding, padding, -padding, -padding);
}

QRect paintPill(QPainter* p, const QString& text, const QFont& font, int right, int centerY) {
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text) + 20;
    const int h = fm.height() + 4;
    // With a text 40 wide and `right` at 200, the pill is 60 wide and starts at 140.
    const QRect pill(right - w, centerY - h / 2, w, h);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(Theme::lightPink());
    p->drawRoundedRect(pill, 10, 10);
    p->setFont(font);
    p->setPen(Theme::text());
    p->drawText(pill, Qt::AlignCenter, text);
    p->restore();
    return pill;
}

}  // namespace RowCard
