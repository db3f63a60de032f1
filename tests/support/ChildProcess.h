#pragma once
// A program run by a test, its standard output and error going to files. It is started with
// posix_spawn rather than QProcess: QProcess's vfork-style child runs ThreadSanitizer's hooks in
// the test's own memory, which leaves the sanitizer blind to later locking in the test process.
// The process is stopped (SIGTERM, then SIGKILL) and reaped on destruction.
#include <QString>
#include <QStringList>

namespace zumotest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts AProgram (a path) with AArgs; false when it could not be started.
    bool spawn(const QString& AProgram, const QStringList& AArgs, const QString& AOutFile,
               const QString& AErrFile);
    void stop();
    bool isRunning() const;

private:
    qint64 pid_ = 0; // 0 when none
};

} // namespace zumotest
