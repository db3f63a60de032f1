// The listing cache: entry names, reading and writing entries, refreshing, clearing and expiry.
#include "client/ZumoCache.h"

#include "client/Md5Id.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoItemName.h"
#include "client/ZumoReadDirThread.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFileInfo>

// Gives "root" for a null item, otherwise an MD5 name built from the device, service and item ids.
// Page 10 becomes "0A" and page 300 becomes "12C", because rightJustified pads but never cuts, and
// -1 adds nothing. So a folder's page 0 with hidden files ends in "00h". Every page of one item
// starts with the same MD5, which ClearCache relies on.
QString CreateHash(const TZumoItem* AItem, int AOffset, bool AShowHidden) {
    if (!AItem)
        return QStringLiteral("root");
    QString hash =
        MD5String(AItem->DeviceId + u'\\' + AItem->ServiceId + u'\\' + AItem->ItemId, false);
    if (AOffset >= 0)
        hash += QString::number(AOffset, 16).toUpper().rightJustified(2, u'0');
    if (AShowHidden)
        hash += u'h';
    return hash;
}

// mkpath also succeeds when the folder already exists. The owner-only permissions go on the last
// folder alone, not on parents it created. The result of setPermissions is not checked, so the
// closing isDir test decides the answer.
bool ForcePrivateDirectory(const QString& ADir) {
    if (ADir.isEmpty() || !QDir().mkpath(ADir))
        return false;
    QFile::setPermissions(ADir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(ADir).isDir();
}

// Offset -1, no hidden flag and the ".file" extension keep a file's folder name apart from every
// listing page name of the same item, since page names carry no extension.
QString TZumoFileSystem4::ItemCacheDirectory(const TZumoItem* AZumoItem) const {
    return CacheDirectory() + u'/' + CreateHash(AZumoItem, -1, false) + ItemCacheExtension();
}

bool IsItemCacheOwnName(const QString& AName) {
    return AName == ItemCacheExtension() || AName == ThumbnailCacheFileName() ||
           AName == PreviewCacheFileName();
}

// An item named ".file", ".thumbnail.tmp" or ".preview.tmp" would land on the cache-info file or a
// picture file, so its copy goes one level down.
QString TZumoFileSystem4::ItemCacheFileFolder(const TZumoItem* AZumoItem) const {
    const QString folder = ItemCacheDirectory(AZumoItem);
    return AZumoItem && IsItemCacheOwnName(AZumoItem->ItemName)
               ? folder + QStringLiteral("/content")
               : folder;
}

bool TZumoFileSystem4::ReadCache(const TZumoItem* AItem, QString& AText, TDateTime& ADateTime,
                                 int AOffset, bool AShowHidden) const {
    if (!Enabled())
        return false;
    const QString path = CacheDirectory() + u'/' + CreateHash(AItem, AOffset, AShowHidden);
    if (!QFileInfo(path).isFile())
        return false;
    // The stamp is filled in before the expiry test, so a caller still sees it when false comes
    // back for an expired entry.
    ADateTime = GetFile_DateTime(path);
    // DirCacheTime counts in days: with the default 7.0, an entry stamped at T is served only
    // while Now() is before T + 7.0.
    if (!(Now() < ADateTime + DirCacheTime()))
        return false; // expired: left in place for EraseOldCache
    return String_LoadFromFile(path, AText, false);
}

bool TZumoFileSystem4::WriteCache(const TZumoItem* AItem, const QString& AText, int AOffset,
                                  bool AShowHidden) const {
    // A reader at any moment takes the old entry or the new one, never an empty or half one.
    return String_ReplaceFile(CacheDirectory() + u'/' + CreateHash(AItem, AOffset, AShowHidden),
                              AText);
}

void TZumoFileSystem4::UpdateCache(const TZumoItem* AParentItem) {
    if (!Enabled())
        return;
    auto* thread = new TZumoReadDirThread(AParentItem, this, -1, false, true, false, true, true);
    // Only a thread that failed to start is deleted here; a started one is not touched again by
    // this method.
    if (!thread->StartThread(QThread::LowestPriority))
        delete thread;
}

void TZumoFileSystem4::UpdateCacheFromChildItem(const TZumoItem* AZumoItem) {
    if (!Enabled() || !AZumoItem)
        return;
    // The copy keeps device, service and address, which is all a folder read needs.
    TZumoItem folder(*AZumoItem);
    // A parent id equal to the service id means the item sits at the service's top, so the rebuilt
    // parent is the service node; any other parent is treated as a folder.
    folder.ItemType = AZumoItem->ParentId == AZumoItem->ServiceId ? piService : piDirectory;
    folder.ItemId = AZumoItem->ParentId;
    UpdateCache(&folder);
}

void TZumoFileSystem4::ClearCache(const TZumoItem* AZumoItem) {
    if (!Enabled())
        return;
    const QString dir = CacheDirectory();
    const QString hash = CreateHash(AZumoItem, -1, false);
    // A file has no listing pages, only its item cache folder, which is the ItemCacheDirectory
    // path. Folders, services and a null item ("root") fall through to the page files instead.
    if (AZumoItem && AZumoItem->ItemType == piFile) {
        const QString folder = dir + u'/' + hash + ItemCacheExtension();
        if (QFileInfo(folder).isDir())
            ForceDeleteDirectory(folder, false);
        return;
    }
    // Every cached page of the folder, with and without hidden files.
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.startsWith(hash))
            DeleteFileForce(dir + u'/' + name);
}

void TZumoFileSystem4::EraseOldCache() {
    if (!Enabled())
        return;
    const QString dir = CacheDirectory();
    const TDateTime now = Now();
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // Age counts from each entry's own stamp. An entry exactly at T + DirCacheTime is already
        // refused by ReadCache, but it is removed only once Now() passes that point.
        if (!(now > GetFile_DateTime(path) + DirCacheTime()))
            continue;
        if (entry.isDir())
            ForceDeleteDirectory(path, false);
        else
            DeleteFileForce(path);
    }
}

void TZumoFileSystem4::EraseFileCache() {
    if (!Enabled())
        return;
    const QString dir = CacheDirectory();
    const QStringList names =
        QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Only folders ending in ".file" go; listing page files stay.
    for (const QString& name : names)
        if (name.endsWith(ItemCacheExtension()))
            ForceDeleteDirectory(dir + u'/' + name, false);
}

TZumoReadDirThread* TZumoFileSystem4::ReadDirectory(qint64 ATag, const TZumoItem* AParentItem,
                                                    bool AUseCache) {
    if (!Enabled())
        return nullptr;
    auto* thread =
        new TZumoReadDirThread(AParentItem, this, ATag, AUseCache, true, false, true, true);
    // A thread that cannot start is deleted and null returned, so a non-null result always came
    // from a started thread.
    if (!thread->StartThread()) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool IsSafePathComponent(const QString& AName) {
    // The service's own rules, except that a local name of three dots or more is an ordinary one.
    const std::optional<TZumoNameFault> fault = ZumoNameFault(AName);
    // "." and ".." (sizes 1 and 2) stay refused, while "..." is accepted; any other fault refuses
    // the name.
    return !fault || (*fault == nfOnlyDots && AName.size() > 2);
}
