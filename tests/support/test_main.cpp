#include <QApplication>
#include <ctime>
#include <gtest/gtest.h>

#include "support/test_env.h"
#include "utils/log.h"

// Every test program runs on a real QApplication (offscreen), so widgets,
// timers and the network stack behave as in the program.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The server reads times without a zone as UTC and the program must not:
    // a zone away from UTC shows where one is read as the other.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "America/Bogota");
        tzset();
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testsupport::installTestEnvironment();
    Log::installLogFilter();  // as the program does at start
    const int result = RUN_ALL_TESTS();
    testsupport::removeTestEnvironment();
    return result;
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's settings, built in so that every way of running a
// test program uses them. Leak checking is off: at exit each program still
// holds coroutine frames that wait on timers, screens or dialogs that are
// gone, and the checker reports those as (indirect) leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:detect_stack_use_after_return=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
#endif
