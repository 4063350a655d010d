#include "widgets/input_guards.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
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

// Enter presses the focused button as Space does; outside a QDialog a push
// button ignores it, and painted buttons would each have to wire it. A check
// box or radio button keeps Qt's own keys.
bool pressFocusedButton(QObject* watched, QKeyEvent* key) {
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier)) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button != QApplication::focusWidget()) return false;
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
    // A held key would press it again and again.
    if (key->isAutoRepeat() || !button->isEnabled() || !button->isVisible()) return true;
    button->click();
    return true;
}

// Ctrl+Tab and Ctrl+PgDown (with Shift, or PgUp, backwards) switch the tabs
// of the screen or dialog she is in, as in any desktop program; the focus
// may be anywhere inside it. A dialog keeps them to itself.
bool switchTabs(QObject* watched, QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    int step = 0;
    if (key->key() == Qt::Key_Tab && mods == Qt::ControlModifier) step = 1;
    if (key->key() == Qt::Key_Backtab && mods == (Qt::ControlModifier | Qt::ShiftModifier)) step = -1;
    if (key->key() == Qt::Key_PageDown && mods == Qt::ControlModifier) step = 1;
    if (key->key() == Qt::Key_PageUp && mods == Qt::ControlModifier) step = -1;
    auto* focus = QApplication::focusWidget();
    if (!step || !focus || watched != focus) return false;
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        for (QTabBar* bar : w->findChildren<QTabBar*>()) {
            if (!bar->isVisible() || !bar->isEnabled() || bar->count() < 2) continue;
            int index = bar->currentIndex();
            for (int tries = 0; tries < bar->count(); ++tries) {
                index = (index + step + bar->count()) % bar->count();
                if (bar->isTabEnabled(index)) break;
            }
            bar->setCurrentIndex(index);
            return true;
        }
        if (w->inherits("ModalOverlay") || w->isWindow()) break;
    }
    return false;
}

// A button disabled or hidden while it holds the focus (a save running)
// hands the focus to the next widget, which may be the back arrow, where a
// Space would leave the screen. When it comes back and the focus has not
// moved since, the focus goes back to it.
struct Parked {
    QPointer<QWidget> from;
    QPointer<QWidget> to;
    bool landed = false;
};
Parked& parked() {
    static Parked p;
    return p;
}

void keepFocusThroughAWait(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return;
    Parked& p = parked();
    switch (event->type()) {
        case QEvent::FocusOut:
            if (qobject_cast<QAbstractButton*>(widget) && (!widget->isEnabled() || widget->isHidden()))
                p = Parked{widget, nullptr, false};
            else if (widget == p.to)
                p = Parked{};  // she moved on
            break;
        case QEvent::FocusIn:
            if (p.from && !p.landed && widget != p.from) {
                p.to = widget;
                p.landed = true;
            }
            break;
        case QEvent::EnabledChange:
        case QEvent::ShowToParent:
            if (widget == p.from && widget->isEnabled() && widget->isVisibleTo(widget->window())) {
                const bool untouched = !p.landed || QApplication::focusWidget() == p.to;
                p = Parked{};
                if (untouched && widget->window()->isActiveWindow()) widget->setFocus(Qt::OtherFocusReason);
            }
            break;
        default:
            break;
    }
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
    keepFocusThroughAWait(watched, event);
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
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        return pressFocusedButton(watched, key) || switchTabs(watched, key);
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
