#pragma once
// Byte ranges of a split transfer.
#include <QtGlobal>

class TZumoFileSystem4;
class TZumoItem;
struct TZumoRangeInfo;
#include <utility>
#include <vector>

namespace zumotransfer {

// ACount ranges of a file of ASize bytes: part k starts at k * (ASize / ACount); every part but
// the last ends one byte before the next begins; the last has the end -1 (the rest of the file,
// remainder included).
std::vector<std::pair<qint64, qint64>> SplitRanges(qint64 ASize, int ACount);

// Whether a whole-file transfer of ASize bytes of AItem (the file of a download, the remote
// folder of an upload) goes over several sessions with the settings ARange: not for a device
// reached directly on the local network or through a direct-access entry in effect (only while
// Direct Access is on), not below MinSize, not with fewer than 2 parts or fewer bytes than
// parts, not for an excluded device version.
bool SplitTest(const TZumoFileSystem4& AZumoFs, const TZumoItem* AItem, qint64 ASize,
               const TZumoRangeInfo& ARange);

} // namespace zumotransfer
