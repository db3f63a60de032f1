#include "ZumoServerProcess.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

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
    process_ = std::make_unique<QProcess>();
    // The request log goes to a file: a pipe nobody reads would fill and stall the server.
    process_->setStandardErrorFile(dir_->filePath(QStringLiteral("server.log")));
    process_->setStandardOutputFile(dir_->filePath(QStringLiteral("server.out")));
    process_->start(binaryPath(), args);
    if (!process_->waitForStarted(10000))
        return false;
    static const QRegularExpression listening(
        QStringLiteral("zumoserver listening on [^\\s]+:(\\d+)"));
    const QDeadlineTimer timer(deadline);
    bool ready = waitFor(
        [&] {
            const auto match = listening.match(logText());
            if (match.hasMatch())
                port_ = match.captured(1).toUShort();
            return port_ != 0 || process_->state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(std::max<qint64>(timer.remainingTime(), 0)));
    return ready && port_ != 0;
}

void ZumoServerProcess::stop() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    port_ = 0;
}

bool ZumoServerProcess::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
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
                       "&stall_ms=%5&stall_every=%6&copy_rate=%7")
            .arg(f.dropAfterBytes)
            .arg(f.dropEvery)
            .arg(f.status)
            .arg(f.statusEvery)
            .arg(f.stallMs)
            .arg(f.stallEvery)
            .arg(f.copyRate);
    int status = 0;
    get(query, &status);
    return status == 200;
}

} // namespace zumotest
