/*
 * Fetches one item's thumbnail and/or preview per thread object. The constructor copies the item,
 * registers with the client's PreviewThreads and starts the thread. run() calls Execute, which
 * checks the cache and fetches each picture through DownloadFile into a temporary file that is
 * renamed into place; each outcome is reported through Report. run() then unregisters, and the
 * object is deleted later through the event loop. Terminate may be called from any thread: it sets
 * a flag and, under FHttpMutex, disconnects the request in flight.
 */
#include "transfer/ZumoPreviewThread.h"

#include "client/ZumoCache.h"
#include "common/DateTime.h"
#include "common/FileUtils.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoLocalFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <unistd.h>

using namespace zumotransfer;

namespace {
// Counts objects from constructor to destructor across all threads; read by InstanceCount.
std::atomic<int> gInstances{0};
// A picture larger than this is no preview: its fetch stops there.
constexpr qint64 kMaxPictureSize = qint64(64) << 20;
} // namespace

TZumoPreviewThumbnailDownloadThread::TZumoPreviewThumbnailDownloadThread(
    TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem, TZumoThumbnailPreview AThumbPreview)
    : FZumoFs(AZumoFs), FZumoItem(std::make_unique<TZumoItem>(*AZumoItem)),
      FThumbPreview(AThumbPreview) {
    ++gInstances;
    // Registered before start(), so the client can stop and wait for the thread from its first
    // moment.
    FZumoFs->PreviewThreads().Add(this);
    // Deleted by the application's event loop once run() is over.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The object itself belongs to the main thread, so the deleteLater queued on finished is
        // handled by the application's event loop rather than by the ending thread.
        moveToThread(app->thread());
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    }
    start();
    // No thread could be made: nothing will run, so nothing may be waited for.
    if (!isRunning() && !isFinished()) {
        FZumoFs->PreviewThreads().Remove(this);
        deleteLater();
    }
}

TZumoPreviewThumbnailDownloadThread::~TZumoPreviewThumbnailDownloadThread() {
    // wait() makes sure run() has returned before members go away; the acquire load pairs with the
    // release store at the end of run().
    wait();
    (void)FRunEnded.load(std::memory_order_acquire);
    --gInstances;
}

int TZumoPreviewThumbnailDownloadThread::InstanceCount() {
    return gInstances.load();
}

void TZumoPreviewThumbnailDownloadThread::Terminate() {
    // The flag is set before the lock is taken. A DownloadFile that takes the lock afterwards sees
    // the flag and disconnects its own request, and one that published FHttp earlier is
    // disconnected here.
    FTerminated = true;
    std::lock_guard lock(FHttpMutex);
    if (FHttp)
        FHttp->Disconnect();
}

void TZumoPreviewThumbnailDownloadThread::run() {
    Execute();
    // From here on the client is not touched and may go away.
    FZumoFs->PreviewThreads().Remove(this);
    FRunEnded.store(true, std::memory_order_release);
}

bool TZumoPreviewThumbnailDownloadThread::FreshInCache(const QString& ACacheFile) const {
    // The file's time is local; the item's is the service's UTC time, taken to local first.
    return QFileInfo(ACacheFile).isFile() &&
           GetFile_DateTime(ACacheFile) > FZumoItem->MTime_Local();
}

void TZumoPreviewThumbnailDownloadThread::Report(bool ADone, bool AIsPreview,
                                                 const QString& ACacheFile, bool& varCancel) {
    const TOnZumoDownloadPreviewEvent& handler = FZumoFs->OnZumoDownloadPreview();
    // After Terminate nothing is reported, and varCancel keeps its value.
    if (handler && !Terminated())
        handler(this, FZumoItem.get(), ADone, AIsPreview, ACacheFile, varCancel);
}

void TZumoPreviewThumbnailDownloadThread::Execute() {
    const QString folder = FZumoFs->ItemCacheDirectory(FZumoItem.get());
    // Without the private cache folder nothing is fetched or reported.
    if (!ForcePrivateDirectory(folder))
        return;
    const QString thumbnail = folder + u'/' + ThumbnailFileName();
    const QString preview = folder + u'/' + PreviewFileName();
    bool cancel = false;
    // When both pictures are asked for and a fresh preview is cached, the thumbnail is not needed:
    // only the preview is reported and nothing is requested.
    if (FThumbPreview == ptpThumbnailPreview && FreshInCache(preview)) {
        Report(true, true, preview, cancel);
        return;
    }
    if ((FThumbPreview == ptpThumbnailPreview || FThumbPreview == ptpThumbnail) &&
        !FZumoItem->ThumbnailId.isEmpty()) {
        const bool done = DownloadFile(thumbnail, FZumoItem->ThumbnailId);
        // Reported whether or not the fetch succeeded; the handler may set cancel to skip the
        // preview.
        Report(done, false, thumbnail, cancel);
    }
    if ((FThumbPreview == ptpThumbnailPreview || FThumbPreview == ptpPreview) && !cancel &&
        !Terminated() && !FZumoItem->PreviewId.isEmpty()) {
        const bool done = DownloadFile(preview, FZumoItem->PreviewId);
        Report(done, true, preview, cancel);
    }
}

bool TZumoPreviewThumbnailDownloadThread::DownloadFile(const QString& ACacheFile,
                                                       const QString& APictureId) {
    if (FreshInCache(ACacheFile))
        return true;
    // The stale cache file goes first, so a failed fetch leaves no outdated picture behind.
    DeleteFileForce(ACacheFile);
    const QFileInfo cache(ACacheFile);
    QString tempPath;
    TLocalFd temp(CreateExclusiveFile(
        cache.absolutePath(),
        [&cache] {
            return cache.fileName() + u'.' +
                   FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now()) +
                   QStringLiteral(".tmp");
        },
        tempPath));
    bool result = false;
    if (temp.IsOpen()) {
        THttpBodyClient http(ContentUrl(*FZumoFs, *FZumoItem, APictureId), FZumoFs->Proxy());
        http.SetMaxBodySize(kMaxPictureSize);
        {
            std::lock_guard lock(FHttpMutex);
            // If Terminate ran before FHttp was published, it found null, so the request is
            // disconnected here instead and Get stops at once.
            if (Terminated())
                http.Disconnect();
            FHttp = &http;
        }
        result = http.Get(temp.Get());
        {
            std::lock_guard lock(FHttpMutex);
            // Cleared before http leaves scope, so Terminate never reaches a destroyed client.
            FHttp = nullptr;
        }
        // A failing close makes the fetch count as failed even when the body arrived.
        result = temp.Close() && result;
        // The finished temporary file takes the cache name only once nothing is left at that name.
        if (result && (!PathExists(ACacheFile) || DeleteFileForce(ACacheFile)))
            ::rename(QFile::encodeName(tempPath).constData(),
                     QFile::encodeName(ACacheFile).constData());
    }
    // After a successful rename the temporary path is gone. On every other path, including a
    // failed rename, the leftover is removed.
    if (!tempPath.isEmpty() && PathExists(tempPath))
        DeleteFileForce(tempPath);
    return result;
}
