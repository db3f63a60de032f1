// Two service processes on one PostgreSQL database and one data folder, as behind a load
// balancer: what one does, the other sees at once.
#include "ServerTestSupport.h"

#include "TestSupport.h"

#include <csignal>
#include <curl/curl.h>
#include <set>
#include <thread>

namespace servertest {
namespace {

using zumotest::ZumoServerProcess;

class TwoProcessTest : public ::testing::Test {
protected:
    // Runs once for all the tests. Both processes share one fresh database and one temporary data
    // folder, and the first of them makes the demo account. A sign-in and the first device's first
    // service then give the IDs that every call sends. An ASSERT failure returns from this
    // function early and leaves the later members empty.
    static void SetUpTestSuite() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // Without a PostgreSQL cluster nothing is started, and SetUp then skips each test.
        if (!testCluster())
            return;
        data_ = std::make_unique<QTemporaryDir>();
        database_ = testCluster()->createDatabase();
        ASSERT_FALSE(database_.empty());
        // Only the first process gets demo=true, so the demo data is made once in the shared
        // database.
        first_ = startProcess(true); // makes the demo data
        second_ = startProcess(false);
        ASSERT_TRUE(first_ && second_);
        Request request;
        // Sign-in goes over HTTPS to the first process's port and is checked against its CA file;
        // the token it returns is then used through both processes.
        request.url = "https://localhost:" + std::to_string(first_->port()) +
                      "/svc/api/loginUser?email=demo%40zumo.test&password=zumo-demo";
        request.caFile = first_->caFile().toStdString();
        const Reply reply = perform(request);
        ASSERT_EQ(reply.status, 200) << reply.body;
        token_ = reply.json()["valtoken"].toString().toStdString();
        const auto devices =
            httpGet(url(*first_, "listDevices", "valtoken=" + token_)).json()["devices"].toArray();
        ASSERT_FALSE(devices.isEmpty());
        deviceId_ = devices[0].toObject()["deviceid"].toString().toStdString();
        // The first service of the first listed device is the one every call works on.
        serviceId_ = devices[0]
                         .toObject()["services"]
                         .toArray()[0]
                         .toObject()["serviceid"]
                         .toString()
                         .toStdString();
    }
    static void TearDownTestSuite() {
        // The processes are released before the data folder they use is removed.
        first_.reset();
        second_.reset();
        data_.reset();
    }
    void SetUp() override {
        if (!testCluster())
            GTEST_SKIP() << "needs the PostgreSQL run (zumoserver_pg_tests)";
    }

    // Both processes get the same --database and data folder, and demo chooses whether demo data
    // is made. A failed start is reported with the process log, but the process is still returned.
    static std::unique_ptr<ZumoServerProcess> startProcess(bool demo) {
        auto process = std::make_unique<ZumoServerProcess>(ZumoServerProcess::Options{
            .demo = demo,
            .extraArgs = {QStringLiteral("--database"), QString::fromStdString(database_)},
            .dataDir = data_->path()});
        EXPECT_TRUE(process->start()) << process->logText().toStdString();
        return process;
    }
    static std::string url(const ZumoServerProcess& process, const std::string& method,
                           const std::string& query) {
        // Plain HTTP to the process's host(), unlike the HTTPS sign-in.
        return "http://" + process.host().toStdString() + "/svc/api/" + method + "?" + query;
    }
    // An API call on the main service through one of the processes.
    static Reply call(const ZumoServerProcess& process, const std::string& method,
                      const std::string& query = {}) {
        // For example, call(p, "listFiles", "parentid=0") asks
        // .../listFiles?valtoken=T&deviceid=D&serviceid=S&parentid=0; an empty query adds no
        // trailing "&".
        return httpGet(url(process, method,
                           "valtoken=" + token_ + "&deviceid=" + deviceId_ +
                               "&serviceid=" + serviceId_ + (query.empty() ? "" : "&" + query)));
    }
    static std::string contentUrl(const ZumoServerProcess& process, const std::string& id) {
        // The raw body of item id, read with GET and written with PUT.
        return "http://" + process.host().toStdString() + "/svc/files/" + token_ + "/" + deviceId_ +
               "/" + serviceId_ + "/" + id;
    }
    static std::string childId(const ZumoServerProcess& process, const std::string& parent,
                               const std::string& name) {
        // Up to 10000 children are listed; the first exact filename match wins, and an empty
        // string means none was found.
        const auto files =
            call(process, "listFiles", "parentid=" + parent + "&maxcount=10000").json()["files"];
        for (const auto& value : files.toArray())
            if (value.toObject()["filename"].toString().toStdString() == name)
                return value.toObject()["fileid"].toString().toStdString();
        return {};
    }
    static std::string makeFolder(const ZumoServerProcess& process, const std::string& name) {
        // type=1 with parentid=0 makes a folder at the root; names must be unique there, so each
        // test uses a folder name of its own.
        const Reply reply =
            call(process, "createFile", "filename=" + formEscape(name) + "&type=1&parentid=0");
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.json()["file"].toObject()["fileid"].toString().toStdString();
    }
    // Starts a slow copy of the demo's 2 MB sample into `folder` through `process`.
    static std::string startSlowCopy(ZumoServerProcess& process, const std::string& folder) {
        // The copy rate fault is set on this process only, which slows the copy enough for the
        // test to watch it and act on it midway.
        EXPECT_TRUE(process.setFaults({.copyRate = 128 * 1024}));
        // The sample is found by name: Media at the root, then the file inside it.
        const std::string sample =
            childId(process, childId(process, "0", "Media"), "Sample 2 MB.bin");
        const Reply started = call(process, "copyFile",
                                   "fileid=" + sample + "&dstdeviceid=" + deviceId_ +
                                       "&dstserviceid=" + serviceId_ + "&dstfileid=" + folder);
        EXPECT_EQ(started.status, 200) << started.body;
        // The progress id names the transfer for transferProgress and cancelOperation on either
        // process.
        return started.json()["progressid"].toString().toStdString();
    }
    static Reply progress(const ZumoServerProcess& process, const std::string& id) {
        return call(process, "transferProgress", "progressid=" + id);
    }

    // Static, so the processes, database and sign-in made once in SetUpTestSuite are shared by
    // every test of the suite.
    static std::unique_ptr<QTemporaryDir> data_;
    static std::string database_, token_, deviceId_, serviceId_;
    static std::unique_ptr<ZumoServerProcess> first_, second_;
};

std::unique_ptr<QTemporaryDir> TwoProcessTest::data_;
std::string TwoProcessTest::database_, TwoProcessTest::token_, TwoProcessTest::deviceId_,
    TwoProcessTest::serviceId_;
std::unique_ptr<ZumoServerProcess> TwoProcessTest::first_, TwoProcessTest::second_;

TEST_F(TwoProcessTest, SignInThroughOneIsValidOnTheOther) {
    // The token came from a sign-in through the first process, so the second must find it in the
    // shared database, while a made-up 64-character token is still refused.
    const Reply user = httpGet(url(*second_, "getUser", "valtoken=" + token_));
    ASSERT_EQ(user.status, 200) << user.body;
    EXPECT_EQ(user.json()["user"].toObject()["email"].toString(), QLatin1String("demo@zumo.test"));
    EXPECT_EQ(httpGet(url(*second_, "getUser", "valtoken=" + std::string(64, '0'))).status, 401);
}

TEST_F(TwoProcessTest, ItemMadeThroughOneIsListedAndReadThroughTheOther) {
    const std::string folder = makeFolder(*first_, "made through the first");
    // Listing the root through the second process finds the folder under the same id.
    EXPECT_EQ(childId(*second_, "0", "made through the first"), folder);
    const Reply created =
        call(*second_, "createFile", "filename=note.txt&type=0&parentid=" + folder);
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string note = created.json()["file"].toObject()["fileid"].toString().toStdString();
    ASSERT_EQ(httpPut(contentUrl(*second_, note), "written through the second").status, 200);
    EXPECT_EQ(httpGet(contentUrl(*first_, note)).body, "written through the second");
    // One name, one item, whichever process is asked.
    EXPECT_EQ(call(*first_, "createFile", "filename=note.txt&type=0&parentid=" + folder).status,
              409);

    // A big folder paged through both in turn: every item once.
    const std::string many = childId(*first_, "0", "Many files");
    // A set, so that an item seen on two pages counts once; 2500 distinct ids from 6 pages of up
    // to 500 means every item was seen, whichever process served the page.
    std::set<std::string> ids;
    for (int page = 0; page < 6; ++page) {
        // Even pages go through the first process and odd ones through the second; pageoffset is
        // given the page number.
        const auto& process = page % 2 ? *second_ : *first_;
        const Reply reply =
            call(process, "listFiles",
                 "parentid=" + many + "&maxcount=500&pageoffset=" + std::to_string(page));
        ASSERT_EQ(reply.status, 200) << reply.body;
        for (const auto& value : reply.json()["files"].toArray())
            ids.insert(value.toObject()["fileid"].toString().toStdString());
    }
    EXPECT_EQ(ids.size(), 2500u);
}

TEST_F(TwoProcessTest, BodiesWrittenThroughBothAtOnceStayWhole) {
    const std::string folder = makeFolder(*first_, "written by both");
    const Reply created =
        call(*first_, "createFile", "filename=both.bin&type=0&parentid=" + folder);
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = created.json()["file"].toObject()["fileid"].toString().toStdString();
    // The two bodies differ in letter and length, so a mix of them, or a recorded size that
    // belongs to the other body, would show.
    const std::string a(300000, 'a'), b(200000, 'b');
    // Writes through the first process while this thread writes through the second; the lambda
    // holds references, so the thread is joined before the result is read.
    std::thread other([&] {
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(httpPut(contentUrl(*first_, id), a).status, 200);
    });
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(httpPut(contentUrl(*second_, id), b).status, 200);
    other.join();
    // One body or the other, whole, and the size recorded is its size.
    const std::string body = httpGet(contentUrl(*second_, id)).body;
    EXPECT_TRUE(body == a || body == b) << body.size();
    EXPECT_EQ(
        call(*first_, "getFile", "fileid=" + id).json()["file"].toObject()["size"].toInteger(),
        static_cast<qint64>(body.size()));
}

TEST_F(TwoProcessTest, CopyStartedThroughOneIsFollowedAndCancelledThroughTheOther) {
    const std::string folder = makeFolder(*first_, "cancelled elsewhere");
    const std::string id = startSlowCopy(*first_, folder);
    // Polled through the second process until the copy running in the first reports bytes copied.
    ASSERT_TRUE(zumotest::waitFor([&] {
        const Reply reply = progress(*second_, id);
        return reply.status == 200 && reply.json()["copiedsize"].toInteger() > 0;
    })) << progress(*second_, id).body;
    // 2 << 20 is 2097152 bytes, the size of the 2 MB sample.
    EXPECT_EQ(progress(*second_, id).json()["totalsize"].toInteger(), 2 << 20);
    // The same id is passed as both opid and progressid.
    const Reply cancel = call(*second_, "cancelOperation", "opid=" + id + "&progressid=" + id);
    ASSERT_EQ(cancel.status, 200) << cancel.body;
    EXPECT_EQ(cancel.json()["cancelled"].toInt(), 1);
    // Once the copy is cancelled, progress through the first process answers 409 with error
    // copy_cancelled, and the copy leaves nothing in the folder.
    ASSERT_TRUE(zumotest::waitFor([&] { return progress(*first_, id).status == 409; }))
        << progress(*first_, id).body;
    EXPECT_EQ(progress(*second_, id).json()["error"].toString(), QLatin1String("copy_cancelled"));
    EXPECT_TRUE(
        call(*second_, "listFiles", "parentid=" + folder).json()["files"].toArray().isEmpty());
    // Removes the slow copy rate so that later tests on the first process are not slowed.
    EXPECT_TRUE(first_->clearFaults());
}

TEST_F(TwoProcessTest, CopyOfAKilledProcessEndsFailedThroughTheOther) {
    // A third process on the same database and data folder, used only here, so that killing it
    // leaves the suite's two processes running.
    auto third = startProcess(false);
    const std::string folder = makeFolder(*third, "copy of a killed process");
    const std::string id = startSlowCopy(*third, folder);
    ASSERT_TRUE(zumotest::waitFor(
        [&] { return progress(*second_, id).json()["copiedsize"].toInteger() > 0; }));
    // SIGKILL cannot be caught, so the killed process does no cleanup and the surviving processes
    // must notice and fail the copy themselves.
    ASSERT_EQ(::kill(static_cast<pid_t>(third->pid()), SIGKILL), 0);
    // The others notice its silence within seconds and fail the copy, and remove what it had
    // inserted.
    ASSERT_TRUE(zumotest::waitFor([&] { return progress(*second_, id).status == 409; },
                                  std::chrono::seconds(60)))
        << progress(*second_, id).body;
    // The first process, which had no part in the copy, reports it as failed rather than
    // cancelled.
    EXPECT_EQ(progress(*first_, id).json()["error"].toString(), QLatin1String("copy_failed"));
    EXPECT_TRUE(
        call(*first_, "listFiles", "parentid=" + folder).json()["files"].toArray().isEmpty());
}

} // namespace
} // namespace servertest
