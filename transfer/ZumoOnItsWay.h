#pragma once
// Two transfers never write one place: the rule by which a new transfer is refused as already on
// its way, for the program's stream list and the command line's queue alike. Each test looks at
// one transfer worker and is false for one that has finished.
#include "transfer/ZumoUpDownThread.h"

namespace zumotransfer {

// The local path a download of the item named AName into AFolder writes.
QString DownloadPlace(const QString& AFolder, const QString& AName);

// Whether the live ALive stands in the way of a download of AItem to the local path APlace (see
// DownloadPlace): it uploads an item of that name into the item's remote folder or copies or
// moves one there, or it is a download that writes at that place, inside it, or into a folder
// that holds it.
bool DownloadOnItsWay(const TZumoUpDownThread& ALive, const TZumoItem& AItem,
                      const QString& APlace);
// Whether the live ALive stands in the way of an upload named AName into remote folder AParent:
// it uploads, copies or moves an item of that name into the folder, or moves, copies or
// downloads one of that name out of it (names compared without regard to letter case).
bool UploadOnItsWay(const TZumoUpDownThread& ALive, const TZumoItem* AParent, const QString& AName);
// The same for a new download or upload worker ANew (a server-side transfer is never refused).
bool TransferOnItsWay(const TZumoUpDownThread& ALive, const TZumoUpDownThread& ANew);

} // namespace zumotransfer
