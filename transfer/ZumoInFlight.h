#pragma once
// Records of placements in progress, and the repair of what a killed run left of them.
//
// A download puts its new item in place in steps: a hidden temporary file fills beside the
// destination, the old item of that name steps aside under a hidden name, the new one takes its
// place, and only then does the old one go. A run that is killed between these steps would leave
// the hidden entries for ever. So every placement first writes a small record into the program's
// own private folder, naming its destination folder and the hidden entries it makes, before it
// makes them, and removes the record when it is over. The next start repairs what a record still
// names. A record is locked by its writer while it is in use, so a repair never touches the
// placement of a running program.
//
// A record is outside input at the next start: only entries whose names are exactly the
// program's own hidden names, directly inside the recorded folder (a real folder, reached
// without links), are acted on, and links are never followed.
#include "common/UniqueFd.h"

#include <sys/types.h>

class TZumoFileSystem4;

#include <QString>

namespace zumotransfer {

// The folder of the records of the program's placements: inside the client's own cache folder
// (private to the user), the same for the window and `zumo` on one settings file.
QString InFlightFolder(const TZumoFileSystem4& AZumoFs);

// The hidden name of an old item AName set aside while it is replaced, for the time mark
// ATempName (a download's temporary name, DownloadTempName).
QString AsideName(const QString& AName, const QString& ATempName);
// Whether AEntry is exactly a set-aside name of AName, or a download's hidden temporary name.
bool IsAsideName(const QString& AEntry, const QString& AName);
bool IsHiddenTempName(const QString& AEntry);

// Removes an old item set aside at AAside while AOriginal was replaced: to the trash as
// AOriginal when AMoveTrash, else deleted (a link itself, never what it points to).
bool DisposeOfSetAside(const QString& AAside, const QString& AOriginal, bool AMoveTrash);

class TInFlightRecord;

// A record file that a thread keeps for the placements it makes one after another (a folder
// transfer's runner): made and locked with the first, written over for each and emptied after
// it, removed when the slot goes. While it lives, the records made on its thread use it (one at
// a time; a second one at once gets a file of its own).
class TInFlightSlot {
public:
    TInFlightSlot();
    ~TInFlightSlot();
    TInFlightSlot(const TInFlightSlot&) = delete;
    TInFlightSlot& operator=(const TInFlightSlot&) = delete;

private:
    friend class TInFlightRecord;
    bool Take(const QString& ARecordFolder);
    // AFolder as it is reached without links: resolved again only when it is another path, or
    // the path now leads to another folder.
    QString CanonicalFolder(const QString& AFolder);

    TInFlightSlot* FOuter;
    zumo::TUniqueFd FFd;
    QString FPath;
    QString FRecordFolder;
    qsizetype FWritten = 0;
    bool FInUse = false;
    QString FFolder, FCanonical;
    dev_t FFolderDevice = 0;
    ino_t FFolderInode = 0;
};

// The record of one placement: of the item AName in ADestFolder. Without a record folder, or
// when the record cannot be written, the placement goes ahead unrecorded.
class TInFlightRecord {
public:
    TInFlightRecord(const QString& ARecordFolder, const QString& ADestFolder, const QString& AName);
    // Removes the record: the placement is over.
    ~TInFlightRecord();
    TInFlightRecord(const TInFlightRecord&) = delete;
    TInFlightRecord& operator=(const TInFlightRecord&) = delete;

    // Before the entry is made: the hidden temporary file, the set-aside old item.
    void NoteTemp(const QString& AEntry);
    void NoteAside(const QString& AEntry);
    // The new item is complete and takes (or has taken) its place: an old item set aside is no
    // longer to be put back.
    void NotePlaced();

private:
    void Write();

    qsizetype FWritten = 0;         // bytes of the record file
    TInFlightSlot* FSlot = nullptr; // the thread's record file, when it is used
    zumo::TUniqueFd FFd;
    QString FPath;
    QString FFolder;
    QString FName;
    QString FTemp;
    QString FAside;
    bool FPlaced = false;
};

struct TInFlightRepair {
    int Restored = 0; // old items put back in their place
    int Removed = 0;  // old items and temporary files that went
    int Left = 0;     // records kept: entries that could not be settled
};

// Repairs what the records in ARecordFolder name, unless their writer still runs: a set-aside
// old item whose name is free again is put back; one whose place a complete new item took goes
// (to the trash when AMoveTrash, else deleted); a temporary file is removed. Records that are
// settled are removed; unreadable or foreign ones are removed without touching anything.
TInFlightRepair RepairInFlight(const QString& ARecordFolder, bool AMoveTrash);
// The repair at a start of the program, with the client's record folder and trash setting.
TInFlightRepair RepairInFlight(const TZumoFileSystem4& AZumoFs);

} // namespace zumotransfer
