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

// Waits up to AMsecs for the child to end and reaps it; true when it has ended.
bool Reap(pid_t APid, int AMsecs) {
    const QDeadlineTimer timer(AMsecs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(APid, &status, WNOHANG);
        if (done == APid || (done < 0 && errno != EINTR))
            return true;
        if (timer.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

} // namespace

bool ChildProcess::spawn(const QString& AProgram, const QStringList& AArgs, const QString& AOutFile,
                         const QString& AErrFile) {
    stop();
    const QByteArray out = QFile::encodeName(AOutFile);
    const QByteArray err = QFile::encodeName(AErrFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray program = QFile::encodeName(AProgram);
    std::vector<QByteArray> argBytes{program};
    for (const QString& arg : AArgs)
        argBytes.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& arg : argBytes)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    pid_ = pid;
    return true;
}

void ChildProcess::stop() {
    if (isRunning()) {
        ::kill(pid_t(pid_), SIGTERM);
        if (!Reap(pid_t(pid_), 10000)) {
            ::kill(pid_t(pid_), SIGKILL);
            Reap(pid_t(pid_), 5000);
        }
    } else if (pid_ != 0) {
        Reap(pid_t(pid_), 0);
    }
    pid_ = 0;
}

bool ChildProcess::isRunning() const {
    // Checked without reaping, so that the process stays for stop() to reap.
    if (pid_ == 0)
        return false;
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

} // namespace zumotest
