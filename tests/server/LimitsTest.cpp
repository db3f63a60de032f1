// What one client sends never makes the service hold memory, descriptors or threads without a
// bound. Memory and descriptors are read from the server process.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <algorithm>

namespace servertest {
namespace {

class LimitsTest : public DemoServerTest {
protected:
    // Builds the raw header block of a content PUT for the given id, ending in the blank line.
    // Callers append whatever body bytes the case needs.
    static QByteArray putHead(const std::string& id, const std::string& headers) {
        return QByteArray::fromStdString("PUT /svc/files/" + token_ + "/" + deviceId_ + "/" +
                                         serviceId_ + "/" + id + " HTTP/1.1\r\nHost: x\r\n" +
                                         headers + "\r\n");
    }
};

TEST_F(LimitsTest, EndlessChunkHeaderOrTrailerIsRefused) {
    const std::string id = putFile(freshFolder("chunked"), "file.bin", "original");
    struct Case {
        const char* name;
        QByteArray start; // after the header; the line it opens never ends
    };
    const Case cases[] = {
        {"chunk header", "10;ext="},
        {"trailer", "3\r\nabc\r\n0\r\nX-Trailer: "},
    };
    // A chunk header or trailer line is opened and never closed.
    for (const Case& c : cases) {
        const int64_t before = residentKib(server().pid());
        RawConnection put(server().port());
        put.send(putHead(id, "Transfer-Encoding: chunked\r\n") + c.start);
        // Four times what the service keeps of an unparsed request, in pieces.
        for (int i = 0; i < 16 && put.isConnected(); ++i)
            put.send(QByteArray(16 * 1024, 'x'));
        // The service must answer 400 and grow by under 4096 KiB, then leave the file untouched.
        EXPECT_TRUE(put.readUntil("HTTP/1.1 400")) << c.name << ": " << put.received().data();
        EXPECT_LT(residentKib(server().pid()) - before, 4096) << c.name;
    }
    EXPECT_EQ(httpGet(contentUrl(id)).body, "original");
}

TEST_F(LimitsTest, BodiesHeldBackHoldLittle) {
    const std::string folder = freshFolder("held back");
    std::vector<std::string> ids;
    for (int i = 0; i < 100; ++i)
        ids.push_back(putFile(folder, "held " + std::to_string(i), "x"));
    // Each upload in progress shows as a "*.upload-*" file under blobs/<service>.
    const QDir uploads(server().dataDir() + QString::fromStdString("/blobs/" + serviceId_));
    auto uploadFiles = [&] {
        return uploads.entryList({QStringLiteral("*.upload-*")}, QDir::Files).size();
    };
    const qint64 pid = server().pid();
    const int64_t memoryBefore = residentKib(pid);
    const int descriptorsBefore = openDescriptors(pid);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (const std::string& id : ids) {
        held.push_back(std::make_unique<RawConnection>(server().port()));
        // Each connection announces 1,000,000 bytes, sends one and stalls.
        held.back()->send(putHead(id, "Content-Length: 1000000\r\n") + "y");
    }
    // Waiting for all 100 upload files makes sure every connection has reached the body before
    // anything is measured.
    ASSERT_TRUE(zumotest::waitFor([&] { return uploadFiles() == 100; }));
    // A socket and an upload file each, and no large buffers.
    EXPECT_LE(openDescriptors(pid) - descriptorsBefore, 220);
    // 100 * 128 KiB is 12800 KiB, under 128 KiB per held upload and far below the announced
    // bodies.
    EXPECT_LT(residentKib(pid) - memoryBefore, 100 * 128);
    // Closing the clients must remove every upload file.
    held.clear();
    EXPECT_TRUE(zumotest::waitFor([&] { return uploadFiles() == 0; }));
}

TEST_F(LimitsTest, BodyBelowTheMinimumRateEndsItsConnection) {
    const std::string id = putFile(freshFolder("slow"), "slow.bin", "x");
    RawConnection slow(server().port());
    slow.send(putHead(id, "Content-Length: 1000000\r\n") + QByteArray(100, 'z'));
    // Far less than 1 KiB/s from here: the service ends it long before its 60 s idle time-out.
    EXPECT_TRUE(zumotest::waitFor([&] { return slow.closedByServer(); }, std::chrono::seconds(20)));
    EXPECT_EQ(httpGet(contentUrl(id)).body, "x");
}

// With a limit of 20, 30 idle connections must leave exactly 10 closed by the service. Once they
// are released, a new call must be served again, shown by the 401 of a call without a token.
TEST(ConnectionLimit, ConnectionsPastTheLimitAreClosedAtOnce) {
    zumotest::ZumoServerProcess server(
        {.control = false, .extraArgs = {"--max-connections", "20"}});
    ASSERT_TRUE(server.start()) << server.logText().toStdString();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 30; ++i)
        idle.push_back(std::make_unique<RawConnection>(server.port()));
    auto closed = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& c) { return c->closedByServer(); });
    };
    EXPECT_TRUE(zumotest::waitFor([&] { return closed() >= 10; })) << closed();
    EXPECT_EQ(closed(), 10);
    idle.clear();
    int status = 0;
    EXPECT_TRUE(zumotest::waitFor([&] {
        server.get(QStringLiteral("/svc/api/getUser"), &status);
        return status == 401;
    }));
}

} // namespace
} // namespace servertest
