#pragma once

// A reusable top-level window: created at a size scaled to the monitor's
// DPI, with a title bar that follows the dark-mode setting, one child
// window kept over its whole client area, and an overridable handler for
// its messages. On Windows it stands on Win32; elsewhere the same class
// stands on a Qt top-level widget and its events.

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <QPointer>
#include <QWidget>
class QEvent;
#endif

#ifdef _WIN32
using NativeWindow = HWND;
#else
using NativeWindow = QWidget*;
// The Qt counterpart of the native window going away: sent to the handler
// once the user closed the window, before the widget is deleted.
inline constexpr int kWindowDestroyedEvent = 1000 + 0x0002;
#endif

class Win32Window {
public:
    struct Point {
        long x;
        long y;
    };
    struct Size {
        unsigned long width;
        unsigned long height;
    };
    struct Area {
        long left = 0;
        long top = 0;
        long right = 0;
        long bottom = 0;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the native window hidden. False when it could not be made or
    // OnOpened refused.
    bool Open(const std::wstring& title, const Point& origin, const Size& size);
    void Release();
    // Answers whether the window was visible before.
    bool ShowNormal();
    void AttachContent(NativeWindow content);
    NativeWindow GetHandle() const;
    // The client rectangle, in physical pixels.
    Area ContentArea() const;
    void SetQuitWhenClosed(bool quit_when_closed);

protected:
#ifdef _WIN32
    virtual LRESULT HandleMessage(HWND window, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept;
#else
    // True when the event was handled and the widget's own processing is
    // skipped.
    virtual bool HandleMessage(QWidget* window, QEvent* event);
#endif
    virtual bool OnOpened();
    virtual void OnReleased();

private:
#ifdef _WIN32
    static LRESULT CALLBACK ClassWindowProc(HWND const window, UINT const message, WPARAM const wparam,
                                            LPARAM const lparam) noexcept;
    static Win32Window* GetThisFromHandle(HWND const window) noexcept;
#else
    class Frame;
    friend class Frame;
    // Default processing of the native window's end.
    void WindowDestroyed(QWidget* window);
    // Gives the view the keyboard focus unless a widget inside it has it.
    void FocusContent();
#endif

    bool quit_when_closed_ = false;
#ifdef _WIN32
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
#else
    QPointer<QWidget> window_handle_;
    QPointer<QWidget> child_content_;
#endif
};

// Sets the window's title bar to dark or light as the system setting says;
// leaves it alone when the setting cannot be read.
void ApplyTitleBarTheme(NativeWindow window);
