// The host program: opens the top-level window and runs the application
// library from its data folder.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "app_entry.h"

namespace {

void showWindow(void* context) { static_cast<QWidget*>(context)->show(); }

int fail(const char* what) {
    std::fprintf(stderr, "Valdora 2.0: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("valdora"));
    QApplication::setOrganizationName(QStringLiteral("valdora"));

    QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so")));
    if (!library.load()) return fail("no se pudo cargar la biblioteca de la aplicación (data/app.so)");
    auto version = reinterpret_cast<decltype(&valdora_app_interface_version)>(
        library.resolve("valdora_app_interface_version"));
    auto entry = reinterpret_cast<decltype(&valdora_app_main)>(library.resolve("valdora_app_main"));
    if (!version || !entry || version() != VALDORA_APP_INTERFACE_VERSION)
        return fail("la biblioteca de la aplicación no tiene el punto de entrada esperado");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Valdora 2.0"));
    window.setGeometry(10, 10, 1280, 720);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    QList<QByteArray> args;
    for (int i = 1; i < argc; ++i) args << QByteArray(argv[i]);
    std::vector<const char*> argPointers;
    for (const QByteArray& a : args) argPointers.push_back(a.constData());

    QWidget* view = entry(int(argPointers.size()), argPointers.data(), &showWindow, &window);
    if (!view) return fail("no se pudo crear la vista de la aplicación");
    layout->addWidget(view);

    return app.exec();
}
