// Bad input and broken-off transfers must neither crash nor stall the service.
#include "ServerTestSupport.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace servertest {
namespace {

class RobustnessTest : public DemoServerTest {
protected:
    enum class Then { ReadAnswer, HangUp, HangUpAfterSomeBytes };
    // Sends raw bytes and collects the answer until the server closes or the deadline passes,
    // or hangs up at once or after the first bytes of the answer.
    static QByteArray raw(const QByteArray& bytes, Then then = Then::ReadAnswer) {
        // A new connection for each call, so one broken request cannot spoil the next. An empty
        // result means it could not connect within 10 s, or the caller asked to hang up.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server().port());
        if (!socket.waitForConnected(10000))
            return {};
        socket.write(bytes);
        socket.waitForBytesWritten(10000);
        if (then != Then::ReadAnswer) {
            // Waiting for the first bytes places the hang-up in the middle of the answer rather
            // than before it starts.
            if (then == Then::HangUpAfterSomeBytes)
                socket.waitForReadyRead(10000);
            socket.abort();
            return {};
        }
        QByteArray reply;
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        // Reads in 100 ms steps until the header's blank line has arrived, the server closes, or
        // 30 s pass; any bytes still buffered are appended at the end.
        while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState &&
               !reply.contains("\r\n\r\n"))
            if (socket.waitForReadyRead(100))
                reply += socket.readAll();
        return reply + socket.readAll();
    }
    static QByteArray statusLine(const QByteArray& reply) {
        // Everything before the first carriage return, such as HTTP/1.1 400 Bad Request. Callers
        // compare only the first 12 characters, so the reason phrase does not matter.
        return reply.left(reply.indexOf('\r'));
    }
    // getUser with the session token answers 200 only while the server still serves requests; most
    // tests end with this check.
    static void expectAlive() { EXPECT_EQ(call("getUser").status, 200); }
};

TEST_F(RobustnessTest, MalformedRequestsGetAnErrorStatus) {
    struct Case {
        QByteArray request;
        QByteArray status;
    };
    // 20000 bytes, used once in the request target and once in a header line to provoke the 431
    // answers.
    const QByteArray huge(20000, 'a');
    const std::string content = "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" +
                                childId("0", "Readme.txt");
    // A declared length near 10^14 bytes must be refused with 413 before any body is read, and a
    // GET that carries a body with 400.
    const Case cases[] = {
        {"HELLO WORLD\r\n\r\n", "HTTP/1.1 400"},
        {"GET /svc/api/getUser?valtoken=" + huge + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 431"},
        {"GET /svc/api/getUser HTTP/1.1\r\nX-Big: " + huge + "\r\n\r\n", "HTTP/1.1 431"},
        {"GET nowhere HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
        {"PUT " + QByteArray::fromStdString(content) +
             " HTTP/1.1\r\nContent-Length: 99999999999999\r\n\r\n",
         "HTTP/1.1 413"},
        {"PUT " + QByteArray::fromStdString(content) +
             " HTTP/1.1\r\nRange: bytes=x-y\r\nContent-Length: 1\r\n\r\nx",
         "HTTP/1.1 400"},
        {"GET /svc/api/getUser HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 400"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusLine(raw(c.request)).left(12), c.status) << c.request.left(60).data();
    expectAlive();
}

TEST_F(RobustnessTest, TruncatedUploadKeepsTheOldBody) {
    const std::string folder = freshFolder("Truncated");
    const std::string id = putFile(folder, "file.txt", "original");
    const std::string path = "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + id;
    // Declares 100000 bytes but sends only 10 before hanging up, so the server loses its peer in
    // the middle of the body.
    raw("PUT " + QByteArray::fromStdString(path) + " HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" +
            QByteArray(10, 'z'),
        Then::HangUp);
    // The server notices the lost peer; the body and the record stay as they were.
    EXPECT_EQ(httpGet(contentUrl(id)).body, "original");
    // 8 is the length of "original", the size recorded before the broken upload.
    EXPECT_EQ(call("getFile", "fileid=" + id).json()["file"].toObject()["size"].toInteger(), 8);
    expectAlive();
}

TEST_F(RobustnessTest, ClientLeavingMidDownloadDoesNotHurt) {
    const std::string sample = childId(childId("0", "Media"), "Sample 8 MB.bin");
    const std::string path =
        "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + sample;
    // Three downloads of the sample, each broken off once the first bytes of the answer arrive.
    for (int i = 0; i < 3; ++i)
        raw("GET " + QByteArray::fromStdString(path) + " HTTP/1.1\r\nHost: x\r\n\r\n",
            Then::HangUpAfterSomeBytes);
    // 8 << 20 is 8388608 bytes: the whole sample still comes through after the aborted downloads.
    EXPECT_EQ(httpGet(contentUrl(sample)).body.size(), size_t(8) << 20);
    expectAlive();
}

TEST_F(RobustnessTest, ErrorAnswersToHeadHaveNoBody) {
    const std::string files = "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/";
    const std::string readme = childId("0", "Readme.txt");
    struct Case {
        std::string target;
        std::string extraHeader;
        int status;
    };
    // Each HEAD request provokes one error: an unknown token (401), an unknown id (404), a range
    // past the file (416), HEAD on an API method (405) and an unknown path (404).
    const Case cases[] = {
        {"/svc/files/0123456789abcdef/" + deviceId_ + "/" + serviceId_ + "/" + readme, "", 401},
        {files + "999999999", "", 404},
        {files + readme, "Range: bytes=999999-\r\n", 416},
        {"/svc/api/getUser?valtoken=" + token_, "", 405},
        {"/nowhere", "", 404},
    };
    // A normal GET sent in the same write. If the error answer carried a body, its bytes would sit
    // between the two headers.
    const QByteArray next =
        QByteArray::fromStdString("GET /svc/api/getUser?valtoken=" + token_ + " HTTP/1.1\r\n\r\n");
    for (const Case& c : cases) {
        RawConnection connection(server().port());
        connection.send(QByteArray::fromStdString("HEAD " + c.target + " HTTP/1.1\r\nHost: x\r\n" +
                                                  c.extraHeader + "\r\n") +
                        next);
        // screenname is a field of getUser's answer, so finding it means the second answer has
        // arrived.
        ASSERT_TRUE(connection.readUntil("\"screenname\"")) << c.target;
        const QByteArray received = connection.received();
        EXPECT_EQ(statusOf(received), c.status) << c.target;
        // The second answer follows the first one's header at once.
        const qsizetype headerEnd = received.indexOf("\r\n\r\n") + 4;
        EXPECT_TRUE(received.mid(headerEnd).startsWith("HTTP/1.1 200")) << received.data();
    }
}

TEST_F(RobustnessTest, RequestLogShowsNoSecretsHoweverEscaped) {
    const std::string password = "not-the-password-4711";
    const std::string readme = childId("0", "Readme.txt");
    // The parameter names are percent-escaped, and the log must still mask their values.
    EXPECT_EQ(httpGet(api("loginUser", "email=demo%40zumo.test&pass%77ord=" + password)).status,
              401);
    // The escaped lower-case name is still taken as the token, while the upper-case spelling is
    // refused with 401.
    EXPECT_EQ(httpGet(api("getUser", "val%74oken=" + token_)).status, 200);
    EXPECT_EQ(httpGet(api("getUser", "VAL%54OKEN=" + token_)).status, 401);
    EXPECT_EQ(httpGet(base() + "/svc/%66iles/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" +
                      readme)
                  .status,
              200);
    // A content request is logged once it has ended there, which may be after its answer arrived.
    EXPECT_TRUE(zumotest::waitFor([&] { return server().logText().contains("/svc/%66iles/***/"); }))
        << server().logText().toStdString();
    // Read once after the wait, so every check below sees the same text.
    const QString log = server().logText();
    EXPECT_TRUE(log.contains("pass%77ord=***")) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromStdString(password)));
    EXPECT_FALSE(log.contains(QString::fromStdString(token_)));
}

TEST_F(RobustnessTest, TlsGarbageIsDropped) {
    // The explicit length of 10 keeps the bytes after the embedded zero byte, which a plain C
    // string would cut off.
    raw(QByteArray("\x16\x03\x01\x00\x05hello", 10), Then::HangUp);
    expectAlive();
}

} // namespace
} // namespace servertest
