// The reading thread's life cycle, its reports, and the device and service reading.
#include "client/ZumoReadDirThread.h"

#include "client/WebRequest.h"
#include "client/ZumoItemParse.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {
std::atomic<int> GInstanceCount{0};
} // namespace

TZumoReadDirThread::TZumoReadDirThread(const TZumoItem* AParentItem, TZumoFileSystem4* AZumoFs,
                                       qint64 ATag, bool AUseCache, bool AFreeOnTerminate,
                                       bool ANoThread, bool ACreateSuspended, bool AWriteCache)
    : FParentItem(AParentItem ? std::make_unique<TZumoItem>(*AParentItem) : nullptr),
      FZumoFs(AZumoFs), FTag(ATag), FUseCache(AUseCache), FNoThread(ANoThread),
      FOnReadDirectory(AZumoFs->OnReadDirectory()), FOnCachedPage(AZumoFs->OnCachedPage()),
      FWriteCache(AWriteCache) {
    Init(AFreeOnTerminate);
    if (!ACreateSuspended)
        StartThread();
}

TZumoReadDirThread::TZumoReadDirThread(TZumoReadDirThread* AParentThread, int AOffset,
                                       bool AUseCache, bool AFreeOnTerminate, bool ACreateSuspended)
    : FParentItem(AParentThread->FParentItem
                      ? std::make_unique<TZumoItem>(*AParentThread->FParentItem)
                      : nullptr),
      FZumoFs(AParentThread->FZumoFs), FTag(AParentThread->FTag), FOffset(AOffset),
      FUseCache(AUseCache), FNoThread(false),
      // The parent copied the client's receiver when it was made; taking that copy spares this
      // worker a read of a field the GUI thread owns.
      FOnReadDirectory(AParentThread->FOnReadDirectory), FWriteCache(AParentThread->FWriteCache) {
    Init(AFreeOnTerminate);
    if (!ACreateSuspended)
        StartThread();
}

void TZumoReadDirThread::Init(bool AFreeOnTerminate) {
    ++GInstanceCount;
    FZumoFs->ReadThreads().Add(this);
    FFreeOnTerminate = AFreeOnTerminate;
    if (!AFreeOnTerminate)
        return;
    // deleteLater needs an event loop in the object's thread: a page thread made by a reading
    // thread (which has none) is handed to the main thread, whose event loop (or
    // DeleteEndedThreads) then deletes it.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TZumoReadDirThread::~TZumoReadDirThread() {
    (void)FRunReturned.load(std::memory_order_acquire);
    Unregister();
    --GInstanceCount;
}

void TZumoReadDirThread::DeleteEndedThreads() {
    // First the queued "finished" calls, which ask for the deletions; then the deletions, which
    // outside an event loop run only when asked for by name.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int TZumoReadDirThread::InstanceCount() {
    return GInstanceCount.load();
}

void TZumoReadDirThread::Unregister() {
    // After this the thread no longer touches the client, which may then go away.
    if (!FUnregistered.exchange(true))
        FZumoFs->ReadThreads().Remove(this);
}

bool TZumoReadDirThread::StartThread(Priority APriority) {
    // The work waits for this lock, so a self-deleting thread cannot end (and be deleted)
    // before the check below has looked at it.
    std::lock_guard lock(FStartMutex);
    start(APriority);
    // start() leaves a thread neither running nor finished only when it could not make one.
    if (isRunning() || isFinished() || FEndOfThread.load())
        return true;
    FReturnValue = 2;
    FEndOfThread = true;
    Unregister();
    return false;
}

void TZumoReadDirThread::Terminate() {
    FTerminated = true;
    requestInterruption();
    { std::lock_guard lock(FWakeMutex); }
    FWake.notify_all(); // a wait for page threads ends at once
}

bool TZumoReadDirThread::Terminated() const {
    return FTerminated.load() || isInterruptionRequested();
}

std::function<bool()> TZumoReadDirThread::AbortCheck() const {
    return [this] { return Terminated(); };
}

bool TZumoReadDirThread::WaitForPages(int AMsecs) {
    std::unique_lock lock(FWakeMutex);
    FWake.wait_for(lock, std::chrono::milliseconds(AMsecs),
                   [this] { return FWoken || Terminated(); });
    FWoken = false;
    return !Terminated();
}

void TZumoReadDirThread::WakeWatcher() {
    // The watcher waits for this thread before it deletes it, so it is still there.
    if (!FWatcher)
        return;
    {
        std::lock_guard lock(FWatcher->FWakeMutex);
        FWatcher->FWoken = true;
    }
    FWatcher->FWake.notify_all();
}

void TZumoReadDirThread::run() {
    {
        std::lock_guard lock(FStartMutex); // StartThread is done with this object
    }
    Execute();
    // Nobody reads the items of a self-deleting thread after its reports: they are freed here,
    // not by the thread that deletes this object (the main thread, for a page thread).
    if (FFreeOnTerminate && !FWatcher)
        TZumoItemList().swap(FResultItemList);
    WakeWatcher();
    Unregister();
    FRunReturned.store(true, std::memory_order_release);
}

void TZumoReadDirThread::Execute() {
    try {
        const TZumoItemType type = FParentItem ? FParentItem->ItemType : piDevice;
        if (type == piDevice)
            ReadDevices();
        else if (type == piService || type == piDirectory)
            ReadFolder();
    } catch (...) {
        // Whatever went wrong, the creator learns that the read did not succeed.
        if (FReturnValue.load() == 0)
            FReturnValue = 2;
    }
    FEndOfThread = true;
}

void TZumoReadDirThread::Report(bool AWebResult, bool AIsCache, TZumoItemList* AItemList,
                                int AOffset, int ATotalCount) {
    if (!FOnReadDirectory || FTag == -1 || FTag != FZumoFs->EventTag())
        return;
    FOnReadDirectory(this, AWebResult, AIsCache, FParentItem.get(), AItemList, AOffset, ATotalCount,
                     FCancel);
}

void TZumoReadDirThread::NoteFailure() {
    FFailure = LastWebCallFailure();
}

bool TZumoReadDirThread::ParseDeviceAnswer(const QString& AText, TDateTime AReadTime) {
    if (FParentItem)
        return ParseZumoServices(AText, *FParentItem, AReadTime, FResultItemList);
    return ParseZumoDevices(AText, AReadTime, FResultItemList);
}

void TZumoReadDirThread::ReadDevices() {
    QString cacheText;
    bool haveCache = false;
    int cachedCount = 0; // the cached list is handed over when reported
    if (FUseCache) {
        TDateTime stamp = 0;
        // A cached text that cannot be read counts as none.
        haveCache = FZumoFs->ReadCache(nullptr, cacheText, stamp, -1, false) &&
                    ParseDeviceAnswer(cacheText, stamp);
        if (haveCache) {
            cachedCount = FResultItemList.Count();
            if (!Terminated())
                Report(true, true, &FResultItemList, 0, cachedCount);
            if (!Terminated() && Now() < stamp + FZumoFs->CacheMinTime()) {
                if (!FCancel)
                    Report(true, true, nullptr, 0, cachedCount);
                FReturnValue = 0;
                return;
            }
        }
    }
    if (FCancel || Terminated())
        return;

    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), FZumoFs->Valtoken());
    QString answer;
    if (!HttpGet(FZumoFs->GetApiUrl(nullptr, false) + QStringLiteral("listDevices"), &params,
                 FZumoFs->Proxy(), answer, AbortCheck()) ||
        Terminated()) {
        NoteFailure();
        if (!FNoThread && !Terminated())
            Report(false, false, nullptr, 0, 0);
        return;
    }
    if (haveCache && answer == cacheText) {
        FReturnValue = 0;
        if (!FNoThread)
            Report(true, false, nullptr, 0, cachedCount);
    } else {
        FResultItemList.clear();
        // An answer that cannot be read is a failed read, never an empty list.
        if (!ParseDeviceAnswer(answer, Now())) {
            FReturnValue = 2;
            NoteFailure();
            if (!FNoThread)
                Report(false, false, nullptr, 0, 0);
            return;
        }
        FReturnValue = 0;
        if (!FNoThread)
            Report(true, false, &FResultItemList, 0, FResultItemList.Count());
    }
    if (FWriteCache)
        FZumoFs->WriteCache(nullptr, answer, -1, false);
}

void TZumoReadDirThread::TPageThreadDeleter::operator()(TZumoReadDirThread* AThread) const {
    // As freeing a thread always did: ask it to stop, wait for it, then delete it.
    AThread->Terminate();
    AThread->wait();
    delete AThread;
}

int TZumoReadDirThread::ReadWaited(TZumoFileSystem4* AZumoFs, const TZumoItem* AParentItem,
                                   bool AWriteCache, TZumoItemList& AResult,
                                   const std::function<bool()>& ACancel, QString* AFailure) {
    if (!AZumoFs->Enabled()) {
        if (AFailure)
            *AFailure = QStringLiteral("not signed in");
        return -1;
    }
    std::unique_ptr<TZumoReadDirThread, TPageThreadDeleter> thread(
        new TZumoReadDirThread(AParentItem, AZumoFs, -1, false, false, true, true, AWriteCache));
    if (!thread->StartThread()) {
        if (AFailure)
            *AFailure = QStringLiteral("no thread could be started");
        return thread->ReturnValue();
    }
    bool cancelled = false;
    while (!thread->wait(QDeadlineTimer(50))) {
        if (!cancelled && ACancel && ACancel()) {
            cancelled = true;
            thread->Terminate();
        }
    }
    // Qt's wait() does not order the thread's writes before ours for the thread sanitizer; the
    // atomic end flag, stored last by the work, does.
    (void)thread->EndOfThread();
    // A read cut short may still say 0 (it stopped before asking); it is not a listing.
    const int result = cancelled && thread->ReturnValue() == 0 ? 2 : thread->ReturnValue();
    if (result == 0)
        AResult.TakeList(thread->ResultItemList());
    else if (AFailure)
        *AFailure = thread->Failure();
    return result;
}
