// Small answers on a kept-alive connection leave at once: a client that keeps its connection
// for many small files must not wait for each one.
#include "ServerTestSupport.h"

#include <chrono>
#include <curl/curl.h>

namespace servertest {
namespace {

class KeepAliveTest : public DemoServerTest {};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct Upload {
    std::string body;
    size_t offset = 0;
};

size_t onRead(char* to, size_t size, size_t count, void* user) {
    auto* from = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, from->body.size() - from->offset);
    std::copy_n(from->body.data() + from->offset, n, to);
    from->offset += n;
    return n;
}

// One easy handle for many requests: it keeps its connection between them.
class KeptConnection {
public:
    KeptConnection(const std::string& url, const std::string& caFile) : curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &received_);
    }
    ~KeptConnection() { curl_easy_cleanup(curl_); }
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    void setRange(const std::string& range) {
        curl_easy_setopt(curl_, CURLOPT_RANGE, range.c_str());
    }
    void setHead() { curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L); }
    void setPut(const std::string& body) {
        upload_.body = body;
        curl_easy_setopt(curl_, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl_, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(curl_, CURLOPT_READDATA, &upload_);
    }

    // One request; the reply's status is 0 when it failed.
    Reply perform() {
        received_.clear();
        upload_.offset = 0;
        Reply reply;
        reply.curlCode = curl_easy_perform(curl_);
        long opened = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &opened);
        connections_ += opened;
        if (reply.curlCode != CURLE_OK)
            reply.status = 0;
        reply.body = received_;
        return reply;
    }
    // Connections opened by all requests so far.
    long connections() const { return connections_; }

private:
    CURL* curl_;
    std::string received_;
    Upload upload_;
    long connections_ = 0;
};

// Ten requests on one connection. The bound is far above what the work takes and far below ten
// waits for a delayed acknowledgement (40 ms each): an answer held back until the client
// acknowledges what came before shows at once.
TEST_F(KeepAliveTest, TenSmallRequestsOnOneConnectionTakeNoWaits) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string small = putFile(freshFolder("Kept alive"), "small.txt", "first body");
    const std::string body = httpGet(contentUrl(readme)).body;
    ASSERT_EQ(body.size(), 176u);
    struct Case {
        std::string method;
        std::string file;
        std::string range;  // for GET: the Range header's value
        long status;        // of the answer
        std::string answer; // its body; PUT answers are not compared
    };
    const Case cases[] = {
        {"GET", readme, "", 200, body},
        {"GET", readme, "100-", 206, body.substr(100)},
        {"HEAD", readme, "", 200, ""},
        {"PUT", small, "", 200, ""},
        {"GET", "999999999", "", 404, R"({"error":"not_found","message":"no such item"})"},
    };
    const std::string path = "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/";
    for (const std::string scheme : {"http", "https"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(scheme + " " + c.method + " " + c.file + " " + c.range);
            KeptConnection connection(scheme + "://127.0.0.1:" + std::to_string(server().port()) +
                                          path + c.file,
                                      server().caFile().toStdString());
            if (!c.range.empty())
                connection.setRange(c.range);
            if (c.method == "HEAD")
                connection.setHead();
            if (c.method == "PUT")
                connection.setPut("a small body");
            auto check = [&](const Reply& reply) {
                EXPECT_EQ(reply.status, c.status);
                if (c.method != "PUT") {
                    EXPECT_EQ(reply.body, c.answer);
                }
            };
            // The first request opens the connection (and shakes hands): not counted.
            check(connection.perform());
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 10; ++i)
                check(connection.perform());
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, std::chrono::milliseconds(100))
                << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
            EXPECT_EQ(connection.connections(), 1);
        }
    }
    EXPECT_EQ(httpGet(contentUrl(small)).body, "a small body");
}

// A small content answer names the protocol version asked in, says whether the connection
// stays as HTTP/1.0 and 1.1 each expect, and keeps or closes it accordingly.
TEST_F(KeepAliveTest, SmallAnswerFollowsTheVersionAndConnectionAskedFor) {
    const std::string readme = childId("0", "Readme.txt");
    const std::string body = httpGet(contentUrl(readme)).body;
    ASSERT_EQ(body.size(), 176u);
    struct Case {
        const char* version;
        const char* connection; // header sent, if any
        const char* statusLine;
        const char* connectionAnswer; // header expected back, if any
        bool kept;
    };
    const Case cases[] = {
        {"HTTP/1.1", "", "HTTP/1.1 200 OK\r\n", "", true},
        {"HTTP/1.1", "Connection: close\r\n", "HTTP/1.1 200 OK\r\n", "Connection: close", false},
        {"HTTP/1.0", "", "HTTP/1.0 200 OK\r\n", "", false},
        {"HTTP/1.0", "Connection: keep-alive\r\n", "HTTP/1.0 200 OK\r\n", "Connection: keep-alive",
         true},
    };
    const std::string path =
        "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + readme;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.connection);
        RawConnection connection(server().port());
        const QByteArray request = QByteArray::fromStdString(
            "GET " + path + " " + c.version + "\r\nHost: 127.0.0.1\r\n" + c.connection + "\r\n");
        connection.send(request);
        const QByteArray answer = connection.readAnswer();
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << answer.toStdString();
        EXPECT_TRUE(answer.contains("\r\nContent-Length: 176\r\n"));
        EXPECT_TRUE(answer.endsWith("\r\n\r\n" + QByteArray::fromStdString(body)));
        if (*c.connectionAnswer) {
            EXPECT_TRUE(answer.contains(QByteArray("\r\n") + c.connectionAnswer + "\r\n"));
        } else {
            EXPECT_FALSE(answer.toLower().contains("\r\nconnection:"));
        }
        if (c.kept) {
            connection.send(request);
            EXPECT_TRUE(connection.readAnswer().startsWith(c.statusLine));
        } else {
            EXPECT_FALSE(connection.readUntil("HTTP/")); // ends when the service closes
            EXPECT_TRUE(connection.closedByServer());
        }
    }
}

} // namespace
} // namespace servertest
