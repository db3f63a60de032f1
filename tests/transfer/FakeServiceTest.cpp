// Answers the local service never gives, from a tiny canned-answer server on loopback: ranged
// answers that do not match the request, a body that never comes, and names that would leave
// the destination folder.
#include "common/FileUtils.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoTransferFactory.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zumotransfer;

namespace {

// Serves whole canned answers by request path (without the query), one thread per connection.
class CannedServer {
public:
    CannedServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~CannedServer() {
        Release();
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        acceptor_.join();
        // No connection is added now; each one takes the lock while it answers, so they are
        // joined without it.
        std::vector<std::thread> connections;
        {
            std::lock_guard lock(mutex_);
            connections.swap(connections_);
        }
        for (auto& t : connections)
            t.join();
    }
    QString Host() const { return QString("127.0.0.1:%1").arg(port_); }
    // The answer for a path; AHold makes it wait until Release().
    void Answer(const std::string& APath, const std::string& AResponse, bool AHold = false) {
        std::lock_guard lock(mutex_);
        answers_[APath] = {[AResponse](const std::string&) { return AResponse; }, AHold};
    }
    // An answer made from the whole request (its query and headers), for answers that vary.
    using TMaker = std::function<std::string(const std::string& ARequest)>;
    void AnswerWith(const std::string& APath, TMaker AMaker) {
        std::lock_guard lock(mutex_);
        answers_[APath] = {std::move(AMaker), false};
    }
    // The value of "name=" in the request line's query, empty when absent.
    static std::string Query(const std::string& ARequest, const std::string& AName) {
        const std::string line = ARequest.substr(0, ARequest.find("\r\n"));
        const size_t at = line.find(AName + "=", line.find('?'));
        if (at == std::string::npos)
            return {};
        const size_t start = at + AName.size() + 1;
        return line.substr(start, line.find_first_of("& ", start) - start);
    }
    static std::string Http(const std::string& AStatus, const std::string& ABody,
                            const std::string& AHeaders = "") {
        return "HTTP/1.1 " + AStatus + "\r\nContent-Length: " + std::to_string(ABody.size()) +
               "\r\nConnection: close\r\n" + AHeaders + "\r\n" + ABody;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    int Requests(const std::string& APath) {
        std::lock_guard lock(mutex_);
        return counts_[APath];
    }

private:
    struct Canned {
        TMaker maker;
        bool hold = false;
    };
    void AcceptLoop() {
        while (!stopping_) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard lock(mutex_);
            connections_.emplace_back([this, client] { Serve(client); });
        }
    }
    void Serve(int AClient) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(AClient, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, size_t(n));
        }
        const size_t start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        path = path.substr(0, path.find('?'));
        Canned canned{[](const std::string&) { return Http("404 Not Found", "{}"); }, false};
        {
            std::unique_lock lock(mutex_);
            ++counts_[path];
            if (answers_.count(path))
                canned = answers_[path];
            if (canned.hold)
                cv_.wait(lock, [this] { return released_; });
        }
        const std::string response = canned.maker(request);
        ::send(AClient, response.data(), response.size(), MSG_NOSIGNAL);
        ::shutdown(AClient, SHUT_RDWR);
        ::close(AClient);
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::map<std::string, Canned> answers_;
    std::map<std::string, int> counts_;
    std::vector<std::thread> connections_;
};

class FakeService : public ::testing::Test {
protected:
    void SetUp() override {
        server.Answer("/svc/api/getUser",
                      CannedServer::Http("200 OK", R"({"user":{"email":"fake@zumo.test"}})"));
        QFile ini(dir.filePath("x.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Network]\nDefaultHost=%1\nCacheFolderType=2\nSelectCacheFolder=%2\n")
                      .arg(server.Host(), dir.filePath("cache"))
                      .toUtf8());
        ini.close();
        fs = std::make_unique<TZumoFileSystem4>(ini.fileName());
        ASSERT_TRUE(fs->SignIn(QString("token")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("dest")));
    }
    TZumoItem File(const QString& id, qint64 size) const {
        TZumoItem item;
        item.ItemType = piFile;
        item.ItemName = "file.bin";
        item.DeviceId = "dev";
        item.ServiceId = "svc";
        item.ItemId = id;
        item.Size = size;
        return item;
    }
    QString Url(const QString& id) const { return ContentUrl(*fs, File(id, 0), id); }
    // GET with a range into a fresh file; the file's bytes afterwards.
    bool RangedGet(const QString& id, qint64 first, qint64 last, QByteArray& bytes,
                   qint64 maxBody = -1) {
        QFile out(dir.filePath("out-" + id));
        if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return false;
        THttpBodyClient http(Url(id), THostData{});
        if (first >= 0 || last >= 0)
            http.SetRange(first, last);
        http.SetMaxBodySize(maxBody);
        const bool ok = http.Get(out.handle());
        out.close();
        out.open(QIODevice::ReadOnly);
        bytes = out.readAll();
        return ok;
    }

    CannedServer server;
    QTemporaryDir dir;
    std::unique_ptr<TZumoFileSystem4> fs;
};

TEST_F(FakeService, ContentUrlReplacesApiByFilesAndFillsTheIds) {
    EXPECT_EQ(Url("42"), "http://" + server.Host() + "/svc/files/token/dev/svc/42");
}

TEST_F(FakeService, RangedGetTakesOnlyTheMatching206) {
    const std::string path = "/svc/files/token/dev/svc/";
    server.Answer(path + "good", CannedServer::Http("206 Partial Content", "2345",
                                                    "Content-Range: bytes 2-5/10\r\n"));
    server.Answer(path + "whole", CannedServer::Http("200 OK", "0123456789"));
    server.Answer(path + "shifted", CannedServer::Http("206 Partial Content", "3456",
                                                       "Content-Range: bytes 3-6/10\r\n"));
    server.Answer(path + "short", CannedServer::Http("206 Partial Content", "23",
                                                     "Content-Range: bytes 2-3/10\r\n"));
    server.Answer(path + "error", CannedServer::Http("500 Internal Server Error", "oops"));
    // More bytes than the range it names: the bytes of the neighbouring part must stay untouched.
    server.Answer(path + "long", CannedServer::Http("206 Partial Content", "234567",
                                                    "Content-Range: bytes 2-5/10\r\n"));
    QByteArray bytes;
    EXPECT_TRUE(RangedGet("good", 2, 5, bytes));
    EXPECT_EQ(bytes, "2345");
    for (const char* id : {"whole", "shifted", "short", "error", "long"}) {
        EXPECT_FALSE(RangedGet(id, 2, 5, bytes)) << id;
        EXPECT_TRUE(bytes.isEmpty()) << id; // nothing of a wrong answer is written
    }
    // Open-ended: the answer must run to the last byte of the file.
    server.Answer(path + "tail", CannedServer::Http("206 Partial Content", "6789",
                                                    "Content-Range: bytes 6-9/10\r\n"));
    EXPECT_TRUE(RangedGet("tail", 6, -1, bytes));
    EXPECT_EQ(bytes, "6789");
    EXPECT_FALSE(RangedGet("good", 2, -1, bytes));
}

// A body larger than the caller takes fails where it passes the limit.
TEST_F(FakeService, ABodyPastItsLimitFails) {
    const std::string path = "/svc/files/token/dev/svc/";
    const QByteArray big(300000, 'p');
    server.Answer(path + "big", CannedServer::Http("200 OK", big.toStdString()));
    QByteArray bytes;
    EXPECT_FALSE(RangedGet("big", -1, -1, bytes, 100000));
    EXPECT_LE(bytes.size(), 100000);
    EXPECT_TRUE(RangedGet("big", -1, -1, bytes, 300000));
    EXPECT_EQ(bytes, big);
}

TEST_F(FakeService, CancelCutsOffABodyThatNeverComes) {
    server.Answer("/svc/files/token/dev/svc/stall", CannedServer::Http("200 OK", "late"), true);
    QFile old(dir.filePath("dest/file.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    const TZumoItem file = File("stall", 4);
    auto worker = Download(fs.get(), &file, dir.filePath("dest"), false, false, true, false);
    ASSERT_TRUE(zumotest::waitFor([&] {
        return worker->State() == ptWork && server.Requests("/svc/files/token/dev/svc/stall") > 0;
    }));
    worker->Cancel();
    // The answer is held back until the end of the test: only the cut-off ends the worker.
    EXPECT_TRUE(worker->wait(QDeadlineTimer(20000)));
    EXPECT_EQ(worker->State(), ptCancel);
    QFile check(dir.filePath("dest/file.bin"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "old content");
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(&file))
                    .entryList({"*.temp"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(QDir(dir.filePath("dest")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"file.bin"}));
    server.Release();
}

TEST_F(FakeService, FolderWithAnEscapingNameFailsBeforeWriting) {
    server.Answer("/svc/api/listFiles", CannedServer::Http("200 OK", R"({"totalcount":2,"files":[
                      {"filename":"fine.txt","fileid":"1","type":"0","size":3},
                      {"filename":"..","fileid":"2","type":"1","size":0}]})"));
    TZumoItem folder = File("10", 0);
    folder.ItemType = piDirectory;
    folder.ItemName = "Folder";
    auto worker = Download(fs.get(), &folder, dir.filePath("dest"), false, false, true, false);
    ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
    EXPECT_EQ(worker->State(), ptError);
    EXPECT_TRUE(QDir(dir.filePath("dest")).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
    EXPECT_EQ(server.Requests("/svc/files/token/dev/svc/1"), 0);
}

// A 206 answer of bytes of AContent for the request's Range header ("bytes=a-b" or "bytes=a-"),
// stating ATotal as the whole length.
std::string RangeAnswer(const std::string& ARequest, const std::string& AContent, qint64 ATotal) {
    const size_t at = ARequest.find("Range: bytes=");
    if (at == std::string::npos)
        return CannedServer::Http("200 OK", AContent);
    const std::string spec = ARequest.substr(at + 13, ARequest.find("\r\n", at) - at - 13);
    const qint64 first = std::stoll(spec.substr(0, spec.find('-')));
    const std::string lastText = spec.substr(spec.find('-') + 1);
    const qint64 last = lastText.empty() ? qint64(AContent.size()) - 1 : std::stoll(lastText);
    if (first >= qint64(AContent.size()))
        return CannedServer::Http("416 Range Not Satisfiable", "");
    const std::string body = AContent.substr(size_t(first), size_t(last - first + 1));
    return CannedServer::Http("206 Partial Content", body,
                              "Content-Range: bytes " + std::to_string(first) + "-" +
                                  std::to_string(first + qint64(body.size()) - 1) + "/" +
                                  std::to_string(ATotal) + "\r\n");
}

std::string Pattern(size_t ASize) {
    std::string bytes(ASize, '\0');
    for (size_t i = 0; i < ASize; ++i)
        bytes[i] = char('a' + (i * 7 + i / 1000) % 26);
    return bytes;
}

// A file that shrank after it was listed: the split download ends at the length every part's
// answer states, with no tail of zeros; parts that disagree on the length fail the download,
// which keeps what was there and records nothing for the file cache.
TEST_F(FakeService, SplitDownloadEndsAtTheLengthThePartsAgreeOn) {
    const std::string path = "/svc/files/token/dev/svc/";
    server.Answer("/svc/api/getFile", CannedServer::Http("200 OK", R"({"file":{"fileid":"7"}})"));
    const std::string shrunk = Pattern(2500000);
    server.AnswerWith(path + "7", [&](const std::string& ARequest) {
        return RangeAnswer(ARequest, shrunk, qint64(shrunk.size()));
    });
    const TZumoItem listed = File("7", 3000000); // the size the listing gave
    auto worker = Download(fs.get(), &listed, dir.filePath("dest"), false, false, true, false);
    ASSERT_TRUE(worker->wait(QDeadlineTimer(60000)));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(server.Requests(path + "7"), 3); // three parts
    QFile got(dir.filePath("dest/file.bin"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == QByteArray::fromStdString(shrunk));
    got.close();

    // The second part's answer states another length than the others.
    const std::string changing = Pattern(3000000);
    server.AnswerWith(path + "8", [&](const std::string& ARequest) {
        const bool second = ARequest.find("Range: bytes=1000000-") != std::string::npos;
        return RangeAnswer(ARequest, changing, second ? 3000001 : 3000000);
    });
    QFile old(dir.filePath("dest/other.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old content");
    old.close();
    TZumoItem other = File("8", 3000000);
    other.ItemName = "other.bin";
    auto failing = Download(fs.get(), &other, dir.filePath("dest"), false, false, true, false);
    ASSERT_TRUE(failing->wait(QDeadlineTimer(60000)));
    EXPECT_EQ(failing->State(), ptError);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old content");
    EXPECT_EQ(QDir(dir.filePath("dest")).entryList(QDir::Files | QDir::Hidden),
              QStringList({"file.bin", "other.bin"}));
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(&other) + "/.file"));
}

// The service decides the shape of a folder tree: one that lists itself, or goes deeper and
// deeper, fails the download before a file is written, and the walk ends.
TEST_F(FakeService, FolderTreesThatNeverEndFailTheDownload) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& AParentId)> child; // the folder's one child
    };
    const Case cases[] = {
        {"lists itself", [](const std::string& AParentId) { return AParentId; }},
        {"an ancestor again",
         [](const std::string& AParentId) {
             return AParentId == "102" ? std::string("100")
                                       : std::to_string(std::stoll(AParentId) + 1);
         }},
        {"ever deeper",
         [](const std::string& AParentId) { return std::to_string(std::stoll(AParentId) + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AnswerWith("/svc/api/listFiles", [&](const std::string& ARequest) {
            const std::string id = c.child(CannedServer::Query(ARequest, "parentid"));
            return CannedServer::Http("200 OK", R"({"totalcount":2,"files":[{"filename":"f)" + id +
                                                    R"(","fileid":")" + id +
                                                    R"(","type":"1","size":0},)" +
                                                    R"({"filename":"a.txt","fileid":"9)" + id +
                                                    R"(","type":"0","size":1}]})");
        });
        TZumoItem folder = File("100", 0);
        folder.ItemType = piDirectory;
        folder.ItemName = "Folder";
        auto worker = Download(fs.get(), &folder, dir.filePath("loop"), false, false, true, false);
        ASSERT_TRUE(worker->wait(QDeadlineTimer(60000)));
        EXPECT_EQ(worker->State(), ptError);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("loop/Folder")));
    }
}

// A finished upload that the service will not rename into place: a folder puts the old one,
// set aside under a hidden name, back under its name and removes only the new one; a file, whose
// old item is gone by then, keeps the new bytes under their hidden name rather than remove the
// only copy of them.
TEST_F(FakeService, AnUploadThatCannotTakeItsPlaceKeepsTheOldOrTheOnlyCopy) {
    std::mutex mutex;
    // Method, file id and name of each call that changes something, hidden names cut short (the
    // listings include the folder's refresh in the background after a removal).
    std::vector<std::string> calls;
    const auto answer = [&](const std::string& AMethod, const std::string& ABody) {
        server.AnswerWith("/svc/api/" + AMethod, [&, AMethod, ABody](const std::string& ARequest) {
            const std::string id = CannedServer::Query(ARequest, "fileid");
            std::string name = CannedServer::Query(ARequest, "filename");
            if (name.size() > 1 && name[0] == '.')
                name = name.substr(name.rfind('.'));
            std::lock_guard lock(mutex);
            if (AMethod != "listFiles")
                calls.push_back(AMethod + " " + id + " " + name);
            // The new item (6) is never renamed to a name in use.
            if (AMethod == "moveFile" && id == "6" && name[0] != '.')
                return CannedServer::Http("409 Conflict", "{}");
            return CannedServer::Http("200 OK", ABody.empty()
                                                    ? R"({"file":{"filename":")" + name +
                                                          R"(","fileid":")" + id + R"("}})"
                                                    : ABody);
        });
    };
    answer("listFiles", R"({"totalcount":2,"files":[
        {"filename":"Tree","fileid":"5","type":"1","size":0},
        {"filename":"f.txt","fileid":"7","type":"0","size":3}]})");
    answer("createFile", R"({"file":{"filename":"new","fileid":"6","type":"0","size":0}})");
    answer("moveFile", "");
    answer("removeFile", "{}");
    server.Answer("/svc/files/token/dev/svc/6", CannedServer::Http("200 OK", ""));
    TZumoItem parent = File("1", 0);
    parent.ItemType = piDirectory;
    parent.ItemName = "Parent";
    const struct {
        QString local;
        std::vector<std::string> calls;
    } cases[] = {
        {"Tree",
         {"createFile  .zumo-upload", "moveFile 5 .zumo-replaced", "moveFile 6 Tree",
          "moveFile 5 Tree", "removeFile 6 "}},
        {"f.txt", {"createFile  .zumo-upload", "removeFile 7 ", "moveFile 6 f.txt"}},
    };
    ASSERT_TRUE(QDir().mkpath(dir.filePath("up/Tree")));
    QFile file(dir.filePath("up/f.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("new") == 3);
    file.close();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local.toStdString());
        {
            std::lock_guard lock(mutex);
            calls.clear();
        }
        auto worker = Upload(fs.get(), &parent, dir.filePath("up/" + c.local), false, true);
        ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
        EXPECT_EQ(worker->State(), ptError);
        std::lock_guard lock(mutex);
        EXPECT_EQ(calls, c.calls);
    }
}

} // namespace
