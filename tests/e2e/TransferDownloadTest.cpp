// Downloads against the local service: single files and their states, the file cache, move to
// trash, folder trees with and without merge, retries, failures and cancels.
#include "TransferSupport.h"
#include "client/Md5Id.h"
#include "client/ZumoCache.h"
#include "client/ZumoCacheInfo.h"
#include "common/FileUtils.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoOnItsWay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zumotest {
namespace {

// Sets or clears a file's immutable flag; false where the file system does not have it (or the
// process may not set it).
bool SetImmutable(const QString& APath, bool AOn) {
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = AOn ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

class Download_ : public TransferTest {
protected:
    // Runs a download to its end and returns the states it was seen in, in order.
    std::vector<TZumoStreamState> Run(TZumoUpDownThread& AWorker) {
        std::vector<TZumoStreamState> seen{AWorker.State()};
        AWorker.start();
        waitFor(
            [&] {
                if (seen.back() != AWorker.State())
                    seen.push_back(AWorker.State());
                return AWorker.isFinished();
            },
            std::chrono::seconds(120));
        if (seen.back() != AWorker.State())
            seen.push_back(AWorker.State());
        return seen;
    }
    std::unique_ptr<TZumoItem> Readme(TZumoFileSystem4& fs) {
        return Find(fs, {"Home Dock", "Main Disk", "Readme.txt"});
    }
    static bool Ascending(const std::vector<TZumoStreamState>& AStates) {
        return std::is_sorted(AStates.begin(), AStates.end());
    }
};

TEST_F(Download_, SingleFileGoesThroughItsStatesAndKeepsTheRemoteTimes) {
    auto fs = Client();
    auto item = Readme(*fs);
    ASSERT_TRUE(item);
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, false, false);
    EXPECT_EQ(worker->State(), ptWait);
    const auto states = Run(*worker);
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_TRUE(Ascending(states));
    const QString dest = local_.filePath("Readme.txt");
    EXPECT_EQ(ReadLocal(dest), RemoteBytes(*fs, *item));
    EXPECT_EQ(worker->TotalSize(), item->Size);
    EXPECT_EQ(worker->DoneSize(), item->Size);
    EXPECT_EQ(worker->SessionCount(), 0);
    EXPECT_GT(worker->EndTime(), 0);
    EXPECT_GE(worker->EndTime(), worker->StartTime());
    // Modification time: the item's, as local time.
    EXPECT_NEAR(GetFile_DateTime(dest), item->MTime + GetTimeZoneBias(), 2.0 / 86400);
    // Recorded for the file cache, and no temporary file left.
    TZumoCacheInfo info(fs->ItemCacheDirectory(item.get()));
    EXPECT_EQ(info.Paths(), QStringList{dest});
    EXPECT_EQ(info.LocalHash(), MD5File(dest));
    EXPECT_FALSE(info.ZumoHash().isEmpty());
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(item.get())).entryList({"*.temp"}).isEmpty());
    EXPECT_EQ(LocalTree(local_.path()), QStringList{"Readme.txt"});
}

TEST_F(Download_, FileCacheServesAnUnchangedFileWithoutAGet) {
    auto fs = Client();
    auto item = Readme(*fs);
    ASSERT_TRUE(item);
    const int gets = int(ContentLines(*item, "GET").size());
    // Opened twice (into the item cache folder): the second time nothing is fetched.
    for (int round = 0; round < 2; ++round) {
        auto worker = Download(fs.get(), item.get(), QString(), false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptDone);
        EXPECT_EQ(worker->DoneSize(), item->Size);
    }
    EXPECT_EQ(int(ContentLines(*item, "GET").size()), gets + 1);
    // Into a folder of the user: a local copy of the cached file, still no GET.
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(int(ContentLines(*item, "GET").size()), gets + 1);
    EXPECT_EQ(ReadLocal(local_.filePath("Readme.txt")), RemoteBytes(*fs, *item));
    TZumoCacheInfo info(fs->ItemCacheDirectory(item.get()));
    EXPECT_EQ(info.Paths().size(), 2);
    EXPECT_TRUE(info.Paths().contains(local_.filePath("Readme.txt")));
    // A changed remote file is fetched again.
    auto folder = RemoteFolder(*fs);
    auto file = PutFile(*fs, *folder, "changing.txt", "first");
    ASSERT_TRUE(file);
    ASSERT_TRUE(QDir().mkpath(local_.filePath("a")) && QDir().mkpath(local_.filePath("b")));
    auto first = Download(fs.get(), file.get(), local_.filePath("a"), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*first));
    ASSERT_TRUE(PutBody(*fs, *file, "second version"));
    auto changed = Child(*fs, *folder, "changing.txt");
    auto second =
        Download(fs.get(), changed.get(), local_.filePath("b"), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*second));
    EXPECT_EQ(second->State(), ptDone);
    EXPECT_EQ(ReadLocal(local_.filePath("b/changing.txt")), "second version");
    EXPECT_EQ(ContentLines(*file, "GET").size(), 2);
}

TEST_F(Download_, FileAboveTheCacheLimitIsNotRecorded) {
    auto fs = Client();
    fs->SetUseStreamCacheMaxSize(10);
    auto item = Readme(*fs);
    ASSERT_TRUE(item && item->Size > 10);
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(item.get()) + "/.file"));
}

TEST_F(Download_, EmptyFileIsOneGetAndAnEmptyFile) {
    auto fs = Client();
    auto folder = RemoteFolder(*fs);
    auto file = PutFile(*fs, *folder, "empty.txt", {});
    ASSERT_TRUE(file);
    auto worker = Download(fs.get(), file.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_TRUE(QFileInfo(local_.filePath("empty.txt")).isFile());
    EXPECT_EQ(QFileInfo(local_.filePath("empty.txt")).size(), 0);
    EXPECT_EQ(ContentLines(*file, "GET").size(), 1);
}

// A download changes nothing about the folder it goes into: only the program's own folders are
// made private. A group folder (setgid, group-writable) keeps its mode after a split download, a
// plain one and a folder download into it.
TEST_F(Download_, TheDestinationFolderKeepsItsMode) {
    auto fs = Client();
    fs->SetDownloadRange({1024000, 3, ""});
    auto folder = RemoteFolder(*fs);
    ASSERT_TRUE(folder && PutFile(*fs, *folder, "small.txt", "small"));
    auto big = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 5 MB.bin"});
    auto small = Child(*fs, *folder, "small.txt");
    ASSERT_TRUE(big && small);
    const TZumoItem* cases[] = {big.get(), small.get(), folder.get()};
    for (int i = 0; i < 3; ++i) {
        const TZumoItem* item = cases[i];
        SCOPED_TRACE(item->ItemName.toStdString());
        const QString dest = local_.filePath("group " + QString::number(i));
        ASSERT_TRUE(QDir().mkpath(dest));
        ASSERT_EQ(::chmod(QFile::encodeName(dest).constData(), 02775), 0);
        auto worker = Download(fs.get(), item, dest, false, false, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptDone);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dest).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 02775u);
    }
}

// Two transfers never write one place: a download stands in the way of another to the same place
// (however the folder is written), to a place inside a folder it downloads, while it lives.
TEST_F(Download_, ADownloadToThePlaceOfALiveOneIsOnItsWay) {
    auto fs = Client();
    auto item = Readme(*fs);
    TZumoItem docs(*item);
    docs.ItemType = piDirectory;
    docs.ItemName = "Docs";
    auto first = Download(fs.get(), item.get(), local_.path(), false, false, false, false);
    auto second = Download(fs.get(), item.get(), local_.path() + "/", false, false, false, false);
    auto elsewhere =
        Download(fs.get(), item.get(), local_.filePath("other"), false, false, false, false);
    auto folder = Download(fs.get(), &docs, local_.path(), false, false, false, false);
    auto inside =
        Download(fs.get(), item.get(), local_.filePath("Docs/deep"), false, false, false, false);
    EXPECT_TRUE(zumotransfer::TransferOnItsWay(*first, *second));
    EXPECT_FALSE(zumotransfer::TransferOnItsWay(*first, *elsewhere));
    EXPECT_TRUE(zumotransfer::TransferOnItsWay(*folder, *inside));
    EXPECT_TRUE(zumotransfer::TransferOnItsWay(*inside, *folder));
    EXPECT_FALSE(zumotransfer::TransferOnItsWay(*folder, *first));
    first->start();
    ASSERT_TRUE(WaitEnded(*first));
    EXPECT_EQ(first->State(), ptDone);
    EXPECT_EQ(ReadLocal(local_.filePath("Readme.txt")), RemoteBytes(*fs, *item));
    EXPECT_FALSE(zumotransfer::TransferOnItsWay(*first, *second));
}

// A download records its hidden temporary file before it makes it; a repair meanwhile (as at
// another start of the program) leaves a running download alone; the record goes with the end.
TEST_F(Download_, ARunningDownloadIsRecordedAndLeftAloneByARepair) {
    auto fs = Client();
    fs->SetDownloadRange({1024000, 1, ""}); // one session
    auto item = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 2 MB.bin"});
    ASSERT_TRUE(item);
    const QString records = zumotransfer::InFlightFolder(*fs);
    const auto hidden = [&] {
        return QDir(local_.path()).entryList({".*.temp"}, QDir::Files | QDir::Hidden);
    };
    Server().setFaults({.rateLimit = 400000});
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(waitFor([&] { return worker->DoneSize() > 0 || worker->isFinished(); }));
    const QStringList recorded = QDir(records).entryList({"*.rec"}, QDir::Files);
    ASSERT_EQ(recorded.size(), 1);
    ASSERT_EQ(hidden().size(), 1);
    const QByteArray record = ReadLocal(records + "/" + recorded.first());
    EXPECT_TRUE(record.contains("\ntemp=" + hidden().first().toUtf8() + "\n")) << record.data();
    EXPECT_TRUE(record.contains("folder=" + QFileInfo(local_.path()).canonicalFilePath().toUtf8()));
    const zumotransfer::TInFlightRepair repair = zumotransfer::RepairInFlight(records, false);
    EXPECT_EQ(repair.Removed + repair.Restored + repair.Left, 0);
    EXPECT_EQ(hidden().size(), 1);
    ASSERT_TRUE(WaitEnded(*worker));
    Server().clearFaults();
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_TRUE(hidden().isEmpty());
    EXPECT_TRUE(QDir(records).entryList({"*.rec"}, QDir::Files).isEmpty());
}

TEST_F(Download_, MoveToTrashTakesAFolderOutOfTheWay) {
    auto fs = Client();
    auto item = Readme(*fs);
    ASSERT_TRUE(WriteLocal(local_.filePath("Readme.txt/inside.txt"), "mine"));
    auto worker = Download(fs.get(), item.get(), local_.path(), true, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(ReadLocal(local_.filePath("Readme.txt")), RemoteBytes(*fs, *item));
    EXPECT_EQ(ReadLocal(TrashFiles() + "/Readme.txt/inside.txt"), "mine");
}

class DownloadFolder : public Download_ {
protected:
    void SetUp() override {
        Download_::SetUp();
        fs = Client();
        folder = RemoteFolder(*fs);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(PutFile(*fs, *folder, "top.txt", "top"));
        sub = fs->MakeDirectory(folder.get(), "Sub", 0, false);
        ASSERT_TRUE(sub);
        ASSERT_TRUE(fs->MakeDirectory(sub.get(), "Empty", 0, false));
        ASSERT_TRUE(PutFile(*fs, *sub, "deep.bin", Pattern(300000, 1)));
        dest = local_.filePath(folder->ItemName);
    }
    void Run(bool AMoveTrash, bool AMarge, TZumoStreamState AExpected = ptDone) {
        auto worker =
            Download(fs.get(), folder.get(), local_.path(), AMoveTrash, AMarge, true, false);
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), AExpected);
        if (AExpected == ptDone) {
            EXPECT_EQ(worker->TotalSize(), 3 + 300000);
            EXPECT_EQ(worker->DoneSize(), 3 + 300000);
        }
    }
    // Whether a file with these bytes is in the trash, alone or inside a folder that went there.
    static bool InTrash(const QByteArray& ABytes) {
        QDirIterator it(TrashFiles(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (ReadLocal(it.next()) == ABytes)
                return true;
        return false;
    }
    // Only the downloaded folder is in the destination: nothing hidden is left beside it.
    bool NothingBeside() const {
        return QDir(local_.path())
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
               QStringList({folder->ItemName});
    }
    std::unique_ptr<TZumoFileSystem4> fs;
    std::unique_ptr<TZumoItem> folder, sub;
    QString dest;
};

TEST_F(DownloadFolder, TreeArrivesWithItsFolderTimes) {
    Run(false, false);
    EXPECT_EQ(LocalTree(dest), (QStringList{"Sub/", "Sub/Empty/", "Sub/deep.bin", "top.txt"}));
    EXPECT_EQ(ReadLocal(dest + "/Sub/deep.bin"), Pattern(300000, 1));
    EXPECT_NEAR(GetFile_DateTime(dest + "/Sub"), sub->MTime + GetTimeZoneBias(), 2.0 / 86400);
}

// Merge wins over the trash: the folder is merged into, with or without move-to-trash; only the
// files of the same name are replaced (into the trash when it is on).
TEST_F(DownloadFolder, MergeKeepsLocalFilesAndReplacesNamesakes) {
    for (const bool moveTrash : {false, true}) {
        SCOPED_TRACE(moveTrash ? "trash" : "no trash");
        ASSERT_TRUE(!QFileInfo::exists(dest) || QDir(dest).removeRecursively());
        ASSERT_TRUE(WriteLocal(dest + "/mine.txt", "mine"));
        const QByteArray old = "old " + QByteArray::number(moveTrash);
        ASSERT_TRUE(WriteLocal(dest + "/top.txt", old));
        Run(moveTrash, true);
        EXPECT_EQ(LocalTree(dest),
                  (QStringList{"Sub/", "Sub/Empty/", "Sub/deep.bin", "mine.txt", "top.txt"}));
        EXPECT_EQ(ReadLocal(dest + "/top.txt"), "top");
        EXPECT_EQ(ReadLocal(dest + "/mine.txt"), "mine");
        EXPECT_EQ(InTrash(old), moveTrash);
        EXPECT_TRUE(NothingBeside());
    }
}

// Without merge the old folder is replaced, but it goes only once the new one is complete: a
// download that the service fails or that is cancelled half-way leaves the old folder as it was,
// in its place, with nothing hidden beside it; with move-to-trash on too.
TEST_F(DownloadFolder, ReplaceTakesTheOldFolderAwayOnlyWhenTheNewIsComplete) {
    ASSERT_TRUE(WriteLocal(dest + "/mine.txt", "mine"));
    ASSERT_TRUE(WriteLocal(dest + "/Sub/old/x", "x"));
    const QStringList old = LocalTree(dest);
    const QStringList trashed =
        QDir(TrashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const bool moveTrash : {false, true}) {
        SCOPED_TRACE(moveTrash ? "trash" : "no trash");
        Server().setFaults({.dropAfterBytes = 0, .dropEvery = 1});
        Run(moveTrash, false, ptError);
        Server().clearFaults();
        EXPECT_EQ(LocalTree(dest), old);
        EXPECT_TRUE(NothingBeside());

        // Cancelled while the large file is on its way (the small one is in).
        Server().setFaults({.rateLimit = 20000});
        auto worker =
            Download(fs.get(), folder.get(), local_.path(), moveTrash, false, true, false);
        ASSERT_TRUE(waitFor([&] { return worker->DoneSize() > 3 || worker->isFinished(); }));
        worker->Cancel();
        ASSERT_TRUE(WaitEnded(*worker));
        Server().clearFaults();
        EXPECT_EQ(worker->State(), ptCancel);
        EXPECT_EQ(LocalTree(dest), old);
        EXPECT_EQ(ReadLocal(dest + "/mine.txt"), "mine");
        EXPECT_TRUE(NothingBeside());
    }
    EXPECT_EQ(QDir(TrashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), trashed);

    Run(false, false);
    EXPECT_EQ(LocalTree(dest), (QStringList{"Sub/", "Sub/Empty/", "Sub/deep.bin", "top.txt"}));
    EXPECT_TRUE(NothingBeside());
}

TEST_F(DownloadFolder, MoveToTrashSendsTheOldFolderToTheTrash) {
    ASSERT_TRUE(WriteLocal(dest + "/trashed-marker.txt", "m"));
    Run(true, false);
    EXPECT_FALSE(QFileInfo::exists(dest + "/trashed-marker.txt"));
    // Under its own name, although it waited under a hidden one until the new folder was in.
    EXPECT_EQ(ReadLocal(TrashFiles() + "/" + folder->ItemName + "/trashed-marker.txt"), "m");
    EXPECT_TRUE(NothingBeside());
}

// A local file where the download needs a folder is the user's: it makes way only into the
// trash; otherwise the download fails and the file stays.
TEST_F(DownloadFolder, AFileInTheWayOfAFolderGoesOnlyToTheTrash) {
    struct Case {
        QString inTheWay; // relative to the downloaded folder's local path
        bool moveTrash, merge;
    };
    const Case cases[] = {
        {"", false, false},    {"", false, true}, // only a folder is merged into
        {"", true, false},     {"", true, true},
        {"/Sub", false, true}, // inside a folder that is merged into
        {"/Sub", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inTheWay.toStdString() + (c.moveTrash ? " trash" : "") +
                     (c.merge ? " merge" : ""));
        ASSERT_TRUE(QDir(dest).removeRecursively());
        const QByteArray mine = "mine, case " + QByteArray::number(qint64(&c - cases));
        ASSERT_TRUE(WriteLocal(dest + c.inTheWay, mine));
        Run(c.moveTrash, c.merge, c.moveTrash ? ptDone : ptError);
        EXPECT_EQ(InTrash(mine), c.moveTrash);
        if (c.moveTrash)
            EXPECT_EQ(LocalTree(dest),
                      (QStringList{"Sub/", "Sub/Empty/", "Sub/deep.bin", "top.txt"}));
        else
            EXPECT_EQ(ReadLocal(dest + c.inTheWay), mine);
    }
}

TEST_F(DownloadFolder, ALinkLeadingOutOfTheDestinationIsNotWrittenThrough) {
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(dest));
    ASSERT_TRUE(QFile::link(outside.path(), dest + "/Sub"));
    Run(false, true, ptError);
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST_F(DownloadFolder, FailedListingFetchesNothing) {
    Server().setFaults({.status = 503, .statusEvery = 1});
    Run(false, false, ptError);
    Server().clearFaults();
    EXPECT_FALSE(QFileInfo::exists(dest));
}

TEST_F(Download_, DroppedConnectionsAreRetried) {
    auto fs = Client();
    fs->SetDownloadRange({1024000, 1, ""}); // one session
    auto item = Find(*fs, {"Home Dock", "Main Disk", "Media", "Sample 2 MB.bin"});
    ASSERT_TRUE(item);
    RetryWaitRecorder waits;
    // Every second content request is cut after 1000 bytes; the one made here is the first.
    Server().setFaults({.dropAfterBytes = 1000, .dropEvery = 2});
    RemoteBytes(*fs, *item);
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    Server().clearFaults();
    EXPECT_EQ(worker->State(), ptDone);
    EXPECT_EQ(waits.Waits(), std::vector<int>{1000});
    EXPECT_EQ(ReadLocal(local_.filePath("Sample 2 MB.bin")), RemoteBytes(*fs, *item));
}

TEST_F(Download_, FailingForGoodLosesNothing) {
    auto fs = Client();
    auto item = Readme(*fs);
    ASSERT_TRUE(WriteLocal(local_.filePath("Readme.txt"), "precious"));
    const int gets = int(ContentLines(*item, "GET").size());
    RetryWaitRecorder waits;
    Server().setFaults({.dropAfterBytes = 0, .dropEvery = 1});
    auto worker = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    Server().clearFaults();
    EXPECT_EQ(worker->State(), ptError);
    EXPECT_EQ(waits.Waits(), (std::vector<int>{1000, 2000, 3000, 4000}));
    EXPECT_EQ(int(ContentLines(*item, "GET").size()), gets + 5);
    EXPECT_EQ(ReadLocal(local_.filePath("Readme.txt")), "precious");
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(item.get())).entryList({"*.temp"}).isEmpty());
    EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Readme.txt"}));
}

// The old file goes only once the new one is complete, and to the trash only when the trash
// takes it: a trash that refuses, or a final rename that fails, ends the download in an error
// with the old file in place and nothing left beside it.
TEST_F(Download_, TheOldFileStaysWhenItCannotBeReplaced) {
    auto fs = Client();
    auto item = Readme(*fs);
    const QString target = local_.filePath("Readme.txt");
    const auto onlyTheOld = [&] {
        EXPECT_EQ(ReadLocal(target), "precious");
        EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"Readme.txt"}));
    };
    ASSERT_TRUE(WriteLocal(target, "precious"));

    // The trash cannot be made: a file stands where its folder would go.
    const QString trashRoot = QFileInfo(TrashFiles()).path();
    ASSERT_TRUE(!QFileInfo::exists(trashRoot) || QDir(trashRoot).removeRecursively());
    ASSERT_TRUE(WriteLocal(trashRoot, "not a folder"));
    auto refused = Download(fs.get(), item.get(), local_.path(), true, false, true, false);
    ASSERT_TRUE(WaitEnded(*refused));
    ASSERT_TRUE(QFile::remove(trashRoot));
    EXPECT_EQ(refused->State(), ptError);
    onlyTheOld();

    // The old file cannot be replaced (immutable, which even the owner of the folder cannot
    // rename over); where the file system has no such flag, this part is left out.
    if (!SetImmutable(target, true))
        GTEST_SKIP() << "no immutable files here";
    auto blocked = Download(fs.get(), item.get(), local_.path(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*blocked));
    EXPECT_TRUE(SetImmutable(target, false));
    EXPECT_EQ(blocked->State(), ptError);
    onlyTheOld();
}

// An item named like one of the program's own files in its item cache folder keeps its copy in a
// sub-folder: neither overwrites the other.
TEST_F(Download_, AnItemNamedLikeTheCacheInfoFileKeepsItsOwnPlace) {
    auto fs = Client();
    fs->SetShowHidden(true); // the name begins with a dot
    auto folder = RemoteFolder(*fs);
    ASSERT_TRUE(folder);
    auto item = PutFile(*fs, *folder, ".file", "not the cache info");
    ASSERT_TRUE(item);
    auto worker = Download(fs.get(), item.get(), QString(), false, false, true, false);
    ASSERT_TRUE(WaitEnded(*worker));
    EXPECT_EQ(worker->State(), ptDone);
    const QString cacheFolder = fs->ItemCacheDirectory(item.get());
    EXPECT_EQ(ReadLocal(cacheFolder + "/content/.file"), "not the cache info");
    const TZumoCacheInfo info(cacheFolder);
    EXPECT_EQ(info.Paths(), QStringList({cacheFolder + "/content/.file"}));
}

TEST_F(Download_, CancelInEveryLiveState) {
    auto fs = Client();
    auto item = Readme(*fs);
    ASSERT_TRUE(WriteLocal(local_.filePath("Readme.txt"), "precious"));
    const int getsBefore = int(ContentLines(*item, "GET").size());
    // Waiting: never begins.
    {
        auto worker = Download(fs.get(), item.get(), local_.path(), false, false, false, false);
        worker->Cancel();
        worker->start();
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptCancel);
    }
    // Every request answers late: catch the worker in each state and cancel it there.
    Server().setFaults({.stallMs = 1500, .stallEvery = 1});
    for (TZumoStreamState target : {ptBeforeWork, ptWork, ptAfterWork}) {
        TZumoItem subject(*item);
        if (target == ptBeforeWork) // a folder download lists while it prepares
            subject.ItemType = piDirectory;
        auto worker = Download(fs.get(), &subject, local_.path(), false, false, false, false);
        worker->start();
        ASSERT_TRUE(waitFor([&] { return worker->State() == target || worker->isFinished(); }))
            << int(target);
        EXPECT_EQ(worker->State(), target);
        worker->Cancel();
        ASSERT_TRUE(WaitEnded(*worker));
        EXPECT_EQ(worker->State(), ptCancel) << int(target);
        if (target == ptWork) { // cut off while fetching: the old file stays
            EXPECT_EQ(ReadLocal(local_.filePath("Readme.txt")), "precious");
        }
    }
    Server().clearFaults();
    EXPECT_TRUE(QDir(fs->ItemCacheDirectory(item.get())).entryList({"*.temp"}).isEmpty());
    // The worker cut off after its content request is logged once the request has ended in the
    // service; the one cut off in its work may have been stopped before its request went out.
    // Neither is tried again after the cancel.
    EXPECT_TRUE(waitFor([&] { return int(ContentLines(*item, "GET").size()) >= getsBefore + 1; }));
    EXPECT_LE(int(ContentLines(*item, "GET").size()), getsBefore + 2);
}

} // namespace
} // namespace zumotest
