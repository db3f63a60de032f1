#pragma once
// Fetches the thumbnail and/or preview picture of a remote file into its item cache folder on a
// short-lived thread and reports each picture through the client's OnZumoDownloadPreview event,
// raised on this thread. Pictures cached after the file last changed are reported without a
// request. The thread deletes itself (through the application's event loop) when its work is
// done. It is listed in the client's PreviewThreads() until it no longer touches the client, so
// destroying the client stops it and waits for it; once stopped it reports nothing more.
#include "client/ZumoCache.h"
#include "client/ZumoFileSystem4.h"
#include "transfer/ZumoHttpBody.h"

#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

enum TZumoThumbnailPreview : std::uint8_t {
    ptpThumbnail = 0,
    ptpPreview = 1,
    ptpThumbnailPreview = 2
};

class TZumoPreviewThumbnailDownloadThread final : public QThread, public TZumoWorker {
public:
    // Copies the item and starts at once.
    TZumoPreviewThumbnailDownloadThread(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                        TZumoThumbnailPreview AThumbPreview);
    ~TZumoPreviewThumbnailDownloadThread() override;
    TZumoPreviewThumbnailDownloadThread(const TZumoPreviewThumbnailDownloadThread&) = delete;
    TZumoPreviewThumbnailDownloadThread&
    operator=(const TZumoPreviewThumbnailDownloadThread&) = delete;

    // Fetch threads that exist (made and not yet deleted), in the whole process.
    static int InstanceCount();

    // Any thread: the fetch stops at once (a running request is cut short) and reports nothing.
    void Terminate() override;

    // Names of the picture files inside an item cache folder.
    static QString ThumbnailFileName() { return ThumbnailCacheFileName(); }
    static QString PreviewFileName() { return PreviewCacheFileName(); }

protected:
    void run() override;

private:
    void Execute();
    // Fetches one picture into ACacheFile; true when the file holds it.
    bool DownloadFile(const QString& ACacheFile, const QString& APictureId);
    // Whether the cache file exists and was written after the item last changed.
    bool FreshInCache(const QString& ACacheFile) const;
    void Report(bool ADone, bool AIsPreview, const QString& ACacheFile, bool& varCancel);

    bool Terminated() const { return FTerminated.load(); }

    TZumoFileSystem4* FZumoFs;
    std::atomic<bool> FTerminated{false};
    std::mutex FHttpMutex;
    zumotransfer::THttpBodyClient* FHttp = nullptr; // the request in flight, under FHttpMutex
    // Stored last by run(), loaded after wait(): orders the work before the destruction for the
    // thread sanitizer.
    std::atomic<bool> FRunEnded{false};
    std::unique_ptr<TZumoItem> FZumoItem;
    TZumoThumbnailPreview FThumbPreview;
};
