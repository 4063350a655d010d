#pragma once

#include <QPointer>
#include <QWidget>

// Taken by a screen's coroutine before its first wait: afterwards it tells
// whether the screen may still be touched. A screen that was popped or
// replaced lingers until its deferred delete, so a bare QPointer is not
// enough: the guard also asks the navigator whether it is still on the
// stack. A widget outside any navigator (a test's, a dialog's content)
// counts as shown while it exists.
class ScreenGuard {
public:
    explicit ScreenGuard(QWidget* screen) : m_screen(screen) {}

    bool alive() const { return isShown(m_screen.data()); }
    explicit operator bool() const { return alive(); }

    static bool isShown(const QWidget* screen);

private:
    QPointer<QWidget> m_screen;
};
