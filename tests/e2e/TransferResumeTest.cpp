// Downloads that go on where a dropped connection left them, against the local service: a retry
// asks only for the bytes not yet on disk (whole files and each part of a split download), and
// an item that changed meanwhile is never mixed with what arrived of the old one; a paused
// download keeps its bytes and goes on by range when resumed.
#include "TransferSupport.h"

#include "transfer/ZumoTransferTime.h"

#include <QDir>
#include <atomic>

namespace zumotest {
namespace {

class Resume : public TransferFolderTest {
protected:
    QStringList DestLeftovers() {
        return QDir(local_.path()).entryList({".*"}, QDir::Files | QDir::Hidden);
    }
};

// A 64 MiB download cut off at half of each session's bytes finishes having fetched at most
// 55 % of the file again (counted as the body bytes the service sent).
TEST_F(Resume, ADroppedDownloadGoesOnFromTheBytesOnDisk) {
    constexpr qint64 kSize = qint64(64) << 20;
    const QByteArray bytes = Pattern(kSize, 25);
    auto item = PutFile(*fs, *folder, "big.bin", bytes);
    ASSERT_TRUE(item);
    struct Case {
        int parts;
        qint64 dropAfter; // half of what each session asks for
    } cases[] = {{1, kSize / 2}, {2, kSize / 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        fs->SetDownloadRange({1024000, c.parts, ""});
        const QString dest = local_.filePath("big.bin");
        QFile::remove(dest);
        RetryWaitRecorder waits;
        ASSERT_TRUE(Server().setFaults({.dropAfterBytes = c.dropAfter}));
        const qint64 sentBefore = Server().sentBodyBytes();
        ASSERT_GE(sentBefore, 0);
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        const qint64 sent = Server().sentBodyBytes() - sentBefore;
        Server().clearFaults();
        EXPECT_EQ(worker->State(), ptDone) << worker->Failure().toStdString();
        EXPECT_FALSE(waits.Waits().empty()); // it was cut off
        EXPECT_EQ(worker->DoneSize(), kSize);
        EXPECT_LE(sent, kSize + kSize * 55 / 100);
        EXPECT_TRUE(ReadLocal(dest) == bytes);
        EXPECT_TRUE(DestLeftovers().isEmpty());
    }
}

// The file is replaced on the service while the download waits to try again: it starts again
// from zero (a split download with all its parts, as the other parts hold old bytes) and brings
// the new bytes only.
TEST_F(Resume, AChangedItemIsNeverMixedWithTheOldBytes) {
    const QByteArray oldBytes = Pattern(4 << 20, 1);
    const QByteArray newBytes = Pattern(3 << 20, 2);
    for (int parts : {1, 2}) {
        SCOPED_TRACE(parts);
        const QString name = QStringLiteral("changing%1.bin").arg(parts);
        auto item = PutFile(*fs, *folder, name, oldBytes);
        ASSERT_TRUE(item);
        fs->SetDownloadRange({1024000, parts, ""});
        auto changer = Client();
        std::atomic<bool> changed{false};
        // The first retry wait replaces the file (on the worker's thread, before it goes on);
        // the switch that cut the download off goes first, as it would cut the upload too.
        zumotransfer::SetRetryWaitHook([&](int) {
            if (changed.exchange(true))
                return;
            EXPECT_TRUE(Server().clearFaults());
            EXPECT_TRUE(PutBody(*changer, *item, newBytes));
        });
        ASSERT_TRUE(Server().setFaults({.dropAfterBytes = 1 << 20}));
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        zumotransfer::SetRetryWaitHook({});
        EXPECT_TRUE(changed.load()); // it was cut off
        EXPECT_EQ(worker->State(), ptDone) << worker->Failure().toStdString();
        EXPECT_TRUE(ReadLocal(local_.filePath(name)) == newBytes);
        EXPECT_TRUE(DestLeftovers().isEmpty());
    }
}

// A download cut off by the end of its worker keeps its bytes and record; the file then changes
// on the service. A later worker for the item as it was listed then (a row brought back after a
// restart) checks with getFile, and starts again from zero with the new size, whole or split.
TEST_F(Resume, AKeptDownloadOfAChangedItemStartsAgainFromZero) {
    const QByteArray oldBytes = Pattern(4 << 20, 3);
    const QByteArray newBytes = Pattern(3 << 20, 4);
    for (int parts : {1, 2}) {
        SCOPED_TRACE(parts);
        const QString name = QStringLiteral("kept%1.bin").arg(parts);
        auto item = PutFile(*fs, *folder, name, oldBytes);
        ASSERT_TRUE(item);
        fs->SetDownloadRange({1024000, parts, ""});
        ASSERT_TRUE(Server().setFaults({.rateLimit = 1 << 20}));
        {
            auto cut = Download(fs.get(), item.get(), local_.path(), false, false, false, false);
            cut->SetDownloadResumable(true);
            cut->start();
            ASSERT_TRUE(waitFor([&] { return cut->DoneSize() >= (qint64(1) << 20); }));
        }
        ASSERT_EQ(DestLeftovers().size(), 1); // the bytes stay for a later worker
        ASSERT_TRUE(Server().clearFaults());
        auto changer = Client();
        ASSERT_TRUE(PutBody(*changer, *item, newBytes));
        auto again = Download(fs.get(), item.get(), local_.path(), false, false, false, false);
        again->SetDownloadResumable(true);
        again->SetDownloadContinue(true);
        again->start();
        ASSERT_TRUE(WaitEnded(*again));
        EXPECT_EQ(again->State(), ptDone) << again->Failure().toStdString();
        EXPECT_TRUE(ReadLocal(local_.filePath(name)) == newBytes);
        EXPECT_TRUE(DestLeftovers().isEmpty());
    }
}

// Pause closes the connections and keeps what arrived; it is no failure (no retry wait), nothing
// is asked until Resume, and the download then goes on by range instead of fetching the bytes
// again. A split download pauses part by part.
TEST_F(Resume, PauseKeepsTheBytesAndGoesOnByRange) {
    constexpr qint64 kSize = qint64(8) << 20;
    const QByteArray bytes = Pattern(kSize, 7);
    auto item = PutFile(*fs, *folder, "paused.bin", bytes);
    ASSERT_TRUE(item);
    for (int parts : {1, 2}) {
        SCOPED_TRACE(parts);
        fs->SetDownloadRange({1024000, parts, ""});
        const QString dest = local_.filePath("paused.bin");
        QFile::remove(dest);
        RetryWaitRecorder waits;
        ASSERT_TRUE(Server().setFaults({.rateLimit = 2 << 20}));
        const qint64 sentBefore = Server().sentBodyBytes();
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
        ASSERT_TRUE(waitFor([&] { return worker->DoneSize() >= (qint64(1) << 20); }));
        worker->Pause();
        ASSERT_TRUE(waitFor([&] { return worker->SessionCount() == 0; }));
        const qint64 requests = Server().receivedRequests();
        const qint64 kept = worker->DoneSize();
        EXPECT_EQ(worker->State(), ptWork);
        EXPECT_TRUE(worker->Paused());
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, kSize);
        EXPECT_EQ(Server().receivedRequests(), requests);
        worker->Resume();
        ASSERT_TRUE(WaitEnded(*worker));
        const qint64 sent = Server().sentBodyBytes() - sentBefore;
        Server().clearFaults();
        EXPECT_EQ(worker->State(), ptDone) << worker->Failure().toStdString();
        EXPECT_TRUE(waits.Waits().empty());
        EXPECT_LE(sent, kSize + kSize / 5);
        EXPECT_TRUE(ReadLocal(dest) == bytes);
        EXPECT_TRUE(DestLeftovers().isEmpty());
    }
}

} // namespace
} // namespace zumotest
