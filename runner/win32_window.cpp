// The Win32 build of the top-level window. Free of Qt: it compiles with
// the MinGW cross compiler on its own.
#ifdef _WIN32

#include "win32_window.h"

#include <dwmapi.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "engine.h"
#include "window_metrics.h"

namespace {

constexpr const wchar_t kWindowClassName[] = L"HOST_RUNNER_WIN32_WINDOW";
constexpr const wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr UINT kDpiChangedMessage = 0x02E0;
constexpr UINT kColorizationChangedMessage = 0x0320;
constexpr WORD kIconResource = 101;

// Counts Win32Window objects, not native windows: an object whose window the user closed still
// counts until its destructor runs.
int g_live_windows = 0;

// Set while the window class is registered; it is registered on the first
// Open and dropped once no window object is left.
bool& ClassRegistered() {
    static bool registered = false;
    return registered;
}

void UnregisterWindowClass() {
    ::UnregisterClassW(kWindowClassName, nullptr);
    ClassRegistered() = false;
}

// Lets the title bar and frame follow the DPI on systems that need asking.
void EnableNonClientScaling(HWND window) {
    HMODULE user32 = ::LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    // Looked up at run time because a direct import would keep the program from loading where
    // user32 lacks the function.
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    ::FreeLibrary(user32);
}

// A client rectangle starts at 0,0 and MoveWindow takes a child's position relative to its parent,
// so the rectangle can be passed on unchanged.
void FitToClientArea(HWND parent, HWND child) {
    RECT area;
    ::GetClientRect(parent, &area);
    ::MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

}  // namespace

Win32Window::Win32Window() { ++g_live_windows; }

Win32Window::~Win32Window() {
    // Counted down before Release, so that the last object finds zero there and unregisters the
    // class after its window is destroyed.
    --g_live_windows;
    Release();
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size) {
    // Opening again replaces the earlier window. The class stays registered, since this object is
    // itself counted.
    Release();

    HINSTANCE module = ::GetModuleHandleW(nullptr);
    if (!ClassRegistered()) {
        WNDCLASSW window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = ClassWindowProc;
        window_class.hInstance = module;
        window_class.hIcon = ::LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
        window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
        window_class.lpszClassName = kWindowClassName;
        ::RegisterClassW(&window_class);
        ClassRegistered() = true;
    }

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    // The monitor is chosen before the window exists, because its DPI decides the size to create.
    // An origin outside every screen gets the nearest monitor.
    HMONITOR monitor = ::MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const host::PhysicalRect rect =
        host::ScaledWindowRect(origin.x, origin.y, size.width, size.height, engine::GetDpiForMonitor(monitor));
    // The style lacks WS_VISIBLE, so the window starts hidden. The last argument, this, comes back
    // in ClassWindowProc through lpCreateParams.
    HWND window = ::CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
                                    rect.height, nullptr, nullptr, module, this);
    if (!window) {
        std::fputs("Valdora 2.0: no se pudo crear la ventana\n", stderr);
        return false;
    }
    ApplyTitleBarTheme(window);
    return OnOpened();
}

LRESULT CALLBACK Win32Window::ClassWindowProc(HWND const window, UINT const message, WPARAM const wparam,
                                              LPARAM const lparam) noexcept {
    // WM_NCCREATE carries the object pointer, which is stored in the window's user data for later
    // messages. Messages that arrive earlier find null there and get default processing.
    // window_handle_ is set here because further messages reach HandleMessage before
    // CreateWindowExW returns. WM_NCCREATE itself goes on to DefWindowProcW, whose result lets
    // creation continue.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        self->window_handle_ = window;
    } else if (Win32Window* self = GetThisFromHandle(window)) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

Win32Window* Win32Window::GetThisFromHandle(HWND const window) noexcept {
    return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32Window::HandleMessage(HWND window, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            // Cleared first, so a later Release does not destroy the window a second time.
            window_handle_ = nullptr;
            OnReleased();
            if (g_live_windows == 0) UnregisterWindowClass();
            if (quit_when_closed_) ::PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            if (child_content_) FitToClientArea(window, child_content_);
            return 0;
        // Activation would otherwise leave the keyboard focus on the frame instead of the content.
        case WM_ACTIVATE:
            if (child_content_) ::SetFocus(child_content_);
            return 0;
        case kDpiChangedMessage: {
            // The system proposes a rectangle for the new DPI. Applying it brings a WM_SIZE when
            // the size changes, which refits the content.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case kColorizationChangedMessage:
            ApplyTitleBarTheme(window);
            return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// OnReleased runs before the native window is destroyed, so an override can take its content down
// first. DestroyWindow then sends WM_DESTROY, which calls OnReleased again; overrides have to
// accept repeated calls, also with no window open.
void Win32Window::Release() {
    OnReleased();
    if (window_handle_) {
        HWND window = window_handle_;
        window_handle_ = nullptr;
        ::DestroyWindow(window);
    }
    if (g_live_windows == 0) UnregisterWindowClass();
}

bool Win32Window::ShowNormal() { return ::ShowWindow(window_handle_, SW_SHOWNORMAL) != 0; }

void Win32Window::AttachContent(HWND content) {
    // Kept for WM_SIZE and WM_ACTIVATE. The window must already be open, because it becomes the
    // parent.
    child_content_ = content;
    ::SetParent(content, window_handle_);
    FitToClientArea(window_handle_, content);
    ::SetFocus(child_content_);
}

HWND Win32Window::GetHandle() const { return window_handle_; }

Win32Window::Area Win32Window::ContentArea() const {
    RECT rect{};
    ::GetClientRect(window_handle_, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }

bool Win32Window::OnOpened() { return true; }

void Win32Window::OnReleased() {}

void ApplyTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD light_size = sizeof(light);
    const LSTATUS read = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                        &light, &light_size);
    // Empty means the setting could not be read, which keeps that case apart from a stored 0.
    std::optional<std::uint32_t> value;
    if (read == ERROR_SUCCESS) value = light;
    const std::optional<bool> dark = host::DarkTitleBarFor(value);
    if (!dark) return;
    BOOL enable = *dark ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enable, sizeof(enable));
}

#endif  // _WIN32
