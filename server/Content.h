#pragma once
// File bodies behind the content URL .../files/<token>/<device>/<service>/<id>: finding what a
// request addresses and recording a finished upload. Runs on worker threads.
#include "server/BlobStore.h"
#include "server/HttpText.h"
#include "server/Store.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zumoserver {

struct ContentTarget {
    std::string serviceId;
    int64_t itemId = 0;
    std::string name;
    std::string path;         // file to read or write
    std::string contentType;  // for GET answers
    bool isPicture = false;   // a thumbnail or preview id
    int64_t room = INT64_MAX; // for a write: the largest size the body may reach in the service
    // A small body the store keeps (no file to read then), and the store's state the target was
    // found at (0 when the store keeps no bodies).
    std::shared_ptr<const std::string> keptBody;
    uint64_t readAt = 0;
};

// What a content URL names, or the error to answer instead.
struct ContentLookup {
    std::optional<ContentTarget> target;
    std::optional<ApiError> error;
};

class ContentService {
public:
    ContentService(Store& store, BlobStore& blobs) : store_(store), blobs_(blobs) {}

    // `segments` are token, device id, service id and file id. The error is 401, 404 or 400,
    // or 500 when the store fails.
    ContentLookup lookup(const std::vector<std::string>& segments,
                         const std::string& directServiceId, bool forWrite);
    // The same done at once by a thread that must not wait (a network thread): neither target
    // nor error when the store is busy or the lookup would have to write or add up sizes, and
    // lookup() must do it.
    ContentLookup tryLookup(const std::vector<std::string>& segments,
                            const std::string& directServiceId, bool forWrite);

    // After a PUT body of `written` bytes reached its temporary file `tempPath`: puts it in
    // place, records size and time, makes the pictures of a picture file, and returns the JSON
    // answer. A whole body (`rangeStart` < 0) replaces the old one in one step; a ranged one is
    // written into the body at `rangeStart`, and `truncateAt` >= 0 then cuts the body there.
    // Both happen in the order they finish, one at a time for an item, so that neither loses
    // the other's bytes and the recorded size is the body's. A replaced body is moved aside to
    // `oldBody`, for the caller to delete after answering (freeing a large file takes a while).
    std::string finishPut(const ContentTarget& target, const std::string& tempPath, int64_t written,
                          int64_t rangeStart, int64_t truncateAt, std::string& oldBody);
    // The same for a whole body done at once by a thread that must not wait: when nothing holds
    // the item's body or the store, and recording the body writes nothing to the store (it has
    // the size recorded already, and no pictures to make). Returns the answer then; otherwise
    // nothing has changed and finishPut() must do it.
    std::optional<std::string> tryFinishPut(const ContentTarget& target,
                                            const std::string& tempPath, int64_t written,
                                            std::string& oldBody);
    // Offers the store a small body just read whole from the target's file, for the next GETs.
    void keepBody(const ContentTarget& target, std::shared_ptr<const std::string> body);

    // Drops what a failed PUT left (its temporary file).
    void abandonPut(const std::string& tempPath);

    // At start: what uploads cut short by a stop left, older than `minAgeSeconds`. A body may
    // have been put in place just before the stop, its size not yet recorded: an item with an
    // upload file beside it gets its body's size recorded. Then the upload files go.
    struct UploadRepair {
        int removed = 0; // upload files
        int resized = 0; // items whose recorded size was not their body's
    };
    UploadRepair repairUploads(int64_t minAgeSeconds);

    // Makes or removes the pictures of a file item from its current body.
    void refreshPictures(const std::string& serviceId, int64_t itemId, const std::string& name);

private:
    // `reader` is the store or a quick read of it. Throws ApiError.
    template <class Reader>
    ContentTarget resolveWith(Reader& reader, const std::vector<std::string>& segments,
                              const std::string& directServiceId, bool forWrite);
    // Puts the body in place and returns its size; throws ApiError 500. `firstBody`: a whole
    // body that the item had none before (its upload file, `oldBody`, holds the new one too).
    int64_t placeBody(const ContentTarget& target, const std::string& tempPath, int64_t written,
                      int64_t rangeStart, int64_t truncateAt, std::string& oldBody,
                      bool& firstBody);
    std::mutex& bodyLock(int64_t itemId) { return bodyLocks_[static_cast<size_t>(itemId) % 64]; }

    Store& store_;
    BlobStore& blobs_;
    std::mutex picturesMutex_;
    std::array<std::mutex, 64> bodyLocks_; // by item id; several items share one
};

} // namespace zumoserver
