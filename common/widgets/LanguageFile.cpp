/*
 * Keeps one parsed language file in a process-wide cache guarded by a mutex. The cache is keyed by
 * file name and by a stat stamp, so a file is parsed again only when it changes on disk. The
 * default name is either an override or the executable's path with ".lng".
 */
#include "common/widgets/LanguageFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <sys/stat.h>

namespace {

// What tells a changed file from the one parsed: a translator's editor may save in place or
// replace the file, within the same second and with the same size.
struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    // -1 keeps a default stamp from ever matching a real file, even an empty one.
    off_t Size = -1;
    timespec Modified{};

    bool operator==(const TFileStamp& A) const {
        return Device == A.Device && Inode == A.Inode && Size == A.Size &&
               Modified.tv_sec == A.Modified.tv_sec && Modified.tv_nsec == A.Modified.tv_nsec;
    }
};

bool StampOf(const QString& AFileName, TFileStamp& AStamp) {
    struct stat st {};
    // Only regular files count, so a directory or a missing file yields no stamp.
    if (AFileName.isEmpty() || ::stat(QFile::encodeName(AFileName).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    AStamp = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return true;
}

struct TLanguageCache {
    std::mutex Lock;
    QString Override;
    QString FileName;
    TFileStamp Stamp;
    std::shared_ptr<const TIniFile> File;
};

TLanguageCache& Cache() {
    // A function-local static is created once, even when several threads reach it at the same
    // time.
    static TLanguageCache cache;
    return cache;
}

} // namespace

QString DefaultLanguageFileName() {
    {
        TLanguageCache& cache = Cache();
        const std::lock_guard locker(cache.Lock);
        if (!cache.Override.isEmpty())
            return cache.Override;
    }
    // The lock is released before the application path is read.
    const QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        return {};
    const QFileInfo info(exe);
    // "/opt/app/viewer.bin" gives "/opt/app/viewer.lng", because completeBaseName drops only the
    // last suffix.
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".lng");
}

void SetDefaultLanguageFileName(const QString& AFileName) {
    TLanguageCache& cache = Cache();
    const std::lock_guard locker(cache.Lock);
    cache.Override = AFileName;
}

std::shared_ptr<const TIniFile> LanguageFile(const QString& AFileName) {
    const QString name = AFileName.isEmpty() ? DefaultLanguageFileName() : AFileName;
    TFileStamp stamp;
    // The file is stat'ed outside the lock.
    if (!StampOf(name, stamp))
        return nullptr;
    TLanguageCache& cache = Cache();
    const std::lock_guard locker(cache.Lock);
    // Only one file is cached, so asking for two names in turn parses each of them every time.
    // Parsing happens under the lock, so other callers wait for it.
    if (!cache.File || cache.FileName != name || !(cache.Stamp == stamp)) {
        // Callers that still hold the previous parse keep it alive through their shared_ptr.
        cache.File = std::make_shared<const TIniFile>(name);
        cache.FileName = name;
        cache.Stamp = stamp;
    }
    return cache.File;
}
