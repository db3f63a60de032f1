#pragma once
// Records of downloads that may go on in a later run.
//
// A download of `zumo get` that is cut off (Ctrl-C, SIGTERM, a kill, a crash) leaves its hidden
// temporary file beside the destination and a small record in the program's private record
// folder: the item's id, size and modify time, the temporary file's name and the finished range
// of each part. `zumo get --continue` reads it back, checks with getFile that the item is
// unchanged and asks only for the missing ranges. The record is written whole to a new name and
// renamed over the old one, so a reader sees the last complete record or none.
//
// A record is outside input at the next start: it is read bounded and checked, and anything
// unexpected makes the download start from zero.
#include "common/DateTime.h"

#include <QString>
#include <vector>

namespace zumotransfer {

struct TResumePart {
    qint64 Start = 0;
    qint64 End = -1; // the last byte of the part; -1: to the end of the file
    qint64 Done = 0; // the first byte of the part not yet on disk
};

struct TResumeRecord {
    QString ItemId;
    qint64 Size = -1;
    TDateTime MTime = 0;
    QString Temp; // the hidden temporary file's name, beside the destination
    // One part for a whole download (its finished bytes are those of the temporary file);
    // several for a split one.
    std::vector<TResumePart> Parts;
};

// The record of the download of a file named AName into ADestFolder (a canonical folder path)
// within ARecordFolder; empty without a record folder.
QString ResumeRecordPath(const QString& ARecordFolder, const QString& ADestFolder,
                         const QString& AName);

// Writes the record (private, to a new name, then renamed); false when it could not be.
bool WriteResumeRecord(const QString& APath, const TResumeRecord& ARecord);

// Reads and checks a record: false for a missing, oversized or malformed one, or one whose
// parts do not tile the item's size.
bool ReadResumeRecord(const QString& APath, TResumeRecord& varRecord);

// A download holds its temporary file (open as AFd) while it writes into it; another run that
// finds the file held neither goes on from it nor removes it.
void HoldTempFile(int AFd);
bool TempFileHeld(const QString& APath);

// Removes the record and the temporary file it names in ADestFolder (only a regular file under
// the program's own hidden temporary name, links never followed).
void DropResume(const QString& APath, const QString& ADestFolder);

// Whether a record in ARecordFolder still needs the temporary file ATemp of the download of
// AName into ADestFolder: the repair at the next start leaves it to `zumo get --continue`.
bool ResumeNeedsTemp(const QString& ARecordFolder, const QString& ADestFolder, const QString& AName,
                     const QString& ATemp);

} // namespace zumotransfer
