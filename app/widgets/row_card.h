#pragma once

#include <QRect>
#include <QString>

class QFont;
class QPainter;
class QStyleOptionViewItem;

// The white rounded card a painted list row sits in: a soft shadow, the
// kit's light outline, a pink tint under the pointer, the selected row's
// tint and the theme's focus ring on the keyboard's current row (so a walk
// with the arrows shows where it is).
namespace RowCard {
// Paints the card in `card` and answers the area inside `padding`.
QRect paint(QPainter* p, const QStyleOptionViewItem& option, const QRect& card, int padding);
// A light pink pill with `text`, its right edge at `right`, vertically
// centred on `centerY`; answers its rectangle.
QRect paintPill(QPainter* p, const QString& text, const QFont& font, int right, int centerY);
}  // namespace RowCard
