#pragma once
// A transfer worker: the download of a remote file or folder, the upload of a local file or
// folder, or a server-side copy or move; also one part of a split transfer and one file of a
// folder transfer. Each runs on its own thread and reports only through its public state and
// numbers, which the stream list (or a command-line driver) polls; a worker never calls into a
// user interface.
//
// Life: created waiting (or started at once), started with start(priority), cancelled with
// Cancel() from any thread, destroyed by its owner (which asks the thread to stop and waits).
// It does not delete itself. The client must outlive it.
//
// Threads: the state, the numbers and the flags are atomic (one writer, any reader); the
// progress id, the reason of a failure and the HTTP client of the request in flight each have a
// small guard.
#include "client/ZumoFileSystem4.h"
#include "client/ZumoItem.h"
#include "transfer/ZumoResume.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum TZumoStreamType : std::uint8_t { psUpload = 0, psDownload = 1, psTransfer = 2 };

enum TZumoStreamState : std::uint8_t {
    ptWait = 0,
    ptBeforeWork = 1,
    ptWork = 2,
    ptAfterWork = 3,
    ptDone = 4,
    ptCancel = 5,
    ptError = 6,
    ptTransferCheckError = 7
};

// States 0 to 3: the work has not finished.
inline bool IsLiveStreamState(TZumoStreamState AState) {
    return AState <= ptAfterWork;
}

class TZumoItemList;
namespace zumotransfer {
class THttpBodyClient;
class TRemoteFolderIndex;
class TInFlightRecord;
} // namespace zumotransfer

class TZumoUpDownThread final : public QThread {
public:
    // Upload of a local file or folder into a remote service or folder. AReplaceId is what the
    // caller confirmed about an item of the upload's name there: unset, the worker replaces
    // (or merges into) the one it finds; an id, only the item of that id (empty: none), and
    // any other item of that name stops the upload before anything changes.
    TZumoUpDownThread(TZumoFileSystem4* AZumoFs, const QString& AFileName,
                      const TZumoItem* AParentItem, bool AUploadMarge, bool ASuspendStart,
                      const std::optional<QString>& AReplaceId = std::nullopt);
    // Download of a remote file or folder into ADestFolder; an empty folder means the item's
    // cache folder (a file to be opened).
    TZumoUpDownThread(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                      const QString& ADestFolder, bool AAutoOpen, bool ASuspendStart,
                      bool AMoveTrash, bool ADownloadMarge, bool AUseCache);
    // Server-side copy or move into remote folder ADestItem; AStartedProgressId follows a copy
    // started in an earlier run.
    TZumoUpDownThread(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                      const TZumoItem* ADestItem, bool AMove, bool ASuspendStart,
                      const QString& AStartedProgressId);
    // One part (bytes AStartRange to AEndRange, -1: to the end) of AParentThread's file.
    TZumoUpDownThread(TZumoUpDownThread* AParentThread, qint64 AStartRange, qint64 AEndRange,
                      bool ASuspendStart);
    // Asks a running thread to stop and waits for it.
    ~TZumoUpDownThread() override;
    // A new waiting worker for the same transfer (its kind, items, folders and choices, on the
    // same client), to try again one that failed or was cancelled. Not for parts or children.
    std::unique_ptr<TZumoUpDownThread> Renewed() const;
    TZumoUpDownThread(const TZumoUpDownThread&) = delete;
    TZumoUpDownThread& operator=(const TZumoUpDownThread&) = delete;

    // Any thread: a live worker becomes ptCancel and stops; the request in flight is cut off. A
    // worker cancelled before it started never begins its work. A finished one is unchanged.
    void Cancel();
    // Any thread: a download or upload stops moving bytes and closes its connections (those of
    // its parts and of a folder's files under way too), keeping what arrived; it sends no
    // request until Resume. A download then goes on by range from the bytes on disk; an upload
    // sends the file that was cut off again whole (the service keeps a body only once it is
    // complete), and a folder's files already sent stay sent. A waiting worker stays waiting.
    // A server-side copy ignores it (see CanPause).
    void Pause();
    void Resume();
    bool Paused() const { return FPaused.load(); }
    // Whether Pause holds this worker: a download or an upload.
    bool CanPause() const;
    // At program exit: like Cancel, but a followed server-side copy is left running on the
    // service (no "cancelOperation"), so that it can be followed again after the next sign-in.
    void EndMonitoring();
    // Asks the work to stop at its next check, without changing the state (destruction does
    // this). Holds also for a thread that has not started yet.
    void Terminate();
    bool Terminated() const;
    // Whether start() was called (the thread runs or has run).
    bool Started() const { return isRunning() || isFinished(); }

    TZumoStreamType StreamType() const { return FStreamType; }
    TZumoStreamState State() const { return FStreamState.load(std::memory_order_relaxed); }
    qint64 TotalSize() const { return FTotalSize.load(std::memory_order_relaxed); }
    qint64 DoneSize() const { return FDoneSize.load(std::memory_order_relaxed); }
    int SessionCount() const { return FSessionCount.load(std::memory_order_relaxed); }
    TDateTime StartTime() const { return FThreadStartTime.load(std::memory_order_relaxed); }
    TDateTime EndTime() const { return FThreadEndTime.load(std::memory_order_relaxed); }
    quint32 StreamStartTickCount() const { return FStreamStartTickCount.load(); }
    quint32 StreamEndTickCount() const { return FStreamEndTickCount.load(); }
    bool EndOfExecute() const { return FEndOfExecute.load(); }
    void SetEndOfExecute(bool A) { FEndOfExecute = A; }

    // The items and settings given at creation (they do not change while the worker runs, but
    // for the size and times of a downloaded file that changed, which it takes from the service).
    const TZumoItem* DownloadZumoItem() const { return FDownZumoItem.get(); }
    // Any thread: a copy of the downloaded item as the worker knows it now; null for none.
    std::unique_ptr<TZumoItem> DownloadItemCopy() const;
    const QString& DownloadSaveFolder() const { return FDownDestFolder; }
    bool DownloadAutoOpen() const { return FDownAutoOpen; }
    bool DownloadMoveTrash() const { return FDownloadMoveTrash; }
    bool DownloadMarge() const { return FDownloadMarge; }
    // Whether the download goes into the item's cache folder (to be opened), not a folder given.
    bool DownloadToTemp() const { return FDownIsTemp; }
    // Before the start of a folder download: a file in the way of a folder of the download is
    // replaced even without the trash (the user asked to replace it). Like any replaced item it
    // steps aside and goes only once the download is complete.
    void SetDownloadReplaceFiles(bool A) { FDownloadReplaceFiles = A; }
    // Before the start of a file download: a cut-off download keeps its temporary file and a
    // record of what arrived, for a later run (SetDownloadContinue) to go on from; a download
    // without SetDownloadContinue removes what an earlier one left for the same destination.
    void SetDownloadResumable(bool A) { FDownResumable = A; }
    // ... and goes on from such a record when the item is unchanged.
    void SetDownloadContinue(bool A) { FDownContinue = A; }
    // Once the worker is over (or when it never ran): removes the temporary file and the record
    // that a cut-off download of its file left, as its bytes are no longer wanted.
    void DropResumeLeftovers() const;
    const QString& UploadFileName() const { return FUpFileName; }
    const TZumoItem* UploadParentItem() const { return FUpParentItem.get(); }
    bool UploadMarge() const { return FUploadMarge; }
    const std::optional<QString>& UploadReplaceId() const { return FUpReplaceId; }
    // The local entries that a folder upload left out (links, pipes and the like, folders that
    // cannot be listed); the upload then ends in ptError.
    QStringList UploadLeftOut() const;
    const TZumoItem* TransferSourceItem() const { return FTransferSrcItem.get(); }
    const TZumoItem* TransferDestItem() const { return FTransferDstItem.get(); }
    bool TransferMove() const { return FTransferMove; }
    // The service's id of the copy being followed; empty when none is.
    QString TransferProgressId() const;
    // Why the worker ended in ptError, in words for the user (the web call's or the body
    // transfer's reason, the local file and the system's reason, or what the worker refused);
    // empty otherwise. A part's or child's reason is its parent's. Any thread, at any time.
    QString Failure() const;
    // Whether the failure may heal by itself (the connection, a time-out, the service's 5xx), so
    // that trying again later can help; false for the others (a missing item, a full disk, a
    // refused trash) and while the worker has not failed.
    bool FailureTransient() const { return FFailureTransient.load(); }
    bool TransferContinueProgress() const { return !FStartedProgressId.isEmpty(); }

    // Copies ACount bytes from the current position of ASource to that of ADest in pieces,
    // stopping early when the worker is asked to stop. Returns the bytes copied, -1 when a read
    // came up short or a write failed.
    qint64 CopyFromForThread(int ASource, int ADest, qint64 ACount);
    // The piece size of a copy of ACount bytes.
    static qint64 CopyBufferSize(qint64 ACount);
    // Whether splitting is allowed for the item's device: no entry of AExclude (";"-separated,
    // quotes allowed) occurs in its version text, letter case ignored.
    static bool RangeEnableVersion(const TZumoItem* AZumoItem, const QString& AExclude);

protected:
    void run() override;

private:
    void CommonInitialize(TZumoFileSystem4* AZumoFs);
    void StartUnlessSuspended(bool ASuspendStart);
    void Execute();

    // Moves a live state to AState; a finished state is kept. True when it changed.
    bool SetState(TZumoStreamState AState);
    // Ends a live worker in ptError for AReason; the first reason given stands.
    void Fail(const QString& AReason, bool ATransient = false);
    // Sleeps up to AMsecs (scaled in tests); wakes early when asked to stop or when a part or
    // child of this worker ends. False when asked to stop.
    bool PollSleep(int AMsecs);
    // While paused: waits for Resume or a stop; false when asked to stop.
    bool WaitWhilePaused();
    // WaitWhilePaused for any worker: a folder transfer goes on following its files meanwhile.
    // False when the transfer is to stop.
    bool HoldWhilePaused();
    // A part or a folder's file that this worker's Pause and Resume reach from now on (paused at
    // once when this one is); forgotten before it is freed.
    void FollowPause(TZumoUpDownThread* AWorker);
    void ForgetPause(const TZumoUpDownThread* AWorker);
    void ForgetAllPauses();
    // A listing of AFolder (TZumoReadDirThread::ReadWaited) that a pause cuts off and that is
    // asked again after Resume.
    int ReadFolderPausable(const TZumoItem* AFolder, bool AWriteCache, TZumoItemList& AResult,
                           QString* AFailure = nullptr);
    // Waits AMsecs (scaled in tests) unless asked to stop; false when asked to stop.
    bool StopWait(int AMsecs);
    // A retry wait: StopWait, seen by the tests' retry-wait hook.
    bool RetryWait(int AMsecs);
    // At the end of the run: the owner (the parent of a part or child) stops its polling sleep to
    // look at its workers, unless EndWakesOwner says it need not yet.
    void WakeOwner();
    bool EndWakesOwner() const;
    void SetProgressId(const QString& AId);

    // HTTP client of a file body: made, guarded, and freed around each request.
    zumotransfer::THttpBodyClient* NewHttp(const QString& AUrl, bool AWithEvents);
    void FreeHttp();
    void IdHTTP_WorkBegin();
    void IdHTTP_Work(qint64 ACount);
    void IdHTTP_WorkEnd();

    // Downloads.
    void ExecDownload();
    void ExecDownloadFile();
    void ExecDownloadDir();
    bool GetDownloadZumoItems(const TZumoItem* AFolder, TZumoItemList& AList);
    bool GetDownloadZumoItems(const TZumoItem* AFolder, TZumoItemList& AList, int ADepth,
                              QSet<QString>& varSeen);
    bool ExecDownload_FileCache(const QString& ACacheFolder);
    bool CopyToDestination(const QString& ASource, const QString& ADest);
    // Records a finished transfer's local copy in the item's cache-info file; false, with the
    // worker failed, when it could not.
    bool CreateCacheInfo(const TZumoItem* AZumoItem, const QString& AFileName);
    QString DownloadDestPath() const;
    // Before a download goes on from bytes on disk: whether getFile shows the item as it was
    // listed (size and modify time). Changed and Unknown say why in varFailure; with
    // AAdoptChange, a changed item's size and times become the download's (it starts again).
    enum class TRemoteCheck { Same, Changed, Unknown };
    TRemoteCheck CheckRemoteUnchanged(QString& varFailure, bool AAdoptChange = false);
    void StampDownloadTimes(const QString& APath);
    double BiasTime();
    // The files of a folder transfer (FChildren): StartChild starts one of ASize bytes once
    // there is room for it (small files run several at a time, a large one alone); EndChildren
    // waits for all. False when the transfer is to stop: cancelled, or a file failed (the
    // transfer then has failed with its reason, once what ran beside it has ended).
    bool StartChild(std::unique_ptr<TZumoUpDownThread> AChild, qint64 ASize);
    bool EndChildren();
    bool WaitForChildren(const std::function<bool()>& ADone);
    // Until a file handed to the runners has left its work (its run has ended).
    void WaitChildRun(const TZumoUpDownThread& AChild);
    // A worker not yet begun is cancelled and never begins (its run ends at once); one under
    // way goes on.
    void WithdrawIfWaiting() {
        TZumoStreamState expected = ptWait;
        FStreamState.compare_exchange_strong(expected, ptCancel);
    }
    // Makes way for a folder of the download at APath. A folder there is kept to be merged into
    // (merge wins over the trash), or steps aside into varAside (noted in ARecord) until the
    // download is over; anything else there steps aside only when it may go to the trash. False
    // when the way stays blocked.
    bool ClearFolderPlace(const QString& APath, zumotransfer::TInFlightRecord& ARecord,
                          QString& varAside) const;
    // Puts a complete download (ATempPath, in the destination's folder) at ADest: what is there
    // steps aside, the new file takes its place, and only then does the old item go (to the trash
    // when asked); a failure at any step, a trash that refuses included, puts the old item back.
    // False, with varFailure saying why, when the download could not be placed.
    bool PlaceDownloadedFile(const QString& ATempPath, const QString& ADest,
                             zumotransfer::TInFlightRecord& ARecord, QString& varFailure) const;
    // PlaceDownloadedFile, then the times and the file cache's record: ptDone, or ptError.
    // varTempPath is emptied once the file is in place (the name is no longer this worker's).
    void PlaceAndRecordDownload(QString& varTempPath, const QString& ADest,
                                zumotransfer::TInFlightRecord& ARecord);
    // A new hidden temporary file beside the destination, noted in ARecord before it is made.
    int CreateRecordedTempFile(zumotransfer::TInFlightRecord& ARecord, QString& APath) const;
    // Where this program records its placements in progress.
    QString RecordFolder() const;

    // Downloads that go on in a later run (ZumoDownloadResume.cpp).
    QString ResumePath() const;
    // Before a file download: with SetDownloadContinue, the record of an earlier run into
    // FResume when it matches the item, its temporary file is there and getFile shows the item
    // unchanged; anything else left for this destination is removed.
    void TakeResume();
    // While and after the download: the record of the temporary file ATempPath with the parts'
    // finished ranges (only for a resumable download).
    void SaveResume(const QString& ATempPath, const std::vector<zumotransfer::TResumePart>& AParts);
    // At the end: whether the temporary file stays for a later run (a cancelled or stopped
    // download); otherwise the record goes.
    bool KeepForResume(const QString& ATempPath,
                       const std::vector<zumotransfer::TResumePart>& AParts);

    // Split transfers.
    bool SplitEnabled(const TZumoItem* AItem, qint64 ASize, const TZumoRangeInfo& ARange) const;
    void ExecDownloadRange();
    // One round of a split download: fetches the missing ranges of varProgress into AFd; ends in
    // ptAfterWork when the file is complete, in ptError when it failed. Changed: the item
    // changed meanwhile (the worker is still at work, to start again from zero).
    enum class TSplitRound { Over, Changed };
    // The parts of a split download of the item as it is now.
    int SplitPartCount() const;
    TSplitRound DownloadMissingParts(int AFd, std::vector<zumotransfer::TResumePart>& varProgress,
                                     bool AGoesOn);
    void ExecUploadRange();
    std::vector<std::unique_ptr<TZumoUpDownThread>>
    MakeParts(const std::vector<std::pair<qint64, qint64>>& ARanges, int APauseMs);

    // Uploads.
    void ExecUpload();
    void ExecUploadFile();
    bool ExecUploadFileBody(const QString& ASource);
    // AParentKnown: what the parent holds, when an upload above knows it.
    bool ExecUploadDir(const TZumoItem* AParentItem, const QString& APath,
                       zumotransfer::TRemoteFolderIndex* AParentKnown);
    // Makes the remote item an upload writes into. When an item of the name is to be replaced,
    // the new one gets a hidden temporary name and varReplaced the item it is to replace once
    // complete (PlaceUploadFile, PlaceUploadFolder); a folder merged into is returned itself.
    // Null, with the worker failed, when there is nothing to write into. AKnown, when given,
    // tells what the parent holds (instead of a listing) and learns the new item; varMerged
    // tells that the folder returned was there before.
    std::unique_ptr<TZumoItem>
    CreateUploadItem(const TZumoItem* AParentItem, const QString& AName, bool AIsFolder,
                     TDateTime ACreation, TDateTime ALastWrite, TDateTime ALastAccess,
                     bool ACheckExisting, const std::optional<QString>& AReplaceId,
                     std::unique_ptr<TZumoItem>& varReplaced,
                     zumotransfer::TRemoteFolderIndex* AKnown = nullptr, bool* varMerged = nullptr);
    // A complete file upload takes the place of FUpReplacedItem (when there is one): the old
    // item is removed, then the new one renamed to its final name. False, with the worker
    // failed, when it could not.
    bool PlaceUploadFile();
    // Removes an upload's item that is not in place after a failure or cancel: a temporary one
    // always, a new one of the final name only on cancel. Never the only copy of the bytes.
    void DropUnplacedUpload();
    // A complete folder ATemp takes the place of AReplaced: the old one is set aside under a
    // hidden name, the new one renamed in (or the old one back), then the old one removed.
    // ATemp is removed (and the worker failed) when it could not take the place.
    bool PlaceUploadFolder(const TZumoItem& ATemp, const TZumoItem& AReplaced,
                           const QString& AName);
    qint64 ReadDirFileList(const QString& APath, QStringList& AList);

    // Server-side copy and move.
    void ExecTransfer();
    void ExecTransferMoveFile();

    bool IsPart() const { return FStartRange != -1 || FEndRange != -1; }

    TZumoStreamType FStreamType = psDownload;
    TZumoFileSystem4* FZumoFs = nullptr;
    // The local zone's standard offset, read when a download first needs it (a folder's files take
    // their folder's: reading the system zone checks three files under a process-wide lock).
    std::optional<double> FBiasTime;
    std::atomic<TZumoStreamState> FStreamState{ptWait};
    std::atomic<int> FSessionCount{0};
    qint64 FStartRange = -1;
    qint64 FEndRange = -1;
    std::atomic<bool> FEndOfExecute{false};

    std::unique_ptr<TZumoItem> FDownZumoItem;
    // Guards the size and times of FDownZumoItem, which the worker changes when the file changed.
    mutable std::mutex FDownItemMutex;
    QString FDownDestFolder;
    QString FDownTempFolder;
    // The file the parts of a split download write into (beside the destination).
    QString FDownRangeFile;
    bool FDownResumable = false;
    bool FDownContinue = false;
    // The record a download goes on from (taken by TakeResume).
    std::optional<zumotransfer::TResumeRecord> FResume;
    bool FDownAutoOpen = false;
    bool FDownUseCache = false;
    bool FDownIsTemp = false;
    bool FDownloadMoveTrash = false;
    bool FDownloadMarge = false;
    bool FDownloadReplaceFiles = false;
    // The bytes of the body that earlier attempts left on disk, before the request in flight
    // (they count as done).
    qint64 FBodyBase = 0;
    // A part: the whole file's length that its answer stated (-1: none yet).
    std::atomic<qint64> FRangeTotal{-1};
    // A part: it stopped because getFile showed the item changed.
    std::atomic<bool> FSawChange{false};

    QString FUpFileName;
    std::unique_ptr<TZumoItem> FUpParentItem;
    std::unique_ptr<TZumoItem> FUpRangeRootItem;
    QString FUpTempFolder;
    bool FUploadMarge = false;
    // A file of a folder tree's upload: what its remote folder holds (the tree's worker owns it).
    zumotransfer::TRemoteFolderIndex* FUpKnown = nullptr;
    QStringList FUploadLeftOut;
    std::optional<QString> FUpReplaceId;
    // The item that FUpRangeRootItem (under a hidden name until then) replaces once complete.
    std::unique_ptr<TZumoItem> FUpReplacedItem;
    QString FUpFinalName;
    // The old item is gone: FUpRangeRootItem holds the only copy and is never removed.
    bool FUpOnlyCopy = false;

    std::unique_ptr<TZumoItem> FTransferSrcItem;
    std::unique_ptr<TZumoItem> FTransferDstItem;
    bool FTransferMove = false;
    QString FTransferProgressId;
    QString FStartedProgressId;
    std::atomic<bool> FLeaveCopyRunning{false};

    std::atomic<qint64> FTotalSize{-1};
    std::atomic<qint64> FDoneSize{0};
    std::atomic<TDateTime> FThreadStartTime{0};
    std::atomic<TDateTime> FThreadEndTime{0};
    std::atomic<quint32> FStreamStartTickCount{0};
    std::atomic<quint32> FStreamEndTickCount{0};

    // Stored last by run(); loaded after every wait() so that what the thread wrote is ordered
    // before what its waiter reads (Qt's wait() alone does not show that to the thread sanitizer).
    std::atomic<bool> FRunEnded{false};
    void JoinedRun() const { (void)FRunEnded.load(std::memory_order_acquire); }
    // The worker whose polling this one's end wakes (the parent of a part or child).
    TZumoUpDownThread* FOwner = nullptr;
    // A folder transfer's files under way, and the bytes of those done.
    std::vector<std::unique_ptr<TZumoUpDownThread>> FChildren;
    // The threads that run a folder transfer's files one after another (a file costs no thread
    // of its own); made with the first file, ended when the transfer's run ends (declared after
    // the files: they end before the files are freed).
    struct TChildRunners;
    struct TEndChildRunners {
        void operator()(TChildRunners* ARunners) const;
    };
    std::unique_ptr<TChildRunners, TEndChildRunners> FRunners;
    qint64 FChildrenDone = 0;
    bool FFolderWork = false; // this worker runs a folder transfer (FChildren)
    bool FChildrenAllSmall = true;
    bool FChildFailed = false;
    std::atomic<bool> FTerminated{false};
    // Pause: the flag, and the workers it reaches (a split transfer's parts and a folder's files,
    // while they run).
    std::atomic<bool> FPaused{false};
    std::atomic<int> FPauses{0}; // how many times it was paused
    std::mutex FPauseMutex;
    std::condition_variable FPauseWake;
    std::vector<TZumoUpDownThread*> FPausedParts;
    std::mutex FWakeMutex;
    std::condition_variable FWake;
    bool FWoken = false;

    mutable std::mutex FProgressIdMutex; // FTransferProgressId
    mutable std::mutex FFailureMutex;    // FFailure
    QString FFailure;
    std::atomic<bool> FFailureTransient{false};
    mutable std::mutex FLeftOutMutex; // FUploadLeftOut
    std::mutex FHttpMutex;            // FHttp: made and freed by the worker, cut by Cancel
    std::unique_ptr<zumotransfer::THttpBodyClient> FHttp;
};
