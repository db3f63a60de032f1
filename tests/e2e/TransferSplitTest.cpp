// Split transfers against the local service: the ranges asked for, assembly byte for byte (also
// after a part tried again), when a file is not split (a direct-access entry only while Direct
// Access is on), and what a failed or cancelled split download leaves.
#include "TransferSupport.h"

#include <QDir>
#include <QRegularExpression>

namespace zumotest {
namespace {

class Split : public TransferTest {
protected:
    // The body sizes of the ranged (206) and whole (200) GETs of a file since ABefore lines.
    QStringList AnswerSizes(const TZumoItem& AFile, int ABefore, const QString& AStatus) {
        QStringList sizes;
        const QStringList lines = ContentLines(AFile, "GET").mid(ABefore);
        for (const QString& line : lines) {
            const auto m = QRegularExpression(" (\\d{3}) (\\d+) \\d+ms$").match(line);
            if (m.hasMatch() && m.captured(1) == AStatus)
                sizes << m.captured(2);
        }
        sizes.sort();
        return sizes;
    }
    QStringList DestLeftovers() {
        return QDir(local_.path()).entryList({".*.temp", "*.temp"}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(Split, DownloadInThreeRangesIsByteIdentical) {
    auto fs = Client();
    fs->SetDownloadRange({1024000, 3, ""});
    auto item = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 8 MB.bin"});
    ASSERT_TRUE(item);
    const int before = int(ContentLines(*item, "GET").size());
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(worker->DoneSize(), item->Size);
    EXPECT_EQ(worker->SessionCount(), 0);
    // 8 MiB in three: two parts of 2796202 bytes and the rest, 2796204.
    EXPECT_EQ(AnswerSizes(*item, before, "206"), (QStringList{"2796202", "2796202", "2796204"}));
    EXPECT_EQ(ReadLocal(local_.filePath("Sample 8 MB.bin")), RemoteBytes(*fs, *item));
    EXPECT_TRUE(DestLeftovers().isEmpty());
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(item.get())).entryList({"*.temp"}).isEmpty());
}

TEST_F(Split, RetriedPartRewritesItsOwnRange) {
    auto fs = Client();
    fs->SetDownloadRange({1024000, 3, ""});
    auto item = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 5 MB.bin"});
    ASSERT_TRUE(item);
    const QString dest = local_.filePath("Sample 5 MB.bin");
    ASSERT_TRUE(WriteLocal(dest, "the earlier file"));
    RetryWaitRecorder waits;
    // Every second range is cut off after its first bytes reached the file: its part tries again.
    Server().setFaults({.dropAfterBytes = 100000, .dropEvery = 2});
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    Server().clearFaults();
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_FALSE(waits.Waits().empty());
    EXPECT_EQ(ReadLocal(dest), RemoteBytes(*fs, *item));
    EXPECT_TRUE(DestLeftovers().isEmpty());
}

TEST_F(Split, OneSessionWhenSplittingDoesNotApply) {
    auto fs = Client();
    fs->SetUseStreamCache(false); // every round fetches
    auto folder = RemoteFolder(*fs);
    auto tiny = PutFile(*fs, *folder, "two bytes.bin", "ab");
    auto lan = Find(*fs, {"Home Dock", "USB Backup", "Backup 2024", "Archive part 1.bin"});
    auto media = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 5 MB.bin"});
    ASSERT_TRUE(tiny && lan && media);
    struct Case {
        const TZumoItem* item;
        TZumoRangeInfo range;
    };
    const Case cases[] = {
        {tiny.get(), {1, 3, ""}},                  // fewer bytes than parts
        {lan.get(), {1024, 3, ""}},                // a service reached directly
        {media.get(), {1024, 3, "linux generic"}}, // an excluded device version
        {media.get(), {1024, 1, ""}},              // one part only
        {media.get(), {6 << 20, 3, ""}},           // below the minimum size
    };
    for (const Case& c : cases) {
        fs->SetDownloadRange(c.range);
        const int before = int(ContentLines(*c.item, "GET").size());
        auto worker = Download(fs.get(), c.item, local_.path(), false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptDone) << c.item->ItemName.toStdString();
        EXPECT_TRUE(AnswerSizes(*c.item, before, "206").isEmpty());
        EXPECT_EQ(AnswerSizes(*c.item, before, "200").size(), 1);
        EXPECT_EQ(ReadLocal(local_.filePath(c.item->ItemName)), RemoteBytes(*fs, *c.item));
    }
}

// A direct-access entry for the file's service counts only while Direct Access is on. Off (as
// the settings file says), the download is split and goes to the service's own address; on, it
// goes in one session to the entry's host.
TEST_F(Split, ADirectAccessEntryCountsOnlyWhileDirectAccessIsOn) {
    auto item = Find(*Client(), {"Home Dock", "Main Disk", "Media", "Sample 5 MB.bin"});
    ASSERT_TRUE(item);
    struct Case {
        bool on;
        qsizetype ranged;
        qsizetype whole;
    };
    for (const Case& c : {Case{false, 3, 0}, Case{true, 0, 1}}) {
        SCOPED_TRACE(c.on ? "Direct Access on" : "Direct Access off");
        const QByteArray ini = QString("[DirectAccess]\nEnabled=%1\n0=%2,%3,127.0.0.1,%4,-1,Here\n")
                                   .arg(c.on ? "1" : "0", item->DeviceId, item->ServiceId)
                                   .arg(Server().port())
                                   .toUtf8();
        auto fs = Client(ini);
        ASSERT_EQ(fs->DirectAccessList().Count(), 1);
        ASSERT_EQ(fs->DirectAccessEnabled(), c.on);
        fs->SetUseStreamCache(false); // every round fetches
        fs->SetDownloadRange({1024000, 3, ""});
        const int before = int(ContentLines(*item, "GET").size());
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptDone);
        EXPECT_EQ(AnswerSizes(*item, before, "206").size(), c.ranged);
        EXPECT_EQ(AnswerSizes(*item, before, "200").size(), c.whole);
        const QStringList lines = ContentLines(*item, "GET").mid(before);
        EXPECT_EQ(lines.filter("/svc/xpl/").size(), c.on ? lines.size() : 0);
        EXPECT_EQ(ReadLocal(local_.filePath(item->ItemName)), RemoteBytes(*fs, *item));
    }
}

TEST_F(Split, FailedOrCancelledSplitDownloadLeavesTheOldFile) {
    auto fs = Client();
    fs->SetDownloadRange({1024000, 3, ""});
    auto item = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 5 MB.bin"});
    ASSERT_TRUE(item);
    const QString dest = local_.filePath("Sample 5 MB.bin");
    ASSERT_TRUE(WriteLocal(dest, "the earlier file"));
    // Every range is cut off: the parts fail for good.
    Server().setFaults({.dropAfterBytes = 1000, .dropEvery = 1});
    {
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptError);
    }
    // Ranges that never arrive: cancelled while the parts wait.
    Server().setFaults({.stallMs = 20000, .stallEvery = 1});
    {
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
        ASSERT_TRUE(waitFor([&] { return worker->State() == ptWork; }));
        worker->Cancel();
        ASSERT_TRUE(WaitEnded(*worker, std::chrono::seconds(15)));
        EXPECT_EQ(worker->State(), ptCancel);
    }
    Server().clearFaults();
    EXPECT_EQ(ReadLocal(dest), "the earlier file");
    EXPECT_TRUE(DestLeftovers().isEmpty());
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(item.get())).entryList({"*.temp"}).isEmpty());
}

TEST_F(Split, UploadInThreeRangesIsByteIdentical) {
    auto fs = Client();
    fs->SetUploadRange({1024000, 3, ""});
    auto folder = RemoteFolder(*fs);
    const QByteArray bytes = Pattern(3 * 1024 * 1024 + 7, 3);
    ASSERT_TRUE(WriteLocal(local_.filePath("big.bin"), bytes));
    auto worker = Upload(fs.get(), folder.get(), local_.filePath("big.bin"), false, true);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(worker->TotalSize(), bytes.size());
    auto remote = Child(*fs, *folder, "big.bin");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->Size, bytes.size());
    EXPECT_EQ(RemoteBytes(*fs, *remote), bytes);
    EXPECT_EQ(ContentLines(*remote, "PUT").size(), 3);
    // The part files are gone from the item cache folder.
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(remote.get()))
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .filter(QRegularExpression("__"))
                    .isEmpty());
}

} // namespace
} // namespace zumotest
