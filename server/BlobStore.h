#pragma once
// File bytes on disk: one folder per service, one file per item id. A file item without a
// body file has no bytes yet (an empty file).
#include <cstdint>
#include <string>
#include <vector>

namespace zumoserver {

class BlobStore {
public:
    explicit BlobStore(std::string root);

    std::string serviceDir(const std::string& serviceId) const;
    std::string bodyPath(const std::string& serviceId, int64_t id) const;
    std::string thumbnailPath(const std::string& serviceId, int64_t id) const;
    std::string previewPath(const std::string& serviceId, int64_t id) const;
    // A fresh private name beside the body, for an upload until it is complete.
    std::string uploadTempPath(const std::string& serviceId, int64_t id) const;
    // Creates such a file for writing (making the service's folder first when it is missing)
    // and sets `path` to it; -1 when that fails.
    int createUploadFile(const std::string& serviceId, int64_t id, std::string& path) const;

    // Creates the service's folder if needed; false when that fails.
    bool ensureServiceDir(const std::string& serviceId) const;
    // Deletes the bodies and pictures of the given items; missing files are fine.
    void removeBodies(const std::string& serviceId, const std::vector<int64_t>& ids) const;
    void removePictures(const std::string& serviceId, int64_t id) const;
    // Deletes the upload files that an interrupted earlier run left; returns how many.
    int removeUploadLeftovers() const;
    // Bytes free on the disk that holds the data.
    int64_t freeBytes() const;

private:
    std::string root_;
};

} // namespace zumoserver
