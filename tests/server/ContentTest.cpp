// File bodies through the content URL: ranges, uploads, pictures, TLS, many clients at once.
#include "ServerTestSupport.h"

#include <QImage>
#include <thread>

namespace servertest {
namespace {

class ContentTest : public DemoServerTest {
protected:
    // Resolves a name inside the top-level "Media" folder: it looks up the folder's id under the
    // root "0", then the child by name. Each call makes two lookups.
    static std::string mediaFile(const std::string& name) {
        return childId(childId("0", "Media"), name);
    }
};

// Produces deterministic bytes, so a shifted or misplaced range shows up as a mismatch. The i /
// 251 term breaks the 256-byte period of i * 7. For example, byte 0 is 0, while byte 256 is (1792
// + 1) & 0xFF = 1, not 0.
std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

TEST_F(ContentTest, ServesWholeBodiesAndSingleRanges) {
    const std::string id = mediaFile("Sample 2 MB.bin");
    // The whole body is fetched first and kept as the reference. Every ranged reply is compared
    // against a substring of it.
    const Reply whole = httpGet(contentUrl(id));
    ASSERT_EQ(whole.status, 200);
    const auto size = static_cast<int64_t>(whole.body.size());
    // 2 << 20 is 2097152 bytes, so the ranges below resolve against that size.
    ASSERT_EQ(size, 2 << 20);
    EXPECT_EQ(whole.headers.at("accept-ranges"), "bytes");
    struct Case {
        std::string range;
        int64_t first, last;
    };
    // The cases cover a closed range, an open end, a suffix, an end past the size that is clipped
    // to size - 1, and a single byte. For example, "bytes=-10" on 2097152 bytes gives
    // 2097142-2097151.
    const Case cases[] = {
        {"bytes=0-9", 0, 9},
        {"bytes=1000-", 1000, size - 1},
        {"bytes=-10", size - 10, size - 1},
        {"bytes=" + std::to_string(size - 5) + "-" + std::to_string(size + 100), size - 5,
         size - 1},
        {"bytes=12345-12345", 12345, 12345},
    };
    for (const Case& c : cases) {
        const Reply part = httpGet(contentUrl(id), {"Range: " + c.range});
        ASSERT_EQ(part.status, 206) << c.range;
        EXPECT_EQ(part.headers.at("content-range"), "bytes " + std::to_string(c.first) + "-" +
                                                        std::to_string(c.last) + "/" +
                                                        std::to_string(size));
        // Ranges are inclusive, so the length is last - first + 1. For "bytes=12345-12345" this is
        // one byte.
        EXPECT_EQ(part.body, whole.body.substr(static_cast<size_t>(c.first),
                                               static_cast<size_t>(c.last - c.first + 1)));
    }
    const Reply beyond = httpGet(contentUrl(id), {"Range: bytes=" + std::to_string(size) + "-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.headers.at("content-range"), "bytes */" + std::to_string(size));
    // Several ranges, or another unit, are ignored: the whole body comes.
    EXPECT_EQ(httpGet(contentUrl(id), {"Range: bytes=0-1,5-6"}).status, 200);
    EXPECT_EQ(httpGet(contentUrl(id), {"Range: items=0-1"}).status, 200);
}

// A small body read again and again (the service may answer it from memory) is answered as last
// written as soon as a PUT has been answered, whole or in place, and in ranges too.
TEST_F(ContentTest, SmallBodyIsAnsweredAsLastWritten) {
    // The body "first body" is mirrored in `before`, which tracks what every read must return.
    const std::string id = putFile(freshFolder("Small bodies"), "note.txt", "first body");
    struct Step {
        std::string range; // of the PUT; empty for a whole one
        std::string sent;
        std::string after;
    };
    // A whole PUT replaces the body. "bytes=0-5" overwrites the first six bytes and keeps the
    // rest. "bytes=5-" writes from offset 5 onwards, turning "short" into "short and more". An
    // empty whole PUT truncates to zero. The last two steps keep the same size, so a stale answer
    // cannot be told apart by length.
    const Step steps[] = {
        {"", "second, longer body", "second, longer body"},
        {"bytes=0-5", "SECOND", "SECOND, longer body"},
        {"", "short", "short"},
        {"bytes=5-", " and more", "short and more"},
        {"", "", ""},
        {"", "last", "last"},
        {"", "LAST", "LAST"}, // the size stays
    };
    std::string before = "first body";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.after);
        // Reading twice before each PUT gives the service a chance to keep the body in memory. The
        // read after the PUT then catches a stale answer.
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(httpGet(contentUrl(id)).body, before);
            // "bytes=1-3" needs at least four bytes. Only the empty body skips it.
            if (before.size() > 3) {
                EXPECT_EQ(httpGet(contentUrl(id), {"Range: bytes=1-3"}).body, before.substr(1, 3));
            }
        }
        std::vector<std::string> headers;
        if (!step.range.empty())
            headers.push_back("Range: " + step.range);
        ASSERT_EQ(httpPut(contentUrl(id), step.sent, headers).status, 200);
        EXPECT_EQ(httpGet(contentUrl(id)).body, step.after);
        // `before` carries the expected body into the next step's reads.
        before = step.after;
    }
}

TEST_F(ContentTest, WholePutReplacesTheBodyAndKeepsTheCreatedTime) {
    const std::string folder = freshFolder("Put test");
    // The mtime given here must survive the later whole PUTs unchanged.
    const Reply created =
        call("createFile", "filename=doc.bin&type=0&parentid=" + folder + "&mtime=1420070400000");
    const std::string id = created.json()["file"].toObject()["fileid"].toString().toStdString();
    // A file created without a body reads as empty. A range from 0 on zero bytes cannot be
    // satisfied, hence 416.
    EXPECT_EQ(httpGet(contentUrl(id)).body, ""); // no body yet: empty
    EXPECT_EQ(httpGet(contentUrl(id), {"Range: bytes=0-"}).status, 416);

    // The counter is read before the uploads, so the difference below excludes traffic from
    // earlier tests.
    const qint64 counted = server().receivedBodyBytes();
    const std::string body = patterned(3 << 20); // large enough for "Expect: 100-continue"
    ASSERT_EQ(httpPut(contentUrl(id), body).status, 200);
    const QJsonObject file = call("getFile", "fileid=" + id).json()["file"].toObject();
    EXPECT_EQ(file["size"].toInteger(), static_cast<qint64>(body.size()));
    // mtime comes back as a string and is parsed before comparing.
    EXPECT_EQ(file["mtime"].toString().toLongLong(), 1420070400000LL);
    EXPECT_EQ(httpGet(contentUrl(id)).body, body);

    ASSERT_EQ(httpPut(contentUrl(id), "short").status, 200);
    EXPECT_EQ(httpGet(contentUrl(id)).body, "short");
    // The service counts the body bytes it has read, for tests of the uploading side.
    EXPECT_EQ(server().receivedBodyBytes() - counted, qint64(body.size()) + 5);
    // The whole PUT of "short" truncates the stored size to 5.
    EXPECT_EQ(call("getFile", "fileid=" + id).json()["file"].toObject()["size"].toInteger(), 5);
}

TEST_F(ContentTest, RangedPutsAssembleOneFileInAnyOrder) {
    const std::string folder = freshFolder("Split upload");
    const std::string id = putFile(folder, "parts.bin", "");
    // 1000003 is not divisible by 3, so p = 333334. The parts are 0-333333 and 333334-666667, and
    // the open-ended last one holds 333335 bytes.
    const std::string body = patterned(1000003);
    const size_t p = body.size() / 3;
    // Last part first (open end), then the others at once.
    ASSERT_EQ(
        httpPut(contentUrl(id), body.substr(2 * p), {"Range: bytes=" + std::to_string(2 * p) + "-"})
            .status,
        200);
    // The first part goes up on another thread while the middle part is sent here. The two
    // disjoint ranges are written into the same file at the same time.
    std::thread first([&] {
        EXPECT_EQ(
            httpPut(contentUrl(id), body.substr(0, p), {"Range: bytes=0-" + std::to_string(p - 1)})
                .status,
            200);
    });
    EXPECT_EQ(httpPut(contentUrl(id), body.substr(p, p),
                      {"Range: bytes=" + std::to_string(p) + "-" + std::to_string(2 * p - 1)})
                  .status,
              200);
    // Joining before the read ensures both PUTs have been answered.
    first.join();
    EXPECT_EQ(httpGet(contentUrl(id)).body, body);
    EXPECT_EQ(call("getFile", "fileid=" + id).json()["file"].toObject()["size"].toInteger(),
              static_cast<qint64>(body.size()));
    // A body that does not fill its range, and a malformed range, are refused.
    EXPECT_EQ(httpPut(contentUrl(id), "12345", {"Range: bytes=0-9"}).status, 400);
    EXPECT_EQ(httpPut(contentUrl(id), "12345", {"Range: bytes=9-0"}).status, 400);
    // Both refused PUTs must leave the assembled body untouched.
    EXPECT_EQ(httpGet(contentUrl(id)).body, body);
}

TEST_F(ContentTest, PicturesGetThumbnailAndPreview) {
    // The source picture is 900x600. An empty string means it failed to encode locally, before the
    // service was involved.
    const std::string png = pngPicture(900, 600);
    ASSERT_FALSE(png.empty());
    const std::string folder = freshFolder("Pictures test");
    const std::string id = putFile(folder, "Picture.PNG", png);
    const QJsonObject file = call("getFile", "fileid=" + id).json()["file"].toObject();
    // getFile exposes the thumbnail and the preview as ids that contentUrl accepts like file ids.
    const std::string thumb = file["thumbnail"].toString().toStdString();
    const std::string preview = file["preview"].toString().toStdString();
    ASSERT_FALSE(thumb.empty());
    ASSERT_FALSE(preview.empty());
    const Reply small = httpGet(contentUrl(thumb));
    const Reply large = httpGet(contentUrl(preview));
    ASSERT_EQ(small.status, 200);
    EXPECT_EQ(small.headers.at("content-type"), "image/jpeg");
    const QImage smallImage = QImage::fromData(QByteArray::fromStdString(small.body), "JPEG");
    const QImage largeImage = QImage::fromData(QByteArray::fromStdString(large.body), "JPEG");
    ASSERT_FALSE(smallImage.isNull());
    // The longer side of the thumbnail is at most 160 pixels, and the preview must be wider.
    EXPECT_LE(std::max(smallImage.width(), smallImage.height()), 160);
    EXPECT_GT(largeImage.width(), smallImage.width());
    EXPECT_EQ(httpPut(contentUrl(thumb), "x").status, 400); // pictures are read-only

    // A body that is not a picture loses them.
    ASSERT_EQ(httpPut(contentUrl(id), "not a picture").status, 200);
    const QJsonObject plain = call("getFile", "fileid=" + id).json()["file"].toObject();
    // After a non-picture body the fields stay present as empty strings. The old thumbnail id then
    // answers 404.
    EXPECT_TRUE(plain["thumbnail"].isString() && plain["thumbnail"].toString().isEmpty());
    EXPECT_TRUE(plain["preview"].isString() && plain["preview"].toString().isEmpty());
    EXPECT_EQ(httpGet(contentUrl(thumb)).status, 404);
}

TEST_F(ContentTest, RefusesFoldersUnknownIdsAndBadTokens) {
    const std::string folder = childId("0", "Documents");
    // A folder has no body, so the request is refused with 400. An unknown numeric id gives 404,
    // as does a real file's id with "t" put in front.
    EXPECT_EQ(httpGet(contentUrl(folder)).status, 400);
    EXPECT_EQ(httpGet(contentUrl("987654")).status, 404);
    EXPECT_EQ(httpGet(contentUrl("t" + childId("0", "Readme.txt"))).status, 404);
    const std::string readme = childId("0", "Readme.txt");
    // Only the token segment differs from a valid URL, so the 401 comes from the token alone.
    EXPECT_EQ(
        httpGet(base() + "/svc/files/bad/" + deviceId_ + "/" + serviceId_ + "/" + readme).status,
        401);
    // A URL that stops before the file id segment is not found.
    EXPECT_EQ(httpGet(base() + "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_).status,
              404);
    EXPECT_EQ(httpPut(contentUrl(folder), "x").status, 400);
}

TEST_F(ContentTest, DirectAddressServesContentOfItsService) {
    // The direct address nests the usual files path under "/svc/xpl/<service>". Every file listed
    // in the other service's folder must come back whole, with the listed size.
    const std::string url = base() + "/svc/xpl/" + otherServiceId_ + "/files/" + token_ + "/" +
                            deviceId_ + "/" + otherServiceId_ + "/";
    const std::string backup = childId("0", "Backup 2024", false, otherServiceId_);
    const auto files =
        callIn(otherServiceId_, "listFiles", "parentid=" + backup).json()["files"].toArray();
    ASSERT_FALSE(files.isEmpty());
    for (const auto& value : files) {
        const QJsonObject file = value.toObject();
        const Reply body = httpGet(url + file["fileid"].toString().toStdString());
        ASSERT_EQ(body.status, 200);
        EXPECT_EQ(static_cast<qint64>(body.body.size()), file["size"].toInteger());
    }
}

TEST_F(ContentTest, TlsAndPlainHttpShareThePort) {
    // The same path is requested over plain HTTP and over TLS on the same port.
    const std::string path = "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" +
                             childId("0", "Readme.txt");
    const Reply plain = httpGet(base() + path);
    ASSERT_EQ(plain.status, 200);
    // curl checks the server certificate against caFile, so the certificate must be accepted for
    // both the host name and the address.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        Request tls;
        tls.url = "https://" + host + ":" + std::to_string(server().port()) + path;
        tls.caFile = server().caFile().toStdString();
        const Reply reply = perform(tls);
        // curlCode is printed to tell a TLS failure apart from an HTTP status.
        EXPECT_EQ(reply.status, 200) << host << " curl " << reply.curlCode;
        EXPECT_EQ(reply.body, plain.body);
    }
}

TEST_F(ContentTest, ADozenClientsListAndDownloadAtOnce) {
    const std::string many = childId("0", "Many files");
    const std::string big = mediaFile("Sample 5 MB.bin");
    // The expected length comes from one single-client read before the load starts.
    const size_t expected = httpGet(contentUrl(big)).body.size();
    std::vector<std::thread> clients;
    // Failures are counted in an atomic shared by the threads and checked once, after every thread
    // has joined.
    std::atomic<int> failures{0};
    for (int c = 0; c < 12; ++c) {
        // c is captured by value because the loop variable changes. Everything else is captured by
        // reference and outlives the threads until the join.
        clients.emplace_back([&, c] {
            for (int round = 0; round < 2; ++round) {
                const Reply page =
                    call("listFiles", "parentid=" + many + "&maxcount=100&pageoffset=" +
                                          std::to_string((c + round) % 25));
                if (page.status != 200 || page.json()["files"].toArray().size() != 100)
                    ++failures;
                const Reply body = httpGet(contentUrl(big));
                if (body.status != 200 || body.body.size() != expected)
                    ++failures;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace servertest
