// Answers the local service never gives: odd device lists, garbage, a first page without items
// that claims a total, single-item answers without their record. Served by a small server of
// the test's own.
#include "ReadDirSupport.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace zumotest {
namespace {

// Each test gives raw JSON answers per API method to an httplib server on a free loopback port. An
// ini file points a signed-in client at that server, and a hand-built service item serves as the
// folder for file reads.
class OddListing : public ::testing::Test {
protected:
    void SetUp() override {
        // Each handler counts the call and sends the fixed answer, which is empty when none was
        // set. If a maker exists for the method, its output replaces that answer. The maker is
        // copied under the lock and called outside it, so a slow maker neither blocks nor
        // serialises other requests, which lets page requests overlap.
        for (const char* method : {"listDevices", "listFiles", "getFile", "getUser"}) {
            server.Get(std::string("/svc/api/") + method,
                       [this, method](const httplib::Request& ARequest, httplib::Response& res) {
                           std::function<std::string(const httplib::Request&)> maker;
                           {
                               std::lock_guard lock(mutex);
                               ++calls[method];
                               res.set_content(answers[method], "application/json");
                               maker = makers[method];
                           }
                           if (maker)
                               res.set_content(maker(ARequest), "application/json");
                       });
        }
        // Set before the server starts, so it is in place before any request can arrive.
        SetAnswer("getUser", R"({"user":{"email":"odd@zumo.test","screenname":"Odd"}})");
        // bind_to_any_port chooses the port that the ini and ApiUrl then name. listen_after_bind
        // runs the accept loop on its own thread, and the wait on is_running keeps the client from
        // connecting before that loop runs.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        ASSERT_TRUE(waitFor([this] { return server.is_running(); }));
        QFile ini(dir.filePath("z.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // SelectCacheFolder points at the temporary directory, so each test starts with an empty
        // cache that is removed afterwards.
        ini.write(QString("[Network]\nDefaultHost=127.0.0.1:%1\nCacheFolderType=2\n"
                          "SelectCacheFolder=%2\n")
                      .arg(port)
                      .arg(dir.path())
                      .toUtf8());
        ini.close();
        fs = std::make_unique<TZumoFileSystem4>(dir.filePath("z.ini"));
        ASSERT_TRUE(fs->SignIn("token"));
        fs->SetOnReadDirectory(recorder.Handler());
        // The item built by hand, so file reads don't depend on a listDevices answer. Its Path and
        // ItemName make the items' Path, "Dock" and "Disk" giving "Dock/Disk".
        service.ItemType = piService;
        service.DeviceId = "d1";
        service.ServiceId = "s1";
        service.ItemId = "s1";
        service.ItemName = "Disk";
        service.Path = "Dock";
        service.ApiUrl = QString("http://127.0.0.1:%1/svc/api").arg(port);
    }
    void TearDown() override {
        // The client goes first, while the server still runs. stop() makes listen_after_bind
        // return, without which join would block.
        fs.reset();
        server.stop();
        thread.join();
    }
    void SetAnswer(const std::string& method, const std::string& answer) {
        std::lock_guard lock(mutex);
        answers[method] = answer;
    }
    // A method never called counts 0.
    int Calls(const std::string& method) {
        std::lock_guard lock(mutex);
        return calls[method];
    }
    // A display read with a new tag and no cache, returning the events once every reading thread
    // has ended and been deleted.
    std::vector<ReadEvent> Read(const TZumoItem* folder) {
        recorder.Clear();
        EXPECT_NE(fs->ReadDirectory(fs->IncEventTag(), folder, false), nullptr);
        EXPECT_TRUE(WaitReadsIdle(*fs));
        return recorder.Events();
    }

    QTemporaryDir dir;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    // An answer made from the request, for answers that vary (set before the first request).
    std::map<std::string, std::function<std::string(const httplib::Request&)>> makers;
    std::map<std::string, int> calls;
    std::unique_ptr<TZumoFileSystem4> fs;
    ReadRecorder recorder;
    TZumoItem service;
};

TEST_F(OddListing, DeviceListEdgeCases) {
    SetAnswer("listDevices", R"({"devices":[
        {"deviceid":"d0","name":"Cafe\u0301","version":"v0","type":"dock","services":[]},
        5,
        {"deviceid":"d1","name":"B","version":"v1","services":[
            {"serviceid":"s1","name":"S","apiurl":"http://x/svc/api/","onlan":"1","type":"disk",
             "space":"100/250"},
            "junk",
            {"serviceid":"s2","onlan":"true","space":"abc"},
            {"serviceid":"s3","space":"7/x"}]},
        {"deviceid":"d1","services":[{"serviceid":"s4","space":"1/2/3"}]},
        {"name":"no services"}]})");
    TZumoItemList devices;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), nullptr, false, devices), 0);
    ASSERT_EQ(devices.Count(), 4);
    EXPECT_EQ(devices.Items(0)->ItemName, QString("Café"));
    EXPECT_FALSE(devices.Items(0)->Online);
    EXPECT_TRUE(devices.Items(1)->Online);
    EXPECT_EQ(devices.Items(1)->DeviceVersion, "v1");
    EXPECT_FALSE(devices.Items(3)->Online);

    TZumoItemList services;
    // The second d1 element adds s4 to d1's services, which take d1's name as Path and the first
    // element's version. Space is "free/total": "100/250" gives 100, 250 and Size 150; "abc" gives
    // 0 and 0; "7/x" gives 7 and 0; "1/2/3" gives 1 and 0. Only onlan "1" counts as on the LAN,
    // not "true".
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), devices.Items(1), false, services), 0);
    ASSERT_EQ(services.Count(), 4); // both elements of device d1 contribute; "junk" is skipped
    struct Expected {
        const char* id;
        qint64 free, total;
        bool onLan;
    };
    const Expected expected[] = {
        {"s1", 100, 250, true}, {"s2", 0, 0, false}, {"s3", 7, 0, false}, {"s4", 1, 0, false}};
    for (int i = 0; i < 4; ++i) {
        const TZumoItem* s = services.Items(i);
        EXPECT_EQ(s->ServiceId, expected[i].id);
        EXPECT_EQ(s->FreeSpace, expected[i].free) << expected[i].id;
        EXPECT_EQ(s->TotalSpace, expected[i].total) << expected[i].id;
        EXPECT_EQ(s->Size, expected[i].total - expected[i].free) << expected[i].id;
        EXPECT_EQ(s->OnLan, expected[i].onLan) << expected[i].id;
        EXPECT_EQ(s->DeviceVersion, "v1");
        EXPECT_EQ(s->Path, "B");
    }
}

// An answer that cannot be read (no JSON object, or one nested deeper than the reader takes) is a
// failed read, never an empty success, and is not cached; an object without the lists is an
// empty listing. Every thread ends either way.
TEST_F(OddListing, GarbageFailsTheReadAndEveryThreadEnds) {
    // Two million nested brackets, far deeper than the reader takes, which must read as
    // unreadable. The last case is an object whose lists have the wrong types, which reads as an
    // empty success.
    const std::string deep = std::string(2000000, '[') + std::string(2000000, ']');
    const std::string deepObject = "{\"devices\":" + deep + ",\"files\":" + deep + "}";
    const struct {
        std::string Answer;
        bool Readable;
    } cases[] = {
        {"not json", false}, {"[1,2]", false},    {"", false},
        {deep, false},       {deepObject, false}, {R"({"files":5,"devices":"x"})", true},
    };
    for (const auto& c : cases) {
        SetAnswer("listFiles", c.Answer);
        SetAnswer("listDevices", c.Answer);
        const std::string shown = c.Answer.substr(0, 40);
        // The service item reads through listFiles and null through listDevices. Either way a
        // display read gives exactly one event, without names and with total 0. A waited read
        // returns 0 when the answer is readable and 2 when it is not.
        for (const TZumoItem* folder :
             {static_cast<const TZumoItem*>(&service), static_cast<const TZumoItem*>(nullptr)}) {
            const auto events = Read(folder);
            ASSERT_EQ(events.size(), 1u) << shown;
            EXPECT_EQ(events[0].webResult, c.Readable) << shown;
            EXPECT_EQ(events[0].hasList, c.Readable) << shown;
            EXPECT_TRUE(events[0].names.empty());
            EXPECT_EQ(events[0].total, 0);
            TZumoItemList list;
            EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), folder, true, list),
                      c.Readable ? 0 : 2)
                << shown;
            QString cached;
            TDateTime stamp = 0;
            if (!c.Readable) {
                EXPECT_FALSE(fs->ReadCache(folder, cached, stamp, folder ? 0 : -1, false)) << shown;
            }
        }
    }
}

// The claimed 5000 starts no page requests, since listFiles is called once, and the total reported
// is 0.
TEST_F(OddListing, AnEmptyFirstPageWithATotalStartsNoPages) {
    SetAnswer("listFiles", R"({"totalcount":5000,"files":[]})");
    const auto events = Read(&service);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].names.empty());
    EXPECT_EQ(events[0].total, 0); // what the receiver will get, so it waits for nothing
    EXPECT_EQ(Calls("listFiles"), 1);
}

// A service that claims 2^31-1 items but sends one page of 100: the pages are read a few at a
// time, the first page without items ends the listing, and the receiver learns that 100 is all.
TEST_F(OddListing, AClaimedTotalBeyondWhatComesIsBounded) {
    std::string first = R"({"totalcount":2147483647,"files":[)";
    for (int i = 0; i < 100; ++i)
        first +=
            (i ? "," : "") +
            QString(R"({"filename":"f%1","fileid":"%1","type":"0","size":1})").arg(i).toStdString();
    first += "]}";
    std::atomic<int> inFlight{0}, mostInFlight{0}, pages{0};
    // Requests with pageoffset wait 20 ms and get an empty page; any other request gets the first
    // page of 100.
    makers["listFiles"] = [&](const httplib::Request& ARequest) {
        const int now = ++inFlight;
        int most = mostInFlight.load();
        // compare_exchange_weak reloads most on failure, so the loop ends once the stored peak is
        // at least now.
        while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
        }
        std::string answer = first;
        if (ARequest.has_param("pageoffset")) {
            ++pages;
            // Long enough for the page threads to overlap.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            answer = R"({"totalcount":2147483647,"files":[]})";
        }
        --inFlight;
        return answer;
    };
    const std::vector<ReadEvent> events = Read(&service);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(recorder.Shown().size(), 100);
    EXPECT_EQ(events.back().total, 100); // what came is all there is
    // At most 8 requests at a time and at most 16 page requests; liveThreads of at most 9 allows
    // for the first thread and 8 page threads.
    EXPECT_LE(mostInFlight.load(), 8);
    EXPECT_LE(pages.load(), 16);
    for (const ReadEvent& event : events)
        EXPECT_LE(event.liveThreads, 1 + 8);

    pages = 0;
    TZumoItemList list;
    EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), &service, false, list), 0);
    EXPECT_EQ(list.Count(), 100);
    EXPECT_LE(pages.load(), 16);
}

// The number 1 in the list is skipped. A type "1" record becomes a folder of size 0, and the
// string "12" is read as a size. Times are milliseconds: ctime 1420070400000 is 1420070400
// seconds. mtime, 999 ms later, yields the same value, so fractions of a second are dropped, and
// origtime "12" ms falls to the epoch itself, UnixDateDelta.
TEST_F(OddListing, FolderRecordsAndSkippedElements) {
    SetAnswer("listFiles", R"({"totalcount":2,"files":[1,
        {"filename":"Folder","fileid":"10","type":"1"},
        {"filename":"e\u0301.txt","fileid":"11","type":"0","size":"12","thumbnail":"t",
         "preview":"p","ctime":"1420070400000","mtime":"1420070400999","origtime":"12"}]})");
    TZumoItemList list;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), &service, false, list), 0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->ItemType, piDirectory);
    EXPECT_EQ(list.Items(0)->Size, 0);
    const TZumoItem* file = list.Items(1);
    EXPECT_EQ(file->ItemType, piFile);
    EXPECT_EQ(file->ItemName, QString("é.txt"));
    EXPECT_EQ(file->Size, 12);
    EXPECT_EQ(file->ThumbnailId, "t");
    EXPECT_EQ(file->PreviewId, "p");
    const TDateTime newYear2015 = UnixDateDelta + 1420070400 / SecsPerDay;
    EXPECT_DOUBLE_EQ(file->CTime, newYear2015);
    EXPECT_DOUBLE_EQ(file->MTime, newYear2015);
    EXPECT_DOUBLE_EQ(file->OrigTime, UnixDateDelta);
    EXPECT_EQ(file->ParentId, "s1");
    // The service's Path and its name joined by "/".
    EXPECT_EQ(file->Path, "Dock/Disk");
    EXPECT_EQ(file->ApiUrl, service.ApiUrl);
}

TEST_F(OddListing, ItemPropertyWithoutItsRecord) {
    // An answer without a file record makes GetItemProperty fail, yet it still hands back the raw
    // answer text.
    SetAnswer("getFile", R"({"error":"gone"})");
    TZumoItem file(service);
    file.ItemType = piFile;
    file.ItemId = "11";
    QString text;
    EXPECT_FALSE(fs->GetItemProperty(&file, text));
    EXPECT_EQ(text, R"({"error":"gone"})");
}

} // namespace
} // namespace zumotest
