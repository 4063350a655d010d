#include "screens/common/screen_guard.h"

#include "navigator.h"

bool ScreenGuard::isShown(const QWidget* screen) {
    if (!screen) return false;
    // The screen is the navigator's direct page, or a widget inside one.
    const QWidget* page = screen;
    for (const QWidget* w = screen->parentWidget(); w; page = w, w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<const Navigator*>(w))
            return navigator->indexOf(const_cast<QWidget*>(page)) >= 0;
    }
    return true;
}
