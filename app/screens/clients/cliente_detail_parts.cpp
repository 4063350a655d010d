/*
 * Paints the rows of the client's tabs and sets up the list body around them. A row is painted
 * from the outside in: paintCard draws the card and returns the content area in which paintPill
 * and paintIconText place their parts, while pillSize and rowWidth give the measures beforehand.
 * makeTabBody builds a tab's widgets, and showTabPage turns the tab's TabLoad into the page on
 * show, so it has to be called after the load changes state.
 */
#include "screens/clients/cliente_detail_parts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "utils/log.h"
#include "widgets/theme.h"

namespace ClienteDetailParts {

namespace {

// The round "+" of a tab, painted so it needs no style sheet.
class FloatingButton : public QAbstractButton {
public:
    explicit FloatingButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(56, 56);
        setCursor(Qt::PointingHandCursor);
        // Reached by Tab and ringed then; a click leaves the focus in place.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 3 px inset makes a 50 px circle in the 56 px widget. The shadow, 2 px lower, then
        // ends at 55 and the focus ring fits as well.
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::floatingButtonShadow());
        p.drawEllipse(r.translated(0, 2));
        QColor fill = Theme::strongPink();
        // Pressed is tested first, since the pointer is normally still over a pressed button and
        // the hover colour would win.
        if (isDown())
            fill = fill.darker(115);
        else if (underMouse() || hasFocus())
            fill = fill.lighter(108);
        p.setBrush(fill);
        if (hasFocus()) p.setPen(QPen(Theme::focusRing(), 2));
        p.drawEllipse(r);
        const QPixmap plus = Theme::iconPixmap(QStringLiteral("add"), Qt::white, 28);
        p.drawPixmap(QPointF(r.center().x() - 14, r.center().y() - 14), plus);
    }
};

}  // namespace

QRect paintCard(QPainter* painter, const QRect& rect, QStyle::State state, int radius, bool strip) {
    const bool hovered = state & QStyle::State_MouseOver;
    const bool focused = state & QStyle::State_HasFocus;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1 px border on whole pixels. The bottom gives up one more for the
    // shadow: in a rect 100 high the card ends at 97.5 and the shadow at 99.5.
    const QRectF r = QRectF(rect).adjusted(1.5, 1.5, -1.5, -2.5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::rowCardShadow());
    painter->drawRoundedRect(r.translated(0, 2), radius, radius);
    painter->setBrush(hovered ? Theme::lightPink() : QColor(Qt::white));
    painter->setPen(focused ? QPen(Theme::purple(), 2) : QPen(Palette::cardBorder(), 1));
    painter->drawRoundedRect(r, radius, radius);
    if (strip) {
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        painter->setClipPath(clip);
        painter->fillRect(QRectF(r.left(), r.top(), 4, r.height()), Theme::primary());
    }
    painter->restore();
    // A 300 x 100 rect at the origin with a strip gives a content area at (16, 14), 270 wide and
    // 71 high.
    return rect.adjusted(kCardPadding + (strip ? 2 : 0), kCardPadding, -kCardPadding, -kCardPadding - 1);
}

QSize pillSize(const StatusStyle& style) {
    QFont f = Theme::font(8.5, QFont::Bold);
    const int text = QFontMetrics(f).horizontalAdvance(style.label);
    // Some slack: the painter's device may measure the bold text a little wider.
    return QSize(qMin(10 + 13 + 4 + text + 10 + text / 6 + 4, 200), kPillHeight);
}

void paintPill(QPainter* painter, const QRect& rect, const StatusStyle& style) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect.topLeft(), rect.topRight());
    QColor tint = style.color;
    tint.setAlphaF(0.14);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, tint);
    QColor border = style.color;
    border.setAlphaF(0.35);
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill);
    const qreal radius = rect.height() / 2.0;
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->drawPixmap(rect.left() + 10, rect.center().y() - 6, Theme::iconPixmap(style.icon, style.color, 13));
    // Has to stay the font pillSize measures with, or the pill's width would no longer suit its
    // label.
    QFont f = Theme::font(8.5, QFont::Bold);
    painter->setFont(f);
    painter->setPen(Palette::pillText());
    const QRect textRect = rect.adjusted(10 + 13 + 4, 0, -10, 0);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(f).elidedText(style.label, Qt::ElideRight, textRect.width()));
    painter->restore();
}

int paintIconText(QPainter* painter, QPoint topLeft, int lineHeight, const QString& icon, const QString& text,
                  const QColor& color, int maxWidth) {
    painter->save();
    const int iconSize = 14;
    painter->drawPixmap(topLeft.x(), topLeft.y() + (lineHeight - iconSize) / 2,
                        Theme::iconPixmap(icon, color, iconSize));
    painter->setPen(color);
    // The painter's current font is used, so the caller sets it first.
    const QFontMetrics fm(painter->font());
    const int textWidth = qMax(0, maxWidth - iconSize - 4);
    const QString shown = fm.elidedText(text, Qt::ElideRight, textWidth);
    painter->drawText(QRect(topLeft.x() + iconSize + 4, topLeft.y(), textWidth, lineHeight),
                      Qt::AlignVCenter | Qt::AlignLeft, shown);
    painter->restore();
    return iconSize + 4 + fm.horizontalAdvance(shown);
}

// A null view gives 240, and so does a 200 px viewport, so a row can be wider than its view.
int rowWidth(const QListView* view) { return qMax(240, view ? view->viewport()->width() - 2 : 240); }

void setUpCardList(QListView* view) {
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->setCursor(Qt::PointingHandCursor);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setResizeMode(QListView::Adjust);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setAttribute(Qt::WA_TranslucentBackground);
}

TabBody makeTabBody(const QString& emptyIcon, const QString& listName) {
    TabBody body;
    body.list = new QListView;
    body.list->setObjectName(listName);
    setUpCardList(body.list);
    body.stack = new ListStates(body.list, QString());
    body.stack->setEmptyPicture(Theme::iconPixmap(emptyIcon, Theme::pinkBorder(), 160));
    body.empty = body.stack->emptyLabel();
    Theme::setRole(body.empty, "hint");
    return body;
}

void showTabPage(ListStates* stack, const TabLoad& load, bool empty) {
    // Set before the page is chosen, so that the failure page comes up with the right kind of
    // failure.
    stack->setFailureUnreadable(load.unreadable);
    stack->setPageFor(load.loading, empty, load.error.has_value());
}

// Ends the load as failed: the log gets failureText, `error` gets userMessage. The generation
// isn't looked at here, so the caller tests isCurrent first; otherwise an outdated failure would
// end the loading state of a newer load.
void TabLoad::fail(const char* what, const std::exception& e) {
    qCDebug(lcUi).noquote() << what << failureText(e);
    error = userMessage(e);
    unreadable = esRespuestaIlegible(e);
    loading = false;
}

QWidget* addFloatingButton(QWidget* tab, const QString& tooltip) {
    auto* button = new FloatingButton(tab);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    placeFloatingButton(tab, button);
    button->raise();
    return button;
}

void placeFloatingButton(QWidget* tab, QWidget* button) {
    if (!tab || !button) return;
    // In a 360 x 600 tab the 56 px button goes to (288, 528).
    button->move(tab->width() - button->width() - 16, tab->height() - button->height() - 16);
    button->raise();
}

}  // namespace ClienteDetailParts
