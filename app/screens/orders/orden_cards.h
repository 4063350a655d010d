#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include "models/catalogo.h"
#include "widgets/paged_list_model.h"

// The cards of the order screens, painted over their models (no widget per
// row): an order with its three totals, and a cost lot of an order.

class OrdenCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OrdenCardDelegate(const PagedListModel<Orden>* model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const PagedListModel<Orden>* m_model;
};

class LoteCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    LoteCardDelegate(const PagedListModel<Costo>* model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const PagedListModel<Costo>* m_model;
};
