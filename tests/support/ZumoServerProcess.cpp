/*
 * Runs the built zumoserver as a child process on a port it picks itself, keeping its output files
 * in a temporary folder. start() reads the port and the control secret from that output; stop()
 * clears both. get() sends plain-HTTP requests to that port, and the control helpers (setFaults
 * and the counters) build on get(). They therefore only work between a successful start() and the
 * next stop().
 */
#include "ZumoServerProcess.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace zumotest {

ZumoServerProcess::ZumoServerProcess() : ZumoServerProcess(Options{}) {}

ZumoServerProcess::ZumoServerProcess(Options options) : options_(std::move(options)) {}

ZumoServerProcess::~ZumoServerProcess() {
    stop();
}

QString ZumoServerProcess::binaryPath() {
    return binaryDir() + QStringLiteral("/server/zumoserver");
}

// Stopping first lets start() run again on the same object. Each start makes a new temporary
// folder, so the log, and the data unless Options::dataDir is set, starts empty.
bool ZumoServerProcess::start(std::chrono::milliseconds deadline) {
    stop();
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        return false;
    // Port 0 makes the server choose a free port; the real one is read from its listening line
    // below.
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                     dataDir()};

    // demoLarge implies --demo, so it never has to be set together with demo.
    if (options_.demo || options_.demoLarge)
        args << QStringLiteral("--demo");
    if (options_.demoLarge)
        args << QStringLiteral("--demo-large");
    if (options_.control)
        args << QStringLiteral("--control");
    args << options_.extraArgs;
    // The request log goes to a file: a pipe nobody reads would fill and stall the server.
    if (!child_.spawn(binaryPath(), args,
                      {.outFile = dir_->filePath(QStringLiteral("server.out")),
                       .errFile = dir_->filePath(QStringLiteral("server.log")),
                       .environment = options_.environment}))
        return false;
    static const QRegularExpression listening(
        QStringLiteral("zumoserver listening on [^\\s]+:(\\d+)"));
    // remainingTime() is clamped at 0 because it reports -1 for a deadline that never expires.
    const QDeadlineTimer timer(deadline);
    bool ready = waitFor(
        [&] {
            const auto match = listening.match(logText());
            if (match.hasMatch())
                port_ = match.captured(1).toUShort();
            // Polling also ends when the process exits early. port_ then stays 0 and start()
            // returns false.
            return port_ != 0 || !isRunning();
        },
        std::chrono::milliseconds(std::max<qint64>(timer.remainingTime(), 0)));
    // The secret is read even when start failed. Without a match the capture is empty, and get()
    // then sends no secret header.
    static const QRegularExpression secret(QStringLiteral("control secret: (\\S+)"));
    controlSecret_ = secret.match(logText()).captured(1).toLatin1();
    return ready && port_ != 0;
}

void ZumoServerProcess::stop() {
    // Sanitizer output is only checked when a process was spawned, so destroying a never-started
    // object adds no failure.
    const bool started = child_.pid() != 0;
    child_.stop();
    port_ = 0;
    controlSecret_.clear();
    if (started)
        checkSanitizerReports();
}

// In a sanitizer build the service is checked too: what its sanitizer wrote fails the test.
void ZumoServerProcess::checkSanitizerReports() const {
    // The patterns are the first lines ThreadSanitizer, AddressSanitizer, LeakSanitizer and UBSan
    // ("runtime error:") write. The failure quotes up to 6000 characters from the first match.
    static const QRegularExpression report(QStringLiteral(
        "WARNING: ThreadSanitizer:|ERROR: (Address|Leak)Sanitizer:|: runtime error:"));
    const QString text = logText();
    const auto found = report.match(text);
    if (found.hasMatch())
        ADD_FAILURE() << "zumoserver's sanitizer reported:\n"
                      << text.mid(found.capturedStart(), 6000).toStdString();
}

bool ZumoServerProcess::isRunning() const {
    return child_.isRunning();
}

QString ZumoServerProcess::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

// Empty while there is no data folder, i.e. before the first start when no Options::dataDir was
// given.
QString ZumoServerProcess::caFile() const {
    const QString data = dataDir();
    return data.isEmpty() ? QString() : data + QStringLiteral("/cert.pem");
}

QString ZumoServerProcess::dataDir() const {
    if (!options_.dataDir.isEmpty())
        return options_.dataDir;
    return dir_ ? dir_->path() : QString();
}

// Refuses when no Options::dataDir was given, because the next start would replace a temporary
// folder. It stops the server first so the database is not in use, and opens it without creating
// it, so a missing database gives false.
bool ZumoServerProcess::renameStoredItems(const QString& AOld, const QString& ANew) {
    if (options_.dataDir.isEmpty())
        return false;
    stop();
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(dataDir() + QStringLiteral("/zumoserver.db"));
    bool renamed = false;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray oldName = AOld.toUtf8();
        const QByteArray newName = ANew.toUtf8();
        if (sqlite3_prepare_v2(db, "UPDATE items SET name = ?1 WHERE name = ?2", -1, &st,
                               nullptr) == SQLITE_OK) {
            // SQLITE_TRANSIENT makes SQLite copy the text. ?1 is the new name and ?2 the old one.
            sqlite3_bind_text(st, 1, newName.constData(), int(newName.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, oldName.constData(), int(oldName.size()), SQLITE_TRANSIENT);
            // True only when the update finished and changed at least one row; an unknown old name
            // gives false.
            renamed = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) > 0;
        }
        // sqlite3_finalize and sqlite3_close accept null, so both run on every path.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return renamed;
}

QString ZumoServerProcess::logText() const {
    if (!dir_)
        return {};
    QString text;
    // stdout comes first, then stderr. A file that cannot be opened is skipped, and before the
    // first start the text is empty.
    for (const char* name : {"server.out", "server.log"}) {
        QFile file(dir_->filePath(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

qint64 ZumoServerProcess::receivedRequests() const {
    return count(QStringLiteral("requests"));
}

qint64 ZumoServerProcess::receivedBodyBytes() const {
    return count(QStringLiteral("bodyBytes"));
}

qint64 ZumoServerProcess::sentBodyBytes() const {
    return count(QStringLiteral("sentBytes"));
}

// Any non-200 answer (including 0 for no connection), or a missing or non-integer field, gives -1.
// For the body {"requests":12}, count("requests") is 12.
qint64 ZumoServerProcess::count(const QString& AName) const {
    int status = 0;
    const QByteArray answer = get(QStringLiteral("/_control/counts"), &status);
    if (status != 200)
        return -1;
    return QJsonDocument::fromJson(answer).object().value(AName).toInteger(-1);
}

// The socket bypasses any proxy. "Connection: close" makes the server end the connection, which is
// what ends the read loop.
QByteArray ZumoServerProcess::get(const QString& pathAndQuery, int* status) const {
    if (status)
        *status = 0;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForConnected(10000))
        return {};
    const QByteArray secret =
        controlSecret_.isEmpty() ? QByteArray() : "X-Control-Secret: " + controlSecret_ + "\r\n";
    socket.write("GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: " + host().toUtf8() +
                 "\r\nConnection: close\r\n" + secret + "\r\n");
    QByteArray reply;
    const QDeadlineTimer timer(std::chrono::seconds(30));
    // The loop stops only when no bytes are waiting, none came within 200 ms, and the socket is no
    // longer connected, or after 30 s. The final readAll picks up bytes left after the last wait.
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
    // The body is returned as the raw bytes after the first blank line.
    return reply.mid(headerEnd + 4);
}

bool ZumoServerProcess::setFaults(const Faults& f) {
    // Every switch is sent on each call, so fields left at their defaults switch off again;
    // clearFaults relies on this. status_method is added only when one is named.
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
            .arg(f.rateLimit) +
        (f.statusMethod.isEmpty() ? QString() : QStringLiteral("&status_method=") + f.statusMethod);
    int status = 0;
    get(query, &status);
    return status == 200;
}

} // namespace zumotest
