// Downloads: one file body (whole or one part), the download work of a file, and folder trees.
#include "client/ZumoCache.h"
#include "client/ZumoReadDirThread.h"
#include "common/FileUtils.h"
#include "common/ShellOps.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoTransferTime.h"
#include "transfer/ZumoUpDownThread.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace zumotransfer;

QString TZumoUpDownThread::DownloadDestPath() const {
    return ExtractDirectoryPath(FDownDestFolder) + u'/' + FDownZumoItem->ItemName;
}

void TZumoUpDownThread::StampDownloadTimes(const QString& APath) const {
    SetFile_TimeStamp(APath, FDownZumoItem->CTime + FBiasTime, FDownZumoItem->MTime + FBiasTime);
}

void TZumoUpDownThread::ExecDownload() {
    if (!FDownZumoItem) {
        SetState(ptError);
        return;
    }
    if (FDownZumoItem->ItemType == piDirectory) {
        ExecDownloadDir();
        return;
    }
    // A name from the service becomes a local path only as one plain component.
    if (!IsSafePathComponent(FDownZumoItem->ItemName)) {
        SetState(ptError);
        return;
    }
    FTotalSize = FDownZumoItem->Size;
    FDownTempFolder = FZumoFs->ItemCacheDirectory(FDownZumoItem.get());
    if (!ForcePrivateDirectory(FDownTempFolder)) {
        SetState(ptError);
        return;
    }
    const QString dest = DownloadDestPath();
    if (FDownUseCache && ExecDownload_FileCache(FDownTempFolder)) {
        SetState(ptDone);
    } else {
        if (!FDownIsTemp && FDownloadMoveTrash && PathExists(dest))
            MoveRecycle(dest);
        if (IsPart())
            ExecDownloadFile();
        else if (SplitEnabled(FDownZumoItem.get(), FDownZumoItem->Size, FZumoFs->DownloadRange()))
            ExecDownloadRange();
        else
            ExecDownloadFile();
    }
    if (State() == ptDone && FDownAutoOpen) {
        SetFileReadOnly(dest, true);
        ShellExec(dest, QString(), false);
    }
}

namespace {

// Puts a body attempt at its place: a part at its first byte, never cutting the file that the
// other parts share; a whole file at its start, emptied only when an earlier attempt left bytes
// (ext4 takes a truncation to 0 as a file being replaced and writes it all out at its close).
bool RewindForAttempt(int AFd, bool AIsPart, qint64 AStart) {
    const off_t start = off_t(qMax<qint64>(AStart, 0));
    if (AIsPart)
        return ::lseek(AFd, start, SEEK_SET) == start;
    struct stat st {};
    if (::fstat(AFd, &st) != 0 || (st.st_size > 0 && ::ftruncate(AFd, 0) != 0))
        return false;
    return ::lseek(AFd, 0, SEEK_SET) == 0;
}

} // namespace

void TZumoUpDownThread::ExecDownloadFile() {
    const QString dest = DownloadDestPath();
    if (Terminated())
        return;
    THttpBodyClient* http =
        NewHttp(ContentUrl(*FZumoFs, *FDownZumoItem, FDownZumoItem->ItemId), true);
    if (IsPart())
        http->SetRange(FStartRange, FEndRange);
    SetState(ptWork);
    // A part writes its range straight into the file of the split download, through a handle of
    // its own, so that every byte is written once (a temporary file per part, copied over
    // afterwards, wrote each byte twice). A whole file goes into a temporary file first.
    QString tempPath;
    TLocalFd file(IsPart() ? OpenExistingFile(FDownRangeFile, true)
                           : CreateExclusiveFile(
                                 FDownTempFolder, [] { return DownloadTempName(); }, tempPath));
    if (!file.IsOpen()) {
        SetState(ptError);
        FreeHttp();
        return;
    }
    const int kAttempts = 5;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (Terminated())
            break;
        bool ok = RewindForAttempt(file.Get(), IsPart(), FStartRange);
        ok = ok && http->Get(file.Get());
        if (ok)
            break;
        if (State() == ptCancel)
            break;
        if (attempt == kAttempts) {
            SetState(ptError);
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
        SetState(ptError);

    if (!Terminated()) {
        if (IsPart()) {
            if (State() == ptAfterWork)
                SetState(ptDone);
        } else if (State() == ptAfterWork) {
            bool placed = false;
            if (SameFolder(FDownTempFolder, FDownDestFolder)) {
                if (PathExists(dest) && !QFileInfo(dest).isDir())
                    DeleteFileForce(dest);
                placed = ::rename(QFile::encodeName(tempPath).constData(),
                                  QFile::encodeName(dest).constData()) == 0;
            } else {
                const bool cleared = !QFileInfo(dest).isDir() || ForceDeleteDirectory(dest, false);
                placed = cleared && MoveFile(tempPath, dest, true);
            }
            if (!placed) {
                SetState(ptError);
            } else {
                StampDownloadTimes(dest);
                SetState(CreateCacheInfo(FDownZumoItem.get(), dest) ? ptDone : ptError);
            }
        }
    }
    if (PathExists(tempPath))
        DeleteFileForce(tempPath);
}

bool TZumoUpDownThread::WaitForChild(TZumoUpDownThread* AChild, qint64 ABase) {
    for (;;) {
        FDoneSize = ABase + AChild->DoneSize();
        FSessionCount = AChild->SessionCount();
        if (Terminated()) {
            AChild->Cancel();
            return false;
        }
        if (!IsLiveStreamState(AChild->State()) || AChild->isFinished())
            return true;
        PollSleep(500);
    }
}

bool TZumoUpDownThread::ClearFolderPlace(const QString& APath) const {
    if (QFileInfo(APath).isDir()) {
        if (FDownloadMoveTrash)
            MoveRecycle(APath);
        else if (!FDownloadMarge)
            ForceDeleteDirectory(APath, false);
        return true;
    }
    if (!PathExists(APath))
        return true;
    if (FDownloadMoveTrash)
        MoveRecycle(APath);
    return !PathExists(APath) || DeleteFileForce(APath);
}

void TZumoUpDownThread::ExecDownloadDir() {
    FDownZumoItem->DownloadPath = ExtractDirectoryPath(FDownDestFolder);
    const QString root = FDownZumoItem->DownloadPath;
    TZumoItemList items;
    if (!GetDownloadZumoItems(FDownZumoItem.get(), items) || Terminated())
        return;
    qint64 total = 0;
    for (const auto& item : items)
        total += item->Size;
    FTotalSize = total;
    SetState(ptWork);
    FStreamStartTickCount = TickCount();

    qint64 base = 0;
    for (const auto& item : items) {
        if (Terminated() || State() != ptWork)
            break;
        if (item->ItemType == piDirectory) {
            const QString local = item->DownloadPath + u'/' + item->ItemName;
            // A folder download replaces a file of the folder's name as a file download
            // replaces a folder: only a folder can be merged into.
            if (!ClearFolderPlace(local)) {
                SetState(ptError);
                break;
            }
            // A folder that a link leads out of the destination is not written into.
            if (!QDir().mkpath(local) || !LiesInside(root, local)) {
                SetState(ptError);
                break;
            }
            continue;
        }
        auto child =
            std::make_unique<TZumoUpDownThread>(FZumoFs, item.get(), item->DownloadPath, false,
                                                true, FDownloadMoveTrash, FDownloadMarge, true);
        child->FOwner = this;
        child->start();
        const bool waited = WaitForChild(child.get(), base);
        child->wait();
        child->JoinedRun();
        FSessionCount = 0;
        if (!waited)
            break;
        const TZumoStreamState childState = child->State();
        if (childState == ptDone) {
            base += child->DoneSize();
            FDoneSize = base;
        } else {
            SetState(childState == ptCancel ? ptCancel : ptError);
            break;
        }
    }
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const TZumoItem& item = **it;
        if (item.ItemType != piDirectory)
            continue;
        const QString local = item.DownloadPath + u'/' + item.ItemName;
        if (QFileInfo(local).isDir())
            SetFile_TimeStamp(local, item.CTime + FBiasTime, item.MTime + FBiasTime);
    }
    if (State() == ptWork) {
        FStreamEndTickCount = TickCount();
        SetState(ptDone);
    }
}

bool TZumoUpDownThread::GetDownloadZumoItems(const TZumoItem* AFolder, TZumoItemList& AList) {
    if (Terminated())
        return false;
    // Names from the service become local paths: each must be one plain component.
    if (!IsSafePathComponent(AFolder->ItemName)) {
        SetState(ptError);
        return false;
    }
    AList.AddCopy(AFolder);
    TZumoItemList children;
    const int result = TZumoReadDirThread::ReadWaited(FZumoFs, AFolder, true, children,
                                                      [this] { return Terminated(); });
    if (result != 0) {
        SetState(ptError);
        return false;
    }
    for (const auto& child : children) {
        if (!child)
            continue;
        child->DownloadPath = AFolder->DownloadPath + u'/' + AFolder->ItemName;
        if (!IsSafePathComponent(child->ItemName)) {
            SetState(ptError);
            return false;
        }
        if (child->ItemType == piDirectory) {
            if (!GetDownloadZumoItems(child.get(), AList))
                return false;
        } else {
            AList.AddCopy(child.get());
        }
    }
    return true;
}
