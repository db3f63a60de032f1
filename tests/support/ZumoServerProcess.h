#pragma once
// Starts the built zumoserver on a free port with a fresh data folder, for end-to-end tests.
//
//     zumotest::ZumoServerProcess server({.demo = true});
//     ASSERT_TRUE(server.start()) << server.logText().toStdString();
//     client.setDefaultHost(server.host());   // "127.0.0.1:<port>"
//     client.setCaFile(server.caFile());      // the server's self-signed certificate
//     server.setFaults({.status = 503, .statusEvery = 2});
//
// The process is stopped (SIGTERM, then SIGKILL) and its data folder removed on destruction.
#include "ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

namespace zumotest {

class ZumoServerProcess {
public:
    struct Options {
        bool demo = false;            // demo account and data
        bool demoLarge = false;       // also "Huge folder" with 100,000 items
        bool control = true;          // run-time fault switches (setFaults)
        QStringList extraArgs = {};   // any further command-line options
        QString dataDir = {};         // a data folder of the caller's, kept (empty: a fresh one)
        QStringList environment = {}; // "NAME=value" entries for the server's environment
    };

    // Fault switches; the defaults are all off. See `zumoserver --help`.
    struct Faults {
        qint64 dropAfterBytes = -1; // drop content transfers after this many body bytes
        qint64 dropEvery = 1;       // ... on every Kth content request
        int status = 0;             // answer this HTTP status instead of running an API call
        qint64 statusEvery = 1;     // ... on every Kth API call
        QString statusMethod = {};  // ... of this method only (empty: of any)
        qint64 stallMs = 0;         // hold answers back this long
        qint64 stallEvery = 1;      // ... on every Kth request
        qint64 copyRate = 0;        // bytes per second of server-side copies (0: unlimited)
        qint64 rateLimit = 0;       // bytes per second of each content transfer (0: unlimited)
    };

    ZumoServerProcess();
    explicit ZumoServerProcess(Options options);
    ~ZumoServerProcess();
    ZumoServerProcess(const ZumoServerProcess&) = delete;
    ZumoServerProcess& operator=(const ZumoServerProcess&) = delete;

    // Starts the server and waits for its listening line. False when it did not come up in time
    // (logText() then tells why).
    bool start(std::chrono::milliseconds deadline = std::chrono::seconds(60));
    void stop();
    bool isRunning() const;
    qint64 pid() const { return child_.pid(); } // 0 when not running

    QString host() const; // "127.0.0.1:<port>"
    quint16 port() const { return port_; }
    QString caFile() const;  // the generated certificate (PEM), usable as the CA file
    QString dataDir() const; // the server's data folder
    QString demoEmail() const { return QStringLiteral("demo@zumo.test"); }
    QString demoPassword() const { return QStringLiteral("zumo-demo"); }

    // Sets the whole fault set through the control endpoint (needs Options::control).
    bool setFaults(const Faults& faults);
    // How many requests have reached the server so far, answered or held back (needs
    // Options::control); -1 when it cannot tell.
    qint64 receivedRequests() const;
    // How many body bytes of uploads the server has read from its connections so far (needs
    // Options::control); -1 when it cannot tell.
    qint64 receivedBodyBytes() const;
    // How many body bytes of downloads the server has written to its connections so far (needs
    // Options::control); -1 when it cannot tell.
    qint64 sentBodyBytes() const;
    bool clearFaults() { return setFaults(Faults{}); }

    // A small blocking plain-HTTP GET to this server, e.g. get("/svc/api/getUser?valtoken=..."),
    // with the control secret the server printed (needs Options::control for /_control/).
    // Returns the body; `status` receives the HTTP status (0 when the request failed).
    QByteArray get(const QString& pathAndQuery, int* status = nullptr) const;

    // Data the service itself would refuse to make: stops the server and renames the stored
    // items named AOld to ANew in its database. Needs Options::dataDir (a fresh start would
    // make new data); true when an item was renamed. start() then serves the changed data.
    bool renameStoredItems(const QString& AOld, const QString& ANew);

    // What the server wrote to stdout and stderr (one line per request), for diagnostics.
    QString logText() const;

    static QString binaryPath();

private:
    void checkSanitizerReports() const;
    // A number of /_control/counts.
    qint64 count(const QString& AName) const;

    Options options_;
    std::unique_ptr<QTemporaryDir> dir_;
    ChildProcess child_;
    quint16 port_ = 0;
    QByteArray controlSecret_; // printed by the server at start with --control
};

} // namespace zumotest
