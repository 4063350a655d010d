/*
 * Moves the focus along a row of buttons with plain Left and Right. Each button gets its own event
 * filter, owned by the button, which looks for the nearest neighbour when a key arrives, so
 * buttons added, hidden or moved later are taken into account.
 */
#include "widgets/row_arrows.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <cstdlib>

namespace {

class RowArrowKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if ((key != Qt::Key_Left && key != Qt::Key_Right) || keyEvent->modifiers() != Qt::NoModifier) return false;
        auto* button = static_cast<QAbstractButton*>(watched);
        if (!button->parentWidget()) return false;
        QAbstractButton* next = nullptr;
        const auto siblings =
            button->parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        // Nearness goes by x position, not by child order: with buttons at 0, 50 and 120, Right
        // from 0 reaches 50. One at the same x is never chosen.
        for (auto* other : siblings) {
            if (other == button || !other->isVisible() || other->focusPolicy() == Qt::NoFocus) continue;
            const int dx = other->x() - button->x();
            if ((key == Qt::Key_Right ? dx > 0 : dx < 0) && (!next || std::abs(dx) < std::abs(next->x() - button->x())))
                next = other;
        }
        // At the end of the row the key is still consumed, so neither the button nor its parents
        // act on it.
        if (!next) return true;
        next->setFocus(Qt::TabFocusReason);
        for (QWidget* w = next->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(next);
                break;
            }
        return true;
    }
};

}  // namespace

void moveAlongRowWithArrows(QAbstractButton* button) {
    if (button) button->installEventFilter(new RowArrowKeys(button));
}
