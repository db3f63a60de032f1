#pragma once
// Names in the listing cache. The cache operations themselves are members of the client.
#include "client/ZumoItem.h"

#include <QString>

// Entry name of a node's listing: "root" for no item (the device list); otherwise the MD5 of
// "DeviceId\ServiceId\ItemId", then the page index in upper-case hexadecimal of at least two
// digits when it is 0 or more, then "h" when hidden files are included.
QString CreateHash(const TZumoItem* AItem, int AOffset, bool AShowHidden);

// Extension of an item cache folder (one per cached remote file) and the name of the
// cache-info file inside it.
inline const QString& ItemCacheExtension() {
    static const QString ext = QStringLiteral(".file");
    return ext;
}
// The picture files of a preview fetch inside an item cache folder.
inline const QString& ThumbnailCacheFileName() {
    static const QString name = QStringLiteral(".thumbnail.tmp");
    return name;
}
inline const QString& PreviewCacheFileName() {
    static const QString name = QStringLiteral(".preview.tmp");
    return name;
}
// Whether a name is one of the program's own files in an item cache folder (an item of that
// name keeps its copy in a sub-folder, out of their way).
bool IsItemCacheOwnName(const QString& AName);

// Creates a folder with its missing parents; the folder itself is private to the user (0700).
// False when it does not exist afterwards.
bool ForcePrivateDirectory(const QString& ADir);

// Whether a name can stand as one component of a local path: not empty, not "." or "..", no
// "/", NUL or other control characters, at most 255 bytes in UTF-8.
bool IsSafePathComponent(const QString& AName);
