/*
 * Walks the entries for one search path. The first NextEntry call splits the path into a folder
 * and a last component. A component with "*" or "?" opens a folder stream that NextFolderEntry
 * reads entry by entry, filtering by name and kind; any other component is looked up once.
 * FillRecord turns each entry into FSR, and FileFind repeats the fetch until an entry of a wanted
 * kind appears. The stream stays open until destruction.
 */
#include "common/FindFirst.h"

#include "common/FileUtilsNative.h"
#include "common/MatchFileMasks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

using namespace fileutils_native;

namespace {

bool IsDotName(const char* AName) {
    return std::strcmp(AName, ".") == 0 || std::strcmp(AName, "..") == 0;
}

// Whether the entry is a folder, following a link; d_type answers without a stat for most.
bool EntryIsDir(int AFolderFd, const struct dirent* AEntry) {
    if (AEntry->d_type == DT_DIR)
        return true;
    if (AEntry->d_type != DT_LNK && AEntry->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    return ::fstatat(AFolderFd, AEntry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// FFindAll lets FileFind and NextFolderEntry skip the kind test when both files and folders are
// wanted.
TFindFirst::TFindFirst(const QString& AFindPath, bool AFindFile, bool AFindDir)
    : FFindPath(AFindPath), FFindFile(AFindFile), FFindDir(AFindDir),
      FFindAll(AFindFile && AFindDir) {}

TFindFirst::~TFindFirst() {
    if (FDir)
        ::closedir(FDir);
}

bool TFindFirst::FileFind() {
    // One loop over the entries: a folder with very many skipped entries costs no stack.
    for (;;) {
        if (!NextEntry())
            return false;
        const bool isDir = SearchIsDir();
        // When folders are wanted, "." and ".." are passed over, and once both have been seen
        // FFoundTop stops these name checks. When only files are wanted, the two fall through and
        // are rejected below as folders.
        if (FFindDir && !FFoundTop && isDir && (FSR.Name == u"." || FSR.Name == u"..")) {
            if (++FFoundTopCount >= 2)
                FFoundTop = true;
            continue;
        }
        if (FFindAll || (isDir ? FFindDir : FFindFile))
            return true;
    }
}

bool TFindFirst::NextEntry() {
    if (!FFirstFind) {
        FFirstFind = true;
        const qsizetype slash = FFindPath.lastIndexOf(u'/');
        const QString folder = slash < 0    ? QStringLiteral(".")
                               : slash == 0 ? QStringLiteral("/")
                                            : FFindPath.left(slash);
        FPattern = FFindPath.mid(slash + 1);
        FWildcard = FPattern.contains(u'*') || FPattern.contains(u'?');
        FAllNames = FPattern == u"*" || FPattern == u"*.*";
        if (FPattern.isEmpty())
            return false;
        if (FWildcard)
            FDir = ::opendir(NativePath(folder).constData());
    }
    if (FWildcard)
        return NextFolderEntry();
    // Without a wildcard the path names one entry, which is reported at most once.
    if (FSingleDone)
        return false;
    FSingleDone = true;
    return FillRecord(AT_FDCWD, NativePath(FFindPath).constData(), FPattern);
}

bool TFindFirst::NextFolderEntry() {
    // A folder that opendir could not open yields no entries.
    if (!FDir)
        return false;
    const int folderFd = ::dirfd(FDir);
    for (;;) {
        const struct dirent* entry = ::readdir(FDir);
        if (!entry)
            return false;
        const QString name = QFile::decodeName(entry->d_name);
        // With FAllNames no name test is made. Otherwise sets are off, so "[" in the pattern only
        // matches itself.
        if (!FAllNames && !WildcardMatch(FPattern, name, false))
            continue;
        // Entries of the unwanted kind are passed over here without a full stat; "." and ".."
        // still go up to FileFind, which counts them.
        if (!FFindAll && !IsDotName(entry->d_name) && EntryIsDir(folderFd, entry) != FFindDir)
            continue;
        if (FillRecord(folderFd, entry->d_name, name))
            return true;
        // Gone between listing and stat: go on with the next entry.
    }
}

// The entry is first examined without following a link, so faSymLink can be set. A link whose
// target resolves takes the target's type, size and time. A broken link keeps its own data and is
// neither a folder nor faSysFile. Folders get size 0, and names starting with "." other than "."
// and ".." get faHidden. Returns false when the entry cannot be examined.
bool TFindFirst::FillRecord(int AFolderFd, const char* AName, const QString& ADisplayName) {
    struct stat st;
    if (::fstatat(AFolderFd, AName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    int attr = 0;
    if (S_ISLNK(st.st_mode)) {
        attr |= faSymLink;
        struct stat target;
        if (::fstatat(AFolderFd, AName, &target, 0) == 0)
            st = target;
    }
    const bool isDir = S_ISDIR(st.st_mode);
    if (isDir)
        attr |= faDirectory;
    else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        attr |= faSysFile;
    if (ModeIsReadOnly(st.st_mode))
        attr |= faReadOnly;
    if (ADisplayName.startsWith(u'.') && ADisplayName != u"." && ADisplayName != u"..")
        attr |= faHidden;
    FSR.Name = ADisplayName;
    FSR.Attr = attr;
    FSR.Size = isDir ? 0 : qint64(st.st_size);
    FSR.TimeStamp = TimespecToLocalDateTime(st.st_mtim);
    return true;
}
