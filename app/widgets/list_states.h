#pragma once

#include <QStackedWidget>
#include <exception>

class QLabel;
class QPixmap;
class QPushButton;
class NoConnectionWidget;
template <typename T>
class PagedListLoader;

// The body of a list screen: a centred spinner while the first page loads,
// an empty page (an optional icon over a text and an optional hint), the
// list itself and a failure page with "Reintentar". A further page that
// failed keeps the list on show, with a line and "Reintentar" under its
// last row. The screen says which one shows; it keeps no pages of its own.
//
//     m_states = new ListStates(m_list, QStringLiteral("No hay recibos registrados"));
//     connect(m_states, &ListStates::retryRequested, this, [this] { reintentar(); });  // m_loader->retry()
//     m_states->setPageFor(*m_loader);
class ListStates : public QStackedWidget {
    Q_OBJECT
public:
    enum class Page { Loading, Empty, List, Failure };

    // `icon` is a Material name drawn grey at `iconSize` above the text.
    ListStates(QWidget* list, const QString& emptyText, const QString& icon = {}, int iconSize = 80,
               QWidget* parent = nullptr);

    void setPage(Page page);
    // Loading wins, then a failed load, then an empty list.
    void setPageFor(bool loading, bool empty, bool failed = false) {
        setPage(loading ? Page::Loading : failed ? Page::Failure : empty ? Page::Empty : Page::List);
    }
    // The page for a list a PagedListLoader fills, by its state: a failed
    // first page shows the failure page, a failed further page keeps the
    // rows and offers the retry under them.
    template <typename T>
    void setPageFor(const PagedListLoader<T>& loader) {
        setFailureUnreadable(loader.errorUnreadable());
        setPageFor(loader.isLoading(), loader.isEmpty() && !loader.nextPageFailed(), loader.firstPageFailed());
        setNextPageFailed(loader.nextPageFailed(), loader.errorUnreadable());
    }
    // The line under the list's last row when a further page failed (its
    // "Reintentar" emits retryRequested); hidden with `failed` false.
    void setNextPageFailed(bool failed, bool unreadable = false);
    bool nextPageFailedShown() const;
    QPushButton* nextPageRetryButton() const { return m_moreRetry; }
    QLabel* nextPageFailureLabel() const { return m_moreText; }
    // The failure page for `e`: her connection, or an answer that arrived
    // but could not be read.
    void showFailure(const std::exception& e);
    // What the failure page says, for a failure known only by whether its
    // answer was unreadable (a PagedListLoader's errorUnreadable()).
    void setFailureUnreadable(bool unreadable);
    Page page() const { return Page(currentIndex()); }

    // The empty page's texts; an empty hint is hidden.
    void setEmptyText(const QString& text);
    void setEmptyHint(const QString& hint);
    // A picture above the empty page's text, in place of the icon.
    void setEmptyPicture(const QPixmap& picture);
    QLabel* emptyLabel() const { return m_text; }
    QLabel* emptyHintLabel() const { return m_hint; }
    NoConnectionWidget* failurePage() const { return m_failure; }

Q_SIGNALS:
    // "Reintentar" on the failure page.
    void retryRequested();

private:
    QWidget* m_list;
    QWidget* m_more;
    QLabel* m_moreText;
    QPushButton* m_moreRetry;
    QLabel* m_picture;
    QLabel* m_text;
    QLabel* m_hint;
    NoConnectionWidget* m_failure;
};
