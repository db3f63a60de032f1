// Downloads that go on in a later run: the record of a cut-off download and its checks.
#include "common/FileUtils.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoResume.h"
#include "transfer/ZumoUpDownThread.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace zumotransfer;

namespace {

// The size of the regular file at APath (links not followed); -1 when there is none.
qint64 RegularFileSize(const QString& APath) {
    struct stat st {};
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

} // namespace

QString TZumoUpDownThread::ResumePath() const {
    // The folder as it is reached without links, like the record of the placement.
    const QString folder = QFileInfo(ExtractDirectoryPath(FDownDestFolder)).canonicalFilePath();
    return folder.isEmpty() ? QString()
                            : ResumeRecordPath(RecordFolder(), folder, FDownZumoItem->ItemName);
}

void TZumoUpDownThread::DropResumeLeftovers() const {
    if (FStreamType != psDownload || !FDownZumoItem || FDownZumoItem->ItemType != piFile)
        return;
    const QString path = ResumePath();
    if (!path.isEmpty())
        DropResume(path, QFileInfo(ExtractDirectoryPath(FDownDestFolder)).canonicalFilePath());
}

void TZumoUpDownThread::TakeResume() {
    FResume.reset();
    const QString path = ResumePath();
    const QString folder = QFileInfo(ExtractDirectoryPath(FDownDestFolder)).canonicalFilePath();
    TResumeRecord record;
    const bool readable = !path.isEmpty() && ReadResumeRecord(path, record);
    // A download of another run still writes into it: it stays that run's.
    if (readable && TempFileHeld(folder + u'/' + record.Temp))
        return;
    if (!readable) {
        if (!path.isEmpty())
            DropResume(path, folder); // a record that does not read is no record
        return;
    }
    const qint64 onDisk = RegularFileSize(folder + u'/' + record.Temp);
    // The record must be of this very item as listed now; a whole download's finished bytes
    // are those of its file, a split one's file has the item's size.
    const bool whole = record.Parts.size() == 1;
    bool usable = FDownContinue && record.ItemId == FDownZumoItem->ItemId &&
                  record.Size == FDownZumoItem->Size && record.MTime == FDownZumoItem->MTime &&
                  onDisk >= 0 && (whole ? onDisk <= record.Size : onDisk == record.Size);
    if (usable) {
        QString failure;
        // A changed item starts again from zero, with its size as it is now.
        usable = CheckRemoteUnchanged(failure, true) == TRemoteCheck::Same;
    }
    if (!usable) {
        DropResume(path, folder);
        return;
    }
    if (whole)
        record.Parts.front().Done = onDisk;
    FResume = std::move(record);
}

void TZumoUpDownThread::SaveResume(const QString& ATempPath,
                                   const std::vector<TResumePart>& AParts) {
    if (!FDownResumable || ATempPath.isEmpty())
        return;
    TResumeRecord record;
    record.ItemId = FDownZumoItem->ItemId;
    record.Size = FDownZumoItem->Size;
    record.MTime = FDownZumoItem->MTime;
    record.Temp = LocalName(ATempPath);
    record.Parts = AParts;
    WriteResumeRecord(ResumePath(), record);
}

bool TZumoUpDownThread::KeepForResume(const QString& ATempPath,
                                      const std::vector<TResumePart>& AParts) {
    if (!FDownResumable)
        return false;
    const bool keep = !ATempPath.isEmpty() && RegularFileSize(ATempPath) > 0 &&
                      (State() == ptCancel || Terminated());
    if (keep)
        SaveResume(ATempPath, AParts);
    else
        ::unlink(QFile::encodeName(ResumePath()).constData());
    return keep;
}
