#pragma once
// File bodies behind the content URL .../files/<token>/<device>/<service>/<id>: finding what a
// request addresses and recording a finished upload. Runs on worker threads.
#include "server/BlobStore.h"
#include "server/HttpText.h"
#include "server/Store.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zumoserver {

struct ContentTarget {
    std::string serviceId;
    int64_t itemId = 0;
    std::string name;
    std::string path;        // file to read or write
    std::string contentType; // for GET answers
    bool isPicture = false;  // a thumbnail or preview id
};

class ContentService {
public:
    ContentService(Store& store, BlobStore& blobs) : store_(store), blobs_(blobs) {}

    // `segments` are token, device id, service id and file id. Throws ApiError (401, 404, 400).
    ContentTarget resolve(const std::vector<std::string>& segments,
                          const std::string& directServiceId, bool forWrite);

    // After a PUT body reached the disk: puts it in place, records size and time, makes the
    // pictures of a picture file, and returns the JSON answer. `tempPath` is the whole-body
    // upload file, or empty for a ranged write in place; `truncateAt` >= 0 cuts the body there.
    // A replaced body is moved aside to `oldBody`, for the caller to delete after answering
    // (freeing a large file takes a while).
    std::string finishPut(const ContentTarget& target, const std::string& tempPath,
                          int64_t truncateAt, std::string& oldBody);
    // Drops what a failed PUT left (the temporary file of a whole-body upload).
    void abandonPut(const std::string& tempPath);

    // Makes or removes the pictures of a file item from its current body.
    void refreshPictures(const std::string& serviceId, int64_t itemId, const std::string& name);

private:
    Store& store_;
    BlobStore& blobs_;
    std::mutex picturesMutex_;
};

} // namespace zumoserver
