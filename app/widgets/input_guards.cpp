#include "widgets/input_guards.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

QWidget* valueInput(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The wheel reaches a spin box's inner line edit first.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return w;
        if (w != widget) break;
    }
    return nullptr;
}

}  // namespace

void InputGuards::install() {
    static QPointer<InputGuards> installed;
    if (installed || !qApp) return;
    installed = new InputGuards(qApp);
    qApp->installEventFilter(installed);
}

void InputGuards::keepInsideWindow(QWidget* popup) {
    QWidget* owner = popup->parentWidget() ? popup->parentWidget()->window() : QApplication::activeWindow();
    if (!owner || owner == popup || !owner->isVisible()) return;
    const QRect area(owner->mapToGlobal(QPoint(0, 0)), owner->size());
    QRect geometry = popup->geometry();
    if (geometry.width() > area.width() || geometry.height() > area.height()) return;
    if (geometry.right() > area.right()) geometry.moveRight(area.right());
    if (geometry.bottom() > area.bottom()) geometry.moveBottom(area.bottom());
    if (geometry.left() < area.left()) geometry.moveLeft(area.left());
    if (geometry.top() < area.top()) geometry.moveTop(area.top());
    if (geometry.topLeft() != popup->pos()) popup->move(geometry.topLeft());
}

bool InputGuards::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && (qobject_cast<QMenu*>(widget) || widget->inherits("QTipLabel")))
            keepInsideWindow(widget);
        return false;
    }
    if (event->type() == QEvent::Polish) {
        if (QWidget* input = valueInput(watched); input && input == watched && input->focusPolicy() == Qt::WheelFocus)
            input->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel) return false;
    QWidget* input = valueInput(watched);
    if (!input) return false;
    QAbstractScrollArea* page = nullptr;
    for (QWidget* w = input->parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<QAbstractScrollArea*>(w);
    // While the page around it scrolls, no value changes under the pointer,
    // focused or not: the turn goes to the page.
    const bool pageScrolls = page && page->verticalScrollBar()->maximum() > 0;
    if (input->hasFocus() && !pageScrolls) return false;
    if (page) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF pos = page->viewport()->mapFromGlobal(wheel->globalPosition());
        QWheelEvent forwarded(pos, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                              wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(page->viewport(), &forwarded);
    }
    return true;
}
