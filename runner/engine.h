#pragma once

// The host's side of the application engine: a small layer of our own that
// loads the application library from the data folder, runs its entry and
// hands back the application's root view. This header stays free of Qt so
// the Windows window code that uses it compiles on its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

class QScreen;
class QWidget;

namespace engine {

#ifdef _WIN32
using NativeView = HWND;
using MonitorHandle = HMONITOR;
#else
using NativeView = QWidget*;
using MonitorHandle = QScreen*;
#endif

// Where the engine finds what it runs. Relative paths are taken from the
// program's own folder, not from the working directory.
class EngineProject {
public:
    explicit EngineProject(const std::filesystem::path& data_folder);

    const std::filesystem::path& application_library_path() const { return application_library_path_; }

    // Empty: the library's default entry.
    const std::string& entrypoint() const { return entrypoint_; }

    const std::vector<std::string>& entrypoint_arguments() const { return entrypoint_arguments_; }
    void set_entrypoint_arguments(std::vector<std::string> arguments) { entrypoint_arguments_ = std::move(arguments); }

private:
    std::filesystem::path assets_path_;
    std::filesystem::path icu_data_path_;
    std::filesystem::path application_library_path_;
    std::string entrypoint_;
    std::vector<std::string> entrypoint_arguments_;
    int option_a_ = 0;
    int option_b_ = 0;
};

class Engine;

// Hands one platform facility of the host to the application library.
class PluginRegistrar {
public:
    PluginRegistrar(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    // False when the application does not know the facility.
    bool Register();

private:
    Engine* engine_;
    std::string name_;
};

class Engine {
public:
    ~Engine();

    // Called once, when the application next reports a drawn frame.
    void SetNextFrameCallback(std::function<void()> callback);
    bool FirstFrameDrawn() const;
    void ReloadSystemFonts();

    PluginRegistrar* GetRegistrarForPlugin(const std::string& name);
    // Names of the plugins that registered, in order.
    std::vector<std::string> RegisteredPlugins() const;

private:
    friend class ViewController;
    friend class PluginRegistrar;
    Engine();
    struct Impl;
    std::unique_ptr<Impl> d;
};

class View {
public:
    NativeView GetNativeWindow() const { return native_; }

private:
    friend class ViewController;
    explicit View(NativeView native) : native_(native) {}
    NativeView native_;
};

// Owns the running engine and the application's view. Destroying it
// destroys the view first, which ends the application, then the engine.
class ViewController {
public:
    // Width and height in physical pixels. On failure, one line on standard
    // error names what could not be made and engine() or view() is null.
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const { return engine_.get(); }
    View* view() const { return view_.get(); }

#ifdef _WIN32
    // Offers a top-level window message to the view; a value means handled.
    std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
#endif

    void ForceRedraw();

private:
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<View> view_;
};

// DPI of a monitor (96 is 100 %).
unsigned GetDpiForMonitor(MonitorHandle monitor);

}  // namespace engine
