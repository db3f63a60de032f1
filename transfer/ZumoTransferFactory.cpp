#include "transfer/ZumoTransferFactory.h"

std::unique_ptr<TZumoUpDownThread> Download(TZumoFileSystem4* AZumoFs, const TZumoItem* AZumoItem,
                                            const QString& ADestFolder, bool AMoveTrash,
                                            bool AMarge, bool AAutoStart, bool AAutoOpen) {
    return std::make_unique<TZumoUpDownThread>(AZumoFs, AZumoItem, ADestFolder, AAutoOpen,
                                               !AAutoStart, AMoveTrash, AMarge, true);
}

std::unique_ptr<TZumoUpDownThread> Upload(TZumoFileSystem4* AZumoFs, const TZumoItem* AParentItem,
                                          const QString& AUploadFile, bool AUploadMarge,
                                          bool AAutoStart,
                                          const std::optional<QString>& AReplaceId) {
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
    if (!AZumoFs || !AZumoItem)
        return nullptr;
    const bool thumbnail = !AZumoItem->ThumbnailId.isEmpty();
    const bool preview = !AZumoItem->PreviewId.isEmpty();
    const bool wanted = ThumbPreview == ptpThumbnail ? thumbnail
                        : ThumbPreview == ptpPreview ? preview
                                                     : thumbnail || preview;
    if (!wanted)
        return nullptr;
    return new TZumoPreviewThumbnailDownloadThread(AZumoFs, AZumoItem, ThumbPreview);
}
