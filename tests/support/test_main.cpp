#include <QApplication>
#include <gtest/gtest.h>

#include "support/test_env.h"
#include "utils/log.h"

// Every test program runs on a real QApplication (offscreen), so widgets,
// timers and the network stack behave as in the program.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testsupport::installTestEnvironment();
    Log::installLogFilter();  // as the program does at start
    return RUN_ALL_TESTS();
}
