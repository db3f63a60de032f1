#pragma once
// Small POSIX helpers shared by the file utilities and the folder enumeration (not for callers
// outside common/).
#include "common/DateTime.h"
#include "common/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace fileutils_native {

inline QByteArray NativePath(const QString& APath) {
    return QFile::encodeName(APath);
}

using TFd = zumo::TUniqueFd;

// A file-system time as local wall-clock date-time.
TDateTime TimespecToLocalDateTime(const struct timespec& ATime);
// A local wall-clock date-time as a file-system time.
struct timespec LocalDateTimeToTimespec(TDateTime AValue);

// Writes every byte, retrying after interruptions and short writes.
inline bool WriteAll(int AFd, const char* AData, qsizetype ASize) {
    return ASize >= 0 && zumo::WriteAll(AFd, AData, size_t(ASize));
}

// Writes a whole file through a new private file beside it (O_EXCL) that is renamed into
// place, so that the name shows the old or the new content and a link there is replaced, not
// followed. AMode is the final permission.
bool WriteFileReplacing(const QString& AFileName, const QByteArray& AData, mode_t AMode);

// Makes the folder and its missing parents, each private to the user (mode 0700); true when it
// is a folder afterwards.
bool MakePrivatePath(const QString& APath);

// The read-only attribute of this program: the owner may not write.
inline bool ModeIsReadOnly(mode_t AMode) {
    return (AMode & S_IWUSR) == 0;
}

} // namespace fileutils_native
