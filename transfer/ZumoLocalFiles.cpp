/*
 * Helpers for transfers that touch local files: they build download temporary names and upload
 * part names, turn errno into failure text for the user, and open, create, rename and compare
 * local paths. Creation and opening use raw descriptors with O_NOFOLLOW and O_CLOEXEC. On failure
 * they return -1 or false and leave errno for the caller, whose words come from LocalFailure and
 * its four wrappers.
 */
#include "transfer/ZumoLocalFiles.h"

#include "client/HttpFailure.h"
#include "common/DateTime.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zumotransfer {

// The range is written in capital hex, start then end: 4096 and 8191 give "_1000_1FFF". A negative
// start writes "0" and a negative end is left out, so -1 and -1 give "_0".
QString RangeSuffix(qint64 AStart, qint64 AEnd) {
    QString suffix =
        u'_' + (AStart < 0 ? QStringLiteral("0") : QString::number(AStart, 16).toUpper());
    if (AEnd >= 0)
        suffix += u'_' + QString::number(AEnd, 16).toUpper();
    return suffix;
}

QString DownloadTempName() {
    // Several downloads start in the same millisecond (a folder's small files): the thousandths
    // are moved on by a count of the names made, so that each asks for a name of its own rather
    // than finding the one taken and waiting for the clock.
    static std::atomic<unsigned> made{0};
    // The local wall clock, as "yyyymmdd_hhnnsszzz" (formatted here: a folder of small files asks
    // for a name per file).
    const qint64 wall = DateTimeToMSecs(Now()) - DateTimeToMSecs(UnixDateDelta);
    // The local milliseconds since the Unix epoch are read back with gmtime_r, which applies no
    // time zone, so the fields are the local date and time.
    const time_t secs = time_t(wall / 1000);
    tm fields{};
    ::gmtime_r(&secs, &fields);
    // With 998 ms and a count of 3, the mark is 1001 % 1000 = 1. Only the thousandths are moved
    // on; the seconds stay as the clock gives them.
    const unsigned thousandths = unsigned(wall % 1000 + made.fetch_add(1)) % 1000;
    char name[40];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d%03u.temp", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  thousandths);
    return QString::fromLatin1(name);
}

QString UploadPartName(qint64 AStart, qint64 AEnd) {
    return FormatDateTime(QStringLiteral("yymmddhhnnsszzz_"), Now()) + RangeSuffix(AStart, AEnd);
}

QString LocalFailure(const QString& AWhat, int AErrno) {
    const QString reason = SystemErrorText(AErrno);
    return reason.isEmpty() ? AWhat : AWhat + QStringLiteral(": ") + reason;
}

QString MakeFolderFailure(const QString& AFolder, int AErrno) {
    return LocalFailure(QStringLiteral("cannot make the folder %1").arg(AFolder), AErrno);
}

QString NewFileFailure(const QString& AFolder, int AErrno) {
    return LocalFailure(QStringLiteral("cannot create a file in %1").arg(AFolder), AErrno);
}

QString WriteFailure(const QString& APath, int AErrno) {
    return LocalFailure(QStringLiteral("cannot write %1").arg(APath), AErrno);
}

QString ReadFailure(const QString& APath, int AErrno) {
    return LocalFailure(QStringLiteral("cannot read %1").arg(APath), AErrno);
}

int CreateExclusiveFile(const QString& AFolder, const std::function<QString()>& AMakeName,
                        QString& APath) {
    // At most 100 names are tried. Only EEXIST leads to another try, after a 1 ms pause; any other
    // error ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        APath = AFolder + u'/' + AMakeName();
        const int fd = ::open(QFile::encodeName(APath).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
        QThread::msleep(1); // the next name carries a later time
    }
    const int error = errno; // for the caller's words
    // On failure APath is empty and -1 is returned. errno is saved around clear() so that the
    // open's reason survives.
    APath.clear();
    errno = error;
    return -1;
}

int OpenExistingFile(const QString& APath, bool AWrite) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_NOFOLLOW makes the open
    // fail when the last component is a link.
    const int fd = ::open(QFile::encodeName(APath).constData(),
                          (AWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // The reason stays for the caller's words.
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool LocalFileReadable(const QString& APath) {
    TLocalFd fd(OpenExistingFile(APath, false));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0)
        return false;
    char first = 0;
    // A one-byte read proves the content can be read; an empty file counts as readable without
    // one.
    return st.st_size == 0 || ::pread(fd.Get(), &first, 1, 0) == 1;
}

bool RenameNoReplace(const QString& AFrom, const QString& ATo) {
    // When ATo already exists, the rename fails and both entries stay as they are; the check and
    // the rename happen as one step.
    return ::renameat2(AT_FDCWD, QFile::encodeName(AFrom).constData(), AT_FDCWD,
                       QFile::encodeName(ATo).constData(), RENAME_NOREPLACE) == 0;
}

QString LocalName(const QString& APath) {
    return QFileInfo(QDir::cleanPath(APath)).fileName();
}

bool PathExists(const QString& APath) {
    struct stat st {};
    return !APath.isEmpty() && ::lstat(QFile::encodeName(APath).constData(), &st) == 0;
}

bool LiesInside(const QString& ARoot, const QString& APath) {
    const QString root = QFileInfo(ARoot).canonicalFilePath();
    const QString path = QFileInfo(APath).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return false;
    // Both paths are resolved through links first. The added slash keeps /a from containing /ab,
    // and a root of / is used as it is because it already ends in a slash.
    return path == root || path.startsWith(root == u"/" ? root : root + u'/');
}

bool SameFolder(const QString& A, const QString& B) {
    // The folder parts are compared as text, with no resolving of links or dots.
    return ExtractDirectoryPath(A) == ExtractDirectoryPath(B);
}

} // namespace zumotransfer
