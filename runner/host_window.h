#pragma once

#include <memory>

#include "engine.h"
#include "win32_window.h"

// The top-level window that hosts the application: once its native window
// exists it starts the engine with the application, registers the host's
// plugins, takes the application's view as its content and shows itself
// when the first frame is drawn.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const engine::EngineProject& project);
    ~HostWindow() override;

    // Null before Open and after the window went away.
    const engine::ViewController* view_controller() const { return view_controller_.get(); }

protected:
#ifdef _WIN32
    LRESULT HandleMessage(HWND window, UINT const message, WPARAM const wparam, LPARAM const lparam) noexcept override;
#else
    bool HandleMessage(QWidget* window, QEvent* event) override;
#endif
    bool OnOpened() override;
    void OnReleased() override;

private:
    engine::EngineProject project_;
    std::unique_ptr<engine::ViewController> view_controller_;
};
