/*
 * Stores item bodies as files in one folder per service under a root. Thumbnails, previews and
 * upload temp files are named after the item id and kept beside each body. With a shared store,
 * each item's lock is a one-byte range at offset id of a per-service ".locks" file, so processes
 * sharing the folder take turns on one body. Without sharing, or where locks fail, an empty
 * BodyLock is returned. Upload files get unique names, and removeUploadLeftovers clears the ones
 * left behind.
 */
#include "server/BlobStore.h"

#include "server/Secrets.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace zumoserver {

BodyLock::~BodyLock() {
    // Closing the descriptor releases the lock. A BodyLock with fd -1 holds nothing.
    if (fd_ >= 0)
        ::close(fd_); // ends the lock
}

FolderBlobStore::FolderBlobStore(std::string root, bool shared)
    : root_(std::move(root)), shared_(shared) {}

BodyLock FolderBlobStore::lockBody(const std::string& serviceId, int64_t id) const {
    // When waiting, takeBodyLock only ever returns a BodyLock and never nullopt, so the
    // dereference holds.
    return std::move(*takeBodyLock(serviceId, id, true));
}

std::optional<BodyLock> FolderBlobStore::tryLockBody(const std::string& serviceId,
                                                     int64_t id) const {
    return takeBodyLock(serviceId, id, false);
}

std::optional<BodyLock> FolderBlobStore::takeBodyLock(const std::string& serviceId, int64_t id,
                                                      bool wait) const {
    // Unshared stores and negative ids, which cannot serve as a lock offset, get an empty lock.
    if (!shared_ || id < 0 || !ensureServiceDir(serviceId))
        return BodyLock();
    // There is one lock file per service. Item 42 locks only byte 42, so different items never
    // block each other, and the file itself stays empty.
    const std::string path = serviceDir(serviceId) + "/.locks";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return BodyLock();
    // An open-file-description lock: each holder has its own, also threads of one process.
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(id);
    range.l_len = 1;
    // A signal that interrupts the wait is retried instead of counted as a failure.
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (!wait && (error == EAGAIN || error == EACCES))
            return std::nullopt; // held by another process
        return BodyLock();       // no locks here: this process's own order still holds
    }
    return BodyLock(fd);
}

std::string FolderBlobStore::serviceDir(const std::string& serviceId) const {
    // A body lives at <root>/<serviceId>/<id>, and its thumbnail is "<id>.thumbnail.jpg" beside
    // it.
    return root_ + "/" + serviceId;
}

std::string FolderBlobStore::bodyPath(const std::string& serviceId, int64_t id) const {
    return serviceDir(serviceId) + "/" + std::to_string(id);
}

std::string FolderBlobStore::thumbnailPath(const std::string& serviceId, int64_t id) const {
    return bodyPath(serviceId, id) + ".thumbnail.jpg";
}

std::string FolderBlobStore::previewPath(const std::string& serviceId, int64_t id) const {
    return bodyPath(serviceId, id) + ".preview.jpg";
}

std::string FolderBlobStore::uploadTempPath(const std::string& serviceId, int64_t id) const {
    // Unique without asking for random bytes on every upload: a random part per process (other
    // processes may share the folder) and a count.
    static const std::string process = randomHex(8);
    static std::atomic<uint64_t> count{0};
    return bodyPath(serviceId, id) + ".upload-" + process + "-" + std::to_string(++count);
}

int FolderBlobStore::createUploadFile(const std::string& serviceId, int64_t id,
                                      std::string& path) const {
    path = uploadTempPath(serviceId, id);
    const auto create = [&] {
        // O_EXCL guarantees the file is new. The folder is created only after ENOENT and the open
        // retried once, so the usual case costs one open.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    };
    int fd = create();
    if (fd < 0 && errno == ENOENT && ensureServiceDir(serviceId))
        fd = create();
    // On failure path is emptied, so the caller has no name for a file it does not own.
    if (fd < 0)
        path.clear();
    return fd;
}

bool FolderBlobStore::ensureServiceDir(const std::string& serviceId) const {
    // The root is made first because mkdir is not recursive. EEXIST counts as success at both
    // levels.
    if (::mkdir(root_.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const std::string dir = serviceDir(serviceId);
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

void FolderBlobStore::removeBodies(const std::string& serviceId,
                                   const std::vector<int64_t>& ids) const {
    for (int64_t id : ids) {
        ::unlink(bodyPath(serviceId, id).c_str());
        removePictures(serviceId, id);
    }
}

void FolderBlobStore::removePictures(const std::string& serviceId, int64_t id) const {
    ::unlink(thumbnailPath(serviceId, id).c_str());
    ::unlink(previewPath(serviceId, id).c_str());
}

int FolderBlobStore::removeUploadLeftovers(int64_t minAgeSeconds,
                                           const LeftoverSeen& before) const {
    int removed = 0;
    std::error_code ec;
    // With a minimum age of 0 or less, every leftover is removed whatever its age.
    const auto cutoff = std::filesystem::file_time_type::clock::now() -
                        std::chrono::seconds(std::max<int64_t>(minAgeSeconds, 0));
    // An error while listing ends that loop quietly, so an unreadable root returns 0.
    for (const auto& service : std::filesystem::directory_iterator(root_, ec)) {
        if (!service.is_directory(ec))
            continue;
        for (const auto& file : std::filesystem::directory_iterator(service.path(), ec)) {
            const std::string name = file.path().filename().string();
            const size_t mark = name.find(".upload-");
            if (mark == std::string::npos)
                continue;
            if (minAgeSeconds > 0 && file.last_write_time(ec) > cutoff)
                continue; // perhaps another process's upload under way
            // Named after its item: "<id>.upload-..."
            const std::string_view id(name.data(), mark);
            int64_t itemId = 0;
            const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), itemId);
            if (before && error == std::errc() && end == id.data() + id.size() && !id.empty())
                before(service.path().filename().string(), itemId);
            // Only files actually removed are counted in the result.
            if (std::filesystem::remove(file.path(), ec))
                ++removed;
        }
    }
    return removed;
}

int64_t FolderBlobStore::freeBytes() const {
    struct statvfs info {};
    if (::statvfs(root_.c_str(), &info) != 0)
        return INT64_MAX;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

} // namespace zumoserver
