// Requests over TLS connections as clients really send them: bodies in many small records,
// requests back to back, key updates, renegotiation, connections dropped without close_notify,
// and large answers read to their last byte.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <arpa/inet.h>
#include <climits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {
namespace {

// One TLS connection driven by hand with OpenSSL on a blocking socket; every wait on the
// socket gives up after 20 s, so a missing answer fails the test instead of hanging it.
class TlsClient {
public:
    // maxVersion 0: the highest both sides know.
    TlsClient(quint16 port, const std::string& caFile, int maxVersion = 0)
        : ctx_(SSL_CTX_new(TLS_client_method())) {
        SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        if (maxVersion != 0)
            SSL_CTX_set_max_proto_version(ctx_, maxVersion);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval limit{20, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     SSL_connect(ssl_) == 1;
    }
    ~TlsClient() {
        SSL_free(ssl_);
        if (fd_ >= 0)
            ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool connected() const { return connected_; }

    // Sends the bytes in records of `piece` bytes each (the last one shorter).
    bool send(std::string_view bytes, size_t piece = SIZE_MAX) {
        while (!bytes.empty()) {
            size_t written = 0;
            if (SSL_write_ex(ssl_, bytes.data(), std::min(piece, bytes.size()), &written) != 1)
                return false;
            bytes.remove_prefix(written);
        }
        return true;
    }

    // Holds back what the connection sends until uncorked: records written meanwhile arrive
    // together.
    void cork(bool on) {
        const int value = on ? 1 : 0;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    // One whole answer (header and its Content-Length body); what arrived when the connection
    // ended first.
    std::string readAnswer() {
        std::string answer;
        size_t end = std::string::npos;
        size_t length = 0;
        while (end == std::string::npos || answer.size() < end + 4 + length) {
            if (!readMore())
                break;
            answer += pending_;
            pending_.clear();
            if (end == std::string::npos && (end = answer.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = answer.find("Content-Length: ");
                length = at < end ? std::stoul(answer.substr(at + 16)) : 0;
            }
        }
        if (end != std::string::npos && answer.size() > end + 4 + length) {
            pending_ = answer.substr(end + 4 + length);
            answer.resize(end + 4 + length);
        }
        return answer;
    }

    // True once the service ended the connection: no more bytes, a close or an error rather
    // than the time limit.
    bool endedByServer() {
        char byte = 0;
        size_t got = 0;
        const int result = SSL_read_ex(ssl_, &byte, 1, &got);
        if (result == 1)
            return false;
        const int error = SSL_get_error(ssl_, result);
        ERR_clear_error();
        return !(error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

    bool receivedCloseNotify() const {
        return (SSL_get_shutdown(ssl_) & SSL_RECEIVED_SHUTDOWN) != 0;
    }

    // A renegotiation from the client; the reason OpenSSL gives for its failure, 0 when it
    // succeeded.
    int renegotiate() {
        if (SSL_renegotiate(ssl_) != 1)
            return -1;
        const int result = SSL_do_handshake(ssl_);
        const int reason = result == 1 ? 0 : ERR_GET_REASON(ERR_peek_error());
        ERR_clear_error();
        return reason;
    }

    // Asks for new keys both ways (TLS 1.3); goes out with the next record.
    bool updateKeys() { return SSL_key_update(ssl_, SSL_KEY_UPDATE_REQUESTED) == 1; }

    // Ends the connection without close_notify, as a client that crashed or lost its network.
    void drop() {
        ::close(fd_);
        fd_ = -1;
    }

private:
    bool readMore() {
        if (!pending_.empty())
            return true;
        char chunk[16384];
        size_t got = 0;
        if (SSL_read_ex(ssl_, chunk, sizeof chunk, &got) != 1) {
            ERR_clear_error();
            return false;
        }
        pending_.assign(chunk, got);
        return true;
    }

    SSL_CTX* ctx_;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_; // read past the last answer
};

// Bytes no two positions of which repeat soon, so that a piece out of place shows.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

class TlsConnectionTest : public DemoServerTest {
protected:
    std::unique_ptr<TlsClient> connect(int maxVersion = 0) {
        auto client = std::make_unique<TlsClient>(server().port(), server().caFile().toStdString(),
                                                  maxVersion);
        EXPECT_TRUE(client->connected());
        return client;
    }
    static std::string target(const std::string& id) {
        return "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + id;
    }
    static std::string get(const std::string& id) {
        return "GET " + target(id) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    }
    static std::string body(const std::string& answer) {
        const size_t end = answer.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : answer.substr(end + 4);
    }
    static int uploadFiles() {
        const QDir uploads(server().dataDir() + QString::fromStdString("/blobs/" + serviceId_));
        return static_cast<int>(
            uploads.entryList({QStringLiteral("*.upload-*")}, QDir::Files).size());
    }
};

// Large answers leave in many records and many writes: every byte arrives, in order.
TEST_F(TlsConnectionTest, LargeAnswersArriveWholeAndInOrder) {
    const std::string bytes = patterned((3 << 20) + 7);
    const std::string id = putFile(freshFolder("large over TLS"), "large.bin", bytes);
    struct Case {
        const char* range; // the Range header's value, if any
        size_t from, length;
    };
    const Case cases[] = {
        {"", 0, bytes.size()},
        {"bytes=12345-", 12345, bytes.size() - 12345},
        {"bytes=1000000-2100000", 1000000, 1100001},
        {"bytes=-70000", bytes.size() - 70000, 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        Request request;
        request.url = "https://localhost:" + std::to_string(server().port()) + target(id);
        request.caFile = server().caFile().toStdString();
        if (*c.range)
            request.headers.push_back(std::string("Range: ") + c.range);
        const Reply reply = perform(request);
        EXPECT_EQ(reply.status, *c.range ? 206 : 200) << reply.curlCode;
        EXPECT_TRUE(reply.body == bytes.substr(c.from, c.length)) << reply.body.size();
    }
}

// A body in records of a few bytes each, of known length and chunked, is stored whole; the
// connection goes on with the next request.
TEST_F(TlsConnectionTest, BodyInManySmallRecordsIsStoredWhole) {
    const std::string folder = freshFolder("small records");
    const std::string bytes = patterned(40000);
    struct Case {
        const char* name;
        bool chunked;
        size_t piece;
    };
    const Case cases[] = {{"length, 1 byte", false, 1},
                          {"length, 7 bytes", false, 7},
                          {"length, 1000 bytes", false, 1000},
                          {"chunked, 5 bytes", true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = putFile(folder, c.name, "old");
        const std::string sent = c.piece == 1 ? bytes.substr(0, 3000) : bytes;
        std::string request = "PUT " + target(id) + " HTTP/1.1\r\nHost: localhost\r\n";
        std::string payload = sent;
        if (c.chunked) {
            request += "Transfer-Encoding: chunked\r\n\r\n";
            payload.clear();
            for (size_t at = 0; at < sent.size(); at += 4096) {
                const std::string part = sent.substr(at, 4096);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                payload += size + part + "\r\n";
            }
            payload += "0\r\n\r\n";
        } else {
            request += "Content-Length: " + std::to_string(sent.size()) + "\r\n\r\n";
        }
        auto client = connect();
        ASSERT_TRUE(client->send(request + payload, c.piece));
        EXPECT_EQ(statusOf(QByteArray::fromStdString(client->readAnswer())), 200);
        ASSERT_TRUE(client->send(get(id)));
        EXPECT_TRUE(body(client->readAnswer()) == sent);
    }
}

// Requests that arrive together, in one record or in records of one segment, are answered one
// after the other, none left waiting in the connection's buffers.
TEST_F(TlsConnectionTest, RequestsArrivingTogetherAreAllAnswered) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string expected = httpGet(contentUrl(readme)).body;
    ASSERT_EQ(expected.size(), 176u);
    for (const bool oneRecord : {true, false}) {
        SCOPED_TRACE(oneRecord ? "one record" : "one record each, sent together");
        auto client = connect();
        client->cork(true);
        if (oneRecord) {
            ASSERT_TRUE(client->send(get(readme) + get(readme) + get(readme)));
        } else {
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(client->send(get(readme)));
        }
        client->cork(false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(body(client->readAnswer()), expected) << i;
    }
}

// New keys asked for between requests (TLS 1.3): the service answers with its own new keys and
// the answers go on.
TEST_F(TlsConnectionTest, KeyUpdatesBetweenRequestsAreFollowed) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string expected = httpGet(contentUrl(readme)).body;
    auto client = connect();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client->updateKeys());
        ASSERT_TRUE(client->send(get(readme)));
        EXPECT_EQ(body(client->readAnswer()), expected) << i;
    }
}

// A client asking to renegotiate (TLS 1.2) is refused by the service's alert, and the service
// serves other connections on.
TEST_F(TlsConnectionTest, RenegotiationIsRefused) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string expected = httpGet(contentUrl(readme)).body;
    auto client = connect(TLS1_2_VERSION);
    ASSERT_TRUE(client->send(get(readme)));
    EXPECT_EQ(body(client->readAnswer()), expected);
    EXPECT_EQ(client->renegotiate(), SSL_R_NO_RENEGOTIATION);
    auto other = connect();
    ASSERT_TRUE(other->send(get(readme)));
    EXPECT_EQ(body(other->readAnswer()), expected);
}

// A client gone without close_notify, between requests or within a body: the service lets go
// of the connection, keeps the old body and drops the upload.
TEST_F(TlsConnectionTest, ConnectionDroppedWithoutCloseNotifyIsLetGo) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string id = putFile(freshFolder("dropped"), "kept.bin", "old body");
    const qint64 pid = server().pid();
    const int descriptorsBefore = openDescriptors(pid);
    {
        auto idle = connect();
        ASSERT_TRUE(idle->send(get(readme)));
        EXPECT_EQ(statusOf(QByteArray::fromStdString(idle->readAnswer())), 200);
        auto putting = connect();
        ASSERT_TRUE(putting->send("PUT " + target(id) +
                                  " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\n" +
                                  patterned(30000)));
        EXPECT_TRUE(zumotest::waitFor([&] { return uploadFiles() == 1; }));
        idle->drop();
        putting->drop();
    }
    EXPECT_TRUE(zumotest::waitFor([&] { return uploadFiles() == 0; }));
    EXPECT_TRUE(zumotest::waitFor([&] { return openDescriptors(pid) <= descriptorsBefore; }))
        << openDescriptors(pid) << " descriptors open, " << descriptorsBefore << " before";
    auto after = connect();
    ASSERT_TRUE(after->send(get(id)));
    EXPECT_EQ(body(after->readAnswer()), "old body");
}

// An answer closing the connection ends with close_notify: the client tells the end of the
// connection from a cut.
TEST_F(TlsConnectionTest, ClosingAnswerEndsWithCloseNotify) {
    const std::string readme = childId("0", "Readme.txt");
    auto client = connect();
    ASSERT_TRUE(client->send("GET " + target(readme) +
                             " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(statusOf(QByteArray::fromStdString(client->readAnswer())), 200);
    EXPECT_TRUE(client->endedByServer());
    EXPECT_TRUE(client->receivedCloseNotify());
}

} // namespace
} // namespace servertest
