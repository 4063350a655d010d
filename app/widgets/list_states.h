#pragma once

#include <QStackedWidget>

class QLabel;

// The body of a list screen: a centred spinner while the first page loads,
// an empty page (an optional icon over a text and an optional hint) and the
// list itself. The screen says which one shows; it keeps no pages of its own.
//
//     m_states = new ListStates(m_list, QStringLiteral("No hay órdenes registradas"));
//     m_states->setPageFor(m_loading, m_model->items().isEmpty());
class ListStates : public QStackedWidget {
    Q_OBJECT
public:
    enum class Page { Loading, Empty, List };

    // `icon` is a Material name drawn grey at `iconSize` above the text.
    ListStates(QWidget* list, const QString& emptyText, const QString& icon = {}, int iconSize = 80,
               QWidget* parent = nullptr);

    void setPage(Page page);
    // Loading wins over empty; an empty list shows the empty page.
    void setPageFor(bool loading, bool empty) { setPage(loading ? Page::Loading : empty ? Page::Empty : Page::List); }
    Page page() const { return Page(currentIndex()); }

    // The empty page's texts; an empty hint is hidden.
    void setEmptyText(const QString& text);
    void setEmptyHint(const QString& hint);
    QLabel* emptyLabel() const { return m_text; }
    QLabel* emptyHintLabel() const { return m_hint; }

private:
    QLabel* m_text;
    QLabel* m_hint;
};
