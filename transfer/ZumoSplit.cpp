// Split transfers: the test, the ranges, and the parents of split downloads and uploads.
#include "transfer/ZumoSplit.h"

#include "common/FileUtils.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoTransferTime.h"
#include "transfer/ZumoUpDownThread.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace zumotransfer;

namespace zumotransfer {

std::vector<std::pair<qint64, qint64>> SplitRanges(qint64 ASize, int ACount) {
    std::vector<std::pair<qint64, qint64>> ranges;
    if (ACount < 1)
        return ranges;
    const qint64 piece = ASize / ACount;
    for (int k = 0; k < ACount; ++k) {
        const qint64 start = k * piece;
        ranges.emplace_back(start, k == ACount - 1 ? -1 : start + piece - 1);
    }
    return ranges;
}

bool SplitTest(const TZumoFileSystem4& AZumoFs, const TZumoItem* AItem, qint64 ASize,
               const TZumoRangeInfo& ARange) {
    if (!AItem)
        return false;
    if (AItem->OnLan && !AItem->ApiUrl.isEmpty())
        return false;
    if (AZumoFs.Enabled() && AZumoFs.DirectAccessFor(*AItem))
        return false;
    // A file smaller than the number of parts would give parts without bytes.
    return ASize >= ARange.MinSize && ARange.SplitCount >= 2 && ASize >= ARange.SplitCount &&
           TZumoUpDownThread::RangeEnableVersion(AItem, ARange.ExcludeZumoVersions);
}

} // namespace zumotransfer

namespace {

// The first part that failed; null when none did.
const TZumoUpDownThread* FailedPart(const std::vector<std::unique_ptr<TZumoUpDownThread>>& AParts) {
    for (const auto& part : AParts)
        if (part->State() == ptError)
            return part.get();
    return nullptr;
}

} // namespace

bool TZumoUpDownThread::SplitEnabled(const TZumoItem* AItem, qint64 ASize,
                                     const TZumoRangeInfo& ARange) const {
    return !IsPart() && SplitTest(*FZumoFs, AItem, ASize, ARange);
}

std::vector<std::unique_ptr<TZumoUpDownThread>>
TZumoUpDownThread::MakeParts(const std::vector<std::pair<qint64, qint64>>& ARanges, int APauseMs) {
    std::vector<std::unique_ptr<TZumoUpDownThread>> parts;
    for (const auto& [start, end] : ARanges) {
        if (Terminated())
            break;
        parts.push_back(std::make_unique<TZumoUpDownThread>(this, start, end, false));
        // A pause of the transfer reaches its parts (also one that came while they were made).
        FollowPause(parts.back().get());
        if (APauseMs > 0 && parts.size() < ARanges.size())
            StopWait(APauseMs);
    }
    return parts;
}

namespace {

// The parts of a split download of ASize bytes in ACount sessions, nothing of them on disk yet.
std::vector<TResumePart> FreshParts(qint64 ASize, int ACount) {
    std::vector<TResumePart> parts;
    for (const auto& [start, end] : SplitRanges(ASize, ACount))
        parts.push_back({start, end, start});
    return parts;
}

// The ranges still to fetch of AParts, and for each the index of its part.
std::vector<std::pair<qint64, qint64>> MissingRanges(const std::vector<TResumePart>& AParts,
                                                     qint64 ASize, std::vector<size_t>& varIndex) {
    std::vector<std::pair<qint64, qint64>> ranges;
    varIndex.clear();
    for (size_t i = 0; i < AParts.size(); ++i) {
        const qint64 end = AParts[i].End < 0 ? ASize - 1 : AParts[i].End;
        if (AParts[i].Done > end)
            continue;
        ranges.emplace_back(AParts[i].Done, AParts[i].End);
        varIndex.push_back(i);
    }
    return ranges;
}

} // namespace

void TZumoUpDownThread::ExecDownloadRange() {
    const QString dest = DownloadDestPath();
    // The parts write their ranges straight into a new hidden file beside the destination, each
    // at its offset through a handle of its own, so that every byte is written once. The file
    // takes the destination's place only when every part is in: a failed or cancelled download
    // leaves what was there.
    TInFlightRecord record(RecordFolder(), FDownDestFolder, FDownZumoItem->ItemName);
    // A download that goes on from an earlier run writes the missing ranges into its file.
    const bool goesOn = bool(FResume);
    if (goesOn) {
        record.NoteTemp(FResume->Temp);
        FDownRangeFile = ExtractDirectoryPath(FDownDestFolder) + u'/' + FResume->Temp;
    }
    TLocalFd file(goesOn ? OpenExistingFile(FDownRangeFile, true)
                         : CreateRecordedTempFile(record, FDownRangeFile));
    if (!file.IsOpen()) {
        Fail(NewFileFailure(ExtractDirectoryPath(FDownDestFolder), errno));
        return;
    }
    HoldTempFile(file.Get());
    // What each part has on disk; the sessions fetch only what is missing.
    std::vector<TResumePart> progress =
        goesOn ? FResume->Parts : FreshParts(FDownZumoItem->Size, SplitPartCount());
    // An item that changed while it came (or while it waited for a later run) starts again from
    // zero with its new size, a few times at most: bytes of two versions never mix.
    constexpr int kChangedRestarts = 3;
    for (int round = 0;; ++round) {
        const qint64 size = FDownZumoItem->Size;
        // The whole size is reserved at once: a disk too small fails before any byte moves, and
        // the parts write into blocks that are there already (their writes to one file hold its
        // lock for less time). File systems without reservations simply grow the file.
        if (::fallocate(file.Get(), 0, 0, size) != 0 && errno == ENOSPC) {
            file.Close();
            DeleteFileForce(FDownRangeFile);
            Fail(WriteFailure(dest, ENOSPC));
            return;
        }
        if (DownloadMissingParts(file.Get(), progress, goesOn && round == 0) == TSplitRound::Over)
            break;
        // getFile tells what the file is now; one that shows no change (the answers disagreed
        // among themselves) or no bytes fails, as does one that keeps changing.
        QString failure = QStringLiteral("the file changed on the service while it was downloaded");
        const TRemoteCheck check =
            round < kChangedRestarts ? CheckRemoteUnchanged(failure, true) : TRemoteCheck::Same;
        if (Terminated())
            break;
        if (check != TRemoteCheck::Changed || FDownZumoItem->Size <= 0 ||
            ::ftruncate(file.Get(), 0) != 0) {
            Fail(failure, check == TRemoteCheck::Unknown);
            break;
        }
        progress = FreshParts(FDownZumoItem->Size, SplitPartCount());
        SaveResume(FDownRangeFile, progress);
    }
    if (!file.Close() && State() == ptAfterWork)
        Fail(WriteFailure(dest, errno));
    if (State() == ptAfterWork)
        PlaceAndRecordDownload(FDownRangeFile, dest, record);
    if (KeepForResume(FDownRangeFile, progress))
        return;
    if (PathExists(FDownRangeFile))
        DeleteFileForce(FDownRangeFile);
}

int TZumoUpDownThread::SplitPartCount() const {
    // A file too small to split (it may have shrunk since it was listed) comes in one part.
    const int count = FZumoFs->DownloadRange().SplitCount;
    return FDownZumoItem->Size >= count ? count : 1;
}

TZumoUpDownThread::TSplitRound
TZumoUpDownThread::DownloadMissingParts(int AFd, std::vector<TResumePart>& varProgress,
                                        bool AGoesOn) {
    const QString dest = DownloadDestPath();
    const qint64 size = FDownZumoItem->Size;
    std::vector<size_t> partOf;
    const std::vector<std::pair<qint64, qint64>> missing = MissingRanges(varProgress, size, partOf);
    const int count = int(missing.size());
    std::vector<std::unique_ptr<TZumoUpDownThread>> parts = MakeParts(missing, 0);
    // A part's bytes are on disk up to its start and what its session wrote.
    const auto noteProgress = [&] {
        for (size_t i = 0; i < parts.size(); ++i)
            varProgress[partOf[i]].Done = parts[i]->FStartRange + parts[i]->DoneSize();
        SaveResume(FDownRangeFile, varProgress);
    };
    noteProgress();
    SetState(ptWork);
    FStreamStartTickCount = TickCount();
    bool failed = false;
    for (;;) {
        if (Terminated()) {
            for (auto& part : parts)
                part->Cancel();
            break;
        }
        int done = 0, finished = 0;
        qint64 doneSize = 0;
        int sessions = 0;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            const TZumoStreamState state = (*it)->State();
            done += state == ptDone;
            failed = failed || state == ptError;
            finished += !IsLiveStreamState(state);
            doneSize += (*it)->DoneSize();
            sessions += (*it)->SessionCount();
        }
        FDoneSize = doneSize;
        FSessionCount = sessions;
        if (failed || done == int(parts.size()) || finished == int(parts.size()))
            break;
        // A resumable download notes its parts often: a kill loses what arrived since.
        PollSleep(FDownResumable ? 100 : 500);
        noteProgress();
    }
    FSessionCount = 0;
    noteProgress();
    // Nothing was missing: the file was complete when the earlier run ended.
    bool allDone = !parts.empty() || AGoesOn;
    bool changed = false;
    for (const auto& part : parts) {
        allDone = allDone && part->State() == ptDone;
        changed = changed || part->FSawChange.load();
    }
    // Every part's answer states the whole file's length, and they must agree: the file ends at
    // that length (a file that shrank after it was listed would otherwise keep a tail of zeros).
    // Parts that disagree saw the file change between them.
    qint64 agreed = parts.empty() ? size : -1;
    bool lengthAgreed = allDone;
    const TZumoUpDownThread* failedPart = FailedPart(parts);
    QString failure = failedPart ? failedPart->Failure() : QString();
    bool transient = failedPart && failedPart->FailureTransient();
    for (const auto& part : parts) {
        if (!lengthAgreed)
            break;
        part->wait(); // done: its thread is ending
        part->JoinedRun();
        const qint64 total = part->FRangeTotal.load();
        lengthAgreed = total >= 0 && (agreed < 0 || total == agreed);
        agreed = total;
    }
    if (allDone && !lengthAgreed)
        changed = true;
    const bool allMade = int(parts.size()) == count;
    ForgetAllPauses();
    parts.clear(); // stops the rest and waits for their threads
    if (Terminated())
        return TSplitRound::Over;
    if (changed)
        return TSplitRound::Changed;
    if (allDone && ::ftruncate(AFd, off_t(agreed)) != 0) {
        Fail(WriteFailure(dest, errno));
    } else if (allDone && allMade) {
        FStreamEndTickCount = TickCount();
        SetState(ptAfterWork);
    } else {
        Fail(failure, transient);
    }
    return TSplitRound::Over;
}

void TZumoUpDownThread::ExecUploadRange() {
    TDateTime creation = 0, lastWrite = 0, lastAccess = 0;
    GetFile_DateTime(FUpFileName, creation, lastWrite, lastAccess);
    FTotalSize = GetFile_Size(FUpFileName);
    FUpFinalName = QFileInfo(FUpFileName).fileName();
    if (!WaitWhilePaused())
        return;
    FUpRangeRootItem = CreateUploadItem(FUpParentItem.get(), FUpFinalName, false, creation,
                                        lastWrite, lastAccess, true, FUpReplaceId, FUpReplacedItem);
    if (!FUpRangeRootItem)
        return;
    const int count = FZumoFs->UploadRange().SplitCount;
    std::vector<std::unique_ptr<TZumoUpDownThread>> parts =
        MakeParts(SplitRanges(GetFile_Size(FUpFileName), count), 500);
    SetState(ptBeforeWork);
    FStreamStartTickCount = TickCount();
    bool failed = false;
    int done = 0;
    while (!Terminated()) {
        int moving = 0, finished = 0;
        done = 0;
        qint64 doneSize = 0;
        int sessions = 0;
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            TZumoUpDownThread& part = **it;
            if (Terminated()) {
                part.Cancel();
                continue;
            }
            const TZumoStreamState state = part.State();
            moving += state == ptWork || state == ptAfterWork;
            done += state == ptDone;
            failed = failed || state == ptError;
            finished += !IsLiveStreamState(state);
            sessions += part.SessionCount();
            doneSize += part.DoneSize();
        }
        if (State() == ptBeforeWork && moving == int(parts.size()))
            SetState(ptWork);
        FDoneSize = doneSize;
        FSessionCount = sessions;
        if (Terminated() || failed || done == int(parts.size()) || finished == int(parts.size()))
            break;
        PollSleep(500);
    }
    if (!Terminated() && done == count && int(parts.size()) == count) {
        FStreamEndTickCount = TickCount();
        SetState(ptAfterWork);
    } else if (!Terminated()) {
        const TZumoUpDownThread* failedPart = FailedPart(parts);
        Fail(failedPart ? failedPart->Failure() : QString(),
             failedPart && failedPart->FailureTransient());
        for (auto& part : parts)
            part->Cancel();
    }
    FSessionCount = 0;
    ForgetAllPauses();
    parts.clear();
    // The parts wrote into the item under its hidden name when it replaces one; it takes the
    // old one's place only now that all of them are in.
    if (State() == ptAfterWork && WaitWhilePaused() && PlaceUploadFile() &&
        CreateCacheInfo(FUpRangeRootItem.get(), FUpFileName))
        SetState(ptDone);
    DropUnplacedUpload();
}
