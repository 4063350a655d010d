#pragma once

#include <QStyledItemDelegate>

// Paints one row of a collection list in the kit's look: the title
// (DisplayRole) and an optional muted subtitle, a hover tint, a thin
// divider under the row. The trailing "loading more" row of a
// PagedListModel is left empty: the view puts its spinner there.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
