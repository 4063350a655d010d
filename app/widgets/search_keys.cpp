/*
 * Lets the Down key move from a search box into the list of its results. A filter owned by the box
 * watches its key presses, picks a current row when the list has none, and hands the list the
 * focus.
 */
#include "widgets/search_keys.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

class SearchDownKey : public QObject {
public:
    SearchDownKey(QLineEdit* search, QAbstractItemView* list) : QObject(search), m_search(search), m_list(list) {
        search->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compare with the box kept at the start: its last events come while
        // it is torn down.
        if (event->type() != QEvent::KeyPress || watched != m_search || !m_list) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Down || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        QAbstractItemModel* model = m_list->model();
        // With nothing to enter, Down is left to the box and the focus stays there.
        if (!model || model->rowCount() == 0) return false;
        if (!m_list->currentIndex().isValid()) {
            // Rows that cannot be selected, such as a loading row, are passed over. If none can
            // be, the list still takes the focus, without a current row.
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (model->flags(index) & Qt::ItemIsSelectable) {
                    m_list->setCurrentIndex(index);
                    break;
                }
            }
        }
        m_list->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QObject* m_search;
    // Becomes null if the list is destroyed before the box.
    QPointer<QAbstractItemView> m_list;
};

}  // namespace

void downEntersList(QLineEdit* search, QAbstractItemView* list) {
    if (search && list) new SearchDownKey(search, list);
}
