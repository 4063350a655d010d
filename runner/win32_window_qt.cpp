// The Qt build of the top-level window: the same operations on a Qt
// top-level widget, with its events in place of the window messages.
#ifndef _WIN32

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformtheme.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "engine.h"
#include "utils.h"
#include "win32_window.h"
#include "window_metrics.h"

#ifdef VALDORA_HOST_HAS_XCB
#include <xcb/xcb.h>
#endif

class Win32Window::Frame : public QWidget {
public:
    explicit Frame(Win32Window* owner) : QWidget(nullptr, Qt::Window), owner_(owner) {}
    void Detach() { owner_ = nullptr; }

protected:
    bool event(QEvent* event) override {
        if (owner_ && owner_->HandleMessage(this, event)) return true;
        const bool result = QWidget::event(event);
        // A closed top-level goes away, as a native window does after the
        // user closed it.
        if (event->type() == QEvent::Close && event->isAccepted() && owner_) {
            Win32Window* owner = owner_;
            owner_ = nullptr;
            owner->WindowDestroyed(this);
            deleteLater();
        }
        return result;
    }

private:
    Win32Window* owner_;
};

namespace {

int g_live_windows = 0;

std::optional<std::uint32_t> LightThemeSetting() {
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    if (!theme) return std::nullopt;
    switch (theme->appearance()) {
        case QPlatformTheme::Appearance::Dark:
            return 0;
        case QPlatformTheme::Appearance::Light:
            return 1;
        default:
            return std::nullopt;
    }
}

#ifdef VALDORA_HOST_HAS_XCB
// Window managers of the GNOME and KDE families draw the title bar of a
// window that carries this property in the variant it names.
void SetX11ThemeVariant(QWidget* window, bool dark) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    const char* text = dark ? "dark" : "light";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                        uint32_t(strlen(text)), text);
    xcb_flush(connection);
}
#endif

}  // namespace

Win32Window::Win32Window() { ++g_live_windows; }

Win32Window::~Win32Window() {
    --g_live_windows;
    Release();
}

bool Win32Window::Open(const std::wstring& title, const Point& origin, const Size& size) {
    Release();

    QScreen* screen = QGuiApplication::screenAt(QPoint(int(origin.x), int(origin.y)));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("Valdora 2.0: no se pudo crear la ventana (no hay pantalla)\n", stderr);
        return false;
    }
    const host::PhysicalRect rect =
        host::ScaledWindowRect(origin.x, origin.y, size.width, size.height, engine::GetDpiForMonitor(screen));
    // Qt places widgets in device-independent units.
    const qreal ratio = screen->devicePixelRatio();
    auto logical = [ratio](int physical) { return int(std::lround(physical / ratio)); };

    auto* frame = new Frame(this);
    frame->setWindowTitle(QString::fromStdString(WideToUtf8(title.c_str())));
    frame->setGeometry(logical(rect.x), logical(rect.y), logical(rect.width), logical(rect.height));
    frame->winId();  // the native window exists from here on, still hidden
    window_handle_ = frame;
    ApplyTitleBarTheme(frame);
    return OnOpened();
}

bool Win32Window::HandleMessage(QWidget* window, QEvent* event) {
    switch (int(event->type())) {
        case kWindowDestroyedEvent:
            window_handle_ = nullptr;
            OnReleased();
            if (quit_when_closed_) QCoreApplication::exit(0);
            return true;
        case QEvent::Resize:
            if (child_content_) child_content_->setGeometry(window->rect());
            break;
        case QEvent::WindowActivate:
            FocusContent();
            break;
        case QEvent::ThemeChange:
            ApplyTitleBarTheme(window);
            break;
        default:
            break;
    }
    // Qt moves a window to another screen's DPI by itself, keeping its
    // logical size, so there is no DPI message to answer here.
    return false;
}

void Win32Window::WindowDestroyed(QWidget* window) {
    QEvent destroyed(static_cast<QEvent::Type>(kWindowDestroyedEvent));
    HandleMessage(window, &destroyed);
}

void Win32Window::Release() {
    OnReleased();
    if (window_handle_) {
        auto* frame = static_cast<Frame*>(window_handle_.data());
        window_handle_ = nullptr;
        frame->Detach();
        delete frame;
    }
}

bool Win32Window::ShowNormal() {
    if (!window_handle_) return false;
    const bool was_visible = window_handle_->isVisible();
    window_handle_->showNormal();
    return was_visible;
}

void Win32Window::AttachContent(QWidget* content) {
    child_content_ = content;
    if (!content || !window_handle_) return;
    // Moving the view into the window drops the focus its screen gave a
    // field; the field gets it back.
    const QPointer<QWidget> focused = content->focusWidget();
    content->setParent(window_handle_);
    content->setGeometry(window_handle_->rect());
    content->show();
    if (focused && content->isAncestorOf(focused))
        focused->setFocus();
    else
        FocusContent();
}

void Win32Window::FocusContent() {
    if (!child_content_ || !window_handle_) return;
    // Qt gives the focus back to the field that had it when the window was
    // last active; taking it for the whole view would leave her typing into
    // nothing. The view takes it only when nothing inside it has it.
    QWidget* last = window_handle_->focusWidget();
    if (last && (last == child_content_ || child_content_->isAncestorOf(last))) return;
    child_content_->setFocus();
}

QWidget* Win32Window::GetHandle() const { return window_handle_.data(); }

Win32Window::Area Win32Window::ContentArea() const {
    if (!window_handle_) return {};
    const qreal ratio = window_handle_->devicePixelRatioF();
    const QRect rect = window_handle_->rect();
    return {0, 0, std::lround(rect.width() * ratio), std::lround(rect.height() * ratio)};
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }

bool Win32Window::OnOpened() { return true; }

void Win32Window::OnReleased() {}

void ApplyTitleBarTheme(QWidget* window) {
    if (!window) return;
    const std::optional<bool> dark = host::DarkTitleBarFor(LightThemeSetting());
    if (!dark) return;
    window->setProperty("valdoraDarkTitleBar", *dark);
#ifdef VALDORA_HOST_HAS_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb")) SetX11ThemeVariant(window, *dark);
#endif
}

#endif  // !_WIN32
