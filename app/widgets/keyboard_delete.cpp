#include "widgets/keyboard_delete.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

class KeyboardDelete : public QObject {
public:
    KeyboardDelete(QAbstractItemView* view, std::function<void(const QModelIndex&)> remove)
        : QObject(view), m_view(view), m_remove(std::move(remove)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The view gets events of its own teardown after its destructor
        // ran: look at it only for the two events handled here.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ContextMenu) return false;
        if (watched != m_view) return false;
        const QModelIndex current = m_view->currentIndex();
        const bool onRow = current.isValid() && (current.flags() & Qt::ItemIsEnabled);
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::NoModifier || !onRow) return false;
            m_remove(current);
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (menu->reason() != QContextMenuEvent::Keyboard || !onRow) return false;
            // The view's own handler is the viewport's (mouse) one: hand it
            // the event at the current row.
            m_view->scrollTo(current);
            const QPoint at = m_view->visualRect(current).center();
            QContextMenuEvent atRow(QContextMenuEvent::Keyboard, at, m_view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(m_view->viewport(), &atRow);
            return true;
        }
        return false;
    }

private:
    QAbstractItemView* m_view;
    std::function<void(const QModelIndex&)> m_remove;
};

}  // namespace

void addKeyboardDelete(QAbstractItemView* view, std::function<void(const QModelIndex&)> remove) {
    new KeyboardDelete(view, std::move(remove));
}
