#pragma once
// Local file operations used by the transfers, the listing cache and the main window. None of
// them throws or keeps state: failures come back as false, -1, 0 or an empty string, and any
// thread may call them.
//
// A file is "read-only" when its owner has no write permission; "clearing the attributes" gives
// the owner read and write permission again. The check is made by this code, so a read-only file
// is protected from FileCopy even for a user whom the kernel would let write.
#include "common/DateTime.h"

#include <QString>

// Copies ASource to ADest, keeping its permissions and last-write time. Without AReplace an
// existing destination makes the copy fail, as does a read-only one. When the copy fails and
// AForce is set, the destination's attributes are cleared and, if that worked, the copy is tried
// once more, replacing. The destination appears whole or not at all (written beside it, then
// renamed), and a symbolic link there is replaced, never written through.
bool FileCopy(const QString& ASource, const QString& ADest, bool AReplace, bool AForce);

// Moves or renames a file (a folder within one file system). Across file systems the file is
// copied and the source deleted. The move is flushed to disk before returning. With AReplace an
// existing destination is replaced, removing it by force when a plain replace fails (never when
// the source is missing, so a failed move cannot cost the destination).
bool MoveFile(const QString& ASource, const QString& ADest, bool AReplace);

// Deletes a file (not a folder); a read-only file whose deletion failed gets its attributes
// cleared and is deleted once more.
bool DeleteFileForce(const QString& AFileName);

// Whether something exists at the path whose owner may not write it.
bool IsReadOnlyFile(const QString& AFileName);

// Sets the read-only attribute (removes every write permission) or clears the attributes (owner
// may read and write). A symbolic link is left alone and gives false.
bool SetFileReadOnly(const QString& AFileName, bool AReadOnly);

// Size in bytes of the file, or -1 when there is none (a folder does not count).
qint64 GetFile_Size(const QString& AFileName);

// Last-write time in local time; 0 when nothing exists at the path (folders count).
TDateTime GetFile_DateTime(const QString& AFileName);

// Creation, last-write and last-access times in local time. All three are first set to now; they
// keep that and the result is false when nothing exists at the path or the file cannot be opened
// (another writer holds its lock). Where the file system keeps no creation time, the last-write
// time stands in for it.
bool GetFile_DateTime(const QString& AFileName, TDateTime& ACreation, TDateTime& ALastWrite,
                      TDateTime& ALastAccess);

// Sets the last-write time (local) of the file or folder at the trimmed path, one trailing
// separator removed; the last-access time is kept. Linux keeps no settable creation time, so
// ACreation is not applied.
void SetFile_TimeStamp(const QString& AFileName, TDateTime ACreation, TDateTime ALastWrite);

// Deletes everything inside ADir depth first, read-only files included, and then ADir itself
// unless AContentsOnly. Stops at the first failure and leaves the rest. A symbolic link inside is
// removed as a link, never followed; ADir itself, when it is a link, is removed as a link unless
// only its contents are asked for. An empty path gives false.
bool ForceDeleteDirectory(const QString& ADir, bool AContentsOnly);

// The path without trailing separators; the root "/" keeps its separator.
QString ExtractDirectoryPath(const QString& APath);

// Whether the name, blanks around it removed, is usable as a file or folder name: not empty, at
// most 259 characters, not ending in ".", none of \ / : * ? " < > |.
bool PermitFileName(const QString& AName);
// The first character of AName that PermitFileName refuses anywhere (\ / : * ? " < > |); a null
// QChar when there is none.
QChar ForbiddenFileNameChar(const QString& AName);

// Writes the text as UTF-16LE code units without a byte-order mark: appended to an existing
// file with AAppend, else into a new or truncated file (created with mode 0600). A second writer
// holding the file at that moment makes this fail, leaving its content alone.
bool String_SaveToFile(const QString& AFileName, const QString& AText, bool AAppend);
// The same text form, written into a new hidden file beside AFileName (mode 0600) that then
// replaces it in one step: a reader meets the old content or the new, never a part. Of two
// writers at once the later one's content stays.
bool String_ReplaceFile(const QString& AFileName, const QString& AText);

// Reads the whole file as UTF-16LE (no byte-order-mark handling) or, with AAnsi, as the system's
// 8-bit text, which is UTF-8 here. False (and an empty text) when it cannot be read.
bool String_LoadFromFile(const QString& AFileName, QString& AText, bool AAnsi);
