// Server-side copies (followed until the service reports them done) and moves inside a service.
#include "client/WebRequest.h"
#include "client/ZumoJsonTree.h"
#include "transfer/ZumoTransferTime.h"
#include "transfer/ZumoUpDownThread.h"

using namespace zumotransfer;

namespace {

// The failure text used when the source already sits in the destination folder.
QString AlreadyThere(const TZumoItem& ASource) {
    return QStringLiteral("%1 is already in that folder").arg(ASource.ItemName);
}

// "valtoken", "deviceid" and "serviceid" of the source: the start of every call here.
TStringListDef SourceParams(const TZumoFileSystem4& AZumoFs, const TZumoItem& ASource) {
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), AZumoFs.Valtoken());
    params.WriteString(QStringLiteral("deviceid"), ASource.DeviceId);
    params.WriteString(QStringLiteral("serviceid"), ASource.ServiceId);
    return params;
}

QString FolderIdOf(const TZumoItem& AFolder) {
    // A service root is addressed as folder id "0"; any other folder by its own item id.
    return AFolder.ItemType == piService ? QStringLiteral("0") : AFolder.ItemId;
}

} // namespace

void TZumoUpDownThread::ExecTransfer() {
    const TZumoItem& src = *FTransferSrcItem;
    const TZumoItem& dst = *FTransferDstItem;
    // The copy check compares the device too; the move check in ExecTransferMoveFile compares the
    // parent only.
    if (src.DeviceId == dst.DeviceId && src.ParentId == dst.ItemId) {
        Fail(AlreadyThere(src));
        return;
    }
    const QString apiUrl = FZumoFs->GetApiUrl(&src, false);
    // One session for the whole copy; reset to 0 at the end.
    FSessionCount = 1;
    SetState(ptWork);
    FStreamStartTickCount = TickCount();

    // A non-empty FStartedProgressId means the copy was started before: copyFile is skipped and
    // only its progress is followed.
    QString id = FStartedProgressId;
    bool ok = true;
    if (id.isEmpty()) {
        TStringListDef params = SourceParams(*FZumoFs, src);
        params.WriteString(QStringLiteral("fileid"), src.ItemId);
        params.WriteString(QStringLiteral("dstdeviceid"), dst.DeviceId);
        params.WriteString(QStringLiteral("dstserviceid"), dst.ServiceId);
        params.WriteString(QStringLiteral("dstfileid"), FolderIdOf(dst));
        QString answer;
        ok = HttpGet(apiUrl + QStringLiteral("copyFile"), &params, FZumoFs->Proxy(), answer);
        if (ok)
            id = TZumoJsonTree(answer).Value(QStringLiteral("progressid"), QString());
    }
    if (!ok || id.isEmpty()) {
        Fail(LastWebCallFailure());
    } else {
        SetProgressId(id);
        const quint32 monitorStart = TickCount();
        int done = -1;
        for (;;) {
            TStringListDef params = SourceParams(*FZumoFs, src);
            params.WriteString(QStringLiteral("progressid"), FormEscape(id));
            QString answer;
            // A cancel cuts the request in flight short.
            if (!HttpGet(apiUrl + QStringLiteral("transferProgress"), &params, FZumoFs->Proxy(),
                         answer, [this] { return Terminated(); })) {
                // A poll that fails because of a cancel keeps the cancel state rather than
                // becoming a check error.
                if (!Terminated())
                    SetState(ptTransferCheckError);
                break;
            }
            const TZumoJsonTree tree(answer);
            done = tree.ValueInt(QStringLiteral("done"), -1);
            const qint64 total = tree.ValueInt64(QStringLiteral("totalsize"), 0);
            const qint64 copied = tree.ValueInt64(QStringLiteral("copiedsize"), 0);
            FTotalSize = total;
            FDoneSize = copied;
            // Stall check: once the 15000 ms limit, passed through ScaledMs, is over and the
            // service still reports nothing done and both sizes zero, the copy is taken as failed
            // to start.
            if (done == 0 && total == 0 && copied == 0 &&
                TicksSince(monitorStart) > quint32(ScaledMs(15000))) {
                SetState(ptTransferCheckError);
                break;
            }
            // Only done == 1 ends the copy; -1 (field missing) or 0 keeps polling.
            if (done == 1 || Terminated())
                break;
            // Polls every 500 ms while at most 1024000000 bytes remain, otherwise every 1000 ms.
            // With total 3000000000 and copied 1000000000, 2000000000 remain, so the wait is 1000
            // ms.
            PollSleep(total - copied <= 1024000000 ? 500 : 1000);
            if (Terminated())
                break;
        }
        // The service is asked to stop the copy only after a cancel, only if its last report was
        // still running (done 0) and only when FLeaveCopyRunning is not set. The id goes as both
        // opid and progressid.
        if (State() == ptCancel && done == 0 && !FLeaveCopyRunning) {
            TStringListDef params = SourceParams(*FZumoFs, src);
            params.WriteString(QStringLiteral("opid"), FormEscape(id));
            params.WriteString(QStringLiteral("progressid"), FormEscape(id));
            QString answer;
            HttpGet(apiUrl + QStringLiteral("cancelOperation"), &params, FZumoFs->Proxy(), answer);
        }
        // The state must still be ptWork, so a cancel or check error that arrives with the final
        // report is not turned into success.
        if (done == 1 && State() == ptWork) {
            FStreamEndTickCount = TickCount();
            // A move whose source stays behind did not move: it is an error, though the copy
            // is complete (the user finds both and decides).
            bool moved = true;
            if (FTransferMove) {
                SetState(ptAfterWork);
                moved = FZumoFs->Delete(&src, true);
            }
            if (moved)
                SetState(ptDone);
            else
                Fail(QStringLiteral("the copy is complete, but the original could not be removed: "
                                    "%1")
                         .arg(LastWebCallFailure()));
        }
    }
    // Reached after every path from the start of the copy, so no progress id outlives the worker's
    // run.
    SetProgressId(QString());
    FSessionCount = 0;
}

void TZumoUpDownThread::ExecTransferMoveFile() {
    const TZumoItem& src = *FTransferSrcItem;
    const TZumoItem& dst = *FTransferDstItem;
    if (src.ParentId == dst.ItemId) {
        Fail(AlreadyThere(src));
        return;
    }
    SetState(ptWork);
    TStringListDef params = SourceParams(*FZumoFs, src);
    params.WriteString(QStringLiteral("fileid"), src.ItemId);
    params.WriteString(QStringLiteral("parentid"), FolderIdOf(dst));
    params.WriteString(QStringLiteral("filename"), FormEscape(src.ItemName));
    QString answer;
    // A move inside the service is a single moveFile call with the source's own name; no progress
    // is followed.
    if (HttpGet(FZumoFs->GetApiUrl(&src, false) + QStringLiteral("moveFile"), &params,
                FZumoFs->Proxy(), answer)) {
        SetState(ptAfterWork);
        // The local cache is updated from the moved item before ptDone.
        FZumoFs->UpdateCacheFromChildItem(&src);
        SetState(ptDone);
    } else if (!Terminated()) {
        // When moveFile fails and no cancel is pending, the work falls back to ExecTransfer: a
        // copy that removes the source afterwards when FTransferMove is set.
        ExecTransfer();
    }
}
