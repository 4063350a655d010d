/*
 * Turns the window's life into lines on standard output that a separate process can read. The
 * constructor reads both switches once and prints the arguments; Watch then lists the plugins and
 * hooks the window; the event filter reports the first show and, if asked, schedules the close.
 * Watch needs an opened window that is not yet shown, so it runs after Open and before the event
 * loop.
 */
#include "host_probe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "host_window.h"

HostProbe::HostProbe(HostWindow& window, const engine::EngineProject& project)
    : window_(window),
      report_(qEnvironmentVariableIsSet("VALDORA_HOST_REPORT")),
      close_after_shown_(qEnvironmentVariableIsSet("VALDORA_HOST_CLOSE_AFTER_SHOWN")) {
    if (!report_) return;
    std::printf("argumentos: %zu\n", project.entrypoint_arguments().size());
    for (const std::string& argument : project.entrypoint_arguments())
        std::printf("argumento: [%s]\n", argument.c_str());
    std::fflush(stdout);
}

void HostProbe::Watch() {
    if (!report_ && !close_after_shown_) return;
    if (QWidget* frame = window_.GetHandle()) frame->installEventFilter(this);
    if (report_ && window_.view_controller() && window_.view_controller()->engine()) {
        std::string names;
        for (const std::string& name : window_.view_controller()->engine()->RegisteredPlugins())
            names += (names.empty() ? "" : ",") + name;
        std::printf("complementos: %s\n", names.c_str());
        std::fflush(stdout);
    }
}

bool HostProbe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || shown_) return false;
    shown_ = true;
    auto* frame = static_cast<QWidget*>(watched);
    if (report_) {
        // Qt geometry is in logical pixels: a width of 1024 at ratio 1.25 prints as 1280.
        const qreal ratio = frame->devicePixelRatioF();
        const QRect geometry = frame->geometry();
        const auto* controller = window_.view_controller();
        const bool drawn = controller && controller->engine() && controller->engine()->FirstFrameDrawn();
        std::printf("ventana: titulo=[%s] x=%ld y=%ld ancho=%ld alto=%ld primer_cuadro=%d\n",
                    frame->windowTitle().toUtf8().constData(), std::lround(geometry.x() * ratio),
                    std::lround(geometry.y() * ratio), std::lround(geometry.width() * ratio),
                    std::lround(geometry.height() * ratio), drawn ? 1 : 0);
        std::fflush(stdout);
    }
    // With the frame as context object, the timer is dropped if the frame is deleted first.
    if (close_after_shown_) QTimer::singleShot(300, frame, &QWidget::close);
    return false;
}
