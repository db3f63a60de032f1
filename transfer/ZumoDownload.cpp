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
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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
    if (!ForcePrivateDirectory(FDownTempFolder) ||
        (FDownIsTemp && !ForcePrivateDirectory(FDownDestFolder))) {
        SetState(ptError);
        return;
    }
    const QString dest = DownloadDestPath();
    // What is at the destination stays until the new file is complete (PlaceDownloadedFile).
    if (FDownUseCache && ExecDownload_FileCache(FDownTempFolder)) {
        SetState(ptDone);
    } else {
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

// The permissions a new file gets from the user's umask, read from the kernel (umask() would
// change it for every thread while it is read).
mode_t UsualFileMode() {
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

// Renames AFrom to ATo only while nothing is at ATo.
bool RenameNoReplace(const QString& AFrom, const QString& ATo) {
    return ::renameat2(AT_FDCWD, QFile::encodeName(AFrom).constData(), AT_FDCWD,
                       QFile::encodeName(ATo).constData(), RENAME_NOREPLACE) == 0;
}

// Moves the folder at APath to a hidden new name beside it; the name, empty on failure.
QString MoveFolderAside(const QString& APath) {
    const QFileInfo info(APath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString aside = info.path() + QStringLiteral("/.") + info.fileName() + u'.' +
                              DownloadTempName() + QStringLiteral(".old");
        if (RenameNoReplace(APath, aside))
            return aside;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

bool IsRealFolder(const QString& APath) {
    struct stat st {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool TZumoUpDownThread::PlaceDownloadedFile(const QString& ATempPath, const QString& ADest) const {
    // A download of the user's keeps the permissions any new file of theirs gets; the temporary
    // file was made private while it filled.
    if (!FDownIsTemp)
        ::chmod(QFile::encodeName(ATempPath).constData(), UsualFileMode());
    if (!FDownIsTemp && FDownloadMoveTrash && PathExists(ADest) && !MoveRecycle(ADest))
        return false;
    const QByteArray temp = QFile::encodeName(ATempPath);
    const QByteArray dest = QFile::encodeName(ADest);
    if (!IsRealFolder(ADest))
        return ::rename(temp.constData(), dest.constData()) == 0;
    // A folder in the way steps aside, and goes only once the file has taken its place.
    const QString aside = MoveFolderAside(ADest);
    if (aside.isEmpty())
        return false;
    if (::rename(temp.constData(), dest.constData()) != 0) {
        RenameNoReplace(aside, ADest);
        return false;
    }
    ForceDeleteDirectory(aside, false);
    return true;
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
    // afterwards, wrote each byte twice). A whole file goes into a hidden temporary file beside
    // its destination, which it replaces in one step when complete.
    QString tempPath;
    TLocalFd file(IsPart()
                      ? OpenExistingFile(FDownRangeFile, true)
                      : CreateExclusiveFile(
                            ExtractDirectoryPath(FDownDestFolder),
                            [] { return QStringLiteral(".") + DownloadTempName(); }, tempPath));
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
        if (ok) {
            FRangeTotal = http->RangeTotal();
            break;
        }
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
            if (!PlaceDownloadedFile(tempPath, dest)) {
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

bool TZumoUpDownThread::ClearFolderPlace(const QString& APath, QString& varAside) const {
    varAside.clear();
    if (!PathExists(APath))
        return true;
    if (FDownloadMoveTrash)
        return MoveRecycle(APath) && !PathExists(APath);
    // Without the trash only a folder makes way: merged into, or set aside until the new one is
    // complete (a file in the way is the user's, and stays).
    if (!IsRealFolder(APath))
        return false;
    if (FDownloadMarge)
        return true;
    varAside = MoveFolderAside(APath);
    return !varAside.isEmpty();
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
    // Folders replaced by this download, set aside until it is over: (aside, place).
    std::vector<std::pair<QString, QString>> replaced;
    for (const auto& item : items) {
        if (Terminated() || State() != ptWork)
            break;
        if (item->ItemType == piDirectory) {
            const QString local = item->DownloadPath + u'/' + item->ItemName;
            QString aside;
            if (!ClearFolderPlace(local, aside)) {
                SetState(ptError);
                break;
            }
            if (!aside.isEmpty())
                replaced.emplace_back(aside, local);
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
    // A replaced folder goes once its successor is complete; otherwise it comes back in place of
    // the incomplete one.
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
        const auto& [aside, place] = *it;
        if (State() == ptDone)
            ForceDeleteDirectory(aside, false);
        else if (!PathExists(place) || ForceDeleteDirectory(place, false))
            RenameNoReplace(aside, place);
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
    if (!IsSafePathComponent(AFolder->ItemName) || ADepth > kMaxFolderDepth ||
        varSeen.contains(key)) {
        SetState(ptError);
        return false;
    }
    varSeen.insert(key);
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
            if (!GetDownloadZumoItems(child.get(), AList, ADepth + 1, varSeen))
                return false;
        } else {
            AList.AddCopy(child.get());
        }
    }
    return true;
}
