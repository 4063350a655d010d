#pragma once

#include <QList>

// What PagedListLoader fills: the records loaded so far, whether a further
// page may exist, and whether one is loading. PagedListModel is one (a list
// model that shows its records itself); PagedRecords is another, for a list
// that draws its records into a model of its own (the agenda cards, with
// day headings or filters between the records and the rows).
template <typename T>
class PagedRows {
public:
    virtual ~PagedRows() = default;

    virtual const QList<T>& items() const = 0;
    virtual void setItems(QList<T> items) = 0;
    virtual void appendItems(const QList<T>& items) = 0;
    void clear() { setItems({}); }

    virtual bool hasMore() const = 0;
    virtual void setHasMore(bool hasMore) = 0;
    virtual bool isLoadingMore() const = 0;
    virtual void setLoadingMore(bool loading) = 0;

protected:
    PagedRows() = default;
    PagedRows(const PagedRows&) = default;
    PagedRows& operator=(const PagedRows&) = default;
};

// The records of a paged list whose screen draws them itself: the loader's
// onChange callback is where it redraws.
template <typename T>
class PagedRecords final : public PagedRows<T> {
public:
    const QList<T>& items() const override { return m_items; }
    void setItems(QList<T> items) override { m_items = std::move(items); }
    void appendItems(const QList<T>& items) override { m_items.append(items); }
    bool hasMore() const override { return m_hasMore; }
    void setHasMore(bool hasMore) override { m_hasMore = hasMore; }
    bool isLoadingMore() const override { return m_loadingMore; }
    void setLoadingMore(bool loading) override { m_loadingMore = loading; }

private:
    QList<T> m_items;
    bool m_hasMore = true;
    bool m_loadingMore = false;
};
