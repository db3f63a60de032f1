// File and folder time stamps in local time.
#include "common/FileUtils.h"

#include "common/FileUtilsNative.h"

#include <fcntl.h>
#include <sys/file.h>

using namespace fileutils_native;

namespace fileutils_native {

// Nanoseconds are truncated to whole milliseconds, so 123456789 ns becomes 123 ms.
TDateTime TimespecToLocalDateTime(const struct timespec& ATime) {
    return UnixToLocalDateTime(qint64(ATime.tv_sec), int(ATime.tv_nsec / 1000000));
}

// Division truncates toward zero, so a time before 1970 leaves a negative remainder. For example,
// -1500 ms first yields -1 s and -500000000 ns, which is corrected to -2 s and 500000000 ns. This
// keeps tv_nsec within 0 to 999999999.
struct timespec LocalDateTimeToTimespec(TDateTime AValue) {
    const qint64 msecs = LocalDateTimeToUnixMSecs(AValue);
    struct timespec ts;
    ts.tv_sec = time_t(msecs / 1000);
    ts.tv_nsec = long(msecs % 1000) * 1000000;
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000;
    }
    return ts;
}

} // namespace fileutils_native

namespace {

// Copies the statx stamp into a timespec so both stat paths share one conversion.
TDateTime StatxToLocal(const struct statx_timestamp& ATime) {
    struct timespec ts;
    ts.tv_sec = time_t(ATime.tv_sec);
    ts.tv_nsec = long(ATime.tv_nsec);
    return TimespecToLocalDateTime(ts);
}

} // namespace

// Returns 0 when the name is empty or stat fails. Because stat follows links, a link reports its
// target's last-write time.
TDateTime GetFile_DateTime(const QString& AFileName) {
    struct stat st;
    if (AFileName.isEmpty() || ::stat(NativePath(AFileName).constData(), &st) != 0)
        return 0;
    return TimespecToLocalDateTime(st.st_mtim);
}

// All three outputs start as the current time and keep it on any failure. The first stat decides
// whether O_DIRECTORY is needed, and a file held under an exclusive flock fails at once. statx on
// the open descriptor with an empty path and AT_EMPTY_PATH queries that file itself. When the file
// system gives no birth time, creation falls back to the last-write time.
bool GetFile_DateTime(const QString& AFileName, TDateTime& ACreation, TDateTime& ALastWrite,
                      TDateTime& ALastAccess) {
    const TDateTime now = Now();
    ACreation = now;
    ALastWrite = now;
    ALastAccess = now;
    if (AFileName.isEmpty())
        return false;
    const QByteArray path = NativePath(AFileName);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    const bool folder = S_ISDIR(st.st_mode);
    TFd fd(
        ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0)));
    if (!fd.IsOpen())
        return false;
    // A file is read only when nobody is writing it under a lock (such as String_SaveToFile).
    if (!folder && ::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return false;
    struct statx stx;
    if (::statx(fd.Get(), "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return false;
    ALastWrite = StatxToLocal(stx.stx_mtime);
    ALastAccess = StatxToLocal(stx.stx_atime);
    ACreation = (stx.stx_mask & STATX_BTIME) ? StatxToLocal(stx.stx_btime) : ALastWrite;
    return true;
}

// Trims blanks and drops one trailing "/", keeping "/" alone. UTIME_OMIT leaves the access time
// unchanged, links are followed, and a failure is not reported.
void SetFile_TimeStamp(const QString& AFileName, TDateTime ACreation, TDateTime ALastWrite) {
    Q_UNUSED(ACreation); // Linux has no settable creation time.
    QString path = AFileName.trimmed();
    if (path.isEmpty())
        return;
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const struct timespec times[2] = {{0, UTIME_OMIT}, LocalDateTimeToTimespec(ALastWrite)};
    ::utimensat(AT_FDCWD, NativePath(path).constData(), times, 0);
}
