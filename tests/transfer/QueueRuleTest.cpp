// The start rule of the transfer queue that the window's stream list and the command line share:
// caps per direction, list order, server-side transfers at once, paused rows left out, and where
// a worker stands.
#include "transfer/ZumoStreamText.h"
#include "transfer/ZumoTransferFactory.h"
#include "transfer/ZumoTransferQueue.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zumotransfer::TQueuePhase;
using zumotransfer::TQueueRow;

namespace {

constexpr TQueuePhase W = TQueuePhase::Waiting;
constexpr TQueuePhase R = TQueuePhase::Running;
constexpr TQueuePhase O = TQueuePhase::Over;
constexpr TQueuePhase P = TQueuePhase::Paused;

// A remote folder of made-up ids (the client is signed out: nothing reaches a service).
TZumoItem SomeFolder() {
    TZumoItem folder;
    folder.ItemType = piDirectory;
    folder.ItemName = "f";
    folder.ItemId = "1";
    return folder;
}

struct PlanCase {
    const char* name;
    int maxDownload;
    int maxUpload;
    std::vector<TQueueRow> rows;
    std::vector<int> start;
    int runningDownloads;
    int waitingDownloads;
    int runningUploads;
    int waitingUploads;
    int liveTransfers;
    int paused = 0;
};

TEST(QueueRule, StartsWaitingRowsInListOrderWithinTheCaps) {
    const PlanCase cases[] = {
        {"three downloads, two at once",
         2,
         1,
         {{psDownload, W}, {psDownload, W}, {psDownload, W}},
         {0, 1},
         2,
         1,
         0,
         0,
         0},
        {"the third starts once one is over",
         2,
         1,
         {{psDownload, O}, {psDownload, R}, {psDownload, W}},
         {2},
         2,
         0,
         0,
         0,
         0},
        // A download opened at once counts as running, wherever its row is.
        {"a running row anywhere fills a place",
         2,
         1,
         {{psDownload, W}, {psDownload, W}, {psDownload, R}},
         {0},
         2,
         1,
         0,
         0,
         0},
        {"caps per direction",
         1,
         2,
         {{psUpload, W}, {psDownload, W}, {psUpload, W}, {psDownload, W}, {psUpload, W}},
         {0, 1, 2},
         1,
         1,
         2,
         1,
         0},
        {"server-side transfers at once, beside full caps",
         1,
         1,
         {{psDownload, R}, {psTransfer, W}, {psTransfer, R}, {psTransfer, W}, {psDownload, W}},
         {1, 3},
         1,
         1,
         0,
         0,
         3},
        {"limits below one count as one",
         0,
         -3,
         {{psDownload, W}, {psUpload, W}, {psDownload, W}},
         {0, 1},
         1,
         1,
         1,
         0,
         0},
        // A paused row is neither started nor counted: the next waiting one takes its place.
        {"paused rows make room",
         1,
         1,
         {{psDownload, P}, {psDownload, W}, {psUpload, P}},
         {1},
         1,
         0,
         0,
         0,
         0,
         2},
        {"nothing left",
         2,
         1,
         {{psDownload, O}, {psUpload, O}, {psTransfer, O}},
         {},
         0,
         0,
         0,
         0,
         0},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const zumotransfer::TQueuePlan plan =
            zumotransfer::TTransferQueueRule(c.maxDownload, c.maxUpload).Plan(c.rows);
        EXPECT_EQ(plan.Start, c.start);
        EXPECT_EQ(plan.RunningDownloads, c.runningDownloads);
        EXPECT_EQ(plan.WaitingDownloads, c.waitingDownloads);
        EXPECT_EQ(plan.RunningUploads, c.runningUploads);
        EXPECT_EQ(plan.WaitingUploads, c.waitingUploads);
        EXPECT_EQ(plan.LiveTransfers, c.liveTransfers);
        EXPECT_EQ(plan.Paused, c.paused);
        EXPECT_EQ(plan.AnyLive(), c.runningDownloads + c.waitingDownloads + c.runningUploads +
                                          c.waitingUploads + c.liveTransfers >
                                      0);
    }
}

// Where a real worker stands: waiting until started, over once its thread has ended; a waiting
// worker cancelled before it ran is over at once.
TEST(QueueRule, WorkerPhases) {
    QTemporaryDir dir;
    TZumoFileSystem4 fs(dir.filePath("x.ini"));
    const TZumoItem folder = SomeFolder();
    TZumoItem file(folder);
    file.ItemType = piFile;

    // Downloads and uploads, of files and folders, pause; a copy on the service does not.
    auto waiting = Download(&fs, &file, dir.path(), false, false, false, false);
    auto folderDownload = Download(&fs, &folder, dir.path(), false, false, false, false);
    auto folderUpload = Upload(&fs, &folder, dir.path(), false, false);
    auto copy = Transfer(&fs, &file, &folder, false, false);
    EXPECT_TRUE(waiting->CanPause());
    EXPECT_TRUE(folderDownload->CanPause());
    EXPECT_TRUE(folderUpload->CanPause());
    EXPECT_FALSE(copy->CanPause());
    copy->Pause();
    EXPECT_FALSE(copy->Paused());
    folderUpload->Pause();
    EXPECT_EQ(zumotransfer::QueueRowOf(*folderUpload, false).Phase, P);
    EXPECT_FALSE(zumotransfer::WorkerOver(*waiting));
    EXPECT_EQ(zumotransfer::QueueRowOf(*waiting, false).Phase, W);
    EXPECT_EQ(zumotransfer::QueueRowOf(*waiting, false).Type, psDownload);
    waiting->Pause();
    EXPECT_EQ(zumotransfer::QueueRowOf(*waiting, false).Phase, P);
    waiting->Resume();
    EXPECT_EQ(zumotransfer::QueueRowOf(*waiting, false).Phase, W);
    waiting->Cancel();
    EXPECT_TRUE(zumotransfer::WorkerOver(*waiting));
    EXPECT_EQ(zumotransfer::QueueRowOf(*waiting, true).Phase, O);

    // Signed out: the started download fails at once.
    auto started = Download(&fs, &folder, dir.path(), false, false, true, false);
    EXPECT_NE(zumotransfer::QueueRowOf(*started, false).Phase, W);
    ASSERT_TRUE(started->wait(QDeadlineTimer(30000)));
    ASSERT_TRUE(zumotransfer::WorkerOver(*started));
    EXPECT_EQ(started->State(), ptError);
}

// Automatic retries: waits of 5 s doubling up to 5 minutes, moved by up to a fifth, and only
// for failures that may heal, as many times as the setting allows.
TEST(QueueRule, RetryWaitsDoubleWithJitter) {
    using zumotransfer::TRetryRule;
    EXPECT_EQ(TRetryRule::WaitMs(1, 0), 5000);
    EXPECT_EQ(TRetryRule::WaitMs(2, 0), 10000);
    EXPECT_EQ(TRetryRule::WaitMs(3, 0), 20000);
    EXPECT_EQ(TRetryRule::WaitMs(7, 0), 300000);
    EXPECT_EQ(TRetryRule::WaitMs(40, 0), 300000);
    EXPECT_EQ(TRetryRule::WaitMs(1, 1), 6000);
    EXPECT_EQ(TRetryRule::WaitMs(1, -1), 4000);
    EXPECT_EQ(TRetryRule::WaitMs(2, 5), 12000); // the jitter is bounded
    for (int i = 0; i < 100; ++i) {
        const qint64 wait = TRetryRule::RandomWaitMs(2);
        EXPECT_GE(wait, 8000);
        EXPECT_LE(wait, 12000);
    }
    EXPECT_EQ(RetryCountdownText(4001), QStringLiteral("Retry in 5 sec"));
    EXPECT_EQ(RetryCountdownText(90000), QStringLiteral("Retry in 1:30"));

    QTemporaryDir dir;
    TZumoFileSystem4 fs(dir.filePath("x.ini"));
    const TZumoItem folder = SomeFolder();
    // Signed out: the download fails, and nothing about that heals by waiting.
    auto failed = Download(&fs, &folder, dir.path(), false, false, true, false);
    ASSERT_TRUE(failed->wait(QDeadlineTimer(30000)));
    ASSERT_EQ(failed->State(), ptError);
    EXPECT_FALSE(failed->FailureTransient());
    EXPECT_FALSE(TRetryRule{}.Wanted(*failed, 0));
}

// Moving rows: top and bottom take the moved rows there as one block in their order; up and down
// pass one row that stays, and stop at the end.
TEST(QueueRule, MovedRowsTakeTheirNewPlaces) {
    using zumotransfer::TQueueMove;
    const struct {
        const char* name;
        std::vector<int> moving;
        TQueueMove move;
        std::vector<int> order;
    } cases[] = {
        {"to the top", {2, 4}, TQueueMove::Top, {2, 4, 0, 1, 3}},
        {"to the bottom", {0, 2}, TQueueMove::Bottom, {1, 3, 4, 0, 2}},
        {"up by one", {1, 2}, TQueueMove::Up, {1, 2, 0, 3, 4}},
        {"up, the first stays", {0, 3}, TQueueMove::Up, {0, 1, 3, 2, 4}},
        {"down by one", {1, 2}, TQueueMove::Down, {0, 3, 1, 2, 4}},
        {"down, the last stays", {1, 4}, TQueueMove::Down, {0, 2, 1, 3, 4}},
        {"out of range left out", {-1, 7, 3}, TQueueMove::Top, {3, 0, 1, 2, 4}},
        {"nothing moves", {}, TQueueMove::Bottom, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zumotransfer::ReorderedRows(5, c.moving, c.move), c.order);
    }
}

} // namespace
