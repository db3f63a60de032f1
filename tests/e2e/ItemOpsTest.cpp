// Making folders, renaming, deleting and reading one item's record, with their cache effects.
#include "ReadDirSupport.h"
#include "TestSupport.h"
#include "client/Md5Id.h"
#include "client/ZumoCache.h"
#include "client/ZumoCacheInfo.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFileInfo>

namespace zumotest {
namespace {

class ItemOps : public ReadDirTest {
protected:
    // The cached text of a folder's first page (empty when there is none).
    static QString CachedPage(TZumoFileSystem4& fs, const TZumoItem& folder) {
        QString text;
        String_LoadFromFile(fs.CacheDirectory() + "/" + CreateHash(&folder, 0, false), text, false);
        return text;
    }
    // Waits until the folder's cached first page satisfies the condition (a refresh rewrites
    // it in the background).
    static bool WaitForCachedPage(TZumoFileSystem4& fs, const TZumoItem& folder,
                                  const std::function<bool(const QString&)>& condition) {
        // After the condition holds, this also waits for background reads to settle, so a later
        // step does not race a refresh still in flight.
        return waitFor([&] { return condition(CachedPage(fs, folder)); }) && WaitReadsIdle(fs);
    }
};

TEST_F(ItemOps, MakeDirectoryInAServiceAndInAFolder) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    // The count taken before is used with mid(before) to look only at the calls this test makes.
    const int before = ApiCalls("createFile");
    auto top = fs->MakeDirectory(disk.get(), "Made here ü", 0, false);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->ItemType, piDirectory);
    EXPECT_EQ(top->ItemName, "Made here ü");
    EXPECT_FALSE(top->ItemId.isEmpty());
    EXPECT_EQ(top->ParentId, disk->ServiceId); // the service's answer for its top level
    EXPECT_EQ(top->ServiceId, disk->ServiceId);
    EXPECT_EQ(top->DeviceId, disk->DeviceId);
    EXPECT_EQ(top->ApiUrl, disk->ApiUrl);
    // Path is the path of the parent, not of the new folder itself.
    EXPECT_EQ(top->Path, "Home Dock/Main Disk");

    // Days counted back from now: thirty days ago.
    const TDateTime when = Now() - 30; // local time, a month ago
    auto inner = fs->MakeDirectory(top.get(), "Inner", when, false);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->ParentId, top->ItemId);
    EXPECT_EQ(inner->Path, "Home Dock/Main Disk/Made here ü");
    EXPECT_NEAR(inner->CTime_Local(), when, 1.0 / 86400);

    const QStringList calls = ApiCallLines("createFile").mid(before);
    ASSERT_EQ(calls.size(), 2);
    // The top-level folder is created with parentid=0 and, since its time is 0, no ctime. The
    // inner folder passes its parent's id and a ctime.
    EXPECT_TRUE(calls[0].contains("type=1&parentid=0")) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].contains("filename=Made+here+%C3%BC")) << calls[0].toStdString();
    EXPECT_FALSE(calls[0].contains("ctime")) << calls[0].toStdString();
    EXPECT_TRUE(calls[1].contains("parentid=" + top->ItemId + "&ctime=")) << calls[1].toStdString();
}

TEST_F(ItemOps, RefusalsNeverReachTheService) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto home = Find(*fs, {"Home Dock"});
    auto readme = Find(*fs, {"Home Dock", "Main Disk", "Readme.txt"});
    ASSERT_TRUE(home && readme);
    // The counts of all four methods must be unchanged at the end, so no refusal sends a request.
    const QStringList methods{"createFile", "moveFile", "removeFile", "getFile"};
    QList<int> before;
    for (const QString& method : methods)
        before << ApiCalls(method);

    // Each of these is refused: a blank name, a file as parent, the "Home Dock" item, a null
    // parent, renaming or deleting the disk, a one-space name, and reading the disk's record. A
    // refused GetItemProperty leaves text untouched.
    EXPECT_FALSE(fs->MakeDirectory(disk.get(), "   ", 0, false));
    EXPECT_FALSE(fs->MakeDirectory(readme.get(), "x", 0, false));
    EXPECT_FALSE(fs->MakeDirectory(home.get(), "x", 0, false));
    EXPECT_FALSE(fs->MakeDirectory(nullptr, "x", 0, false));
    EXPECT_FALSE(fs->Rename(disk.get(), "x", false));
    EXPECT_FALSE(fs->Rename(home.get(), "x", false));
    EXPECT_FALSE(fs->Rename(readme.get(), " ", false));
    EXPECT_FALSE(fs->Delete(disk.get(), false));
    EXPECT_FALSE(fs->Delete(nullptr, false));
    QString text = "unchanged";
    EXPECT_FALSE(fs->GetItemProperty(disk.get(), text));
    EXPECT_EQ(text, "unchanged");

    // A client that is not signed in refuses everything, even for items read by a signed-in
    // client.
    auto signedOut = NewClient();
    EXPECT_FALSE(signedOut->MakeDirectory(disk.get(), "x", 0, false));
    EXPECT_FALSE(signedOut->Rename(readme.get(), "x", false));
    EXPECT_FALSE(signedOut->Delete(readme.get(), false));
    EXPECT_FALSE(signedOut->GetItemProperty(readme.get(), text));
    EXPECT_FALSE(signedOut->CreateCacheInfo_RenameSub(readme.get(), "a", "b"));

    for (int i = 0; i < methods.size(); ++i)
        EXPECT_EQ(ApiCalls(methods[i]), before[i]) << methods[i].toStdString();
}

TEST_F(ItemOps, GetItemPropertyReadsTheServicesRecord) {
    auto fs = SignedInClient();
    auto readme = Find(*fs, {"Home Dock", "Main Disk", "Readme.txt"});
    ASSERT_TRUE(readme);
    QString text;
    // Returns the item parsed from the answer and places the raw answer text in text; the file's
    // TypeStr comes back as "0".
    auto item = fs->GetItemProperty(readme.get(), text);
    ASSERT_TRUE(item);
    EXPECT_TRUE(text.contains("\"file\""));
    EXPECT_EQ(item->ItemName, "Readme.txt");
    EXPECT_EQ(item->ItemId, readme->ItemId);
    EXPECT_EQ(item->ItemType, piFile);
    EXPECT_EQ(item->Size, readme->Size);
    EXPECT_EQ(item->MTime, readme->MTime);
    EXPECT_EQ(item->ParentId, readme->ServiceId);
    EXPECT_EQ(item->Path, readme->Path);
    EXPECT_EQ(item->TypeStr, "0");
    EXPECT_EQ(item->ApiUrl, readme->ApiUrl);

    // An item the service no longer knows.
    TZumoItem gone(*readme);
    // The server does not know this id, so the call returns false and text is untouched.
    gone.ItemId = "999999999";
    text = "unchanged";
    EXPECT_FALSE(fs->GetItemProperty(&gone, text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(ItemOps, RenamingAFileTakesItsCacheAlong) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto folder = fs->MakeDirectory(disk.get(), "Rename file", 0, false);
    ASSERT_TRUE(folder);
    auto file = MakeEmptyFile(*fs, *folder, "old name.txt");
    ASSERT_TRUE(file);

    // A cached copy with its record, as a download leaves them.
    const QString cacheFolder = fs->ItemCacheDirectory(file.get());
    ASSERT_TRUE(ForcePrivateDirectory(cacheFolder));
    const QString oldCopy = cacheFolder + "/old name.txt";
    ASSERT_TRUE(String_SaveToFile(oldCopy, "cached bytes", false));
    {
        TZumoCacheInfo info(cacheFolder);
        // The record holds the old copy's path in upper case. After the rename that same place
        // holds the new path, so the match ignores case and the other paths stay as they were.
        info.SetPaths({"/somewhere/else.txt", oldCopy.toUpper(), "/more/copy.txt"});
        ASSERT_TRUE(info.Save());
    }

    // Read a day ago: the renamed item is read again (both reads may fall in one millisecond).
    file->ReadDateTime -= 1.0;
    auto renamed = fs->Rename(file.get(), "new name.txt", true);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->ItemName, "new name.txt");
    EXPECT_EQ(renamed->ItemId, file->ItemId);
    EXPECT_EQ(renamed->ParentId, file->ParentId);
    // The rename reads the item again, so ReadDateTime must be more than half a day newer than the
    // back-dated original.
    EXPECT_GT(renamed->ReadDateTime, file->ReadDateTime + 0.5);
    EXPECT_EQ(fs->ItemCacheDirectory(renamed.get()), cacheFolder); // same id, same folder

    const QString newCopy = cacheFolder + "/new name.txt";
    EXPECT_FALSE(QFileInfo::exists(oldCopy));
    EXPECT_TRUE(QFileInfo::exists(newCopy));
    const TZumoCacheInfo info(cacheFolder);
    EXPECT_EQ(info.Paths(), QStringList({"/somewhere/else.txt", newCopy, "/more/copy.txt"}));
    // After the rename, the record's local hash is the MD5 of the renamed copy, and its service
    // hash is the MD5 of the service's record text.
    EXPECT_EQ(info.LocalHash(), MD5File(newCopy));
    QString answer;
    ASSERT_TRUE(fs->GetItemProperty(renamed.get(), answer));
    EXPECT_EQ(info.ZumoHash(), MD5String(answer, false));
    EXPECT_EQ(QFileInfo(cacheFolder).permissions() & 0x0077, 0);

    // The folder's listing is refreshed in the background.
    EXPECT_TRUE(WaitForCachedPage(*fs, *folder, [](const QString& page) {
        return page.contains("new name.txt") && !page.contains("old name.txt");
    }));
}

TEST_F(ItemOps, RenamingAFolderRefreshesItsParentsListing) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto parent = fs->MakeDirectory(disk.get(), "Rename folder", 0, false);
    ASSERT_TRUE(parent);
    auto child = fs->MakeDirectory(parent.get(), "Before", 0, false);
    ASSERT_TRUE(child);
    auto renamed = fs->Rename(child.get(), "After", true);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->ItemType, piDirectory);
    EXPECT_EQ(renamed->ItemName, "After");
    // A renamed folder gets no item cache folder.
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(renamed.get())));
    EXPECT_TRUE(WaitForCachedPage(*fs, *parent,
                                  [](const QString& page) { return page.contains("\"After\""); }));

    // A folder at a service's top level: the refresh rewrites the service's listing.
    auto top = fs->MakeDirectory(disk.get(), "Top before", 0, false);
    ASSERT_TRUE(top);
    ASSERT_TRUE(fs->Rename(top.get(), "Top after", true));
    EXPECT_TRUE(WaitForCachedPage(
        *fs, *disk, [](const QString& page) { return page.contains("\"Top after\""); }));
}

TEST_F(ItemOps, DeleteClearsTheCacheAndRefreshesTheParent) {
    auto fs = SignedInClient();
    auto disk = MainDisk(*fs);
    ASSERT_TRUE(disk);
    auto parent = fs->MakeDirectory(disk.get(), "Delete here", 0, false);
    ASSERT_TRUE(parent);
    auto folder = MakeFolderWithItems(*fs, *parent, "Doomed", 3);
    ASSERT_TRUE(folder);
    auto file = MakeEmptyFile(*fs, *parent, "doomed.txt");
    ASSERT_TRUE(file);
    // Cached pages of both folders and the file's cache folder.
    fs->SetMaxCount(2);
    TZumoItemList list;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), parent.get(), true, list), 0);
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), folder.get(), true, list), 0);
    // Offset -1 gives the bare hash; the pages add their two-digit hex suffixes to it.
    const QString pages = fs->CacheDirectory() + "/" + CreateHash(folder.get(), -1, false);
    ASSERT_TRUE(QFileInfo::exists(pages + "00"));
    ASSERT_TRUE(QFileInfo::exists(pages + "01"));
    ASSERT_TRUE(ForcePrivateDirectory(fs->ItemCacheDirectory(file.get())));

    const int before = ApiCalls("removeFile");
    // The folder's pages are gone as soon as Delete returns, without waiting for the refresh.
    ASSERT_TRUE(fs->Delete(folder.get(), true));
    EXPECT_FALSE(QFileInfo::exists(pages + "00"));
    EXPECT_FALSE(QFileInfo::exists(pages + "01"));
    ASSERT_TRUE(WaitReadsIdle(*fs)); // so the two refreshes cannot finish out of order
    ASSERT_TRUE(fs->Delete(file.get(), true));
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(file.get())));
    const QStringList calls = ApiCallLines("removeFile").mid(before);
    ASSERT_EQ(calls.size(), 2);
    // The folder is removed with recurse=1; the file is removed without it.
    EXPECT_TRUE(calls[0].contains("recurse=1"));
    EXPECT_FALSE(calls[1].contains("recurse"));

    EXPECT_TRUE(WaitForCachedPage(
        *fs, *parent, [](const QString& page) { return page.contains("totalcount\":0"); }));
    TZumoItemList after;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), parent.get(), false, after), 0);
    EXPECT_TRUE(after.empty());

    // A failed deletion has cleared the cache all the same.
    auto again = MakeFolderWithItems(*fs, *parent, "Survivor", 1);
    ASSERT_TRUE(again);
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(fs.get(), again.get(), true, list), 0);
    // The server answers 500, so the deletion fails, yet the folder's first page is removed from
    // the cache.
    ASSERT_TRUE(Server().setFaults({.status = 500}));
    EXPECT_FALSE(fs->Delete(again.get(), true));
    Server().clearFaults();
    EXPECT_FALSE(QFileInfo::exists(fs->CacheDirectory() + "/" + CreateHash(again.get(), 0, false)));
}

} // namespace
} // namespace zumotest
