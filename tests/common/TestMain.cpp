// Runs GoogleTest inside a Qt application object, so tests can use event
// loops, timers and queued signals. Test folders that touch widgets define
// ZANDREL_TEST_GUI in their own executable; this main reads it at run time
// through the environment instead, as the library is shared.
#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (qEnvironmentVariableIsSet("ZANDREL_TEST_GUI")) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
