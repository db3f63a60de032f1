// Downloads: one file body (whole or one part), the download work of a file, and folder trees.
#include "client/ZumoCache.h"
#include "common/FileUtils.h"
#include "transfer/DocumentOpener.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoResume.h"
#include "transfer/ZumoTransferTime.h"
#include "transfer/ZumoUpDownThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zumotransfer;

QString TZumoUpDownThread::DownloadDestPath() const {
    return ExtractDirectoryPath(FDownDestFolder) + u'/' + FDownZumoItem->ItemName;
}

double TZumoUpDownThread::BiasTime() {
    if (!FBiasTime)
        FBiasTime = GetTimeZoneBias();
    return *FBiasTime;
}

void TZumoUpDownThread::StampDownloadTimes(const QString& APath) {
    const double bias = BiasTime();
    SetFile_TimeStamp(APath, FDownZumoItem->CTime + bias, FDownZumoItem->MTime + bias);
}

namespace {

// A name from the service that is no plain local file name, shown without what could not be.
QString UnsafeName(const QString& AName) {
    QString shown = AName;
    for (QChar& c : shown)
        if (!c.isPrint())
            c = u'?';
    return QStringLiteral("the name \"%1\" cannot be a local file name").arg(shown);
}

QString DisposalFailure(const QString& APath, bool AMoveTrash) {
    return AMoveTrash ? QStringLiteral("the old %1 could not be moved to the trash").arg(APath)
                      : QStringLiteral("the old %1 could not be removed").arg(APath);
}

} // namespace

void TZumoUpDownThread::ExecDownload() {
    if (!FDownZumoItem) {
        Fail(QStringLiteral("nothing to download"));
        return;
    }
    if (FDownZumoItem->ItemType == piDirectory) {
        FFolderWork = true;
        ExecDownloadDir();
        return;
    }
    // A folder's file started just before the folder was paused asks nothing until Resume.
    if (!WaitWhilePaused())
        return;
    // A name from the service becomes a local path only as one plain component.
    if (!IsSafePathComponent(FDownZumoItem->ItemName)) {
        Fail(UnsafeName(FDownZumoItem->ItemName));
        return;
    }
    FTotalSize = FDownZumoItem->Size;
    // The item's cache folder only for the file cache: a folder of small files made (and named,
    // by a hash) one each.
    const bool cached = FDownUseCache && FZumoFs->UseStreamCache();
    FDownTempFolder = cached ? FZumoFs->ItemCacheDirectory(FDownZumoItem.get()) : QString();
    for (const QString& folder : {FDownTempFolder, FDownIsTemp ? FDownDestFolder : QString()}) {
        if (!folder.isEmpty() && !ForcePrivateDirectory(folder)) {
            Fail(MakeFolderFailure(folder, errno));
            return;
        }
    }
    const QString dest = DownloadDestPath();
    // What is at the destination stays until the new file is complete (PlaceDownloadedFile).
    if (!IsPart() && FDownResumable)
        TakeResume();
    if (!FResume && FDownUseCache && ExecDownload_FileCache(FDownTempFolder)) {
        SetState(ptDone);
    } else {
        // A download that goes on keeps the shape it had: whole, or split into its parts.
        if (IsPart())
            ExecDownloadFile();
        else if (FResume)
            FResume->Parts.size() > 1 ? ExecDownloadRange() : ExecDownloadFile();
        else if (SplitEnabled(FDownZumoItem.get(), FDownZumoItem->Size, FZumoFs->DownloadRange()))
            ExecDownloadRange();
        else
            ExecDownloadFile();
    }
    if (State() == ptDone && FDownAutoOpen) {
        SetFileReadOnly(dest, true);
        OpenDocument(dest);
    }
}

namespace {

// The permissions a new file gets from the user's umask, read from the kernel (umask() would
// change it for every thread while it is read).
mode_t ReadUsualFileMode() {
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
            }
        }
    }
    return 0666 & ~mask;
}

// (Read once: the program never changes its umask.)
mode_t UsualFileMode() {
    static const mode_t mode = ReadUsualFileMode();
    return mode;
}

// Moves the item at APath to a hidden new name beside it, noted in ARecord before it moves; the
// new path, empty on failure.
QString MoveAside(const QString& APath, TInFlightRecord& ARecord) {
    const QFileInfo info(APath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = AsideName(info.fileName(), DownloadTempName());
        ARecord.NoteAside(name);
        const QString aside = info.path() + u'/' + name;
        if (RenameNoReplace(APath, aside))
            return aside;
        if (errno != EEXIST)
            break;
        QThread::msleep(1); // the next name carries a later time
    }
    ARecord.NoteAside(QString());
    return QString();
}

bool IsRealFolder(const QString& APath) {
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString TZumoUpDownThread::RecordFolder() const {
    return InFlightFolder(*FZumoFs);
}

bool TZumoUpDownThread::PlaceDownloadedFile(const QString& ATempPath, const QString& ADest,
                                            TInFlightRecord& ARecord, QString& varFailure) const {
    const auto cannotPlace = [&] {
        varFailure =
            LocalFailure(QStringLiteral("cannot put the file in place at %1").arg(ADest), errno);
        return false;
    };
    // A download of the user's keeps the permissions any new file of theirs gets; the temporary
    // file was made private while it filled.
    if (!FDownIsTemp)
        ::chmod(QFile::encodeName(ATempPath).constData(), UsualFileMode());
    const bool trash = !FDownIsTemp && FDownloadMoveTrash;
    const QByteArray temp = QFile::encodeName(ATempPath);
    const QByteArray dest = QFile::encodeName(ADest);
    // The usual case, a name not taken (a folder of new files), in one step that never replaces
    // what appears meanwhile; nothing was set aside, so the record has nothing more to say.
    if (RenameNoReplace(ATempPath, ADest))
        return true;
    // A file replaced without the trash goes in one step: the name shows the old or the new file
    // at every moment.
    if (!PathExists(ADest) || (!trash && !IsRealFolder(ADest))) {
        ARecord.NotePlaced();
        return ::rename(temp.constData(), dest.constData()) == 0 || cannotPlace();
    }
    // The old item steps aside, the new one takes its place, and only then does the old one go;
    // a failure at any step puts it back.
    const QString aside = MoveAside(ADest, ARecord);
    if (aside.isEmpty())
        return cannotPlace();
    ARecord.NotePlaced();
    if (::rename(temp.constData(), dest.constData()) != 0) {
        cannotPlace();
        RenameNoReplace(aside, ADest);
        return false;
    }
    if (DisposeOfSetAside(aside, ADest, trash))
        return true;
    varFailure = DisposalFailure(ADest, trash);
    // The old one could not go (a trash that refuses it): the new one makes way for it again.
    if (::rename(dest.constData(), temp.constData()) == 0)
        RenameNoReplace(aside, ADest);
    return false;
}

void TZumoUpDownThread::PlaceAndRecordDownload(QString& varTempPath, const QString& ADest,
                                               TInFlightRecord& ARecord) {
    QString failure;
    if (!PlaceDownloadedFile(varTempPath, ADest, ARecord, failure)) {
        Fail(failure);
        return;
    }
    // The temporary name is free again, and another worker may take it at once: it is no
    // longer this worker's to remove.
    varTempPath.clear();
    StampDownloadTimes(ADest);
    if (CreateCacheInfo(FDownZumoItem.get(), ADest))
        SetState(ptDone);
}

namespace {

// Puts a body attempt at its place: at AFrom, the first byte not yet on disk. A part never cuts
// the file that the other parts share; a whole file starting again from zero is emptied only
// when an earlier attempt left bytes (ext4 takes a truncation to 0 as a file being replaced and
// writes it all out at its close).
bool RewindForAttempt(int AFd, bool AIsPart, qint64 AFrom) {
    const off_t from = off_t(qMax<qint64>(AFrom, 0));
    if (!AIsPart) {
        struct stat st {};
        if (::fstat(AFd, &st) != 0 || (st.st_size > from && ::ftruncate(AFd, from) != 0))
            return false;
    }
    return ::lseek(AFd, from, SEEK_SET) == from;
}

// Where the bytes of the attempt that just ended stop: the descriptor's position, which only
// bytes of an accepted answer moved (-1 when it cannot be told).
qint64 WrittenUpTo(int AFd) {
    return qint64(::lseek(AFd, 0, SEEK_CUR));
}

} // namespace

void TZumoUpDownThread::ExecDownloadFile() {
    const QString dest = DownloadDestPath();
    if (Terminated())
        return;
    const QString url = ContentUrl(*FZumoFs, *FDownZumoItem, FDownZumoItem->ItemId);
    int httpPauses = FPauses.load(); // the pauses before the client was made
    THttpBodyClient* http = NewHttp(url, true);
    SetState(ptWork);
    // A part writes its range straight into the file of the split download, through a handle of
    // its own, so that every byte is written once (a temporary file per part, copied over
    // afterwards, wrote each byte twice). A whole file goes into a hidden temporary file beside
    // its destination, which it replaces in one step when complete.
    QString tempPath;
    TInFlightRecord record(IsPart() ? QString() : RecordFolder(), FDownDestFolder,
                           FDownZumoItem->ItemName);
    // A whole download that goes on from an earlier run writes on into its temporary file.
    const bool goesOn = !IsPart() && FResume;
    if (goesOn) {
        record.NoteTemp(FResume->Temp);
        tempPath = ExtractDirectoryPath(FDownDestFolder) + u'/' + FResume->Temp;
    }
    TLocalFd file(IsPart() ? OpenExistingFile(FDownRangeFile, true)
                  : goesOn ? OpenExistingFile(tempPath, true)
                           : CreateRecordedTempFile(record, tempPath));
    if (!file.IsOpen()) {
        Fail(IsPart() ? WriteFailure(dest, errno)
                      : NewFileFailure(ExtractDirectoryPath(FDownDestFolder), errno));
        FreeHttp();
        return;
    }
    if (!IsPart())
        HoldTempFile(file.Get());
    // A retry goes on from the bytes that earlier attempts left on disk and asks for the rest of
    // the range only, once getFile has shown the item unchanged (its size and modify time) and
    // while the answers state the length the listing gave. A whole file that changed starts
    // again from zero; a part cannot (the other parts hold bytes of the old one): it stops, and
    // its split download starts again from zero. Bytes of two versions never mix.
    const qint64 first = qMax<qint64>(FStartRange, 0);
    qint64 listedSize = FDownZumoItem->Size;
    qint64 from = goesOn ? FResume->Parts.front().Done : first;
    // A cut-off whole download's finished bytes are those of its file: a record written now
    // lets a later run find the file.
    if (!IsPart())
        SaveResume(tempPath, {TResumePart{0, -1, 0}});
    bool transient = false; // of the last attempt's failure
    const int kAttempts = 5;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (Paused() || FPauses.load() != httpPauses) {
            // Nothing is asked while paused; a client that a pause cut off refuses every
            // request, so a fresh one goes on.
            if (!WaitWhilePaused())
                break;
            httpPauses = FPauses.load();
            http = NewHttp(url, true);
        }
        if (Terminated())
            break;
        QString failure;
        transient = false;
        // Unknown: this attempt asks for nothing, and the next one checks again.
        bool checked = true;
        if (from > first) {
            // A whole file takes the changed item's size: it starts again from zero.
            const TRemoteCheck check = CheckRemoteUnchanged(failure, !IsPart());
            checked = check != TRemoteCheck::Unknown;
            transient = !checked;
            if (check == TRemoteCheck::Changed && IsPart()) {
                FSawChange = true; // the split download starts again from zero
                Fail(failure);
            }
            if (check == TRemoteCheck::Changed && !IsPart()) {
                from = first;
                listedSize = FDownZumoItem->Size;
            }
            if (!IsLiveStreamState(State()))
                break;
        }
        const bool resumed = from > first;
        if (IsPart() || resumed)
            http->SetRange(from, FEndRange);
        else
            http->SetRange(-1, -1);
        FBodyBase = from - first;
        if (!checked) {
            // nothing asked: the service could not confirm the file (failure says so)
        } else if (!RewindForAttempt(file.Get(), IsPart(), from)) {
            failure = WriteFailure(dest, errno);
        } else if (http->Get(file.Get(), dest)) {
            if (!resumed || IsPart() || http->RangeTotal() == listedSize) {
                FRangeTotal = http->RangeTotal();
                break;
            }
            failure = QStringLiteral("the file changed on the service while it was downloaded");
            from = first;
        } else {
            failure = http->Failure();
            transient = http->Transient();
            const qint64 upTo = WrittenUpTo(file.Get());
            // A whole file resumes only by a range of the length the listing gave.
            const bool resumable = IsPart() || (listedSize > 0 && upTo < listedSize);
            if (resumable && upTo > from && (FEndRange < 0 || upTo <= FEndRange))
                from = upTo;
            else if (!resumable)
                from = first;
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
        if (!RetryWait(attempt * 1000))
            break;
    }
    FreeHttp();
    if (State() == ptWork)
        SetState(ptAfterWork);
    // A write that the file system takes back shows only at the close.
    if (!file.Close() && !Terminated())
        Fail(WriteFailure(dest, errno));

    if (!Terminated() && State() == ptAfterWork) {
        if (IsPart())
            SetState(ptDone);
        else
            PlaceAndRecordDownload(tempPath, dest, record);
    }
    if (!IsPart() && KeepForResume(tempPath, {TResumePart{0, -1, 0}}))
        return;
    if (PathExists(tempPath))
        DeleteFileForce(tempPath);
}

std::unique_ptr<TZumoItem> TZumoUpDownThread::DownloadItemCopy() const {
    std::lock_guard lock(FDownItemMutex);
    return FDownZumoItem ? std::make_unique<TZumoItem>(*FDownZumoItem) : nullptr;
}

TZumoUpDownThread::TRemoteCheck TZumoUpDownThread::CheckRemoteUnchanged(QString& varFailure,
                                                                        bool AAdoptChange) {
    QString answer;
    const std::unique_ptr<TZumoItem> now = FZumoFs->GetItemProperty(FDownZumoItem.get(), answer);
    if (!now) {
        varFailure = QStringLiteral("the service could not say whether the file changed");
        return TRemoteCheck::Unknown;
    }
    if (now->Size == FDownZumoItem->Size && now->MTime == FDownZumoItem->MTime)
        return TRemoteCheck::Same;
    varFailure = QStringLiteral("the file changed on the service while it was downloaded");
    if (AAdoptChange && now->Size >= 0) {
        std::lock_guard lock(FDownItemMutex);
        FDownZumoItem->Size = now->Size;
        FDownZumoItem->MTime = now->MTime;
        FDownZumoItem->CTime = now->CTime;
        FTotalSize = now->Size;
    }
    return TRemoteCheck::Changed;
}

int TZumoUpDownThread::CreateRecordedTempFile(TInFlightRecord& ARecord, QString& APath) const {
    return CreateExclusiveFile(
        ExtractDirectoryPath(FDownDestFolder),
        [&ARecord] {
            const QString name = u'.' + DownloadTempName();
            ARecord.NoteTemp(name);
            return name;
        },
        APath);
}

bool TZumoUpDownThread::ClearFolderPlace(const QString& APath, TInFlightRecord& ARecord,
                                         QString& varAside) const {
    varAside.clear();
    if (!PathExists(APath))
        return true;
    const bool folder = IsRealFolder(APath);
    // A folder merged into stays, whatever happens to the files replaced inside it.
    if (folder && FDownloadMarge)
        return true;
    // Without the trash only a folder makes way (a file in the way is the user's, and stays),
    // unless the user asked for it to be replaced.
    if (!folder && !FDownloadMoveTrash && !FDownloadReplaceFiles)
        return false;
    // It steps aside until the download is over: it goes once its successor is complete, and
    // comes back otherwise.
    varAside = MoveAside(APath, ARecord);
    return !varAside.isEmpty();
}

void TZumoUpDownThread::ExecDownloadDir() {
    const QString root = ExtractDirectoryPath(FDownDestFolder);
    {
        // The window copies the item (DownloadItemCopy) while this runs.
        std::lock_guard lock(FDownItemMutex);
        FDownZumoItem->DownloadPath = root;
    }
    TZumoItemList items;
    if (!GetDownloadZumoItems(FDownZumoItem.get(), items) || Terminated())
        return;
    qint64 total = 0;
    for (const auto& item : items)
        total += item->Size;
    FTotalSize = total;
    SetState(ptWork);
    FStreamStartTickCount = TickCount();

    // Items replaced by folders of this download, set aside until it is over.
    struct TSetAside {
        QString Aside, Place;
        std::unique_ptr<TInFlightRecord> Record;
    };
    std::vector<TSetAside> replaced;
    for (const auto& item : items) {
        if (Terminated() || State() != ptWork)
            break;
        if (item->ItemType == piDirectory) {
            const QString local = item->DownloadPath + u'/' + item->ItemName;
            // Only what is in the way needs a record.
            auto record = PathExists(local) ? std::make_unique<TInFlightRecord>(RecordFolder(),
                                                                                item->DownloadPath,
                                                                                item->ItemName)
                                            : nullptr;
            QString aside;
            if (record && !ClearFolderPlace(local, *record, aside)) {
                Fail(QStringLiteral("%1 is in the way and cannot be moved aside").arg(local));
                break;
            }
            if (!aside.isEmpty())
                replaced.push_back({aside, local, std::move(record)});
            if (!QDir().mkpath(local)) {
                Fail(MakeFolderFailure(local, errno));
                break;
            }
            // A folder that a link leads out of the destination is not written into.
            if (!LiesInside(root, local)) {
                Fail(QStringLiteral("%1 leads out of %2").arg(local, root));
                break;
            }
            continue;
        }
        auto child =
            std::make_unique<TZumoUpDownThread>(FZumoFs, item.get(), item->DownloadPath, false,
                                                true, FDownloadMoveTrash, FDownloadMarge, true);
        if (!StartChild(std::move(child), item->Size))
            break;
    }
    EndChildren();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const TZumoItem& item = **it;
        if (item.ItemType != piDirectory)
            continue;
        const QString local = item.DownloadPath + u'/' + item.ItemName;
        if (QFileInfo(local).isDir())
            SetFile_TimeStamp(local, item.CTime + BiasTime(), item.MTime + BiasTime());
    }
    // What was set aside goes once the whole download is complete (a trash that refuses it fails
    // the download); otherwise it comes back in place of the incomplete folder.
    bool complete = State() == ptWork;
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        if (complete) {
            it->Record->NotePlaced();
            if (DisposeOfSetAside(it->Aside, it->Place, FDownloadMoveTrash))
                continue;
            complete = false;
            Fail(DisposalFailure(it->Place, FDownloadMoveTrash));
        }
        if (!PathExists(it->Place) || ForceDeleteDirectory(it->Place, false))
            RenameNoReplace(it->Aside, it->Place);
    }
    replaced.clear();
    if (complete) {
        FStreamEndTickCount = TickCount();
        SetState(ptDone);
    }
}

bool TZumoUpDownThread::GetDownloadZumoItems(const TZumoItem* AFolder, TZumoItemList& AList) {
    QSet<QString> seen;
    return GetDownloadZumoItems(AFolder, AList, 0, seen);
}

// The service's answers shape the walk, so it is bounded: a tree deeper than a local path can
// sensibly be, or a folder met a second time (a folder that lists itself or an ancestor), fails
// the download before a file is written.
bool TZumoUpDownThread::GetDownloadZumoItems(const TZumoItem* AFolder, TZumoItemList& AList,
                                             int ADepth, QSet<QString>& varSeen) {
    constexpr int kMaxFolderDepth = 128;
    if (Terminated())
        return false;
    // Names from the service become local paths: each must be one plain component.
    const QString key = AFolder->DeviceId + u'\\' + AFolder->ServiceId + u'\\' + AFolder->ItemId;
    if (!IsSafePathComponent(AFolder->ItemName)) {
        Fail(UnsafeName(AFolder->ItemName));
        return false;
    }
    if (ADepth > kMaxFolderDepth || varSeen.contains(key)) {
        Fail(QStringLiteral("the folder %1 lies deeper than %2 levels or inside itself")
                 .arg(AFolder->ItemName)
                 .arg(kMaxFolderDepth));
        return false;
    }
    varSeen.insert(key);
    AList.AddCopy(AFolder);
    TZumoItemList children;
    QString failure;
    const int result = ReadFolderPausable(AFolder, true, children, &failure);
    if (result != 0) {
        Fail(failure);
        return false;
    }
    for (const auto& child : children) {
        if (!child)
            continue;
        child->DownloadPath = AFolder->DownloadPath + u'/' + AFolder->ItemName;
        if (!IsSafePathComponent(child->ItemName)) {
            Fail(UnsafeName(child->ItemName));
            return false;
        }
        if (child->ItemType == piDirectory) {
            if (!GetDownloadZumoItems(child.get(), AList, ADepth + 1, varSeen))
                return false;
        } else {
            AList.AddCopy(child.get());
        }
    }
    return true;
}
