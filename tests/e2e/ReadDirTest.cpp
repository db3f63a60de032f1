// Reading devices, services and folders from the local service: pages in parallel, the cache
// shown first, the trust time, superseded tags, hidden files and waited reads.
#include "ReadDirSupport.h"
#include "TestSupport.h"
#include "client/ZumoCache.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <mutex>
#include <set>

namespace zumotest {
namespace {

using Events = std::vector<ReadEvent>;

QStringList ManyFileNames() {
    QStringList names;
    for (int i = 1; i <= 2500; ++i)
        names << QString("Item %1.txt").arg(i, 6, 10, QChar('0'));
    return names;
}

QStringList SubNames(int ACount) {
    QStringList names;
    for (int i = 1; i <= ACount; ++i)
        names << QString("Sub %1").arg(i, 3, 10, QChar('0'));
    return names;
}

// Reads a folder for display and waits until every thread of the read has ended.
Events ReadAndWait(TZumoFileSystem4& fs, ReadRecorder& recorder, const TZumoItem* folder,
                   bool useCache) {
    recorder.Clear();
    EXPECT_NE(fs.ReadDirectory(fs.IncEventTag(), folder, useCache), nullptr);
    EXPECT_TRUE(WaitReadsIdle(fs));
    return recorder.Events();
}

class ReadDir : public ReadDirTest {};

TEST_F(ReadDir, DevicesAndTheServicesOfADevice) {
    auto fs = SignedInClient();
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    const Events events = ReadAndWait(*fs, recorder, nullptr, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].webResult);
    EXPECT_FALSE(events[0].isCache);
    EXPECT_EQ(events[0].names, QStringList({"Home Dock", "Travel Dock"}));
    EXPECT_EQ(events[0].total, 2);
    EXPECT_NE(events[0].thread, QThread::currentThread()); // raised on the reading thread

    TZumoItemList devices;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), nullptr, false, devices), 0);
    ASSERT_EQ(devices.Count(), 2);
    const TZumoItem* home = devices.Items(0);
    EXPECT_EQ(home->ItemType, piDevice);
    EXPECT_EQ(home->ItemId, home->DeviceId);
    EXPECT_EQ(home->Path, "/");
    EXPECT_TRUE(home->Online);
    EXPECT_EQ(home->TypeStr, "dock");
    EXPECT_FALSE(devices.Items(1)->Online); // a device without services

    TZumoItemList services;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), home, false, services), 0);
    ASSERT_EQ(services.Count(), 2);
    for (const auto& service : services) {
        EXPECT_EQ(service->ItemType, piService);
        EXPECT_EQ(service->ItemId, service->ServiceId);
        EXPECT_EQ(service->ParentId, home->ItemId);
        EXPECT_EQ(service->DeviceId, home->DeviceId);
        EXPECT_EQ(service->DeviceVersion, home->DeviceVersion);
        EXPECT_EQ(service->Path, "Home Dock");
        EXPECT_FALSE(service->ApiUrl.isEmpty());
        EXPECT_GT(service->TotalSpace, 0);
        EXPECT_EQ(service->Size, service->TotalSpace - service->FreeSpace);
    }
    EXPECT_EQ(services.Items(0)->ItemName, "Main Disk");
    EXPECT_FALSE(services.Items(0)->OnLan);
    EXPECT_TRUE(services.Items(1)->OnLan);

    // A file or a node of no kind has no children to read.
    TZumoItem file(*services.Items(0));
    file.ItemType = piFile;
    TZumoItemList none;
    EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), &file, false, none), -1);
    EXPECT_TRUE(none.empty());
}

TEST_F(ReadDir, ManyFilesArriveCompleteInPagesReadInParallel) {
    auto fs = SignedInClient();
    fs->SetMaxCount(100);
    auto many = Find(*fs, {"Home Dock", "Main Disk", "Many files"});
    ASSERT_TRUE(many);
    const int callsBefore = ApiCalls("listFiles");
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    const Events events = ReadAndWait(*fs, recorder, many.get(), false);

    QStringList shown = recorder.Shown();
    shown.sort(); // pages arrive in any order
    EXPECT_EQ(shown, ManyFileNames());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].offset, 0);
    EXPECT_EQ(events[0].total, 2500);
    EXPECT_EQ(events[0].names.size(), 100);
    // ceil(2500 / 100) page threads: pages 1 to 25, the last one past the end and empty.
    std::set<int> offsets;
    std::set<const QThread*> threads;
    int mostAlive = 0;
    for (const ReadEvent& event : events) {
        EXPECT_TRUE(event.webResult);
        EXPECT_FALSE(event.isCache);
        EXPECT_EQ(event.total, 2500);
        offsets.insert(event.offset);
        threads.insert(event.thread);
        mostAlive = std::max(mostAlive, event.liveThreads);
    }
    EXPECT_EQ(events.size(), 26u);
    EXPECT_EQ(offsets.size(), 26u);
    EXPECT_EQ(*offsets.rbegin(), 25);
    EXPECT_GT(threads.size(), 1u); // pages reported by threads of their own
    EXPECT_GT(mostAlive, 2);       // page threads alive side by side

    const QStringList calls = ApiCallLines("listFiles").mid(callsBefore);
    ASSERT_EQ(calls.size(), 26);
    int firstPage = 0;
    for (const QString& call : calls) {
        EXPECT_TRUE(call.contains("maxcount=100")) << call.toStdString();
        EXPECT_TRUE(call.contains("parentid=" + many->ItemId)) << call.toStdString();
        EXPECT_FALSE(call.contains("showhidden")) << call.toStdString();
        firstPage += call.contains("pageoffset") ? 0 : 1;
    }
    EXPECT_EQ(firstPage, 1);
}

TEST_F(ReadDir, TwoHundredFiftyItemsStartThreePageThreads) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto folder = MakeFolderWithItems(*fs, *disk, "Paging 250", 250);
    ASSERT_TRUE(folder);
    fs->SetMaxCount(100);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    const Events events = ReadAndWait(*fs, recorder, folder.get(), false);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].offset, 0);
    EXPECT_EQ(events[0].total, 250);
    EXPECT_EQ(events[0].names.size(), 100);
    std::multiset<int> offsets;
    for (const ReadEvent& event : events)
        offsets.insert(event.offset);
    EXPECT_EQ(offsets, std::multiset<int>({0, 1, 2, 3}));
    QStringList shown = recorder.Shown();
    shown.sort();
    EXPECT_EQ(shown, SubNames(250));
}

TEST_F(ReadDir, NoMaxcountIsSentForOneOrLess) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    for (const int maxCount : {0, 1, 2}) {
        fs->SetMaxCount(maxCount);
        const int before = ApiCalls("listFiles");
        TZumoItemList list;
        ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), documents.get(), false, list), 0);
        EXPECT_EQ(list.Count(), 4);
        const QStringList calls = ApiCallLines("listFiles").mid(before);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].contains("maxcount="), maxCount > 1) << maxCount;
    }
}

TEST_F(ReadDir, FolderItemsCarryTheirParentsPlace) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    TZumoItemList top;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), disk.get(), false, top), 0);
    int index = -1;
    ASSERT_TRUE(top.FindName("Documents", index));
    const TZumoItem* documents = top.Items(index);
    EXPECT_EQ(documents->ItemType, piDirectory);
    EXPECT_EQ(documents->ParentId, disk->ItemId);
    EXPECT_EQ(documents->Path, "Home Dock/Main Disk");
    EXPECT_EQ(documents->TypeStr, "1");
    EXPECT_EQ(documents->ApiUrl, disk->ApiUrl);
    TZumoItemList inside;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), documents, false, inside), 0);
    ASSERT_TRUE(inside.FindName("Café déjà vu.txt", index));
    const TZumoItem* cafe = inside.Items(index);
    EXPECT_EQ(cafe->ItemType, piFile);
    EXPECT_EQ(cafe->ItemName, QString("Café déjà vu.txt").normalized(QString::NormalizationForm_C));
    EXPECT_EQ(cafe->Path, "Home Dock/Main Disk/Documents");
    EXPECT_EQ(cafe->ParentId, documents->ItemId);
    EXPECT_GT(cafe->Size, 0);
    EXPECT_GT(cafe->MTime, UnixDateDelta);
    EXPECT_GT(cafe->ReadDateTime, 0);
}

TEST_F(ReadDir, CacheFirstThenTheServiceWhichReportsNothingWhenUnchanged) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto folder = MakeFolderWithItems(*fs, *disk, "Cache first", 25);
    ASSERT_TRUE(folder);
    fs->SetMaxCount(10);
    fs->SetCacheMinTime(0); // the cache is never trusted alone here
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    // No cache yet: the service's pages, written to the cache.
    Events events = ReadAndWait(*fs, recorder, folder.get(), true);
    EXPECT_EQ(events.size(), 4u);
    QStringList shown = recorder.Shown();
    shown.sort();
    EXPECT_EQ(shown, SubNames(25));

    // Unchanged: the whole cached listing at once, then one event without a list.
    const int before = ApiCalls("listFiles");
    events = ReadAndWait(*fs, recorder, folder.get(), true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isCache);
    EXPECT_EQ(events[0].names, SubNames(25));
    EXPECT_EQ(events[0].total, 25);
    EXPECT_FALSE(events[1].isCache);
    EXPECT_FALSE(events[1].hasList);
    EXPECT_EQ(events[1].total, 25);
    EXPECT_EQ(ApiCalls("listFiles") - before, 4); // page 0 and the three page threads

    // A change on the last page only: page 0 and every page are reported again.
    TZumoItemList list;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), folder.get(), false, list), 0);
    int last = -1;
    ASSERT_TRUE(list.FindName("Sub 025", last));
    ASSERT_TRUE(fs->Rename(list.Items(last), "Sub 025 renamed", false));
    events = ReadAndWait(*fs, recorder, folder.get(), true);
    ASSERT_GE(events.size(), 2u);
    EXPECT_TRUE(events[0].isCache);
    EXPECT_EQ(events[1].offset, 0);
    EXPECT_FALSE(events[1].isCache);
    EXPECT_EQ(events[1].names.size(), 10);
    QStringList expected = SubNames(24);
    expected << "Sub 025 renamed";
    shown = recorder.Shown();
    shown.sort();
    EXPECT_EQ(shown, expected);
    std::multiset<int> offsets;
    for (const ReadEvent& event : events)
        offsets.insert(event.offset);
    EXPECT_EQ(offsets, std::multiset<int>({0, 0, 1, 2, 3}));
}

TEST_F(ReadDir, ASingleUnchangedPageReportsTheCacheThenNoList) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    fs->SetCacheMinTime(0);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    ReadAndWait(*fs, recorder, documents.get(), true);
    const Events events = ReadAndWait(*fs, recorder, documents.get(), true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isCache);
    EXPECT_EQ(events[0].names.size(), 4);
    EXPECT_FALSE(events[1].isCache);
    EXPECT_FALSE(events[1].hasList);
    EXPECT_EQ(events[1].total, 4);
}

// A cache entry that another reader writes while this read waits for the service (a refresh after
// a new folder, say) was never shown: the service's answer is, even when it equals the entry.
TEST_F(ReadDir, AnEntryWrittenDuringTheReadIsNotTakenAsShown) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    fs->SetCacheMinTime(0);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    const QStringList expected = [&] {
        ReadAndWait(*fs, recorder, documents.get(), false);
        return recorder.Shown();
    }();
    ASSERT_FALSE(expected.isEmpty());
    // Every other request is held back, so that the refresh and the read overtake each other.
    ASSERT_TRUE(Server().setFaults({.stallMs = 200, .stallEvery = 2}));
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        fs->ClearCache(documents.get());
        recorder.Clear();
        fs->UpdateCache(documents.get());
        ASSERT_NE(fs->ReadDirectory(fs->IncEventTag(), documents.get(), true), nullptr);
        ASSERT_TRUE(WaitReadsIdle(*fs));
        EXPECT_EQ(recorder.Shown(), expected);
    }
    ASSERT_TRUE(Server().clearFaults());
}

TEST_F(ReadDir, WithinTheTrustTimeTheServiceIsNotAsked) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    fs->SetCacheMinTime(600.0 / 86400); // ten minutes, so a slow machine stays inside it
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    ReadAndWait(*fs, recorder, documents.get(), true);
    ReadAndWait(*fs, recorder, nullptr, true);

    const int files = ApiCalls("listFiles");
    const int devices = ApiCalls("listDevices");
    for (const TZumoItem* folder :
         {static_cast<const TZumoItem*>(documents.get()), static_cast<const TZumoItem*>(nullptr)}) {
        const Events events = ReadAndWait(*fs, recorder, folder, true);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_TRUE(events[0].isCache);
        EXPECT_TRUE(events[0].hasList);
        EXPECT_TRUE(events[1].isCache);
        EXPECT_FALSE(events[1].hasList);
        EXPECT_EQ(events[1].total, events[0].names.size());
    }
    EXPECT_EQ(ApiCalls("listFiles"), files);
    EXPECT_EQ(ApiCalls("listDevices"), devices);
}

// A receiver that takes the reported items, as the window does: the read still reports every
// page with the right total, and the items taken from the cached listing equal, field by field,
// those taken from the service's pages.
TEST_F(ReadDir, AReceiverTakesTheItemsFromTheServiceAndFromTheCache) {
    auto fs = SignedInClient();
    auto pictures = Find(*fs, {"Home Dock", "Main Disk", "Pictures"});
    ASSERT_TRUE(pictures);
    fs->SetMaxCount(2);                 // two pages: page 0 and one page thread
    fs->SetCacheMinTime(600.0 / 86400); // the second read is the cache's alone
    std::mutex mutex;
    TZumoItemList taken;
    int lastTotal = -1;
    fs->SetOnReadDirectory([&](TZumoReadDirThread*, bool, bool, const TZumoItem*,
                               TZumoItemList* AList, int AOffset, int ATotal, bool&) {
        std::lock_guard lock(mutex);
        lastTotal = ATotal;
        if (!AList)
            return;
        if (AOffset == 0)
            taken.clear();
        taken.TakeList(*AList);
    });
    // Every field an item keeps but its read time, which differs between the two reads.
    const auto fields = [&] {
        QStringList out;
        for (const auto& item : taken) {
            TZumoItem copy(*item);
            copy.ReadDateTime = 0;
            out << copy.DataToString() + u'|' + item->TypeStr;
        }
        out.sort();
        return out;
    };
    const auto read = [&] {
        EXPECT_NE(fs->ReadDirectory(fs->IncEventTag(), pictures.get(), true), nullptr);
        EXPECT_TRUE(WaitReadsIdle(*fs));
    };

    read();
    const QStringList fromService = fields();
    ASSERT_EQ(fromService.size(), 4);
    EXPECT_EQ(lastTotal, 4);
    // What is compared includes picture ids and both kinds.
    int withPictures = 0;
    for (const auto& item : taken)
        withPictures += !item->ThumbnailId.isEmpty() && !item->PreviewId.isEmpty();
    EXPECT_EQ(withPictures, 3);
    int found = -1;
    ASSERT_TRUE(taken.FindName("Holidays 2023", found));
    EXPECT_EQ(taken.Items(found)->TypeStr, "1");

    const int before = ApiCalls("listFiles");
    read();
    EXPECT_EQ(ApiCalls("listFiles"), before);
    EXPECT_EQ(fields(), fromService);
    EXPECT_EQ(lastTotal, 4);
}

// A receiver sees each page of a cached listing as it is read and then the end of the pages,
// before the listing is reported; an incomplete listing ends its pages unreported.
TEST_F(ReadDir, TheCachedPagesAreShownAsTheyAreReadBeforeTheListing) {
    auto fs = SignedInClient();
    auto pictures = Find(*fs, {"Home Dock", "Main Disk", "Pictures"});
    ASSERT_TRUE(pictures);
    fs->SetMaxCount(2);                 // the 4 items in two cached pages
    fs->SetCacheMinTime(600.0 / 86400); // the cache's listing alone, when it is complete
    std::mutex mutex;
    QStringList seen;
    const auto note = [&](const QString& AText) {
        std::lock_guard lock(mutex);
        seen << AText;
    };
    fs->SetOnCachedPage([&](TZumoReadDirThread*, const TZumoItemList& AList, qsizetype AFrom,
                            bool ADone, bool AComplete) {
        if (ADone) {
            note(QStringLiteral("done %1 %2").arg(AList.size()).arg(AComplete));
            return;
        }
        QStringList names;
        for (size_t i = size_t(AFrom); i < AList.size(); ++i)
            names << AList[i]->ItemName;
        note(QStringLiteral("page %1: %2").arg(AFrom).arg(names.join(u',')));
    });
    fs->SetOnReadDirectory([&](TZumoReadDirThread*, bool, bool AIsCache, const TZumoItem*,
                               TZumoItemList* AList, int, int, bool&) {
        if (AList)
            note(QStringLiteral("list %1 %2")
                     .arg(AIsCache ? "cache" : "service")
                     .arg(AList->size()));
    });
    const auto read = [&] {
        {
            std::lock_guard lock(mutex);
            seen.clear();
        }
        EXPECT_NE(fs->ReadDirectory(fs->IncEventTag(), pictures.get(), true), nullptr);
        EXPECT_TRUE(WaitReadsIdle(*fs));
        std::lock_guard lock(mutex);
        return seen;
    };

    // No cache of these pages yet: their end comes at once, then the service's pages.
    const QStringList uncached = read();
    ASSERT_FALSE(uncached.isEmpty());
    EXPECT_EQ(uncached[0], QStringLiteral("done 0 0"));
    EXPECT_FALSE(uncached.join(u'|').contains(QStringLiteral("list cache")));

    const QStringList cached = read();
    ASSERT_EQ(cached.size(), 4);
    EXPECT_TRUE(cached[0].startsWith(QStringLiteral("page 0: ")));
    EXPECT_TRUE(cached[1].startsWith(QStringLiteral("page 2: ")));
    EXPECT_EQ(cached.mid(2), QStringList({"done 4 1", "list cache 4"}));

    // The second page gone: the first is shown, the listing ends incomplete and unreported, and
    // the service's answer follows.
    ASSERT_TRUE(QFile::remove(fs->CacheDirectory() + u'/' + CreateHash(pictures.get(), 1, false)));
    const QStringList incomplete = read();
    ASSERT_GE(incomplete.size(), 2);
    EXPECT_EQ(incomplete[0], cached[0]);
    EXPECT_EQ(incomplete[1], QStringLiteral("done 2 0"));
    EXPECT_FALSE(incomplete.join(u'|').contains(QStringLiteral("list cache")));
}

TEST_F(ReadDir, ACancelAfterTheCacheKeepsTheServiceUnasked) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    fs->SetCacheMinTime(0);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler([](const ReadEvent&, bool& cancel) { cancel = true; }));
    ReadAndWait(*fs, recorder, documents.get(), true); // fills the cache
    const int files = ApiCalls("listFiles");
    const Events events = ReadAndWait(*fs, recorder, documents.get(), true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isCache);
    EXPECT_EQ(ApiCalls("listFiles"), files);
}

TEST_F(ReadDir, ReadsWhoseTagIsNoLongerCurrentReportNothing) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto folder = MakeFolderWithItems(*fs, *disk, "Superseded", 25);
    ASSERT_TRUE(folder);
    fs->SetMaxCount(10);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());

    // Already older than the current tag.
    const qint64 old = fs->IncEventTag();
    fs->IncEventTag();
    ASSERT_NE(fs->ReadDirectory(old, folder.get(), false), nullptr);
    ASSERT_NE(fs->ReadDirectory(-1, nullptr, false), nullptr); // -1 never reports
    ASSERT_TRUE(WaitReadsIdle(*fs));
    EXPECT_EQ(recorder.Count(), 0);

    // The user moves on while page 0 is reported: its page threads report nothing.
    fs->SetOnReadDirectory(recorder.Handler([&fs](const ReadEvent&, bool&) { fs->IncEventTag(); }));
    const int before = ApiCalls("listFiles");
    ASSERT_NE(fs->ReadDirectory(fs->IncEventTag(), folder.get(), false), nullptr);
    ASSERT_TRUE(WaitReadsIdle(*fs));
    const Events events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].offset, 0);
    EXPECT_EQ(ApiCalls("listFiles") - before, 4); // the pages were still read (and cached)
}

TEST_F(ReadDir, HiddenFilesOnlyWhenAskedAndCachedApart) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    for (const bool hidden : {false, true}) {
        fs->SetShowHidden(hidden);
        const int before = ApiCalls("listFiles");
        ReadAndWait(*fs, recorder, disk.get(), true);
        EXPECT_EQ(recorder.Shown().contains(".hidden-settings"), hidden);
        EXPECT_TRUE(recorder.Shown().contains("Readme.txt"));
        const QStringList calls = ApiCallLines("listFiles").mid(before);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].contains("showhidden=1"), hidden);
        EXPECT_FALSE(calls[0].contains("parentid")); // a service's top level
        EXPECT_TRUE(
            QFileInfo::exists(fs->CacheDirectory() + "/" + CreateHash(disk.get(), 0, hidden)));
    }
}

TEST_F(ReadDir, WaitedReadsCollectEveryPage) {
    auto fs = SignedInClient();
    fs->SetMaxCount(100);
    auto many = Find(*fs, {"Home Dock", "Main Disk", "Many files"});
    ASSERT_TRUE(many);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    TZumoItemList list;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), many.get(), true, list), 0);
    QStringList names;
    for (const auto& item : list)
        names << item->ItemName;
    names.sort();
    EXPECT_EQ(names, ManyFileNames());
    EXPECT_EQ(recorder.Count(), 0); // waited reads never report
    // Write-cache: page 0 and the pages of the page threads are in the cache.
    EXPECT_TRUE(QFileInfo::exists(fs->CacheDirectory() + "/" + CreateHash(many.get(), 0, false)));
    EXPECT_TRUE(QFileInfo::exists(fs->CacheDirectory() + "/" + CreateHash(many.get(), 24, false)));
}

TEST_F(ReadDir, WaitedReadsFailWhenTheServiceFails) {
    auto fs = SignedInClient();
    fs->SetMaxCount(100);
    auto many = Find(*fs, {"Home Dock", "Main Disk", "Many files"});
    ASSERT_TRUE(many);
    ASSERT_TRUE(Server().setFaults({.status = 503}));
    TZumoItemList list;
    EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), many.get(), false, list), 2);
    EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), nullptr, false, list), -1);
    // One failed page fails the whole listing.
    ASSERT_TRUE(Server().setFaults({.status = 503, .statusEvery = 7}));
    EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), many.get(), false, list), 2);
    Server().clearFaults();
    EXPECT_TRUE(list.empty());
}

TEST_F(ReadDir, AFailedReadReportsNoResult) {
    auto fs = SignedInClient();
    auto documents = Find(*fs, {"Home Dock", "Main Disk", "Documents"});
    ASSERT_TRUE(documents);
    ReadRecorder recorder;
    fs->SetOnReadDirectory(recorder.Handler());
    ASSERT_TRUE(Server().setFaults({.status = 500}));
    for (const TZumoItem* folder :
         {static_cast<const TZumoItem*>(documents.get()), static_cast<const TZumoItem*>(nullptr)}) {
        const Events events = ReadAndWait(*fs, recorder, folder, false);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_FALSE(events[0].webResult);
        EXPECT_FALSE(events[0].hasList);
        EXPECT_EQ(events[0].total, 0);
    }
}

TEST_F(ReadDir, NothingWhileSignedOut) {
    auto fs = NewClient();
    EXPECT_EQ(fs->ReadDirectory(fs->IncEventTag(), nullptr, true), nullptr);
    TZumoItemList list;
    EXPECT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), nullptr, false, list), -1);
}

} // namespace
} // namespace zumotest
