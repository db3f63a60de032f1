// Uploads: making the remote item, one file body (whole or one part), and folder trees.
#include "client/WebRequest.h"
#include "client/ZumoCache.h"
#include "client/ZumoItemParse.h"
#include "common/FileUtils.h"
#include "common/FindFirst.h"
#include "transfer/ZumoFolderIndex.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoTransferTime.h"
#include "transfer/ZumoUpDownThread.h"
#include "transfer/ZumoUploadPlace.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace zumotransfer;

namespace {

bool IsFolderItem(const TZumoItem* AItem) {
    return AItem && (AItem->ItemType == piService || AItem->ItemType == piDirectory);
}

// The entries of a local folder as the file system lists them, without "." and "..".
template <typename F> void ForEachEntry(const QString& AFolder, F AVisit) {
    TFindFirst find(AFolder + QStringLiteral("/*.*"), true, true);
    while (find.FileFind()) {
        const TSearchRec& rec = find.SearchRec();
        if (rec.Name == u"." || rec.Name == u"..")
            continue;
        if (!AVisit(rec))
            return;
    }
}

// What a folder upload leaves out: a link (to a folder it could lead back up the tree for ever;
// to a file, out of the folder), and what is neither a folder nor a file (a pipe, a socket, a
// device).
bool IsLeftOut(const TSearchRec& ARec) {
    return (ARec.Attr & faSymLink) || (ARec.Attr & faSysFile);
}

// Why a folder upload that left entries out is not complete.
QString LeftOutFailure(const QStringList& ALeftOut) {
    const QString first = ALeftOut.constFirst();
    const QString what = ALeftOut.size() == 1
                             ? first
                             : QStringLiteral("%1 and %2 more").arg(first).arg(ALeftOut.size() - 1);
    return QStringLiteral("%1 left out: links, pipes and folders that cannot be listed are not "
                          "uploaded")
        .arg(what);
}

// A folder whose entries can be listed.
bool FolderReadable(const QString& APath) {
    return ::access(QFile::encodeName(APath).constData(), R_OK | X_OK) == 0;
}

} // namespace

void TZumoUpDownThread::ExecUpload() {
    const QFileInfo info(FUpFileName);
    if (!FUpFileName.isEmpty() && info.isFile()) {
        // The local file is read before anything changes on the service: an item of its name
        // there is replaced only by a file that can be sent.
        if (IsPart())
            ExecUploadFile();
        else if (!LocalFileReadable(FUpFileName))
            Fail(ReadFailure(FUpFileName, errno));
        else if (SplitEnabled(FUpParentItem.get(), info.size(), FZumoFs->UploadRange()))
            ExecUploadRange();
        else
            ExecUploadFile();
    } else if (!FUpFileName.isEmpty() && info.isDir()) {
        FFolderWork = true;
        ExecUploadDir(nullptr, QString(), nullptr);
    } else {
        Fail(QStringLiteral("%1 is neither a file nor a folder").arg(FUpFileName));
    }
}

std::unique_ptr<TZumoItem> TZumoUpDownThread::CreateUploadItem(
    const TZumoItem* AParentItem, const QString& AName, bool AIsFolder, TDateTime ACreation,
    TDateTime ALastWrite, TDateTime /*ALastAccess*/, bool ACheckExisting,
    const std::optional<QString>& AReplaceId, std::unique_ptr<TZumoItem>& varReplaced,
    TRemoteFolderIndex* AKnown, bool* varMerged) {
    varReplaced.reset();
    if (varMerged)
        *varMerged = false;
    if (!IsFolderItem(AParentItem) || AName.isEmpty()) {
        Fail(QStringLiteral("nothing can be uploaded there"));
        return nullptr;
    }
    const QString apiUrl = FZumoFs->GetApiUrl(AParentItem, false);
    std::unique_ptr<TZumoItem> existing;
    if (ACheckExisting) {
        std::vector<TZumoItem> namesakes;
        if (AKnown) {
            namesakes = AKnown->Namesakes(AName);
        } else {
            TZumoItemList children;
            if (ReadFolderPausable(AParentItem, false, children) == 0)
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    if (*it && SameItemName((*it)->ItemName, AName))
                        namesakes.push_back(**it);
        }
        for (const TZumoItem& item : namesakes)
            if (!existing && (!AReplaceId || item.ItemId == *AReplaceId))
                existing = std::make_unique<TZumoItem>(item);
        // Another item of the name is one nobody agreed to replace (or a second one that a
        // service telling letter case apart holds): it stays, and so does everything else.
        if (namesakes.size() > (existing ? 1u : 0u)) {
            Fail(QStringLiteral("another item named %1 is already in that folder").arg(AName));
            return nullptr;
        }
    }
    // Only a folder is merged into; a file of the folder's name is replaced like any other.
    if (existing && AIsFolder && FUploadMarge && existing->ItemType == piDirectory) {
        if (varMerged)
            *varMerged = true;
        return existing;
    }

    // An item to replace stays until its successor is complete: the new one starts under a
    // hidden name beside it.
    const QString name = existing ? UploadTempName(AName, TUploadTempKind::NewItem) : AName;
    const QString mtime = DateTimeToZumoTime(ALastWrite, true);
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), FZumoFs->Valtoken());
    params.WriteString(QStringLiteral("deviceid"), FUpParentItem->DeviceId);
    params.WriteString(QStringLiteral("serviceid"), FUpParentItem->ServiceId);
    params.WriteString(QStringLiteral("filename"), FormEscape(name));
    params.WriteString(QStringLiteral("mtime"), mtime);
    params.WriteString(QStringLiteral("ctime"), DateTimeToZumoTime(ACreation, true));
    params.WriteString(QStringLiteral("origtime"), mtime);
    params.WriteString(QStringLiteral("parentid"), AParentItem->ItemType == piService
                                                       ? QStringLiteral("0")
                                                       : AParentItem->ItemId);
    params.WriteString(QStringLiteral("type"),
                       AIsFolder ? QStringLiteral("1") : QStringLiteral("0"));
    QString answer;
    const bool created =
        HttpGet(apiUrl + QStringLiteral("createFile"), &params, FZumoFs->Proxy(), answer);
    TZumoJsonTree tree(answer);
    const TZumoJsonTree* file = created ? tree.SubItems(QStringLiteral("file")) : nullptr;
    if (!file || !file->IsObject()) {
        Fail(LastWebCallFailure());
        return nullptr;
    }
    auto item = std::make_unique<TZumoItem>();
    ReadZumoFileRecord(*file, *AParentItem, Now(), false, *item);
    item->ParentId = file->Value(QStringLiteral("parentid"), QString());
    if (AKnown)
        AKnown->Add(*item);
    varReplaced = std::move(existing);
    return item;
}

void TZumoUpDownThread::ExecUploadFile() {
    if (!IsPart() && !FUpRangeRootItem) {
        TDateTime creation = 0, lastWrite = 0, lastAccess = 0;
        GetFile_DateTime(FUpFileName, creation, lastWrite, lastAccess);
        FUpFinalName = QFileInfo(FUpFileName).fileName();
        // A folder's file started just before the folder was paused asks nothing until Resume.
        if (!WaitWhilePaused())
            return;
        FUpRangeRootItem =
            CreateUploadItem(FUpParentItem.get(), FUpFinalName, false, creation, lastWrite,
                             lastAccess, true, FUpReplaceId, FUpReplacedItem, FUpKnown);
        FTotalSize = GetFile_Size(FUpFileName);
    }
    if (!FUpRangeRootItem)
        return;
    QString source = FUpFileName;
    bool ready = true;
    if (IsPart()) {
        // Only a part needs the item's cache folder (its bytes are cut out there): a folder of
        // small files made one folder for each file, left empty.
        FUpTempFolder = FZumoFs->ItemCacheDirectory(FUpRangeRootItem.get());
        ForcePrivateDirectory(FUpTempFolder);
        // The part's bytes are cut out into a file of their own, sent from its start.
        TLocalFd whole(OpenExistingFile(FUpFileName, false));
        TLocalFd part(CreateExclusiveFile(
            FUpTempFolder, [this] { return UploadPartName(FStartRange, FEndRange); }, source));
        const qint64 position = qMax<qint64>(FStartRange, 0);
        const qint64 length =
            FEndRange < 0 ? GetFile_Size(FUpFileName) - position : FEndRange - position + 1;
        FTotalSize = length;
        ready = whole.IsOpen() && part.IsOpen() && length >= 0 &&
                ::lseek(whole.Get(), off_t(position), SEEK_SET) == off_t(position) &&
                ::ftruncate(part.Get(), off_t(length)) == 0;
        ready =
            ready && (CopyFromForThread(whole.Get(), part.Get(), length) == length || Terminated());
        ready = part.Close() && ready;
        if (Terminated() && !source.isEmpty())
            DeleteFileForce(source);
    }
    if (!ready && !Terminated())
        Fail(LocalFailure(QStringLiteral("cannot cut a part out of %1").arg(FUpFileName), errno));
    else if (!Terminated())
        ExecUploadFileBody(source);
    if (IsPart() && !source.isEmpty() && PathExists(source))
        DeleteFileForce(source);
    if (!IsPart())
        DropUnplacedUpload();
}

bool TZumoUpDownThread::ExecUploadFileBody(const QString& ASource) {
    THttpBodyClient* http =
        NewHttp(ContentUrl(*FZumoFs, *FUpRangeRootItem, FUpRangeRootItem->ItemId), true);
    if (IsPart())
        http->SetRange(FStartRange, FEndRange);
    TLocalFd source(OpenExistingFile(ASource, false));
    struct stat st {};
    if (!source.IsOpen() || ::fstat(source.Get(), &st) != 0) {
        Fail(ReadFailure(FUpFileName, errno));
        FreeHttp();
        return false;
    }
    const int kAttempts = 9;
    int httpPauses = FPauses.load(); // the pauses before the client was made
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (Paused() || FPauses.load() != httpPauses) {
            // Nothing is sent while paused; a client that a pause cut off refuses every
            // request, so a fresh one sends the body again whole.
            FSessionCount = 0;
            if (!WaitWhilePaused())
                break;
            httpPauses = FPauses.load();
            http = NewHttp(ContentUrl(*FZumoFs, *FUpRangeRootItem, FUpRangeRootItem->ItemId), true);
            if (IsPart())
                http->SetRange(FStartRange, FEndRange);
        }
        if (Terminated())
            break;
        SetState(ptWork);
        FSessionCount = 1;
        QString failure;
        bool transient = false;
        if (::lseek(source.Get(), 0, SEEK_SET) != 0) {
            failure = ReadFailure(FUpFileName, errno);
        } else if (http->Put(source.Get(), st.st_size, FUpFileName)) {
            break;
        } else {
            failure = http->Failure();
            transient = http->Transient();
            // Cut off by a pause: no failure, and no attempt spent.
            if (FPauses.load() != httpPauses && State() == ptWork) {
                --attempt;
                continue;
            }
        }
        if (State() == ptCancel)
            break;
        if (attempt == kAttempts) {
            Fail(failure, transient);
            break;
        }
        if (!RetryWait(2000 * (attempt + 1)))
            break;
    }
    FSessionCount = 0;
    // Placing the file asks the service: not while paused.
    if (!Terminated() && State() == ptWork && (IsPart() || WaitWhilePaused()) &&
        (IsPart() || (PlaceUploadFile() && CreateCacheInfo(FUpRangeRootItem.get(), FUpFileName))))
        SetState(ptDone);
    source.Close();
    FreeHttp();
    return State() == ptDone;
}

bool TZumoUpDownThread::ExecUploadDir(const TZumoItem* AParentItem, const QString& APath,
                                      TRemoteFolderIndex* AParentKnown) {
    const bool top = AParentItem == nullptr;
    const TZumoItem* parent = AParentItem;
    QString path = APath;
    if (top) {
        QStringList list;
        FTotalSize = ReadDirFileList(ExtractDirectoryPath(FUpFileName), list);
        parent = FUpParentItem.get();
        path = FUpFileName;
        SetState(ptWork);
        FStreamStartTickCount = TickCount();
    }
    path = ExtractDirectoryPath(path);
    // A folder that cannot be listed changes nothing on the service.
    if (top && !FolderReadable(path)) {
        Fail(LocalFailure(QStringLiteral("cannot list the folder %1").arg(path), errno));
        return false;
    }
    TDateTime creation = 0, lastWrite = 0, lastAccess = 0;
    GetFile_DateTime(path, creation, lastWrite, lastAccess);
    const QString name = QFileInfo(path).fileName();
    std::unique_ptr<TZumoItem> replaced;
    bool merged = false;
    if (!HoldWhilePaused())
        return false;
    std::unique_ptr<TZumoItem> remote =
        CreateUploadItem(parent, name, true, creation, lastWrite, lastAccess, true,
                         top ? FUpReplaceId : std::nullopt, replaced, AParentKnown, &merged);
    const qsizetype leftOutBefore = UploadLeftOut().size();
    bool ok = remote != nullptr;
    // What the remote folder holds: nothing when this upload made it, else one listing.
    TRemoteFolderIndex known;
    bool indexed = ok && !merged;
    if (ok && merged) {
        TZumoItemList children;
        indexed = ReadFolderPausable(remote.get(), false, children) == 0;
        if (indexed)
            for (const auto& child : children)
                if (child)
                    known.Add(*child);
    }
    if (ok) {
        ForEachEntry(path, [&](const TSearchRec& rec) {
            if (!ok || Terminated())
                return false;
            const QString full = path + u'/' + rec.Name;
            if (IsLeftOut(rec) || ((rec.Attr & faDirectory) && !FolderReadable(full))) {
                const std::lock_guard lock(FLeftOutMutex);
                FUploadLeftOut << full;
                return true;
            }
            if (rec.Attr & faDirectory) {
                ok = ExecUploadDir(remote.get(), full, indexed ? &known : nullptr);
                return true;
            }
            auto child = std::make_unique<TZumoUpDownThread>(FZumoFs, full, remote.get(),
                                                             FUploadMarge, true);
            child->FUpKnown = indexed ? &known : nullptr;
            ok = StartChild(std::move(child), rec.Size);
            return ok;
        });
        // The files of this folder end here: they refer to its item and its index.
        ok = EndChildren() && ok;
    }
    // A folder built to replace another takes its place only whole: nothing failed, nothing
    // was left out. Otherwise it goes, and the old one stays.
    if (remote && replaced) {
        if (ok && !Terminated() && UploadLeftOut().size() == leftOutBefore)
            ok = PlaceUploadFolder(*remote, *replaced, name);
        else
            FZumoFs->Delete(remote.get(), true);
        if (!ok)
            SetState(ptError);
    }
    remote.reset();
    if (top) {
        FStreamEndTickCount = TickCount();
        // What was left out was not uploaded: the folder on the service is not complete.
        if (ok && State() == ptWork) {
            SetState(ptAfterWork);
            const QStringList leftOut = UploadLeftOut();
            if (leftOut.isEmpty())
                SetState(ptDone);
            else
                Fail(LeftOutFailure(leftOut));
        }
    }
    return ok && !Terminated();
}

qint64 TZumoUpDownThread::ReadDirFileList(const QString& APath, QStringList& AList) {
    AList << APath;
    qint64 total = 0;
    ForEachEntry(APath, [&](const TSearchRec& rec) {
        const QString full = APath + u'/' + rec.Name;
        if (IsLeftOut(rec))
            return true;
        if (rec.Attr & faDirectory) {
            total += ReadDirFileList(full, AList);
        } else {
            AList << full;
            total += rec.Size;
        }
        return true;
    });
    return total;
}
