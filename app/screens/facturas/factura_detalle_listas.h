#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <vector>

#include "models/factura.h"

// The two lists of a receipt's detail: its lines and its instalments, each a
// model over the shown receipt and a delegate that paints the cards (no
// widget per row). The delegates also say where a row's delete icon lies,
// so a click there deletes instead of opening.

class FacturaItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Whether the lines can be edited: a drag handle and a delete icon.
    void setItems(std::vector<ItemFactura> items, bool editable);
    const std::vector<ItemFactura>& items() const { return m_items; }
    bool editable() const { return m_editable; }
    // Where a dragged line would land: the gap before row `gap` (-1: none).
    void setDropGap(int gap);
    int dropGap() const { return m_dropGap; }
    void setDragRow(int row);
    int dragRow() const { return m_dragRow; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ItemFactura> m_items;
    bool m_editable = false;
    int m_dropGap = -1;
    int m_dragRow = -1;
};

class FacturaItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The delete icon of a row drawn in `rowRect` (empty when it has none).
    static QRect deleteRect(const QRect& rowRect);
    static QRect handleRect(const QRect& rowRect);
    static int heightFor(const ItemFactura& item, int width);
};

class FacturaAbonosModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setAbonos(std::vector<Abono> abonos, bool borrables);
    const std::vector<Abono>& abonos() const { return m_abonos; }
    bool borrables() const { return m_borrables; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Abono> m_abonos;
    bool m_borrables = false;
};

class FacturaAbonoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QRect deleteRect(const QRect& rowRect);
};
