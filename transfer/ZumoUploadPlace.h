#pragma once
// Replacing a remote item by an upload: the new item is written under a hidden temporary name
// in the same folder and takes the old one's place only when it is complete, so that the old
// item is never gone before its successor is whole.
#include <QString>

namespace zumotransfer {

// What a hidden name of the program's own marks its item as.
enum class TUploadTempKind { NewItem, OldItem };

// A hidden name for an upload's new item (or the old item set aside) beside AName:
// "." AName "." time and a random mark, ".zumo-upload" (or ".zumo-replaced"); AName is cut
// short, at a character boundary, so that the whole stays within 255 bytes of UTF-8.
QString UploadTempName(const QString& AName, TUploadTempKind AKind);
// Whether AName is such a hidden name.
bool IsUploadTempName(const QString& AName);

} // namespace zumotransfer
