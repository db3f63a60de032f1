#pragma once
// What runs that were killed in the middle of placing downloads leave in a real folder: hidden
// set-aside old items and temporary files, with their records written as a killed run leaves
// them (unlocked) into the program's record folder; among them records that point elsewhere or
// name entries that are not the program's own. ExpectRepaired checks what the repair at the next
// start made of it all.
#include <QString>

namespace zumotest {

class InFlightLeftovers {
public:
    // Makes the leftovers in ARoot/dest (and beside it) and their records in ARecordFolder.
    InFlightLeftovers(const QString& ARecordFolder, const QString& ARoot);
    // The repair is over: old items whose place is free are back, old items replaced by a
    // complete new one and orphan temporary files are gone, and everything a record names
    // outside the program's own names or folders is as it was.
    void ExpectRepaired() const;
    QString Dest() const { return FRoot + QStringLiteral("/dest"); }

private:
    void Record(const QString& AFile, const QString& AFolder, const QString& AName,
                const QString& ATemp, const QString& AAside, bool APlaced) const;
    QString FRecords;
    QString FRoot;
};

} // namespace zumotest
