#pragma once
// Byte ranges of a split transfer.
#include <QtGlobal>
#include <utility>
#include <vector>

namespace zumotransfer {

// ACount ranges of a file of ASize bytes: part k starts at k * (ASize / ACount); every part but
// the last ends one byte before the next begins; the last has the end -1 (the rest of the file,
// remainder included).
std::vector<std::pair<qint64, qint64>> SplitRanges(qint64 ASize, int ACount);

} // namespace zumotransfer
