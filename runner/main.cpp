// The host program: prepares the process, opens the top-level window that
// starts the application from the data folder, and runs the event loop
// until the window is closed.
#include <cstdlib>

#include "engine.h"
#include "host_window.h"
#include "utils.h"

#ifdef _WIN32
#include <objbase.h>
#include <windows.h>
#else
#include <QApplication>
#include <QIcon>

#include "host_probe.h"
#endif

namespace {

engine::EngineProject MakeProject() {
    engine::EngineProject project(L"data");
    project.set_entrypoint_arguments(CommandLineArgumentsUtf8());
    return project;
}

const Win32Window::Point kOrigin{10, 10};
const Win32Window::Size kSize{1280, 720};
constexpr const wchar_t kTitle[] = L"Valdora 2.0";

}  // namespace

#ifdef _WIN32

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    // Started from a console: keep writing to it. Otherwise only a debugger
    // gets a console of its own.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) OpenDebugConsole();

    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HostWindow window(MakeProject());
    if (!window.Open(kTitle, kOrigin, kSize)) return EXIT_FAILURE;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::CoUninitialize();
    return EXIT_SUCCESS;
}

#else

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Without TZ, glibc checks the zone file again at each local-time
    // conversion (one file status call each), which doubles the time to read
    // her client list. ":/etc/localtime" names that same file, read once; Qt
    // takes it as the system zone. Set before any thread exists.
    if (!qEnvironmentVariableIsSet("TZ")) qputenv("TZ", ":/etc/localtime");
#endif
    // A program started from a terminal keeps writing to it; there is no
    // console to attach. Qt's application object stands where COM and the
    // message loop stand on Windows.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("valdora"));
    QApplication::setOrganizationName(QStringLiteral("valdora"));
    QApplication::setApplicationVersion(QStringLiteral(VALDORA_HOST_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/host/app_icon.png")));
    // The window's own end finishes the loop, not the last window closed:
    // dialogs of the application come and go.
    QApplication::setQuitOnLastWindowClosed(false);

    const engine::EngineProject project = MakeProject();
    HostWindow window(project);
    HostProbe probe(window, project);
    if (!window.Open(kTitle, kOrigin, kSize)) return EXIT_FAILURE;
    window.SetQuitWhenClosed(true);
    probe.Watch();

    app.exec();
    return EXIT_SUCCESS;
}

#endif
