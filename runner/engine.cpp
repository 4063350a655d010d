/*
 * Loads an application from a shared library, lets it build its widget and shows that widget to
 * the host through a View. The ViewController constructor does the whole start: it checks the
 * library, calls its entry point and keeps the returned root widget. Engine::Impl is the state
 * shared with the library, which gets its address as a context pointer and reports its first frame
 * through onFrame. A failed start prints to stderr and returns early, leaving view_ unset, so a
 * caller has to check for that rather than expect an exception.
 */
#include "engine.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/private/qfontdatabase_p.h>
#include <cstdio>

#include "app_entry.h"

namespace engine {

namespace {

void reportFailure(const QString& what) {
    std::fprintf(stderr, "Valdora 2.0: %s\n", what.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A relative path is resolved against the program's own folder, not the working directory; an
// absolute one comes back as it is.
QString absoluteFromProgram(const std::filesystem::path& path) {
    const QString text = QString::fromStdU16String(path.generic_u16string());
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(text);
}

}  // namespace

EngineProject::EngineProject(const std::filesystem::path& data_folder)
    : assets_path_(data_folder / "assets"),
      icu_data_path_(data_folder / "icudtl.dat"),
      application_library_path_(data_folder / "app.so") {}

// The library holds this object's address, so it must stay put; the Engine's unique_ptr can change
// hands without moving it.
struct Engine::Impl {
    QLibrary library;
    decltype(&valdora_app_register_plugin) registerPlugin = nullptr;
    std::function<void()> nextFrame;
    bool firstFrameDrawn = false;
    // Becomes null by itself when the widget is destroyed, whoever deletes it.
    QPointer<QWidget> view;
    // Owns the text that the entry point's argv points to, beyond the constructor's end.
    std::vector<QByteArray> arguments;
    // Held by pointer so that registrars already handed out stay valid when the vector grows.
    std::vector<std::unique_ptr<PluginRegistrar>> registrars;
    std::vector<std::string> registered;

    // The application calls this once it has drawn its first frame.
    static void onFrame(void* context) {
        auto* impl = static_cast<Impl*>(context);
        // Set before the callback runs, so the callback already sees FirstFrameDrawn() as true.
        impl->firstFrameDrawn = true;
        impl->deliverFrame();
    }

    void deliverFrame() {
        if (!nextFrame) return;
        // Each callback runs once. It is moved out first, so that it can set a new one while
        // running without that one being cleared afterwards.
        auto callback = std::move(nextFrame);
        nextFrame = nullptr;
        callback();
    }
};

Engine::Engine() : d(std::make_unique<Impl>()) {}
Engine::~Engine() = default;

// Replaces a callback still waiting. Setting one after the first frame does not fire it;
// ForceRedraw does.
void Engine::SetNextFrameCallback(std::function<void()> callback) { d->nextFrame = std::move(callback); }

bool Engine::FirstFrameDrawn() const { return d->firstFrameDrawn; }

void Engine::ReloadSystemFonts() {
    // Drops the cached font list so newly installed fonts are found; the
    // application's own fonts are registered again with it.
    QFontDatabasePrivate::instance()->invalidate();
    if (d->view) {
        QEvent changed(QEvent::ApplicationFontChange);
        QApplication::sendEvent(d->view, &changed);
        d->view->update();
    }
}

PluginRegistrar* Engine::GetRegistrarForPlugin(const std::string& name) {
    d->registrars.push_back(std::make_unique<PluginRegistrar>(this, name));
    return d->registrars.back().get();
}

std::vector<std::string> Engine::RegisteredPlugins() const { return d->registered; }

bool PluginRegistrar::Register() {
    Engine::Impl& impl = *engine_->d;
    // The library may lack the registration function; every plugin is then refused, as with an
    // answer of 0.
    if (!impl.registerPlugin || impl.registerPlugin(name_.c_str()) == 0) {
        qDebug().noquote() << "[Host] complemento desconocido para la aplicación:" << QString::fromStdString(name_);
        return false;
    }
    impl.registered.push_back(name_);
    return true;
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
#ifdef _WIN32
    // On Windows the host runs the Win32 loop itself; Qt only needs its
    // application object, which dispatches through that loop.
    if (!QCoreApplication::instance()) {
        // QApplication keeps references to argc and argv, so they must outlive this constructor.
        static int argc = 1;
        static char name[] = "Valdora 2.0";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
#endif
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        reportFailure(QStringLiteral("no hay aplicación Qt en la que arrancar el motor"));
        return;
    }
    auto engine = std::unique_ptr<Engine>(new Engine());
    Engine::Impl& impl = *engine->d;

    const QString libraryPath = absoluteFromProgram(project.application_library_path());
    const QString shownPath = QString::fromStdU16String(project.application_library_path().generic_u16string());
    if (!QFileInfo::exists(libraryPath)) {
        reportFailure(QStringLiteral("no se pudo cargar la biblioteca de la aplicación (%1): el archivo no existe")
                          .arg(shownPath));
        return;
    }
    impl.library.setFileName(libraryPath);
    if (!impl.library.load()) {
        reportFailure(QStringLiteral("no se pudo cargar la biblioteca de la aplicación (%1): %2")
                          .arg(shownPath, impl.library.errorString()));
        return;
    }
    const QByteArray entryName = project.entrypoint().empty() ? QByteArrayLiteral("valdora_app_main")
                                                              : QByteArray::fromStdString(project.entrypoint());
    auto version = reinterpret_cast<decltype(&valdora_app_interface_version)>(
        impl.library.resolve("valdora_app_interface_version"));
    auto entry = reinterpret_cast<decltype(&valdora_app_main)>(impl.library.resolve(entryName.constData()));
    // The version function is called only once both symbols are found, and a differing number
    // stops the start before the entry point runs.
    if (!version || !entry || version() != VALDORA_APP_INTERFACE_VERSION) {
        reportFailure(QStringLiteral("la biblioteca de la aplicación (%1) no tiene el punto de entrada %2")
                          .arg(shownPath, QString::fromLatin1(entryName)));
        return;
    }
    impl.registerPlugin =
        reinterpret_cast<decltype(&valdora_app_register_plugin)>(impl.library.resolve("valdora_app_register_plugin"));
    // Only the pointer moves, so impl stays valid below.
    engine_ = std::move(engine);

    std::vector<const char*> argv;
    for (const std::string& argument : project.entrypoint_arguments())
        impl.arguments.push_back(QByteArray::fromStdString(argument));
    for (const QByteArray& argument : impl.arguments) argv.push_back(argument.constData());
    // The closing null is not counted: two arguments give a count of 2 and three pointers.
    argv.push_back(nullptr);

    QWidget* root = entry(int(impl.arguments.size()), argv.data(), &Engine::Impl::onFrame, &impl);
    if (!root) {
        reportFailure(QStringLiteral("la aplicación no creó su vista"));
        return;
    }
    impl.view = root;
    // Width and height come in device pixels while Qt sizes widgets in logical ones: 1280 at a
    // ratio of 1.5 becomes 853.
    const qreal ratio = root->devicePixelRatioF();
    root->resize(qRound(width / ratio), qRound(height / ratio));
#ifdef _WIN32
    view_.reset(new View(reinterpret_cast<HWND>(root->winId())));
#else
    view_.reset(new View(root));
#endif
}

ViewController::~ViewController() {
    // The view first: it holds the application, which may still call into
    // the engine while it goes.
    view_.reset();
    // Null if the View already took the widget with it, and deleting null does nothing. Impl must
    // go last, since the widget's code may still call onFrame with its address.
    if (engine_) delete engine_->d->view.data();
    engine_.reset();
}

void ViewController::ForceRedraw() {
    if (!engine_ || !engine_->d->view) return;
    engine_->d->view->update();
    // A hidden window is not painted; when the application already drew its
    // first frame, that frame is the one a waiting callback is for.
    if (engine_->d->firstFrameDrawn && engine_->d->nextFrame) {
        Engine::Impl* impl = engine_->d.get();
        // Runs from the event loop, after this call returns. With the view as context the timer is
        // dropped if the view dies, which keeps the raw impl pointer from outliving its object. If
        // a frame delivers the callback first, deliverFrame finds none and returns.
        QTimer::singleShot(0, engine_->d->view, [impl] { impl->deliverFrame(); });
    }
}

#ifdef _WIN32
std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) {
    // Qt's own windows get their messages from the same loop.
    return std::nullopt;
}
#else
// 96 is the DPI at a ratio of 1, also given for a null screen; a ratio of 1.5 gives 144.
unsigned GetDpiForMonitor(QScreen* monitor) {
    if (!monitor) return 96;
    return unsigned(qRound(96 * monitor->devicePixelRatio()));
}
#endif

}  // namespace engine
