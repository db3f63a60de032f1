// Recursive folder deletion. Works on descriptors relative to each opened folder, so that an
// entry swapped for a symbolic link while we work can never lead outside the folder.
#include "common/FileUtils.h"

#include "common/FileUtilsNative.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <vector>

using namespace fileutils_native;

namespace {

// Names inside the folder, without "." and "..". The listing is read whole before anything is
// deleted, so that only one descriptor per folder level stays open.
bool ListNames(int AFolderFd, std::vector<QByteArray>& ANames) {
    const int fd = ::fcntl(AFolderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    ::rewinddir(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ANames.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return ok;
}

bool DeleteContents(int AFolderFd);

bool DeleteEntry(int AFolderFd, const QByteArray& AName) {
    const char* name = AName.constData();
    struct stat st;
    if (::fstatat(AFolderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT; // gone meanwhile: nothing left to delete
    if (S_ISDIR(st.st_mode)) {
        TFd sub(::openat(AFolderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.IsOpen() || !DeleteContents(sub.Get()))
            return false;
        sub.Reset();
        return ::unlinkat(AFolderFd, name, AT_REMOVEDIR) == 0;
    }
    if (::unlinkat(AFolderFd, name, 0) == 0)
        return true;
    if (S_ISLNK(st.st_mode) || !ModeIsReadOnly(st.st_mode))
        return false;
    return ::fchmodat(AFolderFd, name, (st.st_mode & 07777) | S_IRUSR | S_IWUSR, 0) == 0 &&
           ::unlinkat(AFolderFd, name, 0) == 0;
}

bool DeleteContents(int AFolderFd) {
    std::vector<QByteArray> names;
    if (!ListNames(AFolderFd, names))
        return false;
    for (const QByteArray& name : names)
        if (!DeleteEntry(AFolderFd, name))
            return false;
    return true;
}

} // namespace

bool ForceDeleteDirectory(const QString& ADir, bool AContentsOnly) {
    if (ADir.isEmpty())
        return false;
    const QByteArray path = NativePath(ExtractDirectoryPath(ADir));
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return AContentsOnly && errno == ENOENT; // nothing inside; no folder to remove
    if (S_ISLNK(st.st_mode) && !AContentsOnly)
        return ::unlink(path.constData()) == 0;
    TFd folder(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen() || !DeleteContents(folder.Get()))
        return false;
    folder.Reset();
    if (AContentsOnly)
        return true;
    return ::rmdir(path.constData()) == 0;
}
