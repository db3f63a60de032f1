/*
 * Counts the transfers of a batch that ended, per stream type, and turns those counts into one
 * notice. Ended adds to the counts, Notifies decides by mode, Title and Body word the counts, and
 * Clear starts the next batch.
 */
#include "transfer/ZumoBatchNotice.h"

#include <QStringList>

namespace {
// Replaces each "%d" in a copy of AText: "%d failed" with 2 gives "2 failed".
QString WithNumber(const QString& AText, int ANumber) {
    return QString(AText).replace(QStringLiteral("%d"), QString::number(ANumber));
}
} // namespace

void TTransferBatch::Ended(TZumoStreamType AType, TZumoStreamState AState,
                           const QString& ADownloadFolder) {
    // Unknown types, states still running and cancels add nothing, so a batch of only cancels
    // stays empty.
    if (size_t(AType) >= FCounts.size() || IsLiveStreamState(AState) || AState == ptCancel)
        return;
    TCount& count = FCounts[size_t(AType)];
    if (AState == ptDone) {
        ++count.Done;
        if (AType == psDownload && !ADownloadFolder.isEmpty())
            FDownloadFolder = ADownloadFolder;
    } else {
        ++count.Failed;
    }
}

bool TTransferBatch::IsEmpty() const {
    for (const TCount& count : FCounts)
        if (count.Done > 0 || count.Failed > 0)
            return false;
    return true;
}

int TTransferBatch::FailedCount() const {
    int failed = 0;
    for (const TCount& count : FCounts)
        failed += count.Failed;
    return failed;
}

bool TTransferBatch::Notifies(TBatchNoticeMode AMode) const {
    if (IsEmpty() || AMode == nmOff)
        return false;
    // Under nmErrorsOnly only a batch with some failure notifies.
    return AMode == nmOn || FailedCount() > 0;
}

QString TTransferBatch::Title(const TBatchNoticeTexts& ATexts) const {
    return FailedCount() > 0 ? ATexts.TitleFailed : ATexts.Title;
}

QString TTransferBatch::Body(const TBatchNoticeTexts& ATexts) const {
    const struct {
        const QString& One;
        const QString& Many;
    } words[] = {{ATexts.UploadDone, ATexts.UploadsDone},
                 {ATexts.DownloadDone, ATexts.DownloadsDone},
                 {ATexts.CopyDone, ATexts.CopiesDone}};
    // words is indexed by the type's value, which this assertion pins.
    static_assert(psUpload == 0 && psDownload == 1 && psTransfer == 2);
    QStringList parts;
    for (const TZumoStreamType type : {psDownload, psUpload, psTransfer}) {
        const TCount& count = FCounts[size_t(type)];
        if (count.Done == 0 && count.Failed == 0)
            continue;
        // Download counts of Done 3 and Failed 1 give "3 downloads done, 1 failed"; Done 0 with
        // failures gives "0 downloads done, …".
        QString part = count.Done == 1 ? words[type].One : WithNumber(words[type].Many, count.Done);
        if (count.Failed > 0)
            part += QStringLiteral(", ") + WithNumber(ATexts.Failed, count.Failed);
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

void TTransferBatch::Clear() {
    FCounts = {};
    FDownloadFolder.clear();
}
