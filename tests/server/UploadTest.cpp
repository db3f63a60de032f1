// An upload changes a body only when it is complete: a broken-off ranged PUT leaves the body
// and its recorded size alone, a ranged PUT and a whole-body PUT of one item both keep their
// bytes, uploads at once are each in place when answered, and upload files left by a crash are
// removed at the next start.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <thread>
#include <vector>

namespace servertest {
namespace {

class UploadTest : public KeptDataTest {
protected:
    static std::string contentPath(const std::string& id) {
        return "/svc/files/" + token_ + "/" + deviceId_ + "/" + serviceId_ + "/" + id;
    }
    static QByteArray putHead(const std::string& id, const std::string& range, int64_t length,
                              bool expectContinue = false) {
        return QByteArray::fromStdString("PUT " + contentPath(id) + " HTTP/1.1\r\nHost: x\r\n" +
                                         (range.empty() ? "" : "Range: " + range + "\r\n") +
                                         "Content-Length: " + std::to_string(length) + "\r\n" +
                                         (expectContinue ? "Expect: 100-continue\r\n" : "") +
                                         "\r\n");
    }
    static int64_t recordedSize(const std::string& id) {
        return call("getFile", "fileid=" + id).json()["file"].toObject()["size"].toInteger();
    }
    // PUT requests the server has logged as broken off.
    static qsizetype brokenOffPuts() {
        return server().logText().count(QRegularExpression(QStringLiteral("PUT \\S+ 499 ")));
    }
};

TEST_F(UploadTest, BrokenOffRangedPutLeavesBodyAndSize) {
    struct Case {
        std::string range;
        int64_t length;
        int sent;
    };
    const Case cases[] = {
        {"bytes=4999990-4999999", 10, 5}, // past the end: would grow the file
        {"bytes=0-", 5000000, 100000},    // over the start, open-ended
        {"bytes=2-5", 4, 2},              // inside the body
    };
    const std::string folder = freshFolder("broken ranges");
    for (const Case& c : cases) {
        const std::string id = putFile(folder, c.range, "original");
        const qsizetype before = brokenOffPuts();
        {
            RawConnection put(server().port());
            put.send(putHead(id, c.range, c.length) + QByteArray(c.sent, 'z'));
            put.hangUp();
        }
        ASSERT_TRUE(zumotest::waitFor([&] { return brokenOffPuts() > before; }))
            << server().logText().toStdString();
        const std::string body = httpGet(contentUrl(id)).body;
        EXPECT_EQ(body.size(), 8u) << c.range;
        EXPECT_EQ(body.substr(0, 8), "original") << c.range;
        EXPECT_EQ(recordedSize(id), 8) << c.range;
    }
}

TEST_F(UploadTest, RangedPutDuringAWholeReplaceKeepsItsBytes) {
    const std::string folder = freshFolder("overlapping puts");
    const std::string id = putFile(folder, "file.txt", "AAAAAAAAAA");
    RawConnection ranged(server().port());
    ranged.send(putHead(id, "bytes=2-4", 3, true));
    // "100 Continue" comes when the server is ready for the body.
    ASSERT_TRUE(ranged.readUntil("100 Continue\r\n\r\n")) << ranged.received().data();
    ranged.send("x");
    const Reply whole = httpPut(contentUrl(id), "BBBBBBBBBB");
    ASSERT_EQ(whole.status, 200) << whole.body;
    ranged.send("yz");
    ASSERT_TRUE(ranged.readUntil("HTTP/1.1 200")) << ranged.received().data();
    EXPECT_EQ(httpGet(contentUrl(id)).body, "BBxyzBBBBB");
    EXPECT_EQ(recordedSize(id), 10);
}

// Uploads on several connections at once, of sizes that change and that stay: each answer comes
// once its own body is in place and recorded, so a GET and a look-up on other connections right
// after it find its bytes and its size.
TEST_F(UploadTest, UploadsAtOnceAreEachInPlaceWhenAnswered) {
    constexpr int kClients = 4;
    constexpr int kRounds = 12;
    const std::string folder = freshFolder("uploads at once");
    std::vector<std::string> ids;
    for (int c = 0; c < kClients; ++c)
        ids.push_back(putFile(folder, "file" + std::to_string(c) + ".txt", "start"));
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            const std::string& id = ids[size_t(c)];
            for (int r = 0; r < kRounds && failures[size_t(c)].empty(); ++r) {
                // Two rounds of each length: the second keeps the size the first recorded.
                const std::string body =
                    std::string(size_t(1 + r / 2), char('a' + c)) + std::to_string(r % 10);
                const Reply put = httpPut(contentUrl(id), body);
                const auto size = static_cast<int64_t>(body.size());
                std::string& failure = failures[size_t(c)];
                if (put.status != 200 || put.json()["file"].toObject()["size"].toInteger() != size)
                    failure = "PUT answered " + std::to_string(put.status) + " " + put.body;
                else if (const Reply get = httpGet(contentUrl(id)); get.body != body)
                    failure = "GET after the answer to " + body + " gave " + get.body;
                else if (recordedSize(id) != size)
                    failure =
                        "recorded size after " + body + ": " + std::to_string(recordedSize(id));
            }
        });
    }
    for (auto& client : clients)
        client.join();
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(failures[size_t(c)], "") << "client " << c;
}

// A stop may come while a body still arrives (its upload file holds part of it), or once the new
// body is in place (the upload file then holds the old one) before its size is recorded: either
// way the upload file goes at the next start, and the recorded size is the body's.
TEST_F(UploadTest, UploadFilesOfAnEarlierRunAreRemovedAtStart) {
    struct Case {
        const char* what;
        std::string uploadFile; // what the stop left in it
        std::string body;       // the body after the stop
        std::string id = {};
    };
    Case cases[] = {
        {"stopped while the body arrived", "half an upload", "kept"},
        {"stopped before the size was recorded", "kept", "a newer, longer body"},
    };
    const std::string folder = freshFolder("leftovers");
    for (Case& c : cases)
        c.id = putFile(folder, std::string(c.what) + ".txt", "kept");
    const QString serviceDir = QString::fromStdString(dataDir() + "/blobs/" + serviceId_ + "/");
    server().stop();
    for (const Case& c : cases) {
        const QString body = serviceDir + QString::fromStdString(c.id);
        const QString leftover = body + ".upload-0123456789abcdef";
        QFile bodyFile(body);
        ASSERT_TRUE(bodyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bodyFile.write(c.body.data(), qint64(c.body.size()));
        bodyFile.close();
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.uploadFile.data(), qint64(c.uploadFile.size()));
        ASSERT_TRUE(file.flush());
        // Left long ago: with a shared database a recent one may be another process's upload.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-7200),
                         QFileDevice::FileModificationTime);
    }
    restart();
    EXPECT_TRUE(server().logText().contains("removed 2 unfinished uploads"))
        << server().logText().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(
            QFile::exists(serviceDir + QString::fromStdString(c.id) + ".upload-0123456789abcdef"));
        EXPECT_EQ(httpGet(contentUrl(c.id)).body, c.body);
        EXPECT_EQ(recordedSize(c.id), int64_t(c.body.size()));
    }
}

// Bodies of the size the item has are put in place on the connection's own thread, a first one
// too (an empty file made by createFile has no body yet); the others by a worker. Either way a
// GET and a look-up after the answer find the bytes and the size, and no upload file stays.
TEST_F(UploadTest, BodiesOfTheSameSizeAndOfAnotherEachReplaceTheLast) {
    const std::string folder = freshFolder("same sizes");
    const std::string id = putFile(folder, "file.txt", ""); // the first body: empty
    for (const std::string body : {"", "abc", "xyz", "", "a longer one", "a longer two"}) {
        const Reply put = httpPut(contentUrl(id), body);
        ASSERT_EQ(put.status, 200) << put.body;
        EXPECT_EQ(httpGet(contentUrl(id)).body, body);
        EXPECT_EQ(recordedSize(id), static_cast<int64_t>(body.size())) << body;
    }
    const auto uploadFilesLeft = [] {
        QDirIterator it(QString::fromStdString(dataDir()), {QStringLiteral("*.upload-*")},
                        QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext();
    };
    EXPECT_TRUE(zumotest::waitFor([&] { return !uploadFilesLeft(); }));
}

} // namespace
} // namespace servertest
