#pragma once

// The one interface between the host program and the application library.
// The host resolves these symbols from data/app.so at run time.

class QWidget;

#if defined(_WIN32)
#define VALDORA_APP_EXPORT __declspec(dllexport)
#else
#define VALDORA_APP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

typedef void (*ValdoraFirstFrameCallback)(void* context);

// Version of this interface; the host refuses a library with another one.
VALDORA_APP_EXPORT int valdora_app_interface_version();

// Runs the application's start sequence on the running QApplication and
// returns its root view (owned by the caller). The arguments are handed on
// unused. `onFirstFrame` is called once, after the view painted for the
// first time. Returns null when the application cannot start.
VALDORA_APP_EXPORT QWidget* valdora_app_main(int argc, const char* const* argv, ValdoraFirstFrameCallback onFirstFrame,
                                             void* context);

// Called by the host for each of its platform plugins, after the entry.
// Answers 1 when the application has that facility, 0 otherwise.
VALDORA_APP_EXPORT int valdora_app_register_plugin(const char* name);
}

#define VALDORA_APP_INTERFACE_VERSION 2
