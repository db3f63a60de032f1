// Bandwidth limits against the local service: several transfers share one limit, a changed
// limit reaches running transfers, and a transfer held back by the limit still cancels at once.
#include "TransferSupport.h"
#include "client/ZumoBandwidth.h"

#include <QElapsedTimer>

namespace zumotest {
namespace {

using namespace std::chrono_literals;
constexpr qint64 MiB = 1024 * 1024;

class TransferLimit : public TransferFolderTest {
protected:
    void TearDown() override {
        Bandwidth().SetSchedule({});
        TransferFolderTest::TearDown();
    }
    std::vector<std::unique_ptr<TZumoItem>> Files(int ACount, qint64 ASize) {
        std::vector<std::unique_ptr<TZumoItem>> files;
        for (int i = 0; i < ACount; ++i)
            files.push_back(
                PutFile(*fs, *folder, QStringLiteral("f%1.bin").arg(i), Pattern(ASize, i)));
        return files;
    }
    static qint64 Done(const std::vector<std::unique_ptr<TZumoUpDownThread>>& AWorkers) {
        qint64 done = 0;
        for (const auto& worker : AWorkers)
            done += worker->DoneSize();
        return done;
    }
};

// The rate check: three downloads under 2 MiB/s together move 2 MiB/s within 5 % over ten
// seconds. (One session each: a split download adds up its parts' bytes only every half second,
// too coarse for the measure; the parts take from the same bucket all the same.)
TEST_F(TransferLimit, ThreeDownloadsShareTheLimit) {
    const auto files = Files(3, 12 * MiB);
    for (const auto& file : files)
        ASSERT_TRUE(file);
    TZumoRangeInfo range = fs->DownloadRange();
    range.SplitCount = 1;
    fs->SetDownloadRange(range);
    ASSERT_TRUE(fs->SetBandwidthLimit("2M"));
    std::vector<std::unique_ptr<TZumoUpDownThread>> workers;
    for (const auto& file : files)
        workers.push_back(Download(fs.get(), file.get(), local_.path(), false, false, true, false));
    ASSERT_TRUE(waitFor(
        [&] {
            return std::all_of(workers.begin(), workers.end(),
                               [](const auto& w) { return w->DoneSize() > 0; });
        },
        60s));
    QElapsedTimer clock;
    clock.start();
    const qint64 before = Done(workers);
    ASSERT_TRUE(waitFor([&] { return clock.elapsed() >= 10000; }, 60s));
    const qint64 after = Done(workers);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    for (const auto& worker : workers)
        EXPECT_LT(worker->DoneSize(), 12 * MiB) << "a download ended inside the measured time";
    const double rate = double(after - before) / seconds;
    RecordProperty("bytes_per_second", std::to_string(rate));
    EXPECT_NEAR(rate / (2.0 * MiB), 1.0, 0.05) << rate << " bytes/s over " << seconds << " s";
    for (const auto& worker : workers)
        worker->Cancel();
    for (const auto& worker : workers)
        EXPECT_TRUE(WaitEnded(*worker, 30s));
}

// A running upload follows a changed limit; the two directions have limits of their own.
TEST_F(TransferLimit, LiftingTheLimitReachesARunningUpload) {
    const QString path = local_.filePath("up.bin");
    WriteLocal(path, Pattern(8 * MiB, 7));
    ASSERT_TRUE(fs->SetBandwidthLimit("64k:off"));
    auto worker = Upload(fs.get(), folder.get(), path, false, true);
    ASSERT_TRUE(waitFor([&] { return worker->DoneSize() > 0; }, 60s));
    // At 64 KiB/s the file would take two minutes; lifted, it ends soon after.
    ASSERT_TRUE(fs->SetBandwidthLimit("off:64k"));
    ASSERT_TRUE(WaitEnded(*worker, 60s));
    EXPECT_EQ(worker->State(), ptDone) << worker->Failure().toStdString();
    auto remote = Child(*fs, *folder, "up.bin");
    ASSERT_TRUE(remote);
    EXPECT_EQ(RemoteBytes(*fs, *remote), Pattern(8 * MiB, 7));
}

TEST_F(TransferLimit, ADownloadHeldBackByTheLimitCancelsAtOnceAndALiftedOneEnds) {
    const auto files = Files(2, 4 * MiB);
    ASSERT_TRUE(files[0] && files[1]);
    ASSERT_TRUE(fs->SetBandwidthLimit("16k"));
    auto held = Download(fs.get(), files[0].get(), local_.path(), false, false, true, false);
    auto lifted = Download(fs.get(), files[1].get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(waitFor([&] { return held->DoneSize() > 0 && lifted->DoneSize() > 0; }, 60s));
    held->Cancel();
    // Far less than the minutes the file takes at this rate.
    ASSERT_TRUE(WaitEnded(*held, 10s));
    EXPECT_EQ(held->State(), ptCancel);
    ASSERT_TRUE(fs->SetBandwidthLimit("off"));
    ASSERT_TRUE(WaitEnded(*lifted, 60s));
    EXPECT_EQ(lifted->State(), ptDone) << lifted->Failure().toStdString();
    EXPECT_EQ(ReadLocal(local_.filePath("f1.bin")), Pattern(4 * MiB, 1));
}

} // namespace
} // namespace zumotest
