/*
 * Builds top-level workers through TZumoUpDownThread's upload, download and copy constructors, and
 * decides whether each starts at once. Download always builds its worker held and starts it itself
 * after setting resumability. Upload and Transfer instead hand the inverted AAutoStart to the
 * constructor as its suspend flag, so the constructor starts the thread. A preview fetch is
 * created only when the item carries an id of the picture asked for.
 */
#include "transfer/ZumoTransferFactory.h"

std::unique_ptr<TZumoUpDownThread> Download(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                            const QString& ADestFolder, bool AMoveTrash,
                                            bool AMarge, bool AAutoStart, bool AAutoOpen,
                                            bool AResumable) {
    // Made held: what is set before the start must not race the worker's thread.
    auto worker = std::make_unique<TZumoUpDownThread>(AZumoFs, AZumoItem, ADestFolder, AAutoOpen,
                                                      true, AMoveTrash, AMarge, true);
    // This must come before start(), because the worker thread may read the flag as soon as it
    // runs.
    worker->SetDownloadResumable(AResumable);
    if (AAutoStart)
        worker->start();
    return worker;
}

std::unique_ptr<TZumoUpDownThread> Upload(TZumoFileSystem4* AZumoFs, const TZumoItem* AParentItem,
                                          const QString& AUploadFile, bool AUploadMarge,
                                          bool AAutoStart,
                                          const std::optional<QString>& AReplaceId) {
    // With AAutoStart false the worker stays held until its owner, such as a queue, calls start().
    return std::make_unique<TZumoUpDownThread>(AZumoFs, AUploadFile, AParentItem, AUploadMarge,
                                               !AAutoStart, AReplaceId);
}

std::unique_ptr<TZumoUpDownThread> Transfer(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                            const TZumoItem* ADestItem, bool AMove, bool AAutoStart,
                                            const QString& AStartedProgressId) {
    return std::make_unique<TZumoUpDownThread>(AZumoFs, AZumoItem, ADestItem, AMove, !AAutoStart,
                                               AStartedProgressId);
}

TZumoPreviewThumbnailDownloadThread* DownloadPreviewThumbnail(TZumoFileSystem4* AZumoFs,
                                                              const TZumoItem* AZumoItem,
                                                              TZumoThumbnailPreview ThumbPreview) {
    // A null file system or item yields no fetch.
    if (!AZumoFs || !AZumoItem)
        return nullptr;
    const bool thumbnail = !AZumoItem->ThumbnailId.isEmpty();
    const bool preview = !AZumoItem->PreviewId.isEmpty();
    // ptpThumbnail needs a ThumbnailId and ptpPreview needs a PreviewId; any other value accepts
    // either. An item with only a PreviewId, asked for a thumbnail, gives null.
    const bool wanted = ThumbPreview == ptpThumbnail ? thumbnail
                        : ThumbPreview == ptpPreview ? preview
                                                     : thumbnail || preview;
    if (!wanted)
        return nullptr;
    // Returned as a raw pointer; the fetch frees itself, so the caller neither owns nor deletes
    // it.
    return new TZumoPreviewThumbnailDownloadThread(AZumoFs, AZumoItem, ThumbPreview);
}
