#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace zumotest {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

QString binaryDir() {
    const QString dir = qEnvironmentVariable("ZUMO_TEST_BIN_DIR");
    if (!dir.isEmpty())
        return dir;
    // Run by hand: the build tree is the nearest folder above the test with a CMake cache.
    QDir up(QCoreApplication::applicationDirPath());
    do {
        if (up.exists(QStringLiteral("CMakeCache.txt")))
            return up.absolutePath();
    } while (up.cdUp());
    return QCoreApplication::applicationDirPath();
}

} // namespace zumotest
