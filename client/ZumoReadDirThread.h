#pragma once
// Lists the children of one node of the remote tree on a thread of its own: the devices (no
// parent), the services of a device, or the folders and files of a service or folder. Shows the
// cached listing first, asks the service, and reports through the event only what differs from
// what the cache showed; large folders come in pages, the further pages read by page threads in
// parallel. Every report carries the tag stamped at creation and is made only while it equals
// the client's current event tag, so results of reads the user has left are dropped.
//
// The event is raised on the reading thread (possibly several threads of one folder at once).
// The parent item belongs to the thread; a reported list is handed over: the receiver may take
// its items (a large folder is then never copied), and the thread never looks at a list again
// once it has reported it.
//
// A free-on-terminate thread deletes itself (on the application's main thread, through its event
// loop, or DeleteEndedThreads) once its work is done; the caller must not use the pointer after it
// could have ended. Any other thread is deleted by its creator after wait().
#include "client/ZumoFileSystem4.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TZumoReadDirThread : public QThread, public TZumoWorker {
public:
    // The general constructor. AParentItem is copied (null reads the device list). AFreeOnTerminate
    // makes the thread delete itself; ANoThread is the waited mode (the creator waits for the
    // thread and takes its result list); unless ACreateSuspended the thread starts at once.
    TZumoReadDirThread(const TZumoItem* AParentItem, TZumoFileSystem4* AZumoFs, qint64 ATag,
                       bool AUseCache, bool AFreeOnTerminate, bool ANoThread, bool ACreateSuspended,
                       bool AWriteCache);
    // A page thread of AParentThread's folder reading page AOffset.
    TZumoReadDirThread(TZumoReadDirThread* AParentThread, int AOffset, bool AUseCache,
                       bool AFreeOnTerminate, bool ACreateSuspended);
    ~TZumoReadDirThread() override;
    TZumoReadDirThread(const TZumoReadDirThread&) = delete;
    TZumoReadDirThread& operator=(const TZumoReadDirThread&) = delete;

    // A waited read without the cache: lists AParentItem's children (null: the devices) on a
    // thread of its own, waits for it and moves the items to AResult. Returns the thread's
    // return value (0 on success; -1 while signed out). ACancel, asked while waiting, ends the
    // read early when it returns true; a read ended so gives 2 (or -1 for the device list).
    // AFailure, when given, receives why a read failed (see Failure).
    static int ReadWaited(TZumoFileSystem4* AZumoFs, const TZumoItem* AParentItem, bool AWriteCache,
                          TZumoItemList& AResult, const std::function<bool()>& ACancel = {},
                          QString* AFailure = nullptr);

    // Starts a thread made suspended; false when no thread could be made (it then counts as
    // ended with return value 2, and a free-on-terminate one must be deleted by the caller).
    bool StartThread(Priority APriority = InheritPriority);

    // Asks the work to stop at its next check; a running request is cut short. Unlike a bare
    // requestInterruption() it also holds for a thread that has not started yet.
    void Terminate() override;
    bool Terminated() const;

    const TOnZumoReadDirectory& OnReadDirectory() const { return FOnReadDirectory; }
    void SetOnReadDirectory(TOnZumoReadDirectory A) { FOnReadDirectory = std::move(A); }
    // Read these once the thread has ended (EndOfThread() or wait()). The list is whole only for
    // a read that reports nothing (a waited read): a report hands it over.
    TZumoItemList& ResultItemList() { return FResultItemList; }
    qint64 EventTag() const { return FTag; }
    bool ResultSameCache() const { return FResultSameCache.load(); }
    bool EndOfThread() const { return FEndOfThread.load(); }
    int Offset() const { return FOffset; }
    // -1 at first; 0 after a successful read (or a folder read cut short before asking the
    // service); 2 when a folder page could not be read.
    int ReturnValue() const { return FReturnValue.load(); }
    // Why the read failed, in words for the user; the receiver of a failed report reads it
    // while the thread waits for it.
    QString Failure() const { return FFailure; }

    // Reading-thread objects that exist (made and not yet deleted), in the whole process.
    static int InstanceCount();
    // For the main thread of a program without a running event loop (the command line, tests):
    // deletes the self-deleting threads that have ended.
    static void DeleteEndedThreads();

protected:
    void run() override;
    void Execute();

private:
    struct TPageThreadDeleter {
        void operator()(TZumoReadDirThread* AThread) const;
    };
    using TPageThreads = std::vector<std::unique_ptr<TZumoReadDirThread, TPageThreadDeleter>>;

    void Init(bool AFreeOnTerminate);
    void Unregister();
    // Raises the event when there is a receiver and the tag is current. AItemList is handed over
    // (see the class comment): counts of it are taken before.
    void Report(bool AWebResult, bool AIsCache, TZumoItemList* AItemList, int AOffset,
                int ATotalCount);
    // Waits up to AMsecs for one of this thread's watched page threads to end (or one that ended
    // since the last wait); false when terminated meanwhile.
    bool WaitForPages(int AMsecs);
    // The end of a watched page thread wakes the thread that watches it.
    void WakeWatcher();
    std::function<bool()> AbortCheck() const;
    // Keeps why the last request failed (or that its answer could not be read).
    void NoteFailure();

    void ReadDevices();
    bool ParseDeviceAnswer(const QString& AText, TDateTime AReadTime);

    void ReadFolder();
    // The cache phase; true when the read ends there (within the trust time).
    bool ReadFolderCache(bool AShowHidden);
    // APageSize: the items of page 0 (its list may have been handed over).
    void ReadFurtherPages(int ATotal, int APageSize, bool ASameCache);
    using TPageThreadPtr = TPageThreads::value_type;
    using TMakePage = std::function<TZumoReadDirThread*(int APage)>;
    // Called for each page thread that has ended; false starts no further page. It may take the
    // thread over.
    using TPageEnded = std::function<bool(TPageThreadPtr& APage)>;
    // A started page thread watched by this one, reporting its page itself with AReport.
    TZumoReadDirThread* NewWatchedPage(int APage, bool AUseCache, bool AReport);
    // Runs the page threads of pages 1 to ceil(ATotal / APageSize), a few at a time, the next
    // one starting as one ends; returns when every started one has ended (true), or when this
    // thread is terminated (false; the rest are stopped).
    bool RunPages(int ATotal, int APageSize, const TMakePage& AMake, const TPageEnded& AEnded);
    void ReadPagesSameCache(int ATotal, int APageSize);
    void ReadPagesWaited(int ATotal, int APageSize);
    void ReadPagesDetached(int ATotal, int APageSize);

    std::unique_ptr<TZumoItem> FParentItem;
    TZumoFileSystem4* FZumoFs;
    qint64 FTag;
    int FOffset = 0;
    bool FUseCache;
    bool FNoThread;
    TOnZumoReadDirectory FOnReadDirectory;
    TOnZumoCachedPage FOnCachedPage;
    TZumoItemList FResultItemList;
    // The items the last page read listed, counted before its report handed them over.
    int FListedCount = 0;
    std::atomic<bool> FResultSameCache{false};
    // The cache phase showed the cached listing to the receiver.
    bool FCacheShown = false;
    std::atomic<bool> FEndOfThread{false};
    bool FWriteCache;
    bool FFreeOnTerminate = false;

    std::atomic<int> FReturnValue{-1};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FUnregistered{false};
    // Stored last by run(); whoever deletes the thread loads it first, which orders everything the
    // work did before the deletion (Qt's own hand-over is invisible to the thread sanitizer).
    std::atomic<bool> FRunReturned{false};
    std::mutex FStartMutex;
    // The thread that watches this page thread and waits for its end (null for any other).
    TZumoReadDirThread* FWatcher = nullptr;
    std::mutex FWakeMutex;
    std::condition_variable FWake;
    bool FWoken = false;  // a watched page thread ended since the last wait
    bool FCancel = false; // the receiver's varCancel, kept across reports
    QString FFailure;
};
