/*
 * Provides the black-box test helpers: a blocking libcurl client, raw socket connections, readers
 * of a process's /proc entries, and the DemoServerTest and KeptDataTest fixtures. perform() fills
 * a Reply through three callbacks: one appends the body, one collects header lines into a
 * lower-cased map, and one feeds PUT bodies from an offset. The fixtures keep one server process
 * and the session's token and ids in static members. startServer() must run before call(),
 * contentUrl() or childId(), which build URLs from those values. withTestDatabase() adds the
 * PostgreSQL address to each server's options when the run asks for PostgreSQL.
 */
#include "ServerTestSupport.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QNetworkProxy>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <curl/curl.h>

namespace servertest {

// Static, so one server and one sign-in serve every test of a suite; KeptDataTest inherits and
// shares these same members.
std::unique_ptr<zumotest::ZumoServerProcess> DemoServerTest::server_;
std::string DemoServerTest::token_, DemoServerTest::deviceId_, DemoServerTest::serviceId_,
    DemoServerTest::otherServiceId_, DemoServerTest::emptyDeviceId_;

const QJsonObject Reply::json() const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

namespace {

// libcurl may call this several times for one answer. Each piece is appended, and returning the
// full count tells libcurl every byte was taken.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Called once per header line; lines without a colon, such as the status line and the closing
// blank line, are skipped. For example, "Content-Type:  text/plain\r\n" becomes content-type
// mapped to text/plain, and a repeated header keeps only its last value.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        // Only leading spaces are stripped here; trailing spaces, CR and LF go on the next line.
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of("\r\n ") + 1);
        (*static_cast<std::map<std::string, std::string>*>(user))[name] = value;
    }
    return size * count;
}

// State of one PUT body being sent. The body is borrowed from the Request, and offset counts the
// bytes already handed over.
struct Upload {
    const std::string* body;
    size_t offset = 0;
};

size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    // Hands out at most one buffer's worth, and returns 0 once offset reaches the end to tell
    // libcurl the body is complete. For example, a 100-byte body with a 64-byte buffer goes out as
    // 64, then 36, then 0.
    const size_t n = std::min(size * count, upload->body->size() - upload->offset);
    std::copy_n(upload->body->data() + upload->offset, n, buffer);
    upload->offset += n;
    return n;
}

} // namespace

Reply perform(const Request& request) {
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // The list must stay alive until curl_easy_perform returns, and it is freed only after that.
    for (const auto& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());
    Upload upload{&request.body};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    // Stops libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!request.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    if (!request.tls12Ciphers.empty()) {
        // Minimum and maximum are both TLS 1.2, so the given cipher list is the one negotiated.
        curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                         long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_CIPHER_LIST, request.tls12Ciphers.c_str());
    }
    if (request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        // With the size known, libcurl sends a Content-Length header rather than a chunked body.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        // Any other method is sent as a custom verb without a body.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    reply.curlCode = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // Any transfer error sets the status to 0, even if a status line had already arrived; curlCode
    // keeps the reason.
    if (reply.curlCode != CURLE_OK)
        reply.status = 0;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

Reply httpGet(const std::string& url, std::vector<std::string> headers) {
    Request request;
    request.url = url;
    request.headers = std::move(headers);
    return perform(request);
}

Reply httpPut(const std::string& url, const std::string& body, std::vector<std::string> headers) {
    Request request;
    request.method = "PUT";
    request.url = url;
    request.body = body;
    request.headers = std::move(headers);
    return perform(request);
}

std::string formEscape(const std::string& text) {
    // Each byte of the UTF-8 input is handled alone with upper-case hex digits: "a b/c?" becomes
    // a+b%2Fc%3F.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) ||
            std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string pngPicture(int width, int height) {
    // The yellow block starts a ninth in and a sixth down and covers a third of each side; for
    // example, 90x60 gives a 30x20 block at (10,10).
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    {
        QPainter painter(&image);
        painter.fillRect(width / 9, height / 6, width / 3, height / 3, Qt::yellow);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

RawConnection::RawConnection(quint16 port, const QString& from)
    : socket_(std::make_unique<QTcpSocket>()) {
    // Straight to the service: no proxy settings of the desktop are looked up (or used).
    socket_->setProxy(QNetworkProxy::NoProxy);
    if (!from.isEmpty())
        socket_->bind(QHostAddress(from));
    socket_->connectToHost(QStringLiteral("127.0.0.1"), port);
    // The outcome is not checked here; callers learn of a failure through isConnected().
    socket_->waitForConnected(10000);
}

bool RawConnection::isConnected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void RawConnection::send(const QByteArray& bytes) {
    socket_->write(bytes);
    socket_->waitForBytesWritten(10000);
}

bool RawConnection::closedByServer() {
    // Waits at most 10 ms once. Whatever arrived is kept in received_ for later reads, and the
    // result is whether the socket has left the connected state.
    if (isConnected())
        socket_->waitForReadyRead(10);
    received_ += socket_->readAll();
    return !isConnected();
}

bool RawConnection::readUntil(const QByteArray& marker) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    // Stops early when nothing is buffered, a 100 ms wait brings nothing and the socket is no
    // longer connected. The final readAll keeps bytes that arrived together with the close.
    while (!received_.contains(marker) && !deadline.hasExpired()) {
        if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(100) && !isConnected())
            break;
        received_ += socket_->readAll();
    }
    received_ += socket_->readAll();
    return received_.contains(marker);
}

QByteArray RawConnection::readAnswer() {
    // Without a full header within 20 s, everything received so far is handed back and the buffer
    // is emptied.
    if (!readUntil("\r\n\r\n"))
        return std::exchange(received_, {});
    const qsizetype headerEnd = received_.indexOf("\r\n\r\n") + 4;
    // The pattern is matched case-insensitively after a line break, so the status line can never
    // match, and a missing header counts as an empty body. For example, a header ending at byte
    // 120 with Content-Length: 5 gives a total of 125.
    static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
    const auto match = length.match(QString::fromLatin1(received_.left(headerEnd)));
    const qsizetype total = headerEnd + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    // Keeps waiting while the socket is connected, even when a wait brings nothing; the 20 s
    // deadline ends the loop.
    while (received_.size() < total && !deadline.hasExpired() &&
           (socket_->waitForReadyRead(100) || isConnected()))
        received_ += socket_->readAll();
    // Only the first total bytes are returned; bytes of a following pipelined answer stay in
    // received_ for the next call.
    QByteArray answer = received_.left(total);
    received_.remove(0, total);
    return answer;
}

int64_t residentKib(qint64 pid) {
    // VmRSS in /proc/<pid>/status is given in kB; -1 when the process is gone or the field is
    // absent.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s*(\\d+) kB"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

int openDescriptors(qint64 pid) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Counts the entries of /proc/<pid>/fd, one per open descriptor; -1 when that folder does not
    // exist.
    return fds.exists()
               ? static_cast<int>(fds.entryList(QDir::NoDotAndDotDot | QDir::System).size())
               : -1;
}

int statusOf(const QByteArray& answer) {
    // Takes characters 9 to 11 of the status line, so "HTTP/1.1 404 Not Found" gives 404; anything
    // not starting with "HTTP/1." gives 0.
    return answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : 0;
}

zumotest::ZumoServerProcess::Options
withTestDatabase(zumotest::ZumoServerProcess::Options options) {
    if (!postgresRun())
        return options;
    PostgresCluster* cluster = testCluster();
    // When the cluster's start was skipped there is no cluster, and the address stays empty.
    const std::string database = cluster ? cluster->databaseFor(options.dataDir) : std::string();
    // Without it the server would quietly run on SQLite: it fails to start instead.
    options.extraArgs << QStringLiteral("--database")
                      << (database.empty() ? QStringLiteral("postgresql://none")
                                           : QString::fromStdString(database));
    return options;
}

void DemoServerTest::SetUpTestSuite() {
    startServer({.demo = true});
}

void DemoServerTest::startServer(const zumotest::ZumoServerProcess::Options& options,
                                 const std::string& password) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    server_.reset(); // a restart on the same data folder waits for the old process to end
    // Options pass through withTestDatabase, so each restart on the same data folder reaches the
    // same PostgreSQL database.
    server_ = std::make_unique<zumotest::ZumoServerProcess>(withTestDatabase(options));
    // An ASSERT returns from this function at once, so a failed start leaves the token and ids
    // from before.
    ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
    const Reply reply = login(password);
    ASSERT_EQ(reply.status, 200) << reply.body;
    token_ = reply.json()["valtoken"].toString().toStdString();
    const auto devices =
        httpGet(api("listDevices", "valtoken=" + token_)).json()["devices"].toArray();
    // The demo account must have two devices, the first with two services; the second device's id
    // is kept in emptyDeviceId_.
    ASSERT_EQ(devices.size(), 2);
    deviceId_ = devices[0].toObject()["deviceid"].toString().toStdString();
    const auto services = devices[0].toObject()["services"].toArray();
    ASSERT_EQ(services.size(), 2);
    serviceId_ = services[0].toObject()["serviceid"].toString().toStdString();
    otherServiceId_ = services[1].toObject()["serviceid"].toString().toStdString();
    emptyDeviceId_ = devices[1].toObject()["deviceid"].toString().toStdString();
}

Reply DemoServerTest::login(const std::string& password) {
    Request request;
    // Sign-in goes over HTTPS to localhost and checks the server against its own CA file, while
    // other calls use base()'s plain http on host().
    request.url = "https://localhost:" + std::to_string(server_->port()) +
                  "/svc/api/loginUser?email=" + formEscape(server_->demoEmail().toStdString()) +
                  "&password=" + formEscape(password);
    request.caFile = server_->caFile().toStdString();
    return perform(request);
}

void DemoServerTest::TearDownTestSuite() {
    server_.reset();
}

std::string DemoServerTest::api(const std::string& method, const std::string& query) {
    // For example, api("getUser", "a=1") gives base() + "/svc/api/getUser?a=1"; an empty query
    // adds no "?".
    return base() + "/svc/api/" + method + (query.empty() ? "" : "?" + query);
}

Reply DemoServerTest::call(const std::string& method, const std::string& query) {
    return callIn(serviceId_, method, query);
}

Reply DemoServerTest::callIn(const std::string& serviceId, const std::string& method,
                             const std::string& query) {
    // Token, device and service come first, and the caller's query follows after "&", so it must
    // already be escaped.
    return httpGet(api(method, "valtoken=" + token_ + "&deviceid=" + deviceId_ +
                                   "&serviceid=" + serviceId + (query.empty() ? "" : "&" + query)));
}

std::string DemoServerTest::contentUrl(const std::string& fileId) {
    return base() + "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + fileId;
}

std::string DemoServerTest::childId(const std::string& parentId, const std::string& name,
                                    bool showHidden, const std::string& serviceId) {
    // The top level is listed without parentid, and maxcount=10000 lets one page hold the whole
    // folder. The first entry whose name matches exactly wins.
    const Reply reply = callIn(serviceId.empty() ? serviceId_ : serviceId, "listFiles",
                               (parentId == "0" ? "" : "parentid=" + parentId + "&") +
                                   "maxcount=10000" + (showHidden ? "&showhidden=1" : ""));
    for (const auto& value : reply.json()["files"].toArray()) {
        const QJsonObject file = value.toObject();
        if (file["filename"].toString().toStdString() == name)
            return file["fileid"].toString().toStdString();
    }
    return {};
}

std::string DemoServerTest::freshFolder(const std::string& name) {
    const Reply reply = call("createFile", "filename=" + formEscape(name) + "&type=1&parentid=0");
    // EXPECT rather than ASSERT, since the function returns a value; a failed creation yields an
    // empty id.
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json()["file"].toObject()["fileid"].toString().toStdString();
}

std::string DemoServerTest::putFile(const std::string& parentId, const std::string& name,
                                    const std::string& body) {
    const Reply created =
        call("createFile", "filename=" + formEscape(name) + "&type=0&parentid=" + parentId);
    EXPECT_EQ(created.status, 200) << created.body;
    const std::string id = created.json()["file"].toObject()["fileid"].toString().toStdString();
    const Reply put = httpPut(contentUrl(id), body);
    EXPECT_EQ(put.status, 200) << put.body;
    return id;
}

std::unique_ptr<QTemporaryDir> KeptDataTest::data_;

void KeptDataTest::SetUpTestSuite() {
    // The folder outlives every restart in the suite and is removed in TearDownTestSuite only
    // after server_ has been reset.
    data_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(data_->isValid());
    restart();
}

void KeptDataTest::TearDownTestSuite() {
    server_.reset();
    data_.reset();
}

void KeptDataTest::restart() {
    restart(Start{});
}

void KeptDataTest::restart(const Start& start) {
    // Every restart reuses data_'s path, so the server finds the data left by the previous run.
    startServer({.demo = start.demo,
                 .extraArgs = start.args,
                 .dataDir = data_->path(),
                 .environment = start.environment},
                start.password);
}

} // namespace servertest
