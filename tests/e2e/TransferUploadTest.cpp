// Uploads against the local service: files and folder trees, replacing and merging, the calls
// made, retries and their waits, failures and cancels.
#include "TransferSupport.h"
#include "client/WebRequest.h"
#include "client/ZumoCacheInfo.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace zumotest {
namespace {

class Upload_ : public TransferFolderTest {
protected:
    TZumoStreamState Run(const QString& APath, bool AMarge, const TZumoItem* AInto = nullptr,
                         const std::optional<QString>& AReplaceId = std::nullopt) {
        auto worker =
            Upload(fs.get(), AInto ? AInto : folder.get(), APath, AMarge, true, AReplaceId);
        EXPECT_TRUE(WaitEnded(*worker));
        return worker->State();
    }
    // Every name in a remote folder, hidden ones too: what a replacement may have left there.
    QStringList AllNames(const TZumoItem& AFolder) {
        if (!all) {
            all = Client();
            all->SetShowHidden(true);
        }
        return ChildNames(*all, AFolder);
    }
    // Calls of an API method since ABefore lines whose query names this test's folder.
    QStringList Calls(const QString& AMethod, int ABefore) {
        return ApiCallLines(AMethod).mid(ABefore);
    }
    std::unique_ptr<TZumoFileSystem4> all; // shows hidden items
};

TEST_F(Upload_, FileArrivesWithItsTimesAndIsRecordedForTheCache) {
    const QString path = local_.filePath("report.txt");
    ASSERT_TRUE(WriteLocal(path, "quarterly numbers"));
    auto worker = Upload(fs.get(), folder.get(), path, false, false);
    EXPECT_EQ(worker->State(), ptWait);
    worker->start();
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(worker->TotalSize(), 17);
    EXPECT_EQ(worker->DoneSize(), 17);
    auto remote = Child(*fs, *folder, "report.txt");
    ASSERT_TRUE(remote);
    EXPECT_EQ(RemoteBytes(*fs, *remote), "quarterly numbers");
    EXPECT_NEAR(remote->MTime + GetTimeZoneBias(), GetFile_DateTime(path), 2.0 / 86400);
    EXPECT_EQ(TZumoCacheInfo(fs->ItemCacheDirectory(remote.get())).Paths(), QStringList{path});
    // Downloading it again copies the local file instead of fetching it.
    const int gets = int(ContentLines(*remote, "GET").size());
    ASSERT_TRUE(QDir().mkpath(local_.filePath("again")));
    auto down =
        Download(fs.get(), remote.get(), local_.filePath("again"), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*down));
    EXPECT_EQ(down->State(), ptDone);
    EXPECT_EQ(ReadLocal(local_.filePath("again/report.txt")), "quarterly numbers");
    EXPECT_EQ(int(ContentLines(*remote, "GET").size()), gets);
}

TEST_F(Upload_, ReplacesAFileOrAFolderOfTheSameName) {
    ASSERT_TRUE(PutFile(*fs, *folder, "same.txt", "old"));
    auto sub = fs->MakeDirectory(folder.get(), "Folder.txt", 0, false);
    ASSERT_TRUE(sub && PutFile(*fs, *sub, "inner.txt", "inner"));
    const int removes = ApiCalls("removeFile");
    ASSERT_TRUE(WriteLocal(local_.filePath("same.txt"), "new"));
    ASSERT_TRUE(WriteLocal(local_.filePath("Folder.txt"), "a file now"));
    EXPECT_EQ(Run(local_.filePath("same.txt"), true), ptDone);
    EXPECT_EQ(Run(local_.filePath("Folder.txt"), true), ptDone); // whatever the merge option
    const QStringList lines = Calls("removeFile", removes);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].contains("recurse"));
    EXPECT_TRUE(lines[1].contains("recurse=1"));
    EXPECT_EQ(ChildNames(*fs, *folder), (QStringList{"Folder.txt", "same.txt"}));
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *folder, "same.txt")), "new");
    EXPECT_EQ(Child(*fs, *folder, "Folder.txt")->ItemType, piFile);
}

// Replacing a remote file: the new bytes go under a hidden name beside the old file, which goes
// only when they are all there. Cancelled half-way or cut off by the service every time, the
// upload leaves the old file as it was; complete, it leaves the new bytes under the old name.
// Nothing hidden stays behind either way. Over one session and split.
TEST_F(Upload_, AReplacedFileStaysUntilItsSuccessorIsWhole) {
    enum class TEnd { Cancel, Fail, Done };
    const struct {
        const char* name;
        int split;
        TEnd end;
    } cases[] = {{"cancel", 1, TEnd::Cancel},   {"fail", 1, TEnd::Fail},
                 {"done", 1, TEnd::Done},       {"split cancel", 3, TEnd::Cancel},
                 {"split fail", 3, TEnd::Fail}, {"split done", 3, TEnd::Done}};
    const QByteArray bytes = Pattern(4000000, 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto into = fs->MakeDirectory(folder.get(), c.name, 0, false);
        ASSERT_TRUE(into);
        auto old = PutFile(*fs, *into, "data.bin", "the old bytes");
        ASSERT_TRUE(old);
        fs->SetUploadRange({1000000, c.split, ""});
        const QString path = local_.filePath(QString(c.name) + "/data.bin");
        ASSERT_TRUE(WriteLocal(path, bytes));
        if (c.end == TEnd::Fail)
            Server().setFaults({.dropAfterBytes = 1000});
        if (c.end == TEnd::Cancel)
            Server().setFaults({.rateLimit = 1000000}); // some seconds for the body
        auto worker = Upload(fs.get(), into.get(), path, false, true, old->ItemId);
        if (c.end == TEnd::Cancel) {
            ASSERT_TRUE(waitFor(
                [&] { return worker->DoneSize() >= bytes.size() / 2 || worker->isFinished(); }));
            worker->Cancel();
        }
        ASSERT_TRUE(WaitEnded(*worker));
        Server().clearFaults();
        EXPECT_EQ(worker->State(), c.end == TEnd::Cancel ? ptCancel
                                   : c.end == TEnd::Fail ? ptError
                                                         : ptDone);
        EXPECT_EQ(AllNames(*into), QStringList{"data.bin"});
        auto now = Child(*fs, *into, "data.bin");
        ASSERT_TRUE(now);
        if (c.end == TEnd::Done) {
            EXPECT_NE(now->ItemId, old->ItemId);
            EXPECT_EQ(RemoteBytes(*fs, *now), bytes);
            // Recorded for the cache under its final name.
            EXPECT_EQ(TZumoCacheInfo(fs->ItemCacheDirectory(now.get())).Paths(), QStringList{path});
        } else {
            EXPECT_EQ(now->ItemId, old->ItemId);
            EXPECT_EQ(RemoteBytes(*fs, *now), "the old bytes");
        }
    }
}

// The worker replaces the item the user was asked about, found with the comparison the
// question uses, and no other: not an item of the name that nobody was asked about, not one of
// two namesakes that a service telling letter case apart holds.
TEST_F(Upload_, ReplacesExactlyTheItemAskedAbout) {
    const struct {
        const char* name;
        QStringList listed; // on the service when the question looks
        QStringList later;  // made after it looked
        QString local;
        QString asked; // the name the question found, empty: none
        TZumoStreamState state;
        QStringList after;
    } cases[] = {
        {"beyond ascii", {"Über.txt"}, {}, "über.txt", "Über.txt", ptDone, {"über.txt"}},
        {"not asked", {}, {"x.txt"}, "x.txt", "", ptError, {"x.txt"}},
        {"two namesakes",
         {"Report.txt", "report.txt"},
         {},
         "report.txt",
         "Report.txt",
         ptError,
         {"Report.txt", "report.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto into = fs->MakeDirectory(folder.get(), c.name, 0, false);
        ASSERT_TRUE(into);
        for (const QString& name : c.listed)
            ASSERT_TRUE(PutFile(*fs, *into, name, "old " + name.toUtf8()));
        TZumoItemList listed;
        ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), into.get(), false, listed), 0);
        // The question's own search.
        int index = -1;
        QString replaceId;
        EXPECT_EQ(listed.FindName(c.local, index), !c.asked.isEmpty());
        if (!c.asked.isEmpty()) {
            EXPECT_EQ(listed.Items(index)->ItemName, c.asked);
            replaceId = listed.Items(index)->ItemId;
        }
        for (const QString& name : c.later)
            ASSERT_TRUE(PutFile(*fs, *into, name, "old " + name.toUtf8()));
        const QString path = local_.filePath(QString(c.name) + u'/' + c.local);
        ASSERT_TRUE(WriteLocal(path, "new"));
        EXPECT_EQ(Run(path, false, into.get(), replaceId), c.state);
        EXPECT_EQ(AllNames(*into), c.after);
        for (const QString& name : c.after)
            EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *into, name)),
                      c.state == ptDone ? QByteArray("new") : "old " + name.toUtf8());
    }
}

// A folder uploaded without merge over a remote one is built beside it under a hidden name and
// takes its place only whole; one that fails half-way leaves the old folder with its contents.
TEST_F(Upload_, AReplacedFolderStaysUntilItsSuccessorIsWhole) {
    auto old = fs->MakeDirectory(folder.get(), "Tree", 0, false);
    ASSERT_TRUE(old && PutFile(*fs, *old, "old.txt", "old"));
    const QString tree = local_.filePath("Tree");
    ASSERT_TRUE(WriteLocal(tree + "/a.txt", "a"));
    ASSERT_TRUE(WriteLocal(tree + "/Sub/b.bin", Pattern(200000, 3)));
    // Every body longer than 1000 bytes is cut off: a.txt gets through, b.bin never does.
    Server().setFaults({.dropAfterBytes = 1000});
    EXPECT_EQ(Run(tree, false, nullptr, old->ItemId), ptError);
    Server().clearFaults();
    EXPECT_EQ(AllNames(*folder), QStringList{"Tree"});
    auto kept = Child(*fs, *folder, "Tree");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ItemId, old->ItemId);
    EXPECT_EQ(AllNames(*kept), QStringList{"old.txt"});
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *kept, "old.txt")), "old");

    EXPECT_EQ(Run(tree, false, nullptr, old->ItemId), ptDone);
    EXPECT_EQ(AllNames(*folder), QStringList{"Tree"});
    auto fresh = Child(*fs, *folder, "Tree");
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->ItemId, old->ItemId);
    EXPECT_EQ(AllNames(*fresh), (QStringList{"Sub", "a.txt"}));
    auto sub = Child(*fs, *fresh, "Sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *sub, "b.bin")), Pattern(200000, 3));
}

TEST_F(Upload_, FolderTreeWithMergeAndWithout) {
    const QString tree = local_.filePath("Tree");
    ASSERT_TRUE(WriteLocal(tree + "/a.txt", "a"));
    ASSERT_TRUE(WriteLocal(tree + "/Sub/b.bin", Pattern(50000, 2)));
    ASSERT_TRUE(QDir().mkpath(tree + "/Sub/Empty"));
    {
        auto worker = Upload(fs.get(), folder.get(), tree, false, true);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptDone);
        EXPECT_EQ(worker->TotalSize(), 50001);
        EXPECT_EQ(worker->DoneSize(), 50001);
    }
    auto remote = Child(*fs, *folder, "Tree");
    ASSERT_TRUE(remote);
    auto sub = Child(*fs, *remote, "Sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(ChildNames(*fs, *remote), (QStringList{"Sub", "a.txt"}));
    EXPECT_EQ(ChildNames(*fs, *sub), (QStringList{"Empty", "b.bin"}));
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *sub, "b.bin")), Pattern(50000, 2));

    // Merge: the remote folder is kept; a remote-only file stays, a namesake is replaced.
    ASSERT_TRUE(PutFile(*fs, *remote, "remote only.txt", "r"));
    ASSERT_TRUE(WriteLocal(tree + "/a.txt", "a2"));
    const int creates = ApiCalls("createFile");
    const int removes = ApiCalls("removeFile");
    EXPECT_EQ(Run(tree, true), ptDone);
    for (const QString& line : Calls("createFile", creates))
        EXPECT_FALSE(line.contains("filename=Tree&")) << line.toStdString();
    EXPECT_EQ(Calls("removeFile", removes).size(), 2); // the files a.txt and Sub/b.bin
    EXPECT_EQ(Child(*fs, *folder, "Tree")->ItemId, remote->ItemId);
    EXPECT_EQ(ChildNames(*fs, *remote), (QStringList{"Sub", "a.txt", "remote only.txt"}));
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *remote, "a.txt")), "a2");

    // Without merge: the remote folder goes, recursively, and is made anew.
    const int removes2 = ApiCalls("removeFile");
    EXPECT_EQ(Run(tree, false), ptDone);
    const QStringList lines = Calls("removeFile", removes2);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains("recurse=1"));
    auto fresh = Child(*fs, *folder, "Tree");
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->ItemId, remote->ItemId);
    EXPECT_EQ(ChildNames(*fs, *fresh), (QStringList{"Sub", "a.txt"}));
}

// A local file that cannot be read (here a pipe, and a link, which uploads never follow) fails
// before anything changes on the service: the remote file of its name stays.
// Small files go several at a time, and a folder is listed once (a folder the upload made not at
// all), not before every file.
TEST_F(Upload_, ManySmallFilesOneListingPerFolder) {
    const QString tree = local_.filePath("Many");
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteLocal(tree + (i % 4 ? "/" : "/Sub/") + QString("f%1.bin").arg(i),
                               Pattern(i * 997 % 20000, i)));
    const int listings = ApiCalls("listFiles");
    ASSERT_EQ(Run(tree, true), ptDone);
    EXPECT_LE(Calls("listFiles", listings).size(), 1); // the folder it goes into
    auto remote = Child(*fs, *folder, "Many");
    ASSERT_TRUE(remote);
    auto sub = Child(*fs, *remote, "Sub");
    ASSERT_TRUE(sub);
    for (int i = 0; i < 40; ++i) {
        auto item = Child(*fs, i % 4 ? *remote : *sub, QString("f%1.bin").arg(i));
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(RemoteBytes(*fs, *item), Pattern(i * 997 % 20000, i)) << i;
    }
    // Merged into: each folder that was there before is listed once.
    ASSERT_TRUE(WriteLocal(tree + "/f1.bin", "changed"));
    const int again = ApiCalls("listFiles");
    ASSERT_EQ(Run(tree, true), ptDone);
    EXPECT_LE(Calls("listFiles", again).size(), 3);
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *remote, "f1.bin")), "changed");
}

TEST_F(Upload_, AnUnreadableFileLeavesTheRemoteNamesakeAlone) {
    ASSERT_TRUE(PutFile(*fs, *folder, "kept.txt", "remote"));
    ASSERT_TRUE(PutFile(*fs, *folder, "linked.txt", "remote too"));
    const QString pipe = local_.filePath("kept.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(WriteLocal(local_.filePath("target.txt"), "target"));
    ASSERT_TRUE(QFile::link(local_.filePath("target.txt"), local_.filePath("linked.txt")));
    const int removes = ApiCalls("removeFile");
    EXPECT_EQ(Run(pipe, true), ptError);
    EXPECT_EQ(Run(local_.filePath("linked.txt"), true), ptError);
    EXPECT_TRUE(Calls("removeFile", removes).isEmpty());
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *folder, "kept.txt")), "remote");
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *folder, "linked.txt")), "remote too");
}

// A folder upload sends what it can, but what it leaves out (links, a pipe) keeps it from
// ending as if it were complete, and the worker names them.
TEST_F(Upload_, AFolderWithEntriesLeftOutIsNotDone) {
    const QString tree = local_.filePath("Mixed");
    ASSERT_TRUE(WriteLocal(tree + "/a.txt", "a"));
    ASSERT_TRUE(QDir().mkpath(tree + "/Sub"));
    ASSERT_TRUE(QFile::link(tree + "/Sub", tree + "/loop"));
    ASSERT_TRUE(QFile::link(tree + "/a.txt", tree + "/also a.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/pipe").constData(), 0600), 0);
    auto worker = Upload(fs.get(), folder.get(), tree, false, true);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptError);
    QStringList leftOut = worker->UploadLeftOut();
    leftOut.sort();
    EXPECT_EQ(leftOut, QStringList({tree + "/also a.txt", tree + "/loop", tree + "/pipe"}));
    auto remote = Child(*fs, *folder, "Mixed");
    ASSERT_TRUE(remote);
    EXPECT_EQ(ChildNames(*fs, *remote), (QStringList{"Sub", "a.txt"}));
}

TEST_F(Upload_, EmptyFolderIsOneCreateCall) {
    ASSERT_TRUE(QDir().mkpath(local_.filePath("Nothing")));
    const int creates = ApiCalls("createFile");
    auto worker = Upload(fs.get(), folder.get(), local_.filePath("Nothing"), false, true);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(worker->TotalSize(), 0);
    const QStringList lines = Calls("createFile", creates);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("type=1"));
}

TEST_F(Upload_, TopLevelAndNamesBeyondAscii) {
    auto disk = MainDisk(*fs);
    const QString name = QString("Café %1.txt").arg(folder->ItemId);
    ASSERT_TRUE(WriteLocal(local_.filePath(name), "ok"));
    const int creates = ApiCalls("createFile");
    EXPECT_EQ(Run(local_.filePath(name), false, disk.get()), ptDone);
    const QStringList lines = Calls("createFile", creates);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("filename=" + FormEscape(name) + "&")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("Caf%C3%A9"));
    EXPECT_TRUE(lines[0].contains("parentid=0"));
    auto remote = Child(*fs, *disk, name);
    ASSERT_TRUE(remote);
    EXPECT_TRUE(fs->Delete(remote.get(), false));
}

TEST_F(Upload_, DroppedConnectionsAreRetriedWithGrowingWaits) {
    fs->SetUploadRange({1024000, 1, ""});
    ASSERT_TRUE(WriteLocal(local_.filePath("r.bin"), Pattern(200000, 4)));
    RetryWaitRecorder waits;
    // Every content request is cut off: nine attempts, then the upload fails.
    Server().setFaults({.dropAfterBytes = 1000, .dropEvery = 1});
    EXPECT_EQ(Run(local_.filePath("r.bin"), false), ptError);
    EXPECT_EQ(waits.Waits(),
              (std::vector<int>{4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000}));
    auto remote = Child(*fs, *folder, "r.bin");
    ASSERT_TRUE(remote); // made before the bytes were sent, and kept
    EXPECT_EQ(ContentLines(*remote, "PUT").size(), 9);
    // Every second one is cut off: the second attempt gets through.
    Server().setFaults({.dropAfterBytes = 1000, .dropEvery = 2});
    RemoteBytes(*fs, *remote); // the first content request after the switch
    RetryWaitRecorder again;
    EXPECT_EQ(Run(local_.filePath("r.bin"), false), ptDone);
    Server().clearFaults();
    EXPECT_EQ(again.Waits(), std::vector<int>{4000});
    EXPECT_EQ(RemoteBytes(*fs, *Child(*fs, *folder, "r.bin")), Pattern(200000, 4));
}

// An upload's progress counts the bytes the service has taken, not those that the local socket
// buffers hold for it (megabytes, which a slow service reads long after): the worker is never
// ahead of the service by more than what the service's own socket holds, and the body goes once.
TEST_F(Upload_, ProgressCountsWhatTheServiceHasTaken) {
    const QByteArray bytes = Pattern(4 << 20, 5);
    const QString path = local_.filePath("slow.bin");
    ASSERT_TRUE(WriteLocal(path, bytes));
    RetryWaitRecorder waits;
    ASSERT_TRUE(Server().setFaults({.rateLimit = 512 * 1024})); // some seconds for the body
    const qint64 base = Server().receivedBodyBytes();
    auto worker = Upload(fs.get(), folder.get(), path, false, true);
    qint64 ahead = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const qint64 done = worker->DoneSize(); // before the service's count, which only grows
            ahead = std::max(ahead, done - (Server().receivedBodyBytes() - base));
            return worker->isFinished();
        },
        std::chrono::seconds(120)));
    Server().clearFaults();
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_LT(ahead, 1 << 20) << "counted what the socket buffers held";
    EXPECT_TRUE(waits.Waits().empty());
    auto remote = Child(*fs, *folder, "slow.bin");
    ASSERT_TRUE(remote);
    EXPECT_EQ(RemoteBytes(*fs, *remote), bytes);
}

TEST_F(Upload_, CancelRemovesTheHalfSentFile) {
    ASSERT_TRUE(WriteLocal(local_.filePath("c.bin"), Pattern(100000, 5)));
    {
        auto waiting = Upload(fs.get(), folder.get(), local_.filePath("c.bin"), false, false);
        waiting->Cancel();
        waiting->start();
        ASSERT_TRUE(WaitEnded(*waiting));
        EXPECT_EQ(waiting->State(), ptCancel);
    }
    EXPECT_TRUE(ChildNames(*fs, *folder).isEmpty());
    // The third request from here on, the body (after the existence check and "createFile"),
    // is held back by the service.
    Server().setFaults({.stallMs = 20000, .stallEvery = 3});
    auto worker = Upload(fs.get(), folder.get(), local_.filePath("c.bin"), false, true);
    ASSERT_TRUE(waitFor([&] { return worker->State() == ptWork || worker->isFinished(); }));
    worker->Cancel();
    Server().clearFaults();
    ASSERT_TRUE(WaitEnded(*worker, std::chrono::seconds(15)));
    EXPECT_EQ(worker->State(), ptCancel);
    EXPECT_TRUE(waitFor([&] { return ChildNames(*fs, *folder).isEmpty(); }));
}

} // namespace
} // namespace zumotest
