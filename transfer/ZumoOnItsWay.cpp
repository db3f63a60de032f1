/*
 * Decides whether a live transfer worker keeps a new one from writing the same place.
 * DownloadOnItsWay and UploadOnItsWay switch on the live worker's stream type. They compare remote
 * parents and item names for uploads and server-side transfers, and local paths for downloads.
 * TransferOnItsWay picks one of the two tests by the new worker's type. Every test is false unless
 * the live worker's state passes IsLiveStreamState.
 */
#include "transfer/ZumoOnItsWay.h"

#include "common/FileUtils.h"
#include "transfer/ZumoLocalFiles.h"

#include <QDir>
#include <QFileInfo>

namespace zumotransfer {

namespace {

// Whether one of two local paths is the other or lies inside it.
bool Overlap(const QString& A, const QString& B) {
    // A plain, case-sensitive string comparison, so both paths must be cleaned alike, as
    // DownloadPlace does. The separator is appended before startsWith: "/a/b" and "/a/b/c"
    // overlap, but "/a/b" and "/a/bc" do not.
    return A == B || A.startsWith(B + u'/') || B.startsWith(A + u'/');
}

} // namespace

QString DownloadPlace(const QString& AFolder, const QString& AName) {
    // cleanPath folds doubled separators and "." or ".." steps, so two places spelled differently
    // come out as one string for Overlap.
    return QDir::cleanPath(ExtractDirectoryPath(AFolder) + u'/' + AName);
}

bool DownloadOnItsWay(const TZumoUpDownThread& ALive, const TZumoItem& AItem,
                      const QString& APlace) {
    if (!IsLiveStreamState(ALive.State()))
        return false;
    switch (ALive.StreamType()) {
    case psUpload:
        return SameParentItem(ALive.UploadParentItem(), &AItem) &&
               SameItemName(LocalName(ALive.UploadFileName()), AItem.ItemName);
    case psTransfer: {
        const TZumoItem* source = ALive.TransferSourceItem();
        return source && SameParentItem(ALive.TransferDestItem(), &AItem) &&
               SameItemName(source->ItemName, AItem.ItemName);
    }
    case psDownload: {
        const TZumoItem* item = ALive.DownloadZumoItem();
        // The places collide when they are equal or one holds the other. A live download of a
        // folder to /d/x blocks a new download to /d/x/y, and the reverse.
        return item && Overlap(DownloadPlace(ALive.DownloadSaveFolder(), item->ItemName), APlace);
    }
    }
    // Reached only for a stream type outside the three cases.
    return false;
}

bool UploadOnItsWay(const TZumoUpDownThread& ALive, const TZumoItem* AParent,
                    const QString& AName) {
    if (!IsLiveStreamState(ALive.State()))
        return false;
    switch (ALive.StreamType()) {
    case psUpload:
        return SameZumoItem(AParent, ALive.UploadParentItem()) &&
               SameItemName(LocalName(ALive.UploadFileName()), AName);
    case psTransfer: {
        const TZumoItem* source = ALive.TransferSourceItem();
        return source && SameItemName(source->ItemName, AName) &&
               (SameZumoItem(AParent, ALive.TransferDestItem()) || SameParentItem(AParent, source));
    }
    case psDownload: {
        const TZumoItem* item = ALive.DownloadZumoItem();
        return item && SameParentItem(AParent, item) && SameItemName(item->ItemName, AName);
    }
    }
    return false;
}

bool TransferOnItsWay(const TZumoUpDownThread& ALive, const TZumoUpDownThread& ANew) {
    // A worker never blocks itself, so a list that already holds ANew can be scanned whole.
    if (&ALive == &ANew)
        return false;
    switch (ANew.StreamType()) {
    case psDownload: {
        const TZumoItem* item = ANew.DownloadZumoItem();
        return item && DownloadOnItsWay(ALive, *item,
                                        DownloadPlace(ANew.DownloadSaveFolder(), item->ItemName));
    }
    case psUpload:
        return UploadOnItsWay(ALive, ANew.UploadParentItem(), LocalName(ANew.UploadFileName()));
    case psTransfer:
        // Server-side transfers are never refused, whatever else is live.
        return false;
    }
    return false;
}

} // namespace zumotransfer
