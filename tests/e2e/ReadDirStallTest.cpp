// A service that stops answering: terminating a read, cancelling a waited read and destroying
// the client all end the threads at once instead of after the 30-second time-out.
#include "ReadDirSupport.h"
#include "TestSupport.h"

#include <atomic>
#include <thread>

namespace zumotest {
namespace {

// Well below the 30 seconds after which a request without data gives up by itself.
constexpr auto kPrompt = std::chrono::seconds(12);

class ReadDirStall : public ReadDirTest {
protected:
    void TearDown() override {
        Server().clearFaults();
        ReadDirTest::TearDown();
    }
    // Until ACount more requests than at ABefore have reached the service (held back there).
    static bool WaitRequests(qint64 ABefore, qint64 ACount) {
        return waitFor([&] { return Server().receivedRequests() >= ABefore + ACount; });
    }
};

TEST_F(ReadDirStall, TerminatingAStalledReadEndsItPromptly) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    ASSERT_TRUE(Server().setFaults({.stallMs = 120000}));
    const qint64 before = Server().receivedRequests();
    ASSERT_NE(fs->ReadDirectory(fs->IncEventTag(), documents.get(), false), nullptr);
    ASSERT_NE(fs->ReadDirectory(fs->EventTag(), nullptr, false), nullptr);
    ASSERT_TRUE(WaitRequests(before, 2));
    EXPECT_EQ(fs->ReadThreads().Count(), 2);
    fs->ReadThreads().TerminateAll();
    EXPECT_TRUE(WaitReadsIdle(*fs, kPrompt));
    EXPECT_EQ(recorder.Count(), 0); // a terminated read reports nothing
}

TEST_F(ReadDirStall, CancellingAWaitedReadEndsItPromptly) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    ASSERT_TRUE(Server().setFaults({.stallMs = 120000}));
    const qint64 before = Server().receivedRequests();
    std::atomic<bool> cancel{false};
    std::atomic<int> result{1};
    std::thread reader([&] {
        TZumoItemList list;
        result = TZumoReadDirThread::ReadWaited(fs.get(), documents.get(), false, list,
                                                [&] { return cancel.load(); });
    });
    ASSERT_TRUE(WaitRequests(before, 1));
    cancel = true;
    EXPECT_TRUE(waitFor([&] { return result.load() != 1; }, kPrompt));
    reader.join();
    EXPECT_EQ(result.load(), 2);
}

TEST_F(ReadDirStall, PagesThatStopAnsweringEndWhenTheClientGoes) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto folder = MakeFolderWithItems(*fs, *disk, "Stalled pages", 25);
    ASSERT_TRUE(folder);
    fs->SetMaxCount(10);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    // Page 0 answers; of the three page threads every second request is held back.
    ASSERT_TRUE(Server().setFaults({.stallMs = 120000, .stallEvery = 2}));
    const qint64 before = Server().receivedRequests();
    ASSERT_NE(fs->ReadDirectory(fs->IncEventTag(), folder.get(), false), nullptr);
    EXPECT_TRUE(waitFor([&] { return recorder.Count() >= 2; }));
    ASSERT_TRUE(WaitRequests(before, 4)); // page 0 and the three pages
    EXPECT_GT(fs->ReadThreads().Count(), 0);
    EXPECT_EQ(recorder.Events()[0].offset, 0);

    // Destroying the client ends what is left of the read.
    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        fs.reset();
        gone = true;
    });
    EXPECT_TRUE(waitFor([&] { return gone.load(); }, kPrompt));
    destroyer.join();
}

} // namespace
} // namespace zumotest
