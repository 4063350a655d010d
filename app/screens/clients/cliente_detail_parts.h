#pragma once

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

#include "widgets/theme.h"

class QLabel;
class QListView;
class QObject;
class QPainter;
class QWidget;

// What the client detail's tabs share: the card each row is painted as, the
// status pill, the list view the cards live in and the empty-list notice.
// The rows are painted by delegates (no widget per row), so these are
// painting helpers rather than widgets.
namespace ClienteDetailParts {

// The theme's colours of the cards and pills, under the names the tabs use.
namespace Palette {
inline QColor green() { return Theme::paidGreen(); }  // paid, done, active
using Theme::pillText, Theme::cardBorder, Theme::resultPositive, Theme::resultNegative, Theme::resultNeutral;
}  // namespace Palette

struct StatusStyle {
    QString label;
    QColor color;
    QString icon;  // Material icon name
};

constexpr int kCardRadius = 12;
constexpr int kCardPadding = 14;
constexpr int kCardGap = 12;
constexpr int kPillHeight = 22;

// The card in `rect` (its bottom gap left out): white, rounded, a light pink
// border, a soft shadow and a thin pink strip along the left edge. Answers
// the content area inside the padding.
QRect paintCard(QPainter* painter, const QRect& rect, bool hovered, int radius = kCardRadius,
                bool strip = true);

QSize pillSize(const StatusStyle& style);
// The capsule: icon and label tinted by the status colour.
void paintPill(QPainter* painter, const QRect& rect, const StatusStyle& style);

// A small icon and a text, in `color`; answers the width used.
int paintIconText(QPainter* painter, QPoint topLeft, int lineHeight, const QString& icon, const QString& text,
                  const QColor& color, int maxWidth);

// The width a card row gets: the list's viewport (sizeHint's option often
// carries no width), at least 240.
int rowWidth(const QListView* view);

// A list view for painted cards: per-pixel scrolling, no selection, a
// pointer cursor and the page's own background.
void setUpCardList(QListView* view);

// The notice of an empty tab: a large grey icon and a grey text.
QWidget* emptyNotice(const QString& icon, QLabel** text);

// The "+" button of a tab at its bottom right, 16 px from the edges.
QWidget* addFloatingButton(QWidget* tab, const QString& tooltip);
// Keeps the tab's floating button in its corner (call from resizeEvent).
void placeFloatingButton(QWidget* tab, QWidget* button);

}  // namespace ClienteDetailParts
