/*
 * Turns left-button drags and context-menu events on an item view's viewport into delete requests,
 * and gives a page a refresh shortcut. A press records the row and the start point, the moves
 * decide whether the drag is a swipe and keep its offset, and the release compares that offset
 * with the threshold. Nothing is removed from the model here: the receiver of the signal acts on
 * it.
 */
#include "widgets/list_gestures.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include "widgets/theme.h"

SwipeToDelete::SwipeToDelete(QAbstractItemView* view, int thresholdPx)
    : QObject(view), m_view(view), m_threshold(thresholdPx) {
    view->viewport()->installEventFilter(this);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
}

bool SwipeToDelete::eventFilter(QObject* watched, QEvent* event) {
    // The viewport outlives the view's own destructor: look at the view only
    // for the events handled here, which never come while it is torn down.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
    }
    if (!m_view || watched != m_view->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            m_pressPos = mouse->position().toPoint();
            // A press on empty space stores an invalid index, and the moves that follow are then
            // ignored.
            m_index = m_view->indexAt(m_pressPos);
            m_offset = 0;
            m_horizontal = false;
            break;
        }
        case QEvent::MouseMove: {
            if (!m_index.isValid()) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint delta = mouse->position().toPoint() - m_pressPos;
            // The drag becomes a swipe once it is more than 12 px sideways and more than twice as
            // far sideways as up or down: (30, 10) qualifies, (30, 15) does not. It then stays one
            // until the release or the next press, even if the pointer drifts vertically.
            if (!m_horizontal && std::abs(delta.x()) > 12 && std::abs(delta.x()) > 2 * std::abs(delta.y()))
                m_horizontal = true;
            if (m_horizontal) {
                m_offset = delta.x();
                m_view->viewport()->update();
                return true;  // no rubber-band selection while swiping
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            // Either direction counts: with a threshold of 120, an offset of -130 deletes and 119
            // does not.
            const bool swiped = m_horizontal && std::abs(m_offset) >= m_threshold && m_index.isValid();
            // The row is copied out and the drag state cleared before the signal goes out, so a
            // slot that opens a dialog or changes the model finds no drag in progress.
            const QModelIndex index = m_index;
            m_index = QModelIndex();
            m_offset = 0;
            m_horizontal = false;
            m_view->viewport()->update();
            if (swiped) {
                Q_EMIT deleteRequested(index);
                return true;
            }
            break;
        }
        case QEvent::ContextMenu: {
            showMenu(static_cast<QContextMenuEvent*>(event)->pos());
            return true;
        }
        default:
            break;
    }
    return false;
}

void SwipeToDelete::showMenu(const QPoint& pos) {
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid()) return;
    QMenu menu(m_view);
    QAction* eliminar =
        menu.addAction(Theme::icon(QStringLiteral("delete"), Theme::error(), 18), QStringLiteral("Eliminar"));
    // exec() runs its own event loop, in which the model may change. The persistent index follows
    // the row, or turns invalid if the row goes, and then nothing is emitted.
    const QPersistentModelIndex keep(index);
    if (menu.exec(m_view->viewport()->mapToGlobal(pos)) == eliminar && keep.isValid()) Q_EMIT deleteRequested(keep);
}

RefreshAction::RefreshAction(QWidget* page) : QObject(page) {
    m_action =
        new QAction(Theme::icon(QStringLiteral("refresh"), Theme::brandDark(), 20), QStringLiteral("Actualizar"), page);
    m_action->setShortcut(QKeySequence::Refresh);
    m_action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    page->addAction(m_action);
    connect(m_action, &QAction::triggered, this, &RefreshAction::refreshRequested);
}
