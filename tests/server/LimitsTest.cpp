// What one client sends never makes the service hold memory, descriptors or threads without a
// bound. Memory and descriptors are read from the server process.
#include "ServerTestSupport.h"

namespace servertest {
namespace {

class LimitsTest : public DemoServerTest {
protected:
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
    for (const Case& c : cases) {
        const int64_t before = residentKib(server().pid());
        RawConnection put(server().port());
        put.send(putHead(id, "Transfer-Encoding: chunked\r\n") + c.start);
        // Four times what the service keeps of an unparsed request, in pieces.
        for (int i = 0; i < 16 && put.isConnected(); ++i)
            put.send(QByteArray(16 * 1024, 'x'));
        EXPECT_TRUE(put.readUntil("HTTP/1.1 400")) << c.name << ": " << put.received().data();
        EXPECT_LT(residentKib(server().pid()) - before, 4096) << c.name;
    }
    EXPECT_EQ(httpGet(contentUrl(id)).body, "original");
}

} // namespace
} // namespace servertest
