#pragma once

#include <QAbstractListModel>
#include <QList>
#include <functional>

#include "widgets/paged_list_rows.h"

// The shape every paged collection list shares: the rows loaded so far,
// whether further pages may exist, and one extra trailing row while the
// next page loads (role LoadingRowRole; the view shows a spinner there).
//
// A PagedListLoader fills it: setItems for a first page, appendItems for a
// next one (inserting rows, so the reader keeps her place). The model never
// asks for a page itself; the loader decides when one is due. Local search
// goes through a QSortFilterProxyModel over this model; a search the backend
// runs is a new first page.
//
//     PagedListModel<Ciudad> model([](const Ciudad& c) { return c.nombre; });
//     view->setModel(&model);
//     view->setItemDelegate(new ListRowDelegate(view));
template <typename T>
class PagedListModel : public QAbstractListModel, public PagedRows<T> {
public:
    enum Roles { LoadingRowRole = Qt::UserRole + 1, SubtitleRole };
    using Text = std::function<QString(const T&)>;

    explicit PagedListModel(Text title, Text subtitle = {}, QObject* parent = nullptr)
        : QAbstractListModel(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {}

    const QList<T>& items() const override { return m_items; }
    const T& at(int row) const { return m_items.at(row); }
    bool isItemRow(int row) const { return row >= 0 && row < m_items.size(); }

    void setItems(QList<T> items) override {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }
    void appendItems(const QList<T>& items) override {
        if (items.isEmpty()) return;
        const int first = int(m_items.size());
        beginInsertRows({}, first, first + int(items.size()) - 1);
        m_items.append(items);
        endInsertRows();
    }
    void clear() { setItems({}); }

    bool hasMore() const override { return m_hasMore; }
    void setHasMore(bool hasMore) override { m_hasMore = hasMore; }

    bool isLoadingMore() const override { return m_loadingMore; }
    void setLoadingMore(bool loading) override {
        if (loading == m_loadingMore) return;
        const int row = int(m_items.size());
        if (loading) {
            beginInsertRows({}, row, row);
            m_loadingMore = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, row, row);
            m_loadingMore = false;
            endRemoveRows();
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_items.size()) + (m_loadingMore ? 1 : 0);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int row = index.row();
        if (role == LoadingRowRole) return !isItemRow(row);
        if (!isItemRow(row)) return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return m_title(m_items.at(row));
        if (role == SubtitleRole && m_subtitle) return m_subtitle(m_items.at(row));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || !isItemRow(index.row())) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

private:
    Text m_title;
    Text m_subtitle;
    QList<T> m_items;
    bool m_hasMore = true;
    bool m_loadingMore = false;
};
