// GoogleTest entry shared by the library tests: a QCoreApplication exists for the whole run
// so that Qt classes needing one (timers, event loops, locale) behave as in the program.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
