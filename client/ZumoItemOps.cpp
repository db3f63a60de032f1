// Item operations: make a folder, rename, delete, and fetch the service's record of one item.
#include "client/Md5Id.h"
#include "client/WebRequest.h"
#include "client/ZumoCache.h"
#include "client/ZumoCacheInfo.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoItemParse.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A service root or a directory: the only items MakeDirectory will create a folder in.
bool IsFolder(const TZumoItem* AItem) {
    return AItem->ItemType == piService || AItem->ItemType == piDirectory;
}

// Rename, delete and property reads accept only these kinds and refuse services and devices.
bool IsDirectoryOrFile(const TZumoItem* AItem) {
    return AItem->ItemType == piDirectory || AItem->ItemType == piFile;
}

// "valtoken", "deviceid", "serviceid" and "fileid" of an item, the start of most calls.
TStringListDef ItemParams(const QString& AValtoken, const TZumoItem& AItem) {
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), AValtoken);
    params.WriteString(QStringLiteral("deviceid"), AItem.DeviceId);
    params.WriteString(QStringLiteral("serviceid"), AItem.ServiceId);
    params.WriteString(QStringLiteral("fileid"), AItem.ItemId);
    return params;
}

// The item of an answer's "file" object, null when it has none; AOwner gives the service,
// device and address fields.
std::unique_ptr<TZumoItem> ItemFromFileAnswer(const QString& AText, const TZumoItem& AOwner) {
    // Text that does not parse gives a tree with no node, so SubItems answers null and the
    // function returns null.
    TZumoJsonTree answer(AText);
    const TZumoJsonTree* file = answer.SubItems(QStringLiteral("file"));
    if (!file || !file->IsObject())
        return nullptr;
    auto item = std::make_unique<TZumoItem>();
    // False keeps the name as the service sent it, not in the composed form listings use.
    ReadZumoFileRecord(*file, AOwner, Now(), false, *item);
    // ReadZumoFileRecord does not read the parent id or the raw kind, so they are taken from the
    // record here.
    item->ParentId = file->Value(QStringLiteral("parentid"), QString());
    item->TypeStr = file->Value(QStringLiteral("type"), QString());
    return item;
}

} // namespace

// Null when the file system is disabled, the parent is missing or is not a folder, the name is
// empty or whitespace only, the request fails, or the answer has no "file" object.
std::unique_ptr<TZumoItem> TZumoFileSystem4::MakeDirectory(const TZumoItem* AParentItem,
                                                           const QString& ACreateName,
                                                           TDateTime ADateTime, bool AUpdateCache) {
    if (!Enabled() || !AParentItem || ACreateName.trimmed().isEmpty() || !IsFolder(AParentItem))
        return nullptr;
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), FValtoken);
    params.WriteString(QStringLiteral("deviceid"), AParentItem->DeviceId);
    params.WriteString(QStringLiteral("serviceid"), AParentItem->ServiceId);
    params.WriteString(QStringLiteral("filename"), FormEscape(ACreateName));
    // "1" is the kind that the parsing code reads as a directory.
    params.WriteString(QStringLiteral("type"), QStringLiteral("1"));
    // A folder made at the top of a service gets parent id "0"; one made deeper gets the parent's
    // own item id.
    params.WriteString(QStringLiteral("parentid"), AParentItem->ItemType == piService
                                                       ? QStringLiteral("0")
                                                       : AParentItem->ItemId);
    // A time of 0 or less sends no creation time.
    if (ADateTime > 0)
        params.WriteString(QStringLiteral("ctime"), DateTimeToZumoTime(ADateTime, true));
    QString text;
    if (!HttpGet(GetApiUrl(AParentItem, false) + QStringLiteral("createFile"), &params, Proxy(),
                 text))
        return nullptr;
    // The cache is refreshed before the answer is read, so this happens even when the answer has
    // no "file" object.
    if (AUpdateCache)
        UpdateCache(AParentItem);
    auto item = ItemFromFileAnswer(text, *AParentItem);
    if (item) {
        item->TypeStr.clear(); // only the property read keeps the raw type
        // This builds the path the way listings do: a parent with Path "/Dev/Photos" and name
        // "Trips" gives "/Dev/Photos/Trips".
        item->Path = AParentItem->Path + u'/' + AParentItem->ItemName;
    }
    return item;
}

// Sends "moveFile" with the new name. The result is a copy of the old item in which only the read
// time, the name and the id change, the last two read back from the answer.
std::unique_ptr<TZumoItem> TZumoFileSystem4::RenameOnService(const TZumoItem* AZumoItem,
                                                             const QString& ANewName) {
    if (!Enabled() || !AZumoItem || ANewName.trimmed().isEmpty() || !IsDirectoryOrFile(AZumoItem))
        return nullptr;
    TStringListDef params = ItemParams(FValtoken, *AZumoItem);
    params.WriteString(QStringLiteral("filename"), FormEscape(ANewName));
    QString text;
    if (!HttpGet(GetApiUrl(AZumoItem, false) + QStringLiteral("moveFile"), &params, Proxy(), text))
        return nullptr;
    TZumoJsonTree answer(text);
    const TZumoJsonTree* file = answer.SubItems(QStringLiteral("file"));
    // A request that succeeded but whose answer has no "file" object still gives null.
    if (!file || !file->IsObject())
        return nullptr;
    auto result = std::make_unique<TZumoItem>(*AZumoItem);
    result->ReadDateTime = Now();
    result->ItemName = file->Value(QStringLiteral("filename"), QString());
    result->ItemId = file->Value(QStringLiteral("fileid"), QString());
    return result;
}

// Renames on the service first. For a file, it then moves the local cache folder and the cached
// copy, and rewrites the cache info. For a folder, only the optional cache update follows.
std::unique_ptr<TZumoItem> TZumoFileSystem4::Rename(const TZumoItem* AZumoItem,
                                                    const QString& ANewName, bool AUpdateCache) {
    auto result = RenameOnService(AZumoItem, ANewName);
    if (!result)
        return nullptr;

    if (AZumoItem->ItemType == piFile) {
        // The local cache goes along with the file: its folder and the cached copy.
        const QString oldFolder = ItemCacheDirectory(AZumoItem);
        const QString newFolder = ItemCacheDirectory(result.get());
        if (oldFolder != newFolder) {
            // A folder already at the new place is removed first, so that the old folder can take
            // that place.
            if (QFileInfo(newFolder).isDir())
                ForceDeleteDirectory(newFolder, false);
            if (QFileInfo(oldFolder).isDir())
                QDir().rename(oldFolder, newFolder);
        }
        // Names become local paths only when each is one plain path component.
        if (IsSafePathComponent(AZumoItem->ItemName) && IsSafePathComponent(ANewName)) {
            const QString oldCopy = oldFolder + u'/' + AZumoItem->ItemName;
            // After the folder move, the copy sits in the new folder under its old name; it then
            // takes the new name.
            const QString movedCopy = newFolder + u'/' + AZumoItem->ItemName;
            const QString newCopy = newFolder + u'/' + ANewName;
            // When the new name equals the old one, the paths match and the copy stays where it
            // is.
            if (newCopy != movedCopy) {
                if (QFileInfo(newCopy).isFile())
                    DeleteFileForce(newCopy);
                if (QFileInfo(movedCopy).isFile())
                    QDir().rename(movedCopy, newCopy);
            }
            // Runs even when no copy exists, so that recorded paths still follow the rename.
            CreateCacheInfo_RenameSub(result.get(), oldCopy, newCopy);
        }
    }
    if (AUpdateCache)
        UpdateCacheFromChildItem(result.get());
    return result;
}

// Stores the MD5 of the local copy when one exists. Then it replaces every recorded path equal to
// AOldPath, ignoring case, with ANewPath. It stores the MD5 of a fresh "getFile" answer, or drops
// the stored service hash when that request fails. The info is saved either way, and the result
// reports only whether the request succeeded.
bool TZumoFileSystem4::CreateCacheInfo_RenameSub(const TZumoItem* AZumoItem,
                                                 const QString& AOldPath, const QString& ANewPath) {
    if (!Enabled() || !AZumoItem)
        return false;
    const QString folder = ItemCacheDirectory(AZumoItem);
    if (!ForcePrivateDirectory(folder))
        return false;
    TZumoCacheInfo info(folder);
    if (!ANewPath.isEmpty() && QFileInfo(ANewPath).isFile())
        info.SetLocalHash(MD5File(ANewPath));
    QStringList paths = info.Paths();
    for (QString& path : paths)
        if (path.compare(AOldPath, Qt::CaseInsensitive) == 0)
            path = ANewPath;
    info.SetPaths(paths);

    const TStringListDef params = ItemParams(FValtoken, *AZumoItem);
    QString text;
    const bool ok =
        HttpGet(GetApiUrl(AZumoItem, false) + QStringLiteral("getFile"), &params, Proxy(), text);
    if (ok)
        info.SetZumoHash(MD5String(text, false));
    else
        info.DeleteZumoHash();
    info.Save();
    return ok;
}

bool TZumoFileSystem4::Delete(const TZumoItem* AZumoItem, bool AUpdateCache) {
    if (!Enabled() || !AZumoItem || !IsDirectoryOrFile(AZumoItem))
        return false;
    TStringListDef params = ItemParams(FValtoken, *AZumoItem);
    // A directory is removed with "recurse" set, so its contents go with it.
    if (AZumoItem->ItemType == piDirectory)
        params.WriteString(QStringLiteral("recurse"), QStringLiteral("1"));
    // Gone whatever the answer; the next read rebuilds them.
    ClearCache(AZumoItem);
    QString text;
    const bool ok =
        HttpGet(GetApiUrl(AZumoItem, false) + QStringLiteral("removeFile"), &params, Proxy(), text);
    // Only a successful removal refreshes the cached listing, and only when AUpdateCache is set.
    if (ok && AUpdateCache)
        UpdateCacheFromChildItem(AZumoItem);
    return ok;
}

// varResponseText receives the raw answer only when the request succeeds and is left unchanged
// otherwise. The item keeps the raw kind from the answer. The path and the direct-connection flag
// come from AZumoItem, because the record carries neither.
std::unique_ptr<TZumoItem> TZumoFileSystem4::GetItemProperty(const TZumoItem* AZumoItem,
                                                             QString& varResponseText) {
    if (!Enabled() || !AZumoItem || !IsDirectoryOrFile(AZumoItem))
        return nullptr;
    const TStringListDef params = ItemParams(FValtoken, *AZumoItem);
    QString text;
    if (!HttpGet(GetApiUrl(AZumoItem, false) + QStringLiteral("getFile"), &params, Proxy(), text))
        return nullptr;
    varResponseText = text;
    auto item = ItemFromFileAnswer(text, *AZumoItem);
    if (item) {
        item->Path = AZumoItem->Path;
        item->OnLan = AZumoItem->OnLan;
    }
    return item;
}
