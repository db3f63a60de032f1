// A body may not end past the upload limit or the service's capacity, however it is sent, and a
// copy must fit where it goes and leaves holes as holes.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <sys/stat.h>

namespace servertest {
namespace {

// 2^30 bytes, so 16 * kGiB is 17179869184.
constexpr int64_t kGiB = int64_t(1) << 30;

// The tests restart or start the server themselves, because bodies that earlier tests stored still
// count against the capacity.
class CapacityTest : public KeptDataTest {
protected:
    // Creates an empty file at the top level of the given service and returns its id; a failed
    // creation is reported here.
    static std::string newFile(const std::string& serviceId, const std::string& name) {
        const Reply made = callIn(serviceId, "createFile", "filename=" + name + "&type=0");
        EXPECT_EQ(made.status, 200) << made.body;
        return made.json()["file"].toObject()["fileid"].toString().toStdString();
    }
    // The content path carries the token, device, service and item id directly, without query
    // parameters.
    static std::string path(const std::string& serviceId, const std::string& id) {
        return "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId + "/" + id;
    }
    // A PUT by hand: `range` may be empty; a body without a length goes chunked.
    static int put(const std::string& serviceId, const std::string& id, const std::string& range,
                   const QByteArray& body, bool chunked) {
        // A raw connection lets the test write the request head itself, so that a Range header on
        // a PUT and chunked encoding are sent just as written.
        RawConnection connection(server().port());
        const std::string head =
            "PUT " + path(serviceId, id) + " HTTP/1.1\r\nHost: x\r\n" +
            (range.empty() ? "" : "Range: " + range + "\r\n") +
            (chunked ? std::string("Transfer-Encoding: chunked\r\n")
                     : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
            "\r\n";
        connection.send(QByteArray::fromStdString(head));
        if (chunked)
            connection.send(QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
        else
            connection.send(body);
        return statusOf(connection.readAnswer());
    }
    static int64_t sizeOf(const std::string& serviceId, const std::string& id) {
        return callIn(serviceId, "getFile", "fileid=" + id)
            .json()["file"]
            .toObject()["size"]
            .toInteger();
    }
};

TEST_F(CapacityTest, BodiesEndWithinTheCapacityAndTheUploadLimit) {
    struct Case {
        const char* name;
        bool usb; // the 16 GiB service, else the 64 GiB one
        std::string range;
        int64_t bytes;
        bool chunked;
        int status;
    };
    // Gives an inclusive byte range: at(15 * kGiB, 20) is bytes=16106127360-16106127379.
    const auto at = [](int64_t first, int64_t bytes) {
        return "bytes=" + std::to_string(first) + "-" + std::to_string(first + bytes - 1);
    };
    // Without a limit, a body ending past the 16 GiB capacity gives 507, whether it comes with a
    // closed range or chunked with an open one.
    const Case full[] = {
        {"one byte at 64 GiB - 1 in 16 GiB", true, at(64 * kGiB - 1, 1), 1, false, 507},
        {"chunked across 16 GiB", true, "bytes=" + std::to_string(16 * kGiB - 10) + "-", 20, true,
         507},
        {"within 16 GiB", true, at(15 * kGiB, 20), 20, false, 200},
    };
    // With --max-upload 100000, a body ending past byte 99999 gives 413. 50000 bytes from 50000
    // end exactly at 99999, so that case fits.
    const Case limited[] = {
        {"chunked, open range past the limit", false, "bytes=60000-", 60000, true, 413},
        {"chunked, whole, past the limit", false, "", 100001, true, 413},
        {"ranged past the limit", false, at(99999, 2), 2, false, 413},
        {"chunked up to the limit", false, "bytes=50000-", 50000, true, 200},
    };
    const std::pair<QStringList, const Case*> runs[] = {{{}, full},
                                                        {{"--max-upload", "100000"}, limited}};
    for (const auto& [args, cases] : runs) {
        restart({.args = args});
        // The end counts 3 cases for the full run and 4 for the limited one, matching the lengths
        // of the two arrays.
        for (const Case* c = cases; c != cases + (args.isEmpty() ? 3 : 4); ++c) {
            const std::string service = c->usb ? otherServiceId_ : serviceId_;
            // The a or b suffix keeps the two runs' names apart, because data kept across the
            // restart would make a reused name a duplicate.
            const std::string id =
                newFile(service, "f" + std::to_string(c - cases) + (args.isEmpty() ? "a" : "b"));
            EXPECT_EQ(put(service, id, c->range, QByteArray(c->bytes, 'x'), c->chunked), c->status)
                << c->name;
            // A refused body must leave the item's recorded size at 0.
            if (c->status != 200) {
                EXPECT_EQ(sizeOf(service, id), 0) << c->name;
            }
        }
    }
}

// Each body stored counts against the capacity for the next one at once, growing or shrinking.
TEST_F(CapacityTest, EachBodyChangesTheRoomLeft) {
    startServer({.demo = true}); // on fresh data: the other tests leave large bodies
    const std::string a = newFile(otherServiceId_, "a.bin");
    const std::string b = newFile(otherServiceId_, "b.bin");
    // Gives an open range starting at size - 1, so a one-byte body makes the item exactly size
    // bytes long.
    const auto endingAt = [](int64_t size) { return "bytes=" + std::to_string(size - 1) + "-"; };
    struct Step {
        const std::string& id;
        std::string range; // empty: the whole body, one byte
        int status;
        const char* what;
    };
    // In the 16 GiB service: 10 + 7 GiB does not fit, while 10 + 5 does. Once a is one byte, b
    // fits at 15 GiB, and then 15 + 2 GiB no longer fits.
    const Step steps[] = {
        {a, endingAt(10 * kGiB), 200, "a grows to 10 GiB"},
        {b, endingAt(7 * kGiB), 507, "b cannot reach 7 GiB beside it"},
        {b, endingAt(5 * kGiB), 200, "b reaches 5 GiB"},
        {a, "", 200, "a shrinks to one byte"},
        {b, endingAt(15 * kGiB), 200, "b reaches 15 GiB now"},
        {a, endingAt(2 * kGiB), 507, "a cannot reach 2 GiB beside it"},
    };
    for (const Step& step : steps)
        EXPECT_EQ(put(otherServiceId_, step.id, step.range, "z", false), step.status) << step.what;
}

TEST_F(CapacityTest, CopiesFitWhereTheyGoAndKeepHoles) {
    restart();
    const std::string sparse = newFile(serviceId_, "sparse.bin");
    // One byte at offset kGiB - 1 makes a 1 GiB file in which everything before that byte is a
    // hole.
    ASSERT_EQ(put(serviceId_, sparse, "bytes=" + std::to_string(kGiB - 1) + "-", "z", false), 200);
    ASSERT_EQ(sizeOf(serviceId_, sparse), kGiB);
    const std::string target = freshFolder("sparse copies");
    const Reply started =
        call("copyFile", "fileid=" + sparse + "&dstdeviceid=" + deviceId_ +
                             "&dstserviceid=" + serviceId_ + "&dstfileid=" + target);
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string progress = started.json()["progressid"].toString().toStdString();
    // The copy runs on its own, so the test polls its progress until done becomes 1.
    EXPECT_TRUE(zumotest::waitFor([&] {
        return call("transferProgress", "progressid=" + progress).json()["done"].toInt() == 1;
    }));
    const std::string copy = childId(target, "sparse.bin");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(sizeOf(serviceId_, copy), kGiB);
    struct stat info {};
    ASSERT_EQ(::stat((dataDir() + "/blobs/" + serviceId_ + "/" + copy).c_str(), &info), 0);
    // st_blocks counts 512-byte units, so the copy must take less than 1 MiB of disk for its 1 GiB
    // size.
    EXPECT_LT(int64_t(info.st_blocks) * 512, int64_t(1) << 20); // the hole stayed a hole
    // The last two bytes must read as a zero from the hole followed by the written 'z'.
    EXPECT_EQ(httpGet(contentUrl(copy), {"Range: bytes=" + std::to_string(kGiB - 2) + "-"}).body,
              std::string("\0z", 2));

    // 17 GiB do not fit in the 16 GiB service.
    const std::string large = newFile(serviceId_, "large.bin");
    // The 17 GiB item is made in the 64 GiB service, where it fits.
    ASSERT_EQ(put(serviceId_, large, "bytes=" + std::to_string(17 * kGiB - 1) + "-", "z", false),
              200);
    // The copy goes to the top level (dstfileid 0) of the 16 GiB service and is refused with 507
    // when it is asked for.
    const Reply refused = call("copyFile", "fileid=" + large + "&dstdeviceid=" + deviceId_ +
                                               "&dstserviceid=" + otherServiceId_ + "&dstfileid=0");
    EXPECT_EQ(refused.status, 507) << refused.body;
}

} // namespace
} // namespace servertest
