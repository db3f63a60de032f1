#include "ZumoServerProcess.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zumotest {

ZumoServerProcess::ZumoServerProcess() : ZumoServerProcess(Options{}) {}

ZumoServerProcess::ZumoServerProcess(Options options) : options_(std::move(options)) {}

ZumoServerProcess::~ZumoServerProcess() {
    stop();
}

QString ZumoServerProcess::binaryPath() {
    return binaryDir() + QStringLiteral("/server/zumoserver");
}

bool ZumoServerProcess::start(std::chrono::milliseconds deadline) {
    stop();
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        return false;
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                     dataDir()};
    if (options_.demo || options_.demoLarge)
        args << QStringLiteral("--demo");
    if (options_.demoLarge)
        args << QStringLiteral("--demo-large");
    if (options_.control)
        args << QStringLiteral("--control");
    args << options_.extraArgs;
    // The request log goes to a file: a pipe nobody reads would fill and stall the server.
    const QByteArray out = QFile::encodeName(dir_->filePath(QStringLiteral("server.out")));
    const QByteArray log = QFile::encodeName(dir_->filePath(QStringLiteral("server.log")));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const QByteArray program = QFile::encodeName(binaryPath());
    std::vector<QByteArray> argBytes{program};
    for (const QString& arg : args)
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
    static const QRegularExpression listening(
        QStringLiteral("zumoserver listening on [^\\s]+:(\\d+)"));
    const QDeadlineTimer timer(deadline);
    bool ready = waitFor(
        [&] {
            const auto match = listening.match(logText());
            if (match.hasMatch())
                port_ = match.captured(1).toUShort();
            return port_ != 0 || !isRunning();
        },
        std::chrono::milliseconds(std::max<qint64>(timer.remainingTime(), 0)));
    return ready && port_ != 0;
}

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

void ZumoServerProcess::stop() {
    if (isRunning()) {
        ::kill(pid_t(pid_), SIGTERM);
        if (!Reap(pid_t(pid_), 10000)) {
            ::kill(pid_t(pid_), SIGKILL);
            Reap(pid_t(pid_), 5000);
        }
    }
    pid_ = 0;
    port_ = 0;
}

bool ZumoServerProcess::isRunning() const {
    // Checked without reaping, so that the process stays for stop() to reap.
    if (pid_ == 0)
        return false;
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

QString ZumoServerProcess::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString ZumoServerProcess::caFile() const {
    return dir_ ? dir_->filePath(QStringLiteral("cert.pem")) : QString();
}

QString ZumoServerProcess::dataDir() const {
    return dir_ ? dir_->path() : QString();
}

QString ZumoServerProcess::logText() const {
    if (!dir_)
        return {};
    QString text;
    for (const char* name : {"server.out", "server.log"}) {
        QFile file(dir_->filePath(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

qint64 ZumoServerProcess::receivedRequests() const {
    int status = 0;
    const QByteArray answer = get(QStringLiteral("/_control/counts"), &status);
    if (status != 200)
        return -1;
    return QJsonDocument::fromJson(answer).object().value(QStringLiteral("requests")).toInteger(-1);
}

QByteArray ZumoServerProcess::get(const QString& pathAndQuery, int* status) const {
    if (status)
        *status = 0;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: " + host().toUtf8() +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    const QDeadlineTimer timer(std::chrono::seconds(30));
    while (!timer.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200) &&
            socket.state() != QAbstractSocket::ConnectedState)
            break;
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.") || headerEnd < 0)
        return {};
    if (status)
        *status = reply.mid(9, 3).toInt();
    return reply.mid(headerEnd + 4);
}

bool ZumoServerProcess::setFaults(const Faults& f) {
    const QString query =
        QStringLiteral("/_control/faults?drop_after=%1&drop_every=%2&status=%3&status_every=%4"
                       "&stall_ms=%5&stall_every=%6&copy_rate=%7&rate_limit=%8")
            .arg(f.dropAfterBytes)
            .arg(f.dropEvery)
            .arg(f.status)
            .arg(f.statusEvery)
            .arg(f.stallMs)
            .arg(f.stallEvery)
            .arg(f.copyRate)
            .arg(f.rateLimit);
    int status = 0;
    get(query, &status);
    return status == 200;
}

} // namespace zumotest
