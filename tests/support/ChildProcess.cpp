/*
 * Runs, watches and ends a child program through POSIX calls. spawn turns Qt strings into argv and
 * an environment, sends output to files through spawn file actions, and records the pid. isRunning
 * looks at the child without reaping it, while stop and waitExit finish with Reap, which polls
 * waitpid and collects the ended child. pid_ stays nonzero from a successful spawn until one of
 * those reaps it, and spawn first stops any earlier child.
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zumotest {

namespace {

// Waits up to AMsecs for the child to end and reaps it; true when it has ended. AStatus receives
// its wait status.
bool Reap(pid_t APid, int AMsecs, int* AStatus = nullptr) {
    const QDeadlineTimer timer(AMsecs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(APid, &status, WNOHANG);
        // An error other than EINTR (for example ECHILD, when the pid is no longer a child) counts
        // as ended, with status -1, so callers don't poll until the deadline.
        if (done == APid || (done < 0 && errno != EINTR)) {
            if (AStatus)
                *AStatus = done == APid ? status : -1;
            return true;
        }
        if (timer.hasExpired())
            return false;
        // Polls every 10 ms; with AMsecs 0 the loop checks once and returns false if the child is
        // still running.
        QThread::msleep(10);
    }
}

// The test's environment with AChanges ("NAME=value") put in.
std::vector<QByteArray> Environment(const QStringList& AChanges) {
    std::vector<QByteArray> result;
    for (char** entry = environ; *entry; ++entry)
        result.emplace_back(*entry);
    for (const QString& change : AChanges) {
        const QByteArray bytes = change.toLocal8Bit();
        // The name keeps its "=", so "PATH=/x" drops an inherited "PATH=..." but keeps
        // "PATHEXT=..." before the new entry is appended.
        const QByteArray name = bytes.left(bytes.indexOf('=') + 1);
        std::erase_if(result, [&](const QByteArray& AEntry) { return AEntry.startsWith(name); });
        result.push_back(bytes);
    }
    return result;
}

// The pointers point into AStrings, which must outlive the result; the trailing nullptr ends the
// array as posix_spawn requires.
std::vector<char*> Pointers(std::vector<QByteArray>& AStrings) {
    std::vector<char*> result;
    for (QByteArray& string : AStrings)
        result.push_back(string.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

bool ChildProcess::spawn(const QString& AProgram, const QStringList& AArgs,
                         const Options& AOptions) {
    // Any earlier child is ended and reaped first, so one object never tracks two pids.
    stop();
    const QByteArray out = QFile::encodeName(AOptions.outFile);
    const QByteArray err = QFile::encodeName(AOptions.errFile);
    const QByteArray dir = QFile::encodeName(AOptions.workingDirectory);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files are created or truncated with mode 0600; with no path the child inherits the test's
    // own stream.
    if (!out.isEmpty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.isEmpty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    const QByteArray program = QFile::encodeName(AProgram);
    // argv[0] is the program path itself.
    std::vector<QByteArray> argBytes{program};
    for (const QString& arg : AArgs)
        argBytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv = Pointers(argBytes);
    std::vector<QByteArray> envBytes = Environment(AOptions.environment);
    std::vector<char*> envp = Pointers(envBytes);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so AProgram must be a path; it returns an error number
    // rather than setting errno.
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    pid_ = pid;
    return true;
}

void ChildProcess::stop(bool AKill) {
    if (isRunning()) {
        ::kill(pid_t(pid_), AKill ? SIGKILL : SIGTERM);
        // Up to 10 s for the signal to end it, then SIGKILL and up to 5 s more.
        if (!Reap(pid_t(pid_), 10000)) {
            ::kill(pid_t(pid_), SIGKILL);
            Reap(pid_t(pid_), 5000);
        }
    } else if (pid_ != 0) {
        // Already ended but not yet reaped: collect it without waiting.
        Reap(pid_t(pid_), 0);
    }
    pid_ = 0;
}

int ChildProcess::waitExit(int AMsecs) {
    int status = 0;
    if (pid_ == 0 || !Reap(pid_t(pid_), AMsecs, &status))
        return -1;
    pid_ = 0;
    // Only a normal exit gives a code; death by a signal, or a failed reap that left status at -1,
    // gives -1.
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProcess::isRunning() const {
    // Checked without reaping, so that the process stays for stop() to reap.
    if (pid_ == 0)
        return false;
    siginfo_t info{};
    // si_pid stays 0 while the child has not ended; if waitid fails, for example because there is
    // no such child, it counts as not running.
    return ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

} // namespace zumotest
