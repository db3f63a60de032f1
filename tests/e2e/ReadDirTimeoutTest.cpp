// A service that accepts a request and never answers: the read gives up after the 30 seconds
// without data that every request allows, and its thread ends. Slow by nature, so it has a test
// program of its own that runs beside the others.
#include "ReadDirSupport.h"
#include "TestSupport.h"

#include <atomic>
#include <thread>

namespace zumotest {
namespace {

class ReadDirTimeout : public ReadDirTest {};

TEST_F(ReadDirTimeout, ASilentServiceEndsTheReadAfterItsTimeOut) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    ASSERT_TRUE(Server().setFaults({.stallMs = 600000}));
    // A folder and the device list, waited and reported, all at once.
    std::atomic<int> folderResult{1};
    std::atomic<int> devicesResult{1};
    std::thread folderReader([&] {
        TZumoItemList list;
        folderResult = TZumoReadDirThread::ReadWaited(fs.get(), documents.get(), false, list);
    });
    std::thread devicesReader([&] {
        TZumoItemList list;
        devicesResult = TZumoReadDirThread::ReadWaited(fs.get(), nullptr, false, list);
    });
    ASSERT_NE(fs->ReadDirectory(fs->IncEventTag(), documents.get(), false), nullptr);
    EXPECT_TRUE(WaitReadsIdle(*fs, std::chrono::seconds(90)));
    folderReader.join();
    devicesReader.join();
    Server().clearFaults();
    EXPECT_EQ(folderResult.load(), 2);
    EXPECT_EQ(devicesResult.load(), -1);
    const std::vector<ReadEvent> events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].webResult);
    EXPECT_FALSE(events[0].hasList);
}

} // namespace
} // namespace zumotest
