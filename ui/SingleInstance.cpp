/*
 * Keeps a single instance per executable and carries a second start's request to the running
 * instance. TMutexCheck takes a lock file without waiting; PostListDDE joins the lines and keeps
 * calling SendOnce until it succeeds or its deadline passes. THandOverServer listens on a socket,
 * gathers each connection's bytes until the sender disconnects, then splits them into lines and
 * emits them. Both ends build the socket name with HandOverChannelName, so they must use the same
 * topic and the same guard name.
 */
#include "ui/SingleInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// A running instance may have taken its guard and not yet opened its channel; a second start
// waits this long for it.
constexpr int kChannelWaitMs = 10000;
// With a 10000 ms wait and connects that fail at once, this allows roughly a hundred tries.
constexpr int kChannelRetryMs = 100;
constexpr int kWriteTimeoutMs = 5000;

QString ExecutablePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object, the link /proc/self/exe is resolved to the path of the
    // executable.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The full path is too long and too free in its characters for a socket name, so names carry a
// digest of it.
QString GuardDigest(const QString& AGuardName) {
    const QByteArray digest =
        QCryptographicHash::hash(AGuardName.toUtf8(), QCryptographicHash::Sha256);
    // SHA-256 gives 32 bytes, which is 64 hex digits; the first 24 of them are kept.
    return QString::fromLatin1(digest.toHex().left(24));
}

bool SendOnce(const QString& AChannel, const QByteArray& AText) {
    QLocalSocket socket;
    socket.connectToServer(AChannel, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kWriteTimeoutMs))
        return false;
    qint64 written = 0;
    // write may accept only part of the data, so the loop continues from the offset it has
    // reached.
    while (written < AText.size()) {
        const qint64 n = socket.write(AText.constData() + written, AText.size() - written);
        if (n < 0)
            return false;
        written += n;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return false;
    }
    // The disconnect is what tells the receiver that the text is complete.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    return true;
}

} // namespace

QString GuardNameOf(const QString& AExecutablePath) {
    QString name = AExecutablePath;
    // Only backslashes change: "C:\a\b" becomes "C:_a_b", and a path with "/" stays as it is.
    name.replace(u'\\', u'_');
    return name;
}

QString DefaultGuardName() {
    return GuardNameOf(ExecutablePath());
}

QString InstanceRuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString GuardLockFileName(const QString& AGuardName) {
    return InstanceRuntimeFolder() + QStringLiteral("/zumoviewer-") + GuardDigest(AGuardName) +
           QStringLiteral(".lock");
}

QString HandOverChannelName(const QString& ATopic, const QString& AGuardName) {
    return InstanceRuntimeFolder() + u'/' + ATopic + u'-' + GuardDigest(AGuardName) +
           QStringLiteral(".sock");
}

QByteArray JoinMacroLines(const QStringList& ALines) {
    QByteArray text;
    for (const QString& line : ALines) {
        text += line.toUtf8();
        // Every line, the last one included, gets CR LF; an empty list gives an empty text, and a
        // line that holds CR LF itself arrives as two lines.
        text += "\r\n";
    }
    return text;
}

QStringList SplitMacroText(const QByteArray& AText) {
    // "a\r\nb\r\n" splits into "a", "b", "", and the empty tail is dropped; an empty text gives no
    // lines.
    QStringList lines = QString::fromUtf8(AText).split(QStringLiteral("\r\n"));
    // Every line ends in CR LF, so the text after the last one is no line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

TMutexCheck::TMutexCheck(const QString& AMutexStr)
    : FGuardName(AMutexStr.isEmpty() ? DefaultGuardName() : AMutexStr) {
    auto lock = std::make_unique<QLockFile>(GuardLockFileName(FGuardName));
    // Only a lock whose process has ended is stale, however old it is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        FMutexHandle = std::move(lock);
        return;
    }
    FAlreadyExists = lock->error() == QLockFile::LockFailedError;
}

TMutexCheck::~TMutexCheck() {
    // Only a lock this process took is released.
    if (FMutexHandle)
        FMutexHandle->unlock();
}

bool TMutexCheck::PostListDDE(const QString& ADdeService, const QString& ADdeTopic,
                              const QStringList& APostList) const {
    Q_UNUSED(ADdeService);
    const QString channel = HandOverChannelName(ADdeTopic, FGuardName);
    const QByteArray text = JoinMacroLines(APostList);
    // Only a guard held elsewhere promises an instance that may still be opening its channel.
    const QDeadlineTimer deadline(FAlreadyExists ? kChannelWaitMs : 0);
    // There is always at least one try; with a zero deadline the loop stops after the first
    // failure.
    for (;;) {
        if (SendOnce(channel, text))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kChannelRetryMs);
    }
}

bool TMutexCheck::PostParamDDE(const QString& ADdeService, const QString& ADdeTopic) const {
    // mid(1) drops the executable's path.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return false;
    return PostListDDE(ADdeService, ADdeTopic, arguments);
}

THandOverServer::THandOverServer(QObject* AParent) : QObject(AParent) {}

THandOverServer::~THandOverServer() = default;

bool THandOverServer::Serve(const QString& ATopic, const QString& AGuardName) {
    // A repeated call replaces the earlier server.
    delete FServer;
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString channel = HandOverChannelName(ATopic, AGuardName);
    if (!FServer->listen(channel)) {
        // Listening can fail because a socket file was left behind, so a connect attempt that
        // lasts at most 1000 ms tells a leftover file from a live server.
        QLocalSocket probe;
        probe.connectToServer(channel);
        if (probe.waitForConnected(1000))
            return false; // a live instance serves it
        // The leftover file is removed so that the second listen can bind to the name.
        QLocalServer::removeServer(channel);
        if (!FServer->listen(channel))
            return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &THandOverServer::AcceptConnections);
    return true;
}

bool THandOverServer::IsServing() const {
    return FServer && FServer->isListening();
}

QString THandOverServer::ChannelName() const {
    return FServer ? FServer->fullServerName() : QString();
}

void THandOverServer::AcceptConnections() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        // The sender writes the whole macro and disconnects; the text is complete then.
        auto text = std::make_shared<QByteArray>();
        // Both the disconnected signal and the state check below can reach finish, and the flag
        // lets only the first of them deliver.
        auto done = std::make_shared<bool>(false);
        auto finish = [this, socket, text, done] {
            if (*done)
                return;
            *done = true;
            *text += socket->readAll();
            socket->deleteLater();
            Q_EMIT ExecuteMacro(SplitMacroText(*text));
        };
        connect(socket, &QLocalSocket::readyRead, this,
                [socket, text] { *text += socket->readAll(); });
        connect(socket, &QLocalSocket::disconnected, this, finish);
        // A sender that disconnected before this point sends no further disconnected signal, so
        // its buffered text is read now.
        if (socket->state() != QLocalSocket::ConnectedState)
            finish();
    }
}
