// The client through a real HTTP proxy: Debian's tinyproxy on loopback with basic authentication
// between the client and the local service. Listings, sign-in and downloads pass through it with
// the right password; a wrong one fails with words that name the proxy; the password shows up in
// none of the program's logs.
#include "ChildProcess.h"
#include "TransferSupport.h"

#include "client/WebRequest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <mutex>

namespace zumotest {
namespace {

const QString kProxyUser = QStringLiteral("zumo-proxy");
const QString kProxyPassword = QStringLiteral("Pr0xy-s3cret-7Q");

// tinyproxy in the foreground on a free loopback port, admitting one user.
class TinyProxy {
public:
    static QString Program() { return QStringLiteral("/usr/bin/tinyproxy"); }

    bool Start() {
        if (!dir_.isValid() || !QFile::exists(Program()))
            return false;
        for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
            const quint16 port = FreePort();
            QFile conf(dir_.filePath(QStringLiteral("tinyproxy.conf")));
            if (port == 0 || !conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 64\n"
                                      "LogLevel Info\nLogFile \"%2\"\nBasicAuth %3 %4\n")
                           .arg(port)
                           .arg(LogFile(), kProxyUser, kProxyPassword)
                           .toUtf8());
            conf.close();
            if (!child_.spawn(Program(),
                              {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()},
                              {.outFile = dir_.filePath(QStringLiteral("out.txt")),
                               .errFile = dir_.filePath(QStringLiteral("err.txt"))}))
                return false;
            if (Accepts(port))
                port_ = port;
            else
                child_.stop();
        }
        return port_ != 0;
    }
    quint16 Port() const { return port_; }
    // The requests the proxy has passed on so far (plain requests and tunnels alike).
    int Forwarded() const {
        QFile log(LogFile());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count("]: Request (file descriptor"));
    }

private:
    QString LogFile() const { return dir_.filePath(QStringLiteral("tinyproxy.log")); }
    static quint16 FreePort() {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    bool Accepts(quint16 APort) {
        const QDeadlineTimer timer(std::chrono::seconds(20));
        while (!timer.hasExpired() && child_.isRunning()) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, APort);
            if (socket.waitForConnected(200))
                return true;
            socket.abort();
            QThread::msleep(20);
        }
        return false;
    }

    QTemporaryDir dir_;
    ChildProcess child_;
    quint16 port_ = 0;
};

// Everything the request log (and its window) is handed while it exists.
class RequestLog {
public:
    RequestLog() {
        SetHttpLogHook([this](const QString& AUrl, const QString& AAnswer) {
            const std::lock_guard lock(mutex_);
            text_ += AUrl + u'\n' + AAnswer + u'\n';
            ++calls_;
        });
    }
    ~RequestLog() { SetHttpLogHook({}); }
    QString Text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }
    int Calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    QString text_;
    int calls_ = 0;
};

class Proxy_ : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_TRUE(QFile::exists(TinyProxy::Program()))
            << "tinyproxy is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(proxy_.Start()) << "tinyproxy did not start";
    }
    QByteArray ProxyIni(const QString& APassword) const {
        return QStringLiteral("[Proxy]\nHost=127.0.0.1\nPort=%1\nUser=%2\nPassword=%3\n"
                              "Enabled=1\n")
            .arg(proxy_.Port())
            .arg(kProxyUser, APassword)
            .toUtf8();
    }
    // Runs a worker to its end.
    static bool Finish(TZumoUpDownThread& AWorker) {
        AWorker.start();
        return waitFor([&] { return AWorker.isFinished(); }, std::chrono::seconds(120));
    }
    // What the program and the service wrote down must not hold the proxy's password.
    void ExpectNoPassword(const RequestLog& ALog, const QString& APassword) {
        EXPECT_FALSE(ALog.Text().contains(APassword));
        EXPECT_FALSE(Server().logText().contains(APassword));
    }

    TinyProxy proxy_;
};

TEST_F(Proxy_, SignInListingAndDownloadPassThroughTheProxyWithItsPassword) {
    RequestLog log;
    auto fs = NewClient(ProxyIni(kProxyPassword));
    ASSERT_TRUE(fs->Proxy().Enabled);
    ASSERT_TRUE(fs->SignIn(Server().demoEmail(), Server().demoPassword()))
        << LastHttpError().toStdString();
    const int afterSignIn = proxy_.Forwarded();
    EXPECT_GE(afterSignIn, 1);

    auto readme = Find(*fs, {"Home Dock", "Main Disk", "Readme.txt"});
    ASSERT_TRUE(readme);
    const int afterListing = proxy_.Forwarded();
    EXPECT_GT(afterListing, afterSignIn);

    auto worker = Download(fs.get(), readme.get(), local_.path(), false, false, false, false);
    ASSERT_TRUE(Finish(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_GT(proxy_.Forwarded(), afterListing);
    EXPECT_EQ(ReadLocal(local_.filePath("Readme.txt")), RemoteBytes(*fs, *readme));

    EXPECT_GE(log.Calls(), 3);
    ExpectNoPassword(log, kProxyPassword);
}

TEST_F(Proxy_, AWrongPasswordFailsWithWordsThatNameTheProxy) {
    const QString wrong = QStringLiteral("not-the-Pr0xy-password");
    RequestLog log;
    {
        auto fs = NewClient(ProxyIni(wrong));
        EXPECT_FALSE(fs->SignIn(Server().demoEmail(), Server().demoPassword()));
        EXPECT_EQ(LastHttpError(),
                  QStringLiteral("the proxy refused the user name or password (HTTP 407)"));
        EXPECT_FALSE(fs->Enabled());
    }
    // Signed in with the right password, then changed while the client is in use (the options
    // dialog does this): the next download fails and leaves nothing behind.
    auto fs = NewClient(ProxyIni(kProxyPassword));
    ASSERT_TRUE(fs->SignIn(Server().demoEmail(), Server().demoPassword()));
    auto readme = Find(*fs, {"Home Dock", "Main Disk", "Readme.txt"});
    ASSERT_TRUE(readme);
    THostData proxy = fs->Proxy();
    proxy.Pass = wrong;
    fs->SetProxy(proxy);
    auto worker = Download(fs.get(), readme.get(), local_.path(), false, false, false, false);
    ASSERT_TRUE(Finish(*worker));
    EXPECT_EQ(worker->State(), ptError);
    EXPECT_EQ(LocalTree(local_.path()), QStringList{});
    TZumoItemList list;
    EXPECT_NE(TZumoReadDirThread::ReadWaited(fs.get(), nullptr, false, list), 0);

    ExpectNoPassword(log, wrong);
    ExpectNoPassword(log, kProxyPassword);
}

} // namespace
} // namespace zumotest
