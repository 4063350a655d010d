#pragma once

#include <QObject>

#include "engine.h"

class HostWindow;

// Lets the program tests watch the window from outside. With
// VALDORA_HOST_REPORT set it prints the entrypoint arguments, the
// registered plugins and the window's title and geometry (physical pixels)
// when it is shown, with whether the first frame was drawn by then. With
// VALDORA_HOST_CLOSE_AFTER_SHOWN set it closes the window a moment after it
// was shown, as a person would. Inert otherwise.
class HostProbe : public QObject {
public:
    HostProbe(HostWindow& window, const engine::EngineProject& project);
    void Watch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HostWindow& window_;
    bool report_;
    bool close_after_shown_;
    bool shown_ = false;
};
