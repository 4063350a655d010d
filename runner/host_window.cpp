/*
 * Ties the engine's lifetime to the native window. Opening creates the controller at the client
 * area's size, registers plugins, attaches the view and leaves showing to the first-frame
 * callback; release tears the controller down, and messages in between pass through here for font
 * changes before the base class acts.
 */
#include "host_window.h"

#include "plugin_registrant.h"

#ifndef _WIN32
#include <QEvent>
#endif

HostWindow::HostWindow(const engine::EngineProject& project) : project_(project) {}

// The base destructor can no longer reach this class's OnReleased, so the controller must go here,
// ahead of the native window.
HostWindow::~HostWindow() { view_controller_.reset(); }

bool HostWindow::OnOpened() {
    if (!Win32Window::OnOpened()) return false;

    const Area area = ContentArea();
    view_controller_ =
        std::make_unique<engine::ViewController>(int(area.right - area.left), int(area.bottom - area.top), project_);
    // Returning false here makes Open return false too.
    if (!view_controller_->engine() || !view_controller_->view()) return false;

    RegisterHostPlugins(view_controller_->engine());
    AttachContent(view_controller_->view()->GetNativeWindow());
    // Hidden until the application has something to show.
    view_controller_->engine()->SetNextFrameCallback([this]() { ShowNormal(); });
    view_controller_->ForceRedraw();
    return true;
}

void HostWindow::OnReleased() {
    if (view_controller_) {
        // The member is null before teardown starts, so messages arriving meanwhile skip the dying
        // controller.
        auto controller = std::move(view_controller_);
        controller.reset();
    }
    Win32Window::OnReleased();
}

#ifdef _WIN32

LRESULT HostWindow::HandleMessage(HWND window, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept {
    if (view_controller_) {
        if (std::optional<LRESULT> result = view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && view_controller_ && view_controller_->engine())
        view_controller_->engine()->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

#else

bool HostWindow::HandleMessage(QWidget* window, QEvent* event) {
    // The platform theme announces changed system fonts by changing the
    // application font.
    if (event->type() == QEvent::ApplicationFontChange && view_controller_ && view_controller_->engine())
        view_controller_->engine()->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, event);
}

#endif
