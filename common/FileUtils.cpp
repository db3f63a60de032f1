// Copy, move, delete, attributes, sizes and path/name rules.
#include "common/FileUtils.h"

#include "common/FileUtilsNative.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

using namespace fileutils_native;

namespace {

QByteArray ParentOf(const QByteArray& APath) {
    const qsizetype slash = APath.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return APath.left(slash);
}

bool Exists(const QByteArray& APath) {
    struct stat st;
    return ::lstat(APath.constData(), &st) == 0;
}

// Flushes a folder so that a rename inside it survives a crash.
void SyncFolder(const QByteArray& AFolder) {
    TFd fd(::open(AFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen())
        ::fsync(fd.Get());
}

// Renames without ever replacing an existing entry.
bool RenameNoReplace(const QByteArray& ASource, const QByteArray& ADest) {
    if (::renameat2(AT_FDCWD, ASource.constData(), AT_FDCWD, ADest.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails on an existing name, like the rename.
    if (::link(ASource.constData(), ADest.constData()) != 0)
        return false;
    ::unlink(ASource.constData());
    return true;
}

bool RenameEntry(const QByteArray& ASource, const QByteArray& ADest, bool AReplace) {
    if (AReplace)
        return ::rename(ASource.constData(), ADest.constData()) == 0;
    return RenameNoReplace(ASource, ADest);
}

bool CopyBytes(int AIn, int AOut) {
    // In-kernel copy first; plain reads and writes where the file systems do not allow it.
    for (;;) {
        const ssize_t n = ::copy_file_range(AIn, nullptr, AOut, nullptr, 1 << 30, 0);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                errno == EPERM)
                break;
            return false;
        }
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(AIn, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteAll(AOut, buffer, n))
            return false;
    }
}

// Copies the file's bytes, permissions and last-write time into a new file beside ADest and
// renames that into place, so that ADest is never seen half written and a link there is
// replaced rather than followed.
bool CopyIntoPlace(const QByteArray& ASource, const QByteArray& ADest, bool AReplace,
                   bool ADurable) {
    TFd in(::open(ASource.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in.IsOpen() || ::fstat(in.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    const QByteArray folder = ParentOf(ADest);
    QByteArray temp = folder + "/.zumo-copy-XXXXXX";
    TFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.IsOpen())
        return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    bool ok = CopyBytes(in.Get(), out.Get()) && ::fchmod(out.Get(), st.st_mode & 0777) == 0 &&
              ::futimens(out.Get(), times) == 0;
    if (ok && ADurable)
        ok = ::fsync(out.Get()) == 0;
    ok = out.Close() && ok;
    ok = ok && RenameEntry(temp, ADest, AReplace);
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    if (ADurable)
        SyncFolder(folder);
    return true;
}

bool CopyOnce(const QByteArray& ASource, const QByteArray& ADest, bool AReplace) {
    struct stat st;
    if (::lstat(ADest.constData(), &st) == 0) {
        // A read-only destination refuses the copy whatever the caller's privileges are.
        if (!AReplace || (!S_ISLNK(st.st_mode) && ModeIsReadOnly(st.st_mode)))
            return false;
    }
    return CopyIntoPlace(ASource, ADest, AReplace, false);
}

// Gives the owner read and write permission; a link is not touched (there is nothing to clear).
bool ClearAttributes(const QByteArray& APath) {
    struct stat st;
    if (::lstat(APath.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;
    return ::chmod(APath.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR) == 0;
}

bool MoveOnce(const QByteArray& ASource, const QByteArray& ADest, bool AReplace) {
    if (RenameEntry(ASource, ADest, AReplace)) {
        SyncFolder(ParentOf(ADest));
        const QByteArray sourceFolder = ParentOf(ASource);
        if (sourceFolder != ParentOf(ADest))
            SyncFolder(sourceFolder);
        return true;
    }
    if (errno != EXDEV)
        return false;
    if (!CopyIntoPlace(ASource, ADest, AReplace, true))
        return false;
    // As with a cross-volume move elsewhere: a source that cannot be deleted stays; the copy
    // is in place, so the move counts as done.
    ::unlink(ASource.constData());
    return true;
}

bool IsBlank(QChar AChar) {
    return AChar.unicode() <= u' ';
}

} // namespace

namespace fileutils_native {

bool WriteFileReplacing(const QString& AFileName, const QByteArray& AData, mode_t AMode) {
    if (AFileName.isEmpty())
        return false;
    const QByteArray path = NativePath(AFileName);
    QByteArray temp = ParentOf(path) + "/.zumo-save-XXXXXX";
    TFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.IsOpen())
        return false;
    bool ok = WriteAll(fd.Get(), AData.constData(), AData.size()) && ::fchmod(fd.Get(), AMode) == 0;
    ok = fd.Close() && ok;
    if (!ok || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool MakePrivatePath(const QString& APath) {
    const QString path = QDir::cleanPath(QDir(APath).absolutePath());
    for (qsizetype slash = path.indexOf(u'/', 1);; slash = path.indexOf(u'/', slash + 1)) {
        const QByteArray part = QFile::encodeName(slash < 0 ? path : path.left(slash));
        struct stat st;
        if (::stat(part.constData(), &st) != 0 && ::mkdir(part.constData(), 0700) != 0 &&
            errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    return QFileInfo(path).isDir();
}

} // namespace fileutils_native

bool FileCopy(const QString& ASource, const QString& ADest, bool AReplace, bool AForce) {
    if (ASource.isEmpty() || ADest.isEmpty())
        return false;
    const QByteArray source = NativePath(ASource);
    const QByteArray dest = NativePath(ADest);
    if (CopyOnce(source, dest, AReplace))
        return true;
    if (!AForce || !ClearAttributes(dest))
        return false;
    return CopyOnce(source, dest, true);
}

bool MoveFile(const QString& ASource, const QString& ADest, bool AReplace) {
    if (ASource.isEmpty() || ADest.isEmpty())
        return false;
    const QByteArray source = NativePath(ASource);
    const QByteArray dest = NativePath(ADest);
    if (MoveOnce(source, dest, AReplace))
        return true;
    // Only clear the way when there is something to move: a missing source must not cost the
    // destination.
    if (!AReplace || !Exists(source) || !Exists(dest) || !DeleteFileForce(ADest))
        return false;
    return MoveOnce(source, dest, AReplace);
}

bool DeleteFileForce(const QString& AFileName) {
    if (AFileName.isEmpty())
        return false;
    const QByteArray path = NativePath(AFileName);
    if (::unlink(path.constData()) == 0)
        return true;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) ||
        !ModeIsReadOnly(st.st_mode))
        return false;
    return ClearAttributes(path) && ::unlink(path.constData()) == 0;
}

bool IsReadOnlyFile(const QString& AFileName) {
    struct stat st;
    return !AFileName.isEmpty() && ::stat(NativePath(AFileName).constData(), &st) == 0 &&
           ModeIsReadOnly(st.st_mode);
}

bool SetFileReadOnly(const QString& AFileName, bool AReadOnly) {
    if (AFileName.isEmpty())
        return false;
    const QByteArray path = NativePath(AFileName);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if (!AReadOnly)
        return ClearAttributes(path);
    return ::chmod(path.constData(), (st.st_mode & 07777) & ~(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

qint64 GetFile_Size(const QString& AFileName) {
    struct stat st;
    if (AFileName.isEmpty() || ::stat(NativePath(AFileName).constData(), &st) != 0 ||
        S_ISDIR(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

QString ExtractDirectoryPath(const QString& APath) {
    qsizetype end = APath.size();
    while (end > 1 && APath[end - 1] == u'/')
        --end;
    return APath.left(end);
}

bool PermitFileName(const QString& AName) {
    qsizetype begin = 0;
    qsizetype end = AName.size();
    while (begin < end && IsBlank(AName[begin]))
        ++begin;
    while (end > begin && IsBlank(AName[end - 1]))
        --end;
    const QStringView name = QStringView(AName).mid(begin, end - begin);
    if (name.isEmpty() || name.size() > 259 || name.endsWith(u'.'))
        return false;
    return ForbiddenFileNameChar(AName).isNull(); // the blanks around hold none
}

QChar ForbiddenFileNameChar(const QString& AName) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : AName)
        if (forbidden.contains(c))
            return c;
    return QChar();
}
