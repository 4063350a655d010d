#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "services/http/readable_failure.h"
#include "services/http/service_exception.h"
#include "utils/log.h"
#include "widgets/next_page_watch.h"
#include "widgets/paged_list_rows.h"

// One page as a screen's loading function answers it: the rows to show and
// whether a further page may exist (each list has its own rule for that).
template <typename T>
struct ListPage {
    QList<T> rows;
    bool more = false;
};

// How a load ended. Dropped: a newer first page (or invalidate()) made its
// answer stale, or the screen went away; nothing was touched.
enum class PageLoad { Loaded, Failed, Dropped, Skipped };

// The loads of a paged list (a PagedListModel, or the PagedRecords a screen
// draws itself): a first page replaces the rows, a next page appends them,
// and an answer of an older generation is dropped. Keeps the
// loading flag, the page reached and the last failure's readable text.
//
// The screen hands it the page-loading function (called with the 1-based
// page) and a callback to redraw; whatever differs per list (local search,
// debounce, guards of its own) stays in the screen. A list with two sources
// (a plain list and a server search) is one loader whose fetch is swapped
// before a new first page. A child of the screen,
// so its loads end quietly when the screen is gone.
//
// The loader alone decides when the next page is due (followScroll): at the
// list's threshold, or while its rows leave the view unfilled, and only when
// no load runs, a further page may exist and some rows are shown.
//
//     m_loader = new PagedListLoader<Ciudad>(m_model, QStringLiteral("ciudades"), this);
//     m_loader->setFetch([this](int page) { return ciudadesPage(m_service, m_searchText, page); });
//     m_loader->setOnChange([this] { showState(); });
//     m_loader->followScroll(m_list, NextPageAt::share(0.8), [this] { _cargarMasCiudades(); });
template <typename T>
class PagedListLoader : public QObject {
public:
    using Fetch = std::function<QCoro::Task<ListPage<T>>(int page)>;
    // The rows of one page of a list the server reads `pageSize` at a time.
    using FetchRows = std::function<QCoro::Task<QList<T>>(int page)>;

    PagedListLoader(PagedRows<T>* model, QString what, QObject* parent)
        : QObject(parent), m_model(model), m_what(std::move(what)) {}

    // The fetch must copy what it reads of the screen before its first wait.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    // A list read in pages of `pageSize`: a full first page may have a next
    // one; after it, any page but an empty one may (a short page is not
    // taken as the last, since a server may cut its pages shorter).
    void setFetch(int pageSize, FetchRows fetch) {
        m_fetch = [pageSize, fetch = std::move(fetch)](int page) { return enPaginas(fetch, pageSize, page); };
    }
    static bool hayMasPaginas(int page, qsizetype rows, int pageSize) {
        return page == 1 ? rows >= pageSize : rows > 0;
    }
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // Asks for the next page as `view` scrolls to `at`: through `next` when
    // the screen adds guards or messages of its own, else loadNext().
    void followScroll(QAbstractScrollArea* view, NextPageAt at, std::function<void()> next = {}) {
        if (!next) next = [this] { loadNext(); };
        // A failed further page waits for her "Reintentar": scrolling does not
        // ask it again and again.
        auto due = [this] {
            return !m_loading && !m_nextFailed && !m_model->isLoadingMore() && m_model->hasMore() &&
                   !m_model->items().isEmpty();
        };
        delete m_watch;
        m_watch = new NextPageWatch(view, at, std::move(due), std::move(next), this);
    }

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_model->isLoadingMore(); }
    bool hasMore() const { return m_model->hasMore(); }
    bool isEmpty() const { return m_model->items().isEmpty(); }
    int page() const { return m_page; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    // What a person may read of the last failure (never exception text).
    const std::optional<QString>& error() const { return m_error; }
    // The first page failed: there is nothing to show but the failure.
    bool firstPageFailed() const { return m_error && !m_nextFailed; }
    // A further page failed: the rows loaded stay, and the list offers the
    // retry at its end.
    bool nextPageFailed() const { return m_error && m_nextFailed; }
    // "Reintentar": the page that failed, the further one or the first.
    QCoro::Task<PageLoad> retry() { return m_nextFailed ? loadNext() : loadFirst(); }
    // The last failure was an answer that arrived but could not be read
    // (her connection works), so the failure page says that instead.
    bool errorUnreadable() const { return m_error && m_unreadable; }
    void setError(std::optional<QString> error) {
        m_error = std::move(error);
        m_unreadable = false;
        m_nextFailed = false;
    }
    // A load the screen made another way failed: logged, kept as the error.
    void setError(const std::exception& e) { failed(e); }

    // Makes whatever is in flight stale and clears the flags; answers the
    // new generation, for a screen that loads the list another way.
    quint64 invalidate() {
        m_loading = false;
        m_model->setLoadingMore(false);
        return ++m_generation;
    }

    // A search keeps the rows on show until its answer comes (keepRows).
    // Puts back rows kept aside (a list to return to after a search), with
    // the page they reached; whatever is in flight is dropped.
    void restore(QList<T> rows, int page, bool more) {
        invalidate();
        m_error.reset();
        m_nextFailed = false;
        m_page = page;
        m_model->setItems(std::move(rows));
        m_model->setHasMore(more);
        changed();
        checkFill();
    }

    QCoro::Task<PageLoad> loadFirst(bool keepRows = false) {
        QPointer<PagedListLoader> self(this);
        const quint64 generation = invalidate();
        m_loading = true;
        m_error.reset();
        m_nextFailed = false;
        m_page = 1;
        m_model->setHasMore(true);
        if (!keepRows) m_model->clear();
        changed();
        Fetch fetch = m_fetch;  // outlives the task it starts
        try {
            auto load = fetch(1);
            ListPage<T> result = co_await std::move(load);
            if (!self || !self->isCurrent(generation)) co_return PageLoad::Dropped;
            m_loading = false;
            m_model->setHasMore(result.more);
            m_model->setItems(std::move(result.rows));
            checkFill();
        } catch (const std::exception& e) {
            if (!self || !self->isCurrent(generation)) co_return PageLoad::Dropped;
            failed(e);
            m_loading = false;
            changed();
            co_return PageLoad::Failed;
        }
        changed();
        co_return PageLoad::Loaded;
    }

    QCoro::Task<PageLoad> loadNext() {
        if (m_loading || m_model->isLoadingMore() || !m_model->hasMore()) co_return PageLoad::Skipped;
        QPointer<PagedListLoader> self(this);
        const quint64 generation = m_generation;
        const int next = m_page + 1;
        m_error.reset();
        m_nextFailed = false;
        m_model->setLoadingMore(true);
        changed();
        Fetch fetch = m_fetch;
        try {
            auto load = fetch(next);
            ListPage<T> result = co_await std::move(load);
            if (!self || !self->isCurrent(generation)) co_return PageLoad::Dropped;
            m_model->setLoadingMore(false);
            if (!result.rows.isEmpty() || result.more) m_page = next;
            m_model->appendItems(result.rows);
            m_model->setHasMore(result.more);
            checkFill();
        } catch (const std::exception& e) {
            if (!self || !self->isCurrent(generation)) co_return PageLoad::Dropped;
            failed(e);
            m_nextFailed = true;
            m_model->setLoadingMore(false);
            changed();
            co_return PageLoad::Failed;
        }
        changed();
        co_return PageLoad::Loaded;
    }

private:
    static QCoro::Task<ListPage<T>> enPaginas(FetchRows fetch, int pageSize, int page) {
        auto load = fetch(page);
        QList<T> rows = co_await std::move(load);
        const bool more = hayMasPaginas(page, rows.size(), pageSize);
        co_return ListPage<T>{std::move(rows), more};
    }
    void failed(const std::exception& e) {
        qCDebug(lcUi).noquote() << "error al cargar" << m_what << failureText(e);
        m_error = userMessage(e);
        m_unreadable = esRespuestaIlegible(e);
    }
    void changed() {
        if (m_onChange) m_onChange();
    }
    void checkFill() {
        if (m_watch) m_watch->checkSoon();
    }

    PagedRows<T>* m_model;
    QString m_what;
    Fetch m_fetch;
    std::function<void()> m_onChange;
    NextPageWatch* m_watch = nullptr;
    bool m_loading = false;
    int m_page = 1;
    std::optional<QString> m_error;
    bool m_unreadable = false;
    bool m_nextFailed = false;
    quint64 m_generation = 0;
};
