#pragma once
// Local files of the transfers: names of temporary and part files, files created exclusively,
// and the checks that keep names from the service inside the destination folder.
#include "common/UniqueFd.h"

#include <QString>
#include <functional>

namespace zumotransfer {

// "_" and AStart in upper-case hexadecimal ("0" when negative), then "_" and AEnd when it is not
// negative: the range mark of upload part files.
QString RangeSuffix(qint64 AStart, qint64 AEnd);
// Temporary file of a download: local time "yyyymmdd_hhnnsszzz" and ".temp", the thousandths
// moved on by a count so that names made at once differ. (The parts of a split download have
// none: they write into the download's own file.)
QString DownloadTempName();
// Part file of a split upload: local time "yymmddhhnnsszzz_" and the range mark.
QString UploadPartName(qint64 AStart, qint64 AEnd);

// Creates a new file in AFolder, named by AMakeName, exclusively (never an existing file, never
// through a symbolic link), readable and writable by the owner only, open for reading and
// writing. A name taken already is made again (the names carry the time). Returns the
// descriptor, -1 on failure; APath receives the full path.
int CreateExclusiveFile(const QString& AFolder, const std::function<QString()>& AMakeName,
                        QString& APath);

// Opens an existing regular file without following a symbolic link (and without waiting on a
// pipe); -1 on failure.
int OpenExistingFile(const QString& APath, bool AWrite);
// Whether a local file can be uploaded: a regular file (not through a link) that opens and
// yields its first byte.
bool LocalFileReadable(const QString& APath);

using TLocalFd = zumo::TUniqueFd;

// Why a local step failed, in words for the user: AWhat and the system's words for AErrno
// ("cannot create a file in /home/a/Downloads: permission denied"); AWhat alone for 0.
QString LocalFailure(const QString& AWhat, int AErrno);
// The same for the usual steps: "cannot make the folder", "cannot create a file in", "cannot
// write" and "cannot read" the path.
QString MakeFolderFailure(const QString& AFolder, int AErrno);
QString NewFileFailure(const QString& AFolder, int AErrno);
QString WriteFailure(const QString& APath, int AErrno);
QString ReadFailure(const QString& APath, int AErrno);

// Whether anything (a file, a folder or a link, even a dangling one) is at the path.
bool PathExists(const QString& APath);
// Renames AFrom to ATo only while nothing is at ATo (errno EEXIST when something is).
bool RenameNoReplace(const QString& AFrom, const QString& ATo);
// The name of a local file or folder, without the folder that holds it.
QString LocalName(const QString& APath);
// Whether APath, with links resolved, lies inside ARoot (both must exist).
bool LiesInside(const QString& ARoot, const QString& APath);
// Case-sensitive comparison of two folder paths, trailing separators ignored.
bool SameFolder(const QString& A, const QString& B);

} // namespace zumotransfer
