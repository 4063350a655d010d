/*
 * Draws list rows by hand from the model's title and subtitle and reports the height they need:
 * one centred line without a subtitle, two stacked lines with one. Painting and size hint both
 * decide by whether the subtitle is empty, so that test must stay the same in both or the text
 * would not fit its row.
 */
#include "widgets/list_row_delegate.h"

#include <QPainter>

#include "widgets/paged_list_model.h"
#include "widgets/theme.h"

namespace {
// The roles are read through one instantiation of the model template, as the delegate does not
// depend on the list's element type.
constexpr int kRole = PagedListModel<int>::LoadingRowRole;
constexpr int kSubtitleRole = PagedListModel<int>::SubtitleRole;
constexpr int kRowPadding = 16;
}  // namespace

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(kRole).toBool()) return;
    // The pen and font set below must not carry over to whatever is drawn next with this painter.
    painter->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, Theme::selectedRow());
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, Theme::lightPink());
    painter->setPen(Theme::divider());
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(kSubtitleRole).toString();
    const QRect text = r.adjusted(kRowPadding, 0, -kRowPadding, 0);
    QFont titleFont = option.font;
    titleFont.setPointSizeF(11);
    painter->setFont(titleFont);
    painter->setPen(Theme::text());
    const QFontMetrics fm(titleFont);
    if (subtitle.isEmpty()) {
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(title, Qt::ElideRight, text.width()));
    } else {
        // The title sits at the bottom of the upper box and the subtitle at the top of the lower
        // one, so they meet near the middle. In a 64 px row starting at y 0, the upper box covers
        // 6 to 31 and the lower one starts at 31.
        const QRect top(text.left(), text.top() + 6, text.width(), text.height() / 2 - 6);
        const QRect bottom(text.left(), text.center().y(), text.width(), text.height() / 2 - 6);
        painter->drawText(top, Qt::AlignBottom | Qt::AlignLeft, fm.elidedText(title, Qt::ElideRight, top.width()));
        QFont small = option.font;
        small.setPointSizeF(9);
        painter->setFont(small);
        painter->setPen(Theme::mutedText());
        painter->drawText(bottom, Qt::AlignTop | Qt::AlignLeft,
                          QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, bottom.width()));
    }
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool twoLines = !index.data(kSubtitleRole).toString().isEmpty();
    // One line takes 48 px, two take 48 + 16 = 64.
    return QSize(option.rect.width(), twoLines ? kRowHeight + 16 : kRowHeight);
}
