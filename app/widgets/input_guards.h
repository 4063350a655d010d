#pragma once

#include <QObject>

// Application-wide input rules every screen inherits:
// - the mouse wheel changes a combo box, spin box or date field only while
//   it has the focus and no page around it scrolls; otherwise the page
//   under the pointer scrolls, so a value is never changed by scrolling
//   past it;
// - menus and tooltips open inside the application's window;
// - combo boxes and spin boxes take the focus by Tab or a click, never by
//   the wheel;
// - Enter presses the focused button (push, tool or painted), as Space
//   does; a check box or radio button keeps Qt's own keys;
// - Ctrl+Tab and Ctrl+PgDown (Ctrl+Shift+Tab, Ctrl+PgUp back) switch the
//   tabs of the screen or dialog the focus is in.
class InputGuards : public QObject {
    Q_OBJECT
public:
    // Installs the rules on the application once.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static void keepInsideWindow(QWidget* popup);
};
