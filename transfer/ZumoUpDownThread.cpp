// The worker's life: creation variants, dispatch, states, cancellation, waiting, progress
// accounting, the HTTP client guard, the chunked copy and the version test for splitting.
#include "transfer/ZumoUpDownThread.h"

#include "common/CsvList.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoTransferTime.h"

#include <cerrno>
#include <chrono>
#include <unistd.h>
#include <vector>

using namespace zumotransfer;

namespace {
// Each worker keeps its own copy of an item, so the caller's item may go away afterwards; a null
// item stays null.
std::unique_ptr<TZumoItem> CopyOf(const TZumoItem* AItem) {
    return AItem ? std::make_unique<TZumoItem>(*AItem) : nullptr;
}
} // namespace

// Each constructor calls this after setting its stream type and before its own fields, because it
// clears the destination folder, file name, auto-open and move flags. It also sets FZumoFs, which
// the download constructor uses next.
void TZumoUpDownThread::CommonInitialize(TZumoFileSystem4* AZumoFs) {
    FZumoFs = AZumoFs;
    FStartRange = -1;
    FEndRange = -1;
    FSessionCount = 0;
    FDownDestFolder.clear();
    FUpFileName.clear();
    FDownAutoOpen = false;
    FTransferMove = false;
    FStreamState = ptWait;
    FTotalSize = -1;
    FDoneSize = 0;
    FThreadStartTime = 0;
    FThreadEndTime = 0;
    FStreamStartTickCount = 0;
    FStreamEndTickCount = 0;
}

// Each constructor calls this last, so the thread never sees a field that is still unset.
void TZumoUpDownThread::StartUnlessSuspended(bool ASuspendStart) {
    if (!ASuspendStart)
        start();
}

TZumoUpDownThread::TZumoUpDownThread(TZumoFileSystem4* AZumoFs, const QString& AFileName,
                                     const TZumoItem* AParentItem, bool AUploadMarge,
                                     bool ASuspendStart, const std::optional<QString>& AReplaceId) {
    FEndOfExecute = false;
    FStreamType = psUpload;
    CommonInitialize(AZumoFs);
    FUploadMarge = AUploadMarge;
    FUpReplaceId = AReplaceId;
    FUpFileName = AFileName;
    FUpParentItem = CopyOf(AParentItem);
    StartUnlessSuspended(ASuspendStart);
}

// An empty ADestFolder marks the download as temporary and puts it in the item's cache folder.
// With a null item the folder stays empty.
TZumoUpDownThread::TZumoUpDownThread(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                     const QString& ADestFolder, bool AAutoOpen, bool ASuspendStart,
                                     bool AMoveTrash, bool ADownloadMarge, bool AUseCache) {
    FEndOfExecute = false;
    FStreamType = psDownload;
    CommonInitialize(AZumoFs);
    FDownZumoItem = CopyOf(AZumoItem);
    FDownDestFolder = ADestFolder;
    FDownAutoOpen = AAutoOpen;
    FDownUseCache = AUseCache;
    FDownloadMoveTrash = AMoveTrash;
    FDownloadMarge = ADownloadMarge;
    FDownIsTemp = ADestFolder.isEmpty();
    if (FDownIsTemp && FDownZumoItem)
        FDownDestFolder = FZumoFs->ItemCacheFileFolder(FDownZumoItem.get());
    StartUnlessSuspended(ASuspendStart);
}

TZumoUpDownThread::TZumoUpDownThread(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                     const TZumoItem* ADestItem, bool AMove, bool ASuspendStart,
                                     const QString& AStartedProgressId) {
    FEndOfExecute = false;
    FStreamType = psTransfer;
    CommonInitialize(AZumoFs);
    FTransferSrcItem = CopyOf(AZumoItem);
    FTransferDstItem = CopyOf(ADestItem);
    FTransferMove = AMove;
    FStartedProgressId = AStartedProgressId;
    StartUnlessSuspended(ASuspendStart);
}

// A part shares its parent's stream type, file system and per-type settings, and adds the byte
// range it covers. FOwner lets the part's end wake the parent (WakeOwner).
TZumoUpDownThread::TZumoUpDownThread(TZumoUpDownThread* AParentThread, qint64 AStartRange,
                                     qint64 AEndRange, bool ASuspendStart) {
    FEndOfExecute = false;
    FStreamType = AParentThread->FStreamType;
    CommonInitialize(AParentThread->FZumoFs);
    FOwner = AParentThread;
    FStartRange = AStartRange;
    FEndRange = AEndRange;
    switch (FStreamType) {
    case psUpload:
        FUpFileName = AParentThread->FUpFileName;
        FUpParentItem = CopyOf(AParentThread->FUpParentItem.get());
        FUpRangeRootItem = CopyOf(AParentThread->FUpRangeRootItem.get());
        FUploadMarge = AParentThread->FUploadMarge;
        break;
    case psDownload:
        FDownZumoItem = CopyOf(AParentThread->FDownZumoItem.get());
        FDownDestFolder = AParentThread->FDownDestFolder;
        FDownRangeFile = AParentThread->FDownRangeFile;
        FDownloadMoveTrash = AParentThread->FDownloadMoveTrash;
        FDownloadMarge = AParentThread->FDownloadMarge;
        // A part never opens the file and never reads the cache; those stay with the parent.
        FDownAutoOpen = false;
        // A part makes no folder private: the destination is its parent's, and only the
        // program's own folders are ever made private.
        FDownIsTemp = AParentThread->FDownIsTemp;
        FDownUseCache = false;
        break;
    case psTransfer:
        FTransferSrcItem = CopyOf(AParentThread->FTransferSrcItem.get());
        FTransferDstItem = CopyOf(AParentThread->FTransferDstItem.get());
        break;
    }
    StartUnlessSuspended(ASuspendStart);
}

// Returns a held worker with the same settings, for running the work again. A temporary download
// passes an empty folder so that the constructor picks the cache folder again. A copy gets an
// empty progress id, so it starts a new copy rather than following the old one.
std::unique_ptr<TZumoUpDownThread> TZumoUpDownThread::Renewed() const {
    switch (FStreamType) {
    case psUpload:
        return std::make_unique<TZumoUpDownThread>(FZumoFs, FUpFileName, FUpParentItem.get(),
                                                   FUploadMarge, true, FUpReplaceId);
    case psDownload: {
        auto worker = std::make_unique<TZumoUpDownThread>(
            FZumoFs, FDownZumoItem.get(), FDownIsTemp ? QString() : FDownDestFolder, FDownAutoOpen,
            true, FDownloadMoveTrash, FDownloadMarge, FDownUseCache);
        worker->FDownloadReplaceFiles = FDownloadReplaceFiles;
        worker->FDownResumable = FDownResumable;
        worker->FDownContinue = FDownContinue;
        return worker;
    }
    case psTransfer:
        break;
    }
    return std::make_unique<TZumoUpDownThread>(
        FZumoFs, FTransferSrcItem.get(), FTransferDstItem.get(), FTransferMove, true, QString());
}

// Stopping and waiting before members are destroyed keeps the thread from touching freed state.
// JoinedRun therefore runs only after the thread has ended.
TZumoUpDownThread::~TZumoUpDownThread() {
    Terminate();
    wait();
    JoinedRun();
}

void TZumoUpDownThread::run() {
    // Only a waiting worker begins: one cancelled before it ran, or started a second time, does
    // nothing.
    TZumoStreamState expected = ptWait;
    // The swap from ptWait to ptBeforeWork happens at most once. A worker already cancelled
    // (ptCancel) or started again skips the work, but it still wakes its owner and marks the run
    // as ended.
    if (Terminated() || !FStreamState.compare_exchange_strong(expected, ptBeforeWork)) {
        WakeOwner();
        FRunEnded.store(true, std::memory_order_release);
        return;
    }
    // The start time is set only when the work really begins.
    FThreadStartTime = Now();
    Execute();
    // A folder transfer's files have all ended: their runners end too.
    FRunners.reset();
    // Every worker ends in a finished state, whatever its work left.
    if (IsLiveStreamState(State()))
        SetState(Terminated() ? ptCancel : ptError);
    // A finished row shows no open session. The release store after the last writes pairs with any
    // acquire read of FRunEnded.
    FSessionCount = 0;
    FThreadEndTime = Now();
    WakeOwner();
    FRunEnded.store(true, std::memory_order_release);
}

void TZumoUpDownThread::Execute() {
    switch (FStreamType) {
    case psUpload:
        ExecUpload();
        break;
    case psDownload:
        ExecDownload();
        break;
    case psTransfer:
        if (!FTransferSrcItem || !FTransferDstItem) {
            // A copy missing either item fails at once.
            Fail(QStringLiteral("nothing to copy or move"));
        } else if (FTransferMove && FTransferSrcItem->DeviceId == FTransferDstItem->DeviceId &&
                   FTransferSrcItem->ServiceId == FTransferDstItem->ServiceId) {
            // A move within the same device and service runs as ExecTransferMoveFile. A move
            // across devices or services goes through ExecTransfer like a copy.
            ExecTransferMoveFile();
        } else {
            ExecTransfer();
        }
        break;
    }
}

bool TZumoUpDownThread::SetState(TZumoStreamState AState) {
    TZumoStreamState current = FStreamState.load();
    // Only a live state is replaced, so a final state is never overwritten. On failure
    // compare_exchange_weak reloads current, and the loop checks it again. For example, Cancel on
    // a worker already in ptError returns false.
    while (IsLiveStreamState(current))
        if (FStreamState.compare_exchange_weak(current, AState))
            return true;
    return false;
}

// The first reason and its transient flag are kept. Later failures and failures after the end
// record nothing.
void TZumoUpDownThread::Fail(const QString& AReason, bool ATransient) {
    if (!IsLiveStreamState(State()))
        return;
    {
        std::lock_guard lock(FFailureMutex);
        if (FFailure.isEmpty()) {
            FFailure = AReason;
            FFailureTransient = ATransient;
        }
    }
    SetState(ptError);
}

QString TZumoUpDownThread::Failure() const {
    std::lock_guard lock(FFailureMutex);
    return FFailure;
}

void TZumoUpDownThread::Cancel() {
    // The state is set before the stop. A worker that has not run yet then fails the swap in run
    // and ends as ptCancel.
    SetState(ptCancel);
    Terminate();
}

bool TZumoUpDownThread::CanPause() const {
    // A server-side copy runs on the service: no connection of ours carries it.
    return (FStreamType == psDownload && FDownZumoItem) ||
           (FStreamType == psUpload && !FUpFileName.isEmpty());
}

// A worker that cannot pause ignores the call. FPauses counts the pauses taken, and each
// registered part is paused as well.
void TZumoUpDownThread::Pause() {
    if (!CanPause())
        return;
    {
        // The parts and files are reached under the lock: a transfer forgets them under it
        // before it frees them.
        std::lock_guard lock(FPauseMutex);
        FPaused = true;
        ++FPauses;
        for (TZumoUpDownThread* part : FPausedParts)
            part->Pause();
    }
    // The request in flight ends; the bytes it brought stay on disk.
    std::lock_guard lock(FHttpMutex);
    if (FHttp)
        FHttp->Disconnect();
}

void TZumoUpDownThread::Resume() {
    {
        std::lock_guard lock(FPauseMutex);
        FPaused = false;
        for (TZumoUpDownThread* part : FPausedParts)
            part->Resume();
    }
    // Waking FPauseWake releases WaitWhilePaused. FWoken also ends a PollSleep early.
    FPauseWake.notify_all();
    // A folder transfer holding while paused polls its files: it goes on at once.
    {
        std::lock_guard lock(FWakeMutex);
        FWoken = true;
    }
    FWake.notify_all();
}

void TZumoUpDownThread::FollowPause(TZumoUpDownThread* AWorker) {
    std::lock_guard lock(FPauseMutex);
    FPausedParts.push_back(AWorker);
    // A part registered during a pause is paused at once, so it does not run on while its parent
    // holds.
    if (FPaused.load())
        AWorker->Pause();
}

void TZumoUpDownThread::ForgetPause(const TZumoUpDownThread* AWorker) {
    std::lock_guard lock(FPauseMutex);
    std::erase(FPausedParts, AWorker);
}

void TZumoUpDownThread::ForgetAllPauses() {
    std::lock_guard lock(FPauseMutex);
    FPausedParts.clear();
}

// Blocks until Resume or a stop. Returns false when stopped, so the caller ends instead of going
// on.
bool TZumoUpDownThread::WaitWhilePaused() {
    std::unique_lock lock(FPauseMutex);
    FPauseWake.wait(lock, [this] { return !FPaused.load() || FTerminated.load(); });
    return !FTerminated.load();
}

void TZumoUpDownThread::EndMonitoring() {
    // The flag is set before Cancel so that it is already in place when the stop is handled.
    FLeaveCopyRunning = true;
    Cancel();
}

void TZumoUpDownThread::Terminate() {
    FTerminated = true;
    requestInterruption();
    {
        std::lock_guard lock(FWakeMutex);
        FWoken = true;
    }
    FWake.notify_all();
    { std::lock_guard lock(FPauseMutex); }
    FPauseWake.notify_all();
    // The guard keeps the worker from freeing the client while it is being cut off.
    std::lock_guard lock(FHttpMutex);
    if (FHttp)
        FHttp->Disconnect();
}

bool TZumoUpDownThread::Terminated() const {
    return FTerminated.load() || isInterruptionRequested();
}

// Waits the scaled time, or less when woken or stopped. FWoken is cleared so the next wake counts
// afresh. For example, 1000 ms with a scale of 0.1 waits at most 100 ms. Returns false on a stop.
bool TZumoUpDownThread::PollSleep(int AMsecs) {
    std::unique_lock lock(FWakeMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(ScaledMs(AMsecs)),
                   [this] { return FWoken || FTerminated.load(); });
    FWoken = false;
    return !FTerminated.load();
}

bool TZumoUpDownThread::RetryWait(int AMsecs) {
    // The hook sees the unscaled milliseconds; only the wait itself is scaled.
    NoteRetryWait(AMsecs);
    return StopWait(AMsecs);
}

bool TZumoUpDownThread::StopWait(int AMsecs) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledMs(AMsecs));
    std::unique_lock lock(FWakeMutex);
    // Only a stop request ends a retry wait early.
    FWake.wait_until(lock, until, [this] { return FTerminated.load(); });
    return !FTerminated.load();
}

void TZumoUpDownThread::WakeOwner() {
    if (!FOwner || !EndWakesOwner())
        return;
    {
        std::lock_guard lock(FOwner->FWakeMutex);
        FOwner->FWoken = true;
    }
    FOwner->FWake.notify_all();
}

QStringList TZumoUpDownThread::UploadLeftOut() const {
    std::lock_guard lock(FLeftOutMutex);
    return FUploadLeftOut;
}

QString TZumoUpDownThread::TransferProgressId() const {
    std::lock_guard lock(FProgressIdMutex);
    return FTransferProgressId;
}

void TZumoUpDownThread::SetProgressId(const QString& AId) {
    std::lock_guard lock(FProgressIdMutex);
    FTransferProgressId = AId;
}

THttpBodyClient* TZumoUpDownThread::NewHttp(const QString& AUrl, bool AWithEvents) {
    // Progress events are wired only when AWithEvents is set, and each updates this worker's
    // numbers. The client replaces any earlier one under the lock. The returned pointer stays
    // valid until FreeHttp or the next NewHttp.
    auto http = std::make_unique<THttpBodyClient>(AUrl, FZumoFs->Proxy());
    if (AWithEvents)
        http->SetWorkEvents({[this] { IdHTTP_WorkBegin(); },
                             [this](qint64 ACount) { IdHTTP_Work(ACount); },
                             [this] { IdHTTP_WorkEnd(); }});
    std::lock_guard lock(FHttpMutex);
    FHttp = std::move(http);
    // A stop or a pause asked for before the client existed still cuts it off.
    if (FTerminated.load() || FPaused.load())
        FHttp->Disconnect();
    return FHttp.get();
}

void TZumoUpDownThread::FreeHttp() {
    std::unique_ptr<THttpBodyClient> http;
    {
        std::lock_guard lock(FHttpMutex);
        // The client is moved out under the lock and destroyed when this function returns, after
        // the lock is released, so Pause and Terminate are not held up by its teardown.
        http = std::move(FHttp);
    }
}

void TZumoUpDownThread::IdHTTP_WorkBegin() {
    // FBodyBase is the byte count already done before this body. For example, with a base of
    // 4000000 and a body that has sent 1000000, FDoneSize is 5000000.
    FDoneSize = FBodyBase;
    FSessionCount = 1;
    FStreamStartTickCount = TickCount();
}

void TZumoUpDownThread::IdHTTP_Work(qint64 ACount) {
    FDoneSize = FBodyBase + ACount;
}

void TZumoUpDownThread::IdHTTP_WorkEnd() {
    FSessionCount = 0;
    FStreamEndTickCount = TickCount();
}

qint64 TZumoUpDownThread::CopyBufferSize(qint64 ACount) {
    // A count up to 10240000 uses 1024000, up to 102400000 uses 5120000, and anything larger uses
    // 10240000, never more than ACount. For example, 3000 gives 3000, 50000000 gives 5120000, and
    // 0 or less gives 0.
    qint64 size = 10240000;
    if (ACount <= 10240000)
        size = 1024000;
    else if (ACount <= 102400000)
        size = 5120000;
    return qMax<qint64>(0, qMin(size, ACount));
}

qint64 TZumoUpDownThread::CopyFromForThread(int ASource, int ADest, qint64 ACount) {
    const qint64 bufferSize = CopyBufferSize(ACount);
    // The buffer has at least 1 byte, so data() is valid even when nothing is copied.
    std::vector<char> buffer(size_t(qMax<qint64>(bufferSize, 1)));
    qint64 copied = 0;
    qint64 remaining = ACount;
    // A stop is checked only between pieces, so a stopped copy returns fewer bytes than ACount. A
    // read or write error, or end of file before the count, returns -1. EINTR is retried.
    while (!Terminated() && remaining > 0) {
        const qint64 piece = qMin(bufferSize, remaining);
        qint64 got = 0;
        while (got < piece) {
            const ssize_t n = ::read(ASource, buffer.data() + got, size_t(piece - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1; // a short read
            got += n;
        }
        qint64 put = 0;
        while (put < piece) {
            const ssize_t n = ::write(ADest, buffer.data() + put, size_t(piece - put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            put += n;
        }
        copied += piece;
        remaining -= piece;
    }
    return copied;
}

bool TZumoUpDownThread::RangeEnableVersion(const TZumoItem* AZumoItem, const QString& AExclude) {
    if (!AZumoItem)
        return true;
    // AExclude is a ';'-separated list with '"' quoting. An item matches when any non-empty entry
    // occurs in its DeviceVersion, ignoring case. For example, "v1;beta" excludes "Beta-2", so the
    // result is false. A null item gives true.
    TCsvList list(u';', u'"');
    list.SetCsvText(AExclude);
    const QString version = AZumoItem->DeviceVersion.toLower();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const QString entry = list.at(i).toLower();
        if (!entry.isEmpty() && version.contains(entry))
            return false;
    }
    return true;
}
