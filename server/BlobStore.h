#pragma once
// Where file bytes live: a body for each file item, and the pictures made of it. A file item
// without a body has no bytes yet (an empty file). Bodies are read and written through paths
// on a file system that every process of the service reaches (a local folder, or a network
// file system shared by several machines); a store elsewhere stages them there.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zumoserver {

// Holds the body of one item for one change (putting a new body in place, writing a range into
// it) against changes by other processes, until it goes.
class BodyLock {
public:
    BodyLock() = default;
    explicit BodyLock(int fd) : fd_(fd) {}
    BodyLock(BodyLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    BodyLock& operator=(BodyLock&&) = delete;
    ~BodyLock();

private:
    int fd_ = -1;
};

class BlobStore {
public:
    virtual ~BlobStore() = default;

    virtual std::string bodyPath(const std::string& serviceId, int64_t id) const = 0;
    virtual std::string thumbnailPath(const std::string& serviceId, int64_t id) const = 0;
    virtual std::string previewPath(const std::string& serviceId, int64_t id) const = 0;
    // Creates a fresh private file beside the body for an upload until it is complete, and
    // sets `path` to it; -1 when that fails. Two processes writing one item each get their own.
    virtual int createUploadFile(const std::string& serviceId, int64_t id,
                                 std::string& path) const = 0;

    // Holds an item's body against the changes of other processes (the caller keeps its own
    // threads apart); holds nothing where no other process writes.
    virtual BodyLock lockBody(const std::string& serviceId, int64_t id) const = 0;
    // The same without waiting: none while another process holds the body.
    virtual std::optional<BodyLock> tryLockBody(const std::string& serviceId, int64_t id) const = 0;

    // Makes room for a service's bodies if needed; false when that fails.
    virtual bool ensureServiceDir(const std::string& serviceId) const = 0;
    // Deletes the bodies and pictures of the given items; missing ones are fine.
    virtual void removeBodies(const std::string& serviceId,
                              const std::vector<int64_t>& ids) const = 0;
    virtual void removePictures(const std::string& serviceId, int64_t id) const = 0;
    // Deletes the upload files that an interrupted run left, older than `minAgeSeconds` (other
    // processes may be writing newer ones); returns how many. `before` is told the item of each
    // first, while its upload file is still there.
    using LeftoverSeen = std::function<void(const std::string& serviceId, int64_t id)>;
    virtual int removeUploadLeftovers(int64_t minAgeSeconds, const LeftoverSeen& before) const = 0;
    // Bytes free where the bodies are.
    virtual int64_t freeBytes() const = 0;
};

// Bodies in a folder: one folder per service, one file per item id.
class FolderBlobStore final : public BlobStore {
public:
    // `shared`: other processes (on this machine or others, through a network file system)
    // write bodies into the same folder.
    explicit FolderBlobStore(std::string root, bool shared = false);

    std::string serviceDir(const std::string& serviceId) const;
    std::string bodyPath(const std::string& serviceId, int64_t id) const override;
    std::string thumbnailPath(const std::string& serviceId, int64_t id) const override;
    std::string previewPath(const std::string& serviceId, int64_t id) const override;
    int createUploadFile(const std::string& serviceId, int64_t id,
                         std::string& path) const override;
    // A lock on the item's byte in the service's lock file, which the system keeps for every
    // process (also over NFS).
    BodyLock lockBody(const std::string& serviceId, int64_t id) const override;
    std::optional<BodyLock> tryLockBody(const std::string& serviceId, int64_t id) const override;
    bool ensureServiceDir(const std::string& serviceId) const override;
    void removeBodies(const std::string& serviceId, const std::vector<int64_t>& ids) const override;
    void removePictures(const std::string& serviceId, int64_t id) const override;
    int removeUploadLeftovers(int64_t minAgeSeconds, const LeftoverSeen& before) const override;
    int64_t freeBytes() const override;

private:
    // The body's lock, taken waiting or not; none when another process holds it and `wait` is
    // false.
    std::optional<BodyLock> takeBodyLock(const std::string& serviceId, int64_t id, bool wait) const;
    // A fresh private name beside the body.
    std::string uploadTempPath(const std::string& serviceId, int64_t id) const;

    std::string root_;
    bool shared_;
};

} // namespace zumoserver
