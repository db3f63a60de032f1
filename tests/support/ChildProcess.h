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
    struct Options {
        QString outFile = {};          // standard output to this file (empty: the test's own)
        QString errFile = {};          // standard error to this file (empty: the test's own)
        QString workingDirectory = {}; // empty: the test's own
        QStringList environment = {};  // "NAME=value" entries added to (or replacing) the test's
    };

    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts AProgram (a path) with AArgs; false when it could not be started.
    bool spawn(const QString& AProgram, const QStringList& AArgs, const Options& AOptions);
    // Ends it (SIGTERM, then SIGKILL), or only SIGKILL when AKill is true, and reaps it.
    void stop(bool AKill = false);
    bool isRunning() const;
    qint64 pid() const { return pid_; }
    // Waits until the process ends by itself and reaps it: its exit code, or -1 when it ended by
    // a signal or was still running at the deadline.
    int waitExit(int AMsecs);

private:
    qint64 pid_ = 0; // 0 when none
};

} // namespace zumotest
