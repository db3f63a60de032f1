#pragma once
// Shared pieces of the zumoserver black-box tests: a small libcurl client and a fixture that
// runs one demo server for a whole test suite and signs in.
#include "PostgresCluster.h"
#include "ZumoServerProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace servertest {

struct Reply {
    long status = 0;  // 0 when the transfer failed
    int curlCode = 0; // CURLcode of the transfer
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case

    // const, so that lookups copy values instead of referring into the temporary object
    const QJsonObject json() const;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;                 // sent with PUT
    std::string caFile;               // for https
    std::string tls12Ciphers;         // non-empty: TLS 1.2 only, with these cipher suites
    long timeoutSeconds = 60;
};

Reply perform(const Request& request);
Reply httpGet(const std::string& url, std::vector<std::string> headers = {});
Reply httpPut(const std::string& url, const std::string& body,
              std::vector<std::string> headers = {});

// Form-escapes like the client: UTF-8, letters, digits and !$'()*-.@_ kept, space as "+".
std::string formEscape(const std::string& text);

// A PNG picture of the given size (a plain colour with a yellow block), as a file body.
std::string pngPicture(int width, int height);

// One plain connection driven byte by byte, for requests that stop half-way or overlap.
class RawConnection {
public:
    // From `from` (a local address such as 127.0.0.2) when given.
    explicit RawConnection(quint16 port, const QString& from = {});
    bool isConnected() const;
    void send(const QByteArray& bytes);
    // Reads until `marker` has arrived (true) or the server closed or 20 s passed (false).
    bool readUntil(const QByteArray& marker);
    // One whole answer (header and Content-Length body), taken off what was read.
    QByteArray readAnswer();
    QByteArray received() const { return received_; }
    void hangUp() { socket_->abort(); }
    // True once the server has closed the connection (looks for 10 ms at most).
    bool closedByServer();

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray received_;
};

// What a running process holds, read from /proc: resident memory in KiB (VmRSS) and open
// descriptors; -1 when it cannot be read.
int64_t residentKib(qint64 pid);
int openDescriptors(qint64 pid);

// The status of the first answer in raw bytes, 0 when there is none.
int statusOf(const QByteArray& answer);

// The options with the database this test program runs its servers on, when not SQLite.
zumotest::ZumoServerProcess::Options withTestDatabase(zumotest::ZumoServerProcess::Options options);

class DemoServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // (Re)starts the suite's server and signs in to the demo account again.
    static void startServer(const zumotest::ZumoServerProcess::Options& options,
                            const std::string& password = "zumo-demo");
    // Signs in by "loginUser" over TLS; the reply (its "valtoken" on success).
    static Reply login(const std::string& password);

    static zumotest::ZumoServerProcess& server() { return *server_; }
    static std::string base() { return "http://" + server_->host().toStdString(); }
    static std::string api(const std::string& method, const std::string& query);
    // API call with the session token and the main service's device and service ids.
    static Reply call(const std::string& method, const std::string& query = {});
    // The same for another service of the demo device.
    static Reply callIn(const std::string& serviceId, const std::string& method,
                        const std::string& query = {});
    // Content URL of an item of the main service.
    static std::string contentUrl(const std::string& fileId);
    // Id of the named child in a folder of the main service ("0": top level), "" when absent.
    static std::string childId(const std::string& parentId, const std::string& name,
                               bool showHidden = false, const std::string& serviceId = {});
    // A fresh empty folder at the top of the main service for one test's changes.
    static std::string freshFolder(const std::string& name);
    // Creates a file in a folder and PUTs its body; returns its id.
    static std::string putFile(const std::string& parentId, const std::string& name,
                               const std::string& body);

    static std::unique_ptr<zumotest::ZumoServerProcess> server_;
    static std::string token_, deviceId_, serviceId_, otherServiceId_, emptyDeviceId_;
};

// A demo server on a data folder that outlives restarts: for what the server makes of the data
// it finds at start. Tests change the database (zumoserver::SqliteDatabase) while it is stopped.
class KeptDataTest : public DemoServerTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    struct Start {
        QStringList args = {};
        QStringList environment = {};
        std::string password = "zumo-demo"; // to sign in with
        bool demo = true;                   // --demo: demo account, password set at start
    };
    static void restart(const Start& start);
    static void restart();
    static std::string dataDir() { return data_->path().toStdString(); }
    static std::string databasePath() { return dataDir() + "/zumoserver.db"; }

    static std::unique_ptr<QTemporaryDir> data_;
};

} // namespace servertest
