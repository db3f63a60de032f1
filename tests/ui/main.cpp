// The main-window tests need a QApplication for the whole run. Received hand-overs are written
// to a log file of this run (the program reads the variable once).
#include "UiTestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir runDir;
    zumotest::SetHandOverLogFileName(runDir.filePath(QStringLiteral("handover.log")));
    qputenv("ZUMOVIEWER_HANDOVER_LOG", zumotest::HandOverLogFileName().toUtf8());
    QApplication app(argc, argv);
    // The tests close main windows; that must not end the event loops of later tests.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
